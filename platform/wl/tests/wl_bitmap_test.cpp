// Bitmap resources end to end: .bmp files written by ImageMagick and a
// picture drawn as text go through rescomp into a resource block, are read
// back as bitmap resources and loaded; every pixel is checked against what
// ImageMagick reads from the same file. Damaged files are refused by the
// compiler with a message, damaged resource bytes by the loader.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "dig/bytes.h"
#include "gui/gui_resource.h"
#include "gui/resource_format.h"
#include "platform/wl/wl_bitmap.h"
#include "platform/wl/wl_dib.h"
#include "tests/support/shell.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// Holds one fresh directory per object and removes it with everything in it when the object ends,
// so fixed names such as r.rcs and b.blk do not collide between tests. Pass it by reference: a
// copy would delete the directory while the original still uses it.
class TempDir {
public:
    TempDir() {
        // mkdtemp overwrites the six X's in place, so the template has to be a writable string and
        // not a literal.
        std::string templ = (fs::temp_directory_path() / "wl-bitmap-XXXXXX").string();
        path_ = mkdtemp(templ.data());
    }
    ~TempDir() { fs::remove_all(path_); }
    // An empty name gives the directory itself with a trailing separator, which the depth test
    // uses for its cd.
    std::string operator/(const std::string &name) const { return (path_ / name).string(); }
    void Write(const std::string &name, const std::string &text) const { std::ofstream(path_ / name) << text; }
    void Write(const std::string &name, const Bytes &data) const {
        // The temporary stream closes at the end of the statement, so the bytes are in the file
        // before the compiler is started on it.
        std::ofstream(path_ / name, std::ios::binary).write(reinterpret_cast<const char *>(data.data()), data.size());
    }

private:
    fs::path path_;
};

// A file that cannot be opened gives an empty vector and no error; callers check the size before
// they index into it.
Bytes ReadAll(const std::string &p) {
    std::ifstream in(p, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

std::string Shell(const std::string &cmd, int *status) {
    CommandResult run = RunCommand(cmd);
    *status = run.status;
    return run.output;
}

// Compiles the source to b.blk, replacing the one from an earlier call. The source is always named
// r.rcs, which is why the tests can look for "r.rcs:1" in a message.
std::string Rescomp(const TempDir &dir, const std::string &source, int *status) {
    dir.Write("r.rcs", source);
    return Shell(std::string(SUITE_BUILD_DIR "/hosttools/rescomp -o ") + (dir / "b.blk") + " " + (dir / "r.rcs"), status);
}

// The bitmap resource of that id from the compiled block.
Bytes BitmapResource(const TempDir &dir, uint16_t id) {
    ResFileRecord rec;
    rec.io = &ResHostFileIO();
    rec.fileName = dir / "b.blk";
    Bytes out;
    void *data = nullptr;
    uint16_t length = 0;
    // Each step needs the one before it, and && stops at the first that fails. A missing block or
    // id therefore comes back as an empty vector, not as a failed assertion here.
    if (ResOpenFile(rec) == 0 && ResFindBlock(rec) == 0 && ResReadDirectory(rec) == 0 &&
        ResLoadData(rec, resfmt::kTypeBitmap, id, &data, &length) == 0) {
        // The bytes are copied before the buffer is released, and it is released through the same
        // io table the record was opened with.
        out.assign(static_cast<uint8_t *>(data), static_cast<uint8_t *>(data) + length);
        rec.io->free(data);
    }
    ResCloseFile(rec);
    return out;
}

// ImageMagick's reading of a picture: (x, y) -> 0x00BBGGRR.
std::map<std::pair<int, int>, WlColour> MagickPixels(const std::string &file) {
    // The status is not looked at: a failed convert yields too few pixels, and the caller's count
    // of 35 catches that.
    int status = 0;
    std::istringstream lines(Shell("convert '" + file + "' -depth 8 txt:-", &status));
    std::map<std::pair<int, int>, WlColour> pixels;
    std::string line;
    while (std::getline(lines, line)) {
        int x, y;
        unsigned r, g, b;
        // A line such as "2,1: (85,64,127) ..." gives all five numbers; the heading line that
        // starts with '#' gives none and is skipped.
        if (std::sscanf(line.c_str(), "%d,%d: (%u,%u,%u", &x, &y, &r, &g, &b) == 5) pixels[{x, y}] = WlRGB(r, g, b);
    }
    return pixels;
}

bool HaveMagick() { return std::system("convert -version >/dev/null 2>&1") == 0; }

TEST(BitmapResource, MagickFilesOfEachDepthLoadPixelForPixel) {
    if (!HaveMagick()) GTEST_SKIP() << "no ImageMagick";
    TempDir dir;
    // A picture of 35 colours for 8 and 24 bits, an odd width so rows are
    // padded, and its reduced forms for 4 and 1 bit.
    int status = 0;
    // With 7 pixels a row takes 21, 7, 4 and 1 bytes at 24, 8, 4 and 1 bits, stored as 24, 8, 4
    // and 4. BMP3 asks for the 40-byte header and "-compress none" for plain rows, because the
    // compiler refuses other headers and compressed files.
    std::string made = Shell("cd '" + (dir / "") + "' && convert -size 7x5 xc: -channel R -fx i/w -channel G -fx j/h "
                             "-channel B -fx '(i+j)/(w+h)' +channel -depth 8 -type TrueColor BMP3:d24.bmp && "
                           "convert d24.bmp -colors 200 -type Palette -compress none BMP3:d8.bmp && "
                           "convert d24.bmp -colors 9 -type Palette -compress none BMP3:d4.bmp && "
                           "convert d24.bmp -monochrome -compress none BMP3:d1.bmp", &status);
    ASSERT_EQ(status, 0) << made;
    std::string out = Rescomp(dir, "BITMAP 1 \"d24.bmp\"\nBITMAP 2 \"d8.bmp\"\nBITMAP 3 \"d4.bmp\"\nBITMAP 4 \"d1.bmp\"\n", &status);
    ASSERT_EQ(status, 0) << out;
    const std::pair<uint16_t, int> files[] = {{1, 24}, {2, 8}, {3, 4}, {4, 1}};
    for (auto [id, bits] : files) {
        std::string file = dir / ("d" + std::to_string(bits) + ".bmp");
        Bytes raw = ReadAll(file);
        // The depth is the 16-bit word at offset 28, so the file must reach past it before it is
        // read.
        ASSERT_GT(raw.size(), 30u);
        ASSERT_EQ(bytes::get16(&raw[28]), bits) << file << " is not of the depth the case is for";
        Bytes res = BitmapResource(dir, id);
        WlBitmap b = WlLoadBitmap(res.data(), res.size());
        ASSERT_NE(b, 0u) << bits;
        int w = 0, h = 0;
        ASSERT_TRUE(WlBitmapSize(b, &w, &h));
        EXPECT_EQ(w, 7);
        EXPECT_EQ(h, 5);
        auto magick = MagickPixels(file);
        // Without this count an empty map would let the loop below compare nothing and pass.
        ASSERT_EQ(magick.size(), 35u);
        for (auto [at, colour] : magick)
            EXPECT_EQ(WlBitmapPixel(b, at.first, at.second), colour) << bits << " bits at " << at.first << "," << at.second;
        WlDeleteBitmap(b);
    }
}

TEST(BitmapResource, TextPictureBecomesEightBitBitmap) {
    TempDir dir;
    // A comment line, two colours, then two rows of three pixels: the two colours are the palette
    // count expected below.
    dir.Write("p.txt", "# a corner\n. c0c0c0\nX 102030\n.X.\nXX.\n");
    int status = 0;
    std::string out = Rescomp(dir, "BITMAP 7 \"p.txt\"\n", &status);
    ASSERT_EQ(status, 0) << out;
    Bytes res = BitmapResource(dir, 7);
    dib::Layout l;
    ASSERT_TRUE(dib::Check(res.data(), res.size(), &l, nullptr));
    EXPECT_EQ(l.bitsPerPixel, 8);
    EXPECT_EQ(l.paletteCount, 2u);
    // The resource stops exactly where the checked layout does, with no bytes left over.
    EXPECT_EQ(res.size(), l.end);
    WlBitmap b = WlLoadBitmap(res.data(), res.size());
    const char *rows[] = {".X.", "XX."};
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            EXPECT_EQ(WlBitmapPixel(b, x, y), rows[y][x] == 'X' ? WlRGB(0x10, 0x20, 0x30) : WlRGB(0xC0, 0xC0, 0xC0));
    WlDeleteBitmap(b);
}

// A small valid 8-bit file of 3 x 2 pixels and two colours, to damage.
Bytes SmallBmp() {
    // 14 bytes of file header, 40 of info header, two palette entries of 4 and two rows of 3
    // pixels padded to 4 make 70 bytes. The zero fill leaves every pixel at index 0.
    Bytes f(14 + 40 + 8 + 2 * 4, 0);
    bytes::put16(&f[0], dib::kFileMagic);
    bytes::put32(&f[2], static_cast<uint32_t>(f.size()));
    // The rows start at 62, right after the palette; the damage cases move this offset.
    bytes::put32(&f[10], 14 + 40 + 8);
    bytes::put32(&f[14], 40);
    bytes::put32(&f[18], 3);
    bytes::put32(&f[22], 2);
    bytes::put16(&f[26], 1);
    bytes::put16(&f[28], 8);
    bytes::put32(&f[46], 2);
    // Makes palette entry 1 blue. Entry 0 stays black, and it is the one all the pixels use.
    f[14 + 40 + 4] = 0xFF;
    return f;
}

TEST(BitmapResource, DamagedFilesAreRefusedWithAMessage) {
    TempDir dir;
    struct Case {
        const char *what, *message;
        void (*damage)(Bytes &);
    };
    // Each case breaks one rule of a valid file, so the message shows which check answered. For
    // example, rows at 58 overlap a palette that ends at 62, and 257 colours are one more than 8
    // bits can index.
    const Case cases[] = {
        {"truncated rows", "rows run past the end", [](Bytes &f) {
             f.erase(f.end() - 3, f.end());
             // The size field is lowered to 67 along with the cut; otherwise the check of the file
             // against its own header could answer instead of the one for the rows.
             bytes::put32(&f[2], static_cast<uint32_t>(f.size()));
         }},
        {"huge width", "width or height", [](Bytes &f) { bytes::put32(&f[18], 0x7FFFFFFF); }},
        {"negative height", "width or height", [](Bytes &f) { bytes::put32(&f[22], 0xFFFFFFFE); }},
        {"rows inside the palette", "inside the header or the palette", [](Bytes &f) { bytes::put32(&f[10], 14 + 40 + 4); }},
        {"rows past the end", "rows run past the end", [](Bytes &f) { bytes::put32(&f[10], 0x7FFFFFF0); }},
        {"compressed", "compressed", [](Bytes &f) { bytes::put32(&f[30], 1); }},
        {"16 bits", "bits a pixel", [](Bytes &f) { bytes::put16(&f[28], 16); }},
        {"palette too big", "more palette colours", [](Bytes &f) { bytes::put32(&f[46], 257); }},
        {"a newer header", "40-byte", [](Bytes &f) { bytes::put32(&f[14], 124); }},
        {"not a bmp", "not a .bmp", [](Bytes &f) { f[0] = 'P'; }},
        {"size beyond the file", "shorter than its header", [](Bytes &f) { bytes::put32(&f[2], 1000); }},
    };
    int status = 0;
    // The undamaged file has to compile first, or the refusals below would prove nothing about the
    // damage.
    dir.Write("ok.bmp", SmallBmp());
    std::string out = Rescomp(dir, "BITMAP 1 \"ok.bmp\"\n", &status);
    ASSERT_EQ(status, 0) << out;
    for (const Case &c : cases) {
        Bytes f = SmallBmp();
        c.damage(f);
        dir.Write("bad.bmp", f);
        out = Rescomp(dir, "BITMAP 1 \"bad.bmp\"\n", &status);
        EXPECT_NE(status, 0) << c.what;
        EXPECT_NE(out.find(c.message), std::string::npos) << c.what << ": " << out;
        EXPECT_NE(out.find("r.rcs:1"), std::string::npos) << c.what << ": " << out;
    }
    const std::pair<const char *, const char *> pictures[] = {
        {"X 000000\nXX\nX\n", "rows of different lengths"},
        {"X 000000\nXY\n", "has no colour"},
        {"X 000000\n", "no rows"},
    };
    for (auto [text, message] : pictures) {
        dir.Write("p.txt", text);
        out = Rescomp(dir, "BITMAP 1 \"p.txt\"\n", &status);
        EXPECT_NE(status, 0) << text;
        EXPECT_NE(out.find(message), std::string::npos) << out;
    }
    // The file is the one that compiled above, so only the repeated id can be the reason for the
    // refusal.
    out = Rescomp(dir, "BITMAP 1 \"ok.bmp\"\nBITMAP 1 \"ok.bmp\"\n", &status);
    EXPECT_NE(status, 0) << "an id given twice";
}

TEST(BitmapLoader, DamagedResourceBytesLoadNothing) {
    Bytes f = SmallBmp();
    // A bitmap resource is the file without its 14-byte header, so offsets drop by 14: the width
    // moves from 18 to 4 and the colour count from 46 to 32.
    Bytes good(f.begin() + 14, f.end());
    WlBitmap b = WlLoadBitmap(good.data(), good.size());
    ASSERT_NE(b, 0u);
    EXPECT_EQ(WlBitmapPixel(b, 0, 0), WlRGB(0, 0, 0));
    // Columns run from 0 to 2; column 3 would fall on the row's padding byte and has to count as
    // outside.
    EXPECT_EQ(WlBitmapPixel(b, 3, 0), 0u) << "outside";
    WlDeleteBitmap(b);
    int w = 0, h = 0;
    EXPECT_FALSE(WlBitmapSize(b, &w, &h)) << "deleted";
    // Every cut of the bytes is refused, never read past.
    for (size_t n = 0; n < good.size(); ++n) {
        // Each cut gets a vector of its own length, so a read past it leaves the buffer. Even 55
        // of the 56 bytes, short only of a padding byte, must be refused.
        Bytes cut(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(n));
        EXPECT_EQ(WlLoadBitmap(cut.data(), cut.size()), 0u) << n;
    }
    // A word of the info header changed in place (the bytes are long enough).
    auto with_word = [&](size_t at, uint32_t value) {
        Bytes changed = good;
        if (changed.size() >= at + 4) bytes::put32(changed.data() + at, value);
        return changed;
    };
    // Two rows of 4097 pixels, padded to 4100, would need 8200 bytes where only 8 are present.
    Bytes huge = with_word(4, 4097);
    EXPECT_EQ(WlLoadBitmap(huge.data(), huge.size()), 0u);
    // Four bytes times this count wraps to 0xFFFFFFFC in 32 bits, so a narrow sum would place the
    // rows before the palette instead of far past the end.
    Bytes wide_palette = with_word(32, 0xFFFFFFFF);
    EXPECT_EQ(WlLoadBitmap(wide_palette.data(), wide_palette.size()), 0u);
    EXPECT_EQ(WlLoadBitmap(nullptr, 0), 0u);
}

}  // namespace
