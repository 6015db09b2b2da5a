// The resource reader on blocks written by rescomp and by llvm-rc, appended
// to a stand-in program and then cut, followed by other pieces or damaged.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "dig/bytes.h"
#include "gui/gui_resource.h"
#include "gui/resource_format.h"
#include "gui/tests/res_memory_io.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<unsigned char>;

// Owns a fresh directory and removes it with its contents at the end of the test. Pass it by
// reference: the destructor of a copy would delete the directory while the original is still in
// use.
class TempDir {
public:
    TempDir() {
        std::string templ = (fs::temp_directory_path() / "gui-res-XXXXXX").string();
        path_ = mkdtemp(templ.data());
    }
    ~TempDir() { fs::remove_all(path_); }
    fs::path operator/(const std::string &name) const { return path_ / name; }
    // The temporary stream is closed at the end of the statement, so the text is on disk before a
    // tool is started on it.
    void Write(const std::string &name, const std::string &text) const { std::ofstream(path_ / name) << text; }

private:
    fs::path path_;
};

Bytes ReadAll(const fs::path &p) {
    std::ifstream in(p, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

const std::string kLong200(200, 'x');

// A block from a message source and a resource source, through the real tool.
Bytes Compile(const TempDir &dir) {
    // The string cases rely on these ids: 17 has a text, 18 is listed without one, 19 is empty and
    // 20 is longer than the buffer it is read into. Strings are stored in blocks of 16, so all
    // four share block 17 / 16 + 1 = 2.
    dir.Write("m.txt", "# test texts\n17 \"Open\"\n18\n19 \"\"\n20 \"" + kLong200 + "\"\n");
    dir.Write("r.rcs",
              "STRING 0 \"first\"\n"
              "MENU 100\n"
              "  POPUP \"&File\"\n"
              "    ITEM 101 \"&Open\"\n"
              "    SEPARATOR\n"
              "  END\n"
              "END\n");
    std::string cmd = std::string(SUITE_BUILD_DIR "/hosttools/rescomp -o ") + (dir / "b.blk").string() +
                      " --strings " + (dir / "m.txt").string() + " " + (dir / "r.rcs").string();
    EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
    return ReadAll(dir / "b.blk");
}

// Appends filler and a trailer whose size counts both, so that a reader at the end of the file can
// step back over the whole piece. A body of 0 leaves just the trailer.
void Piece(Bytes &out, uint16_t signature, uint32_t body) {
    out.insert(out.end(), body, 0x5A);
    uint8_t t[resfmt::kTrailerSize] = {};
    bytes::put16(t, signature);
    bytes::put32(t + resfmt::kTrailerSizeOffset, body + resfmt::kTrailerSize);
    out.insert(out.end(), t, t + sizeof t);
}

// Opens an image through the memory callbacks. These share one image and one position, so two
// objects must not be alive together. The directory is read only if a block was found; otherwise
// read stays -1.
struct Opened {
    ResFileRecord rec;
    int found = 1;
    int read = -1;
    explicit Opened(const Bytes &image) {
        resmem::Image() = image;
        rec.io = &resmem::io;
        EXPECT_EQ(ResOpenFile(rec), 0);
        found = ResFindBlock(rec);
        if (found == 0) read = ResReadDirectory(rec);
    }
    ~Opened() { ResCloseFile(rec); }
    std::string String(unsigned id, size_t size, int *result) {
        // The filler shows whether the loader wrote anything: even a failed load has to store a
        // terminator, or the text would come back with question marks.
        std::vector<char> buffer(size, '?');
        *result = ResLoadString(rec, id, buffer.data(), buffer.size());
        return buffer.data();
    }
};

// One change to the end of the image and what must follow from it. The size is that of the
// caller's buffer and includes the terminator, so 129 leaves room for 128 characters.
struct Case {
    const char *what;
    std::function<void(Bytes &)> change;  // on program + block
    bool found;
    unsigned id;
    size_t size;
    int result;
    std::string text;
};

TEST(ResourceBlock, FindsAndLoadsStringsThroughTheTrailerChain) {
    TempDir dir;
    const Bytes block = Compile(dir);
    // Compile only records a failed tool run, so the test stops here before the cases index back
    // from the end of an empty block.
    ASSERT_GT(block.size(), resfmt::kFirstDataOffset + resfmt::kTrailerSize);
    // The patch-level text with its terminator: 29 bytes.
    const std::string patch = std::string(resfmt::kPatchLevelText) + ".012" + std::string(1, '\0');
    const std::vector<Case> cases = {
        {"whole block", [](Bytes &) {}, true, 17, 64, 0, "Open"},
        {"id 0 is the first string of block 1", [](Bytes &) {}, true, 0, 64, 0, "first"},
        {"an empty string", [](Bytes &) {}, true, 19, 64, 0, ""},
        {"an id without text in a present block", [](Bytes &) {}, true, 18, 64, 0, ""},
        {"longer than the buffer is cut", [](Bytes &) {}, true, 20, 129, 0, kLong200.substr(0, 128)},
        {"a buffer of one byte holds the terminator", [](Bytes &) {}, true, 17, 1, 0, ""},
        {"a string block that is not there", [](Bytes &) {}, true, 40, 64, -1, ""},
        {"block cut off", [](Bytes &b) { b.erase(b.end() - 5, b.end()); }, false, 17, 64, -1, ""},
        {"debug information behind the block", [](Bytes &b) { Piece(b, resfmt::kSigDebugInfoC, 40); }, true, 17,
         64, 0, "Open"},
        {"two debug pieces behind the block",
         [](Bytes &b) {
             // The search has to repeat: it steps over the second piece, which is a bare trailer,
             // then over the first with its 3 bytes of body, and only then meets the block's own
             // trailer.
             Piece(b, resfmt::kSigDebugInfoA, 3);
             Piece(b, resfmt::kSigDebugInfoB, 0);
         },
         true, 17, 64, 0, "Open"},
        {"an unknown piece behind the block", [](Bytes &b) { Piece(b, 0x1234, 40); }, false, 17, 64, -1, ""},
        {"a patch-level record behind the block",
         [&](Bytes &b) { b.insert(b.end(), patch.begin(), patch.end()); }, true, 17, 64, 0, "Open"},
        {"a patch-level record that differs",
         [&](Bytes &b) {
             // Works on a copy, since the lambda refers to the shared text. One different byte is
             // enough for the record not to be recognised, and the block behind it is not found.
             std::string p = patch;
             p[5] = 'k';
             b.insert(b.end(), p.begin(), p.end());
         },
         false, 17, 64, -1, ""},
        {"a debug trailer of size 0 ends the search",
         [](Bytes &b) {
             // The size is in the last four bytes. Stepping back by 0 would meet the same trailer
             // again and again, so the search must give up.
             Piece(b, resfmt::kSigDebugInfoC, 0);
             bytes::put32(&b[b.size() - 4], 0);
         },
         false, 17, 64, -1, ""},
        {"a debug trailer larger than the file",
         [](Bytes &b) {
             Piece(b, resfmt::kSigDebugInfoC, 0);
             // Far more than the file holds, and -16 if taken as a signed number, which would move
             // the search forward instead of back.
             bytes::put32(&b[b.size() - 4], 0xFFFFFFF0u);
         },
         false, 17, 64, -1, ""},
        {"a block whose size reaches before the file",
         [](Bytes &b) { bytes::put32(&b[b.size() - 4], static_cast<uint32_t>(b.size() + 1)); }, false, 17, 64, -1,
         ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Seven bytes of program stand before the block, so blockBase must be 7 and offsets
        // counted from the start of the block differ from file positions.
        Bytes image = {0x7F, 'E', 'L', 'F', 1, 2, 3};
        image.insert(image.end(), block.begin(), block.end());
        c.change(image);
        Opened o(image);
        EXPECT_EQ(o.found == 0, c.found);
        if (c.found) {
            EXPECT_EQ(o.read, 0);
            EXPECT_EQ(o.rec.blockBase, 7);
        }
        int result = 99;
        // Strings are also asked for when no block was found. Without a directory the load must
        // return -1 and still leave an empty text.
        EXPECT_EQ(o.String(c.id, c.size, &result), c.text);
        EXPECT_EQ(result, c.result);
    }
}

TEST(ResourceBlock, LayoutAndMenuTemplate) {
    TempDir dir;
    const Bytes block = Compile(dir);
    const uint8_t magic[] = {0xCB, 0xC5, 0xCC, 0xCD, 0xCF, 0xD2, 0xD2, 0xC3};
    ASSERT_TRUE(std::equal(magic, magic + 8, block.begin()));
    EXPECT_EQ(bytes::get16(&block[16]), resfmt::kNewestVersion);
    EXPECT_EQ(bytes::get16(&block[block.size() - resfmt::kTrailerSize]), resfmt::kSigResourceBlock);
    // The trailer's size covers the whole block, trailer included, so the end of the block minus
    // this size is its start.
    EXPECT_EQ(bytes::get32(&block[block.size() - 4]), block.size());

    Opened o(block);
    ASSERT_EQ(o.read, 0);
    EXPECT_EQ(o.rec.directory->typeCount, 2);
    EXPECT_EQ(o.rec.directory->flavour, resfmt::kFlavour16);
    void *data = nullptr;
    uint16_t length = 0;
    ASSERT_EQ(ResLoadData(o.rec, resfmt::kTypeMenu, 100, &data, &length), 0);
    // Header; popup (0x10|0x80 last) "&File"; item 101 "&Open"; separator last.
    const Bytes want = {0,   0,   0,   0,   0x90, 0, '&', 'F', 'i', 'l', 'e', 0, 0, 0, 101, 0,
                        '&', 'O', 'p', 'e', 'n',  0, 0x80, 0,  0,   0,   0};
    // The 27 bytes are 4 of header, 8 for the popup, which has no id, 10 for the item and 5 for
    // the separator, which has id 0 and an empty text.
    EXPECT_EQ(Bytes(static_cast<uint8_t *>(data), static_cast<uint8_t *>(data) + length), want);
    o.rec.io->free(data);
    // The menu has number 100 but no dialog does. The pointer still holds the address just freed,
    // so the failed load must reset it to null.
    EXPECT_EQ(ResLoadData(o.rec, resfmt::kTypeDialog, 100, &data, &length), -1);
    EXPECT_EQ(data, nullptr);
}

// Version 0 and 2 blocks as older tools wrote them, and version 4 refused.
Bytes OldBlock(uint16_t version, bool named_type) {
    // Lays out header, string data, directory and trailer in that order. Header fields that depend
    // on later positions are filled in at the end. Version 0 has no extended header, so its data
    // starts earlier.
    Bytes b(resfmt::kHeaderSize + (version >= 1 ? resfmt::kExtHeaderSize : 0), 0);
    for (size_t i = 0; i < resfmt::kMagicSize; ++i) b[i] = static_cast<uint8_t>(resfmt::kMagicLetters[i] | 0x80);
    if (version >= 1) b[resfmt::kHeaderSize] = resfmt::kFlavour16;
    uint32_t data_at = static_cast<uint32_t>(b.size());
    // Each string is a length byte and its characters: string 0 is empty and string 1 is "Test",
    // which makes it id 1 of block 1.
    const Bytes strings = {0, 4, 'T', 'e', 's', 't'};
    b.insert(b.end(), strings.begin(), strings.end());
    uint32_t dir_at = static_cast<uint32_t>(b.size());
    auto put16 = [&](uint16_t v) { b.push_back(v & 0xFF), b.push_back(v >> 8); };
    auto put32 = [&](uint32_t v) { put16(v & 0xFFFF), put16(v >> 16); };
    auto info = [&] { put16(0x1030), put32(data_at), put32(static_cast<uint32_t>(strings.size())); };
    // A named type first ("Tbl", never asked for), then the string blocks.
    if (named_type) {
        // A count of 0 entries, then 1 to say that a name follows, its length and its letters. A
        // numbered type has 0 in that place and a 16-bit number. The reader must skip the varying
        // length to reach the string blocks.
        put16(0), b.push_back(1), b.push_back(3), b.push_back('T'), b.push_back('b'), b.push_back('l');
    }
    put16(1), b.push_back(0), put16(resfmt::kTypeStringBlock);
    // Up to version 1 the position and size of the data come before the entry's number. Later the
    // number comes first, and a zero word and a zero byte precede the position and size.
    if (version <= 1) {
        info(), b.push_back(0), put16(1);
    } else {
        put16(1), b.push_back(0), put16(1);
        put16(0), b.push_back(0), info();
    }
    bytes::put32(&b[8], dir_at);
    bytes::put16(&b[12], 1);
    bytes::put16(&b[14], named_type ? 2 : 1);
    bytes::put16(&b[16], version);
    Piece(b, resfmt::kSigResourceBlock, 0);
    // Piece counted only its own trailer. The size must reach back to the start of the block, or
    // the header would not be found.
    bytes::put32(&b[b.size() - 4], static_cast<uint32_t>(b.size()));
    return b;
}

TEST(ResourceBlock, OlderVersionsAndNames) {
    for (uint16_t version : {0, 1, 2}) {
        SCOPED_TRACE(version);
        Opened o(OldBlock(version, true));
        ASSERT_EQ(o.read, 0);
        int result = 99;
        EXPECT_EQ(o.String(1, 16, &result), "Test");
        EXPECT_EQ(result, 0);
        // Letter case is ignored. The named type has no entries, so only the type can be checked.
        EXPECT_NE(ResFindResource(o.rec.directory, ResName("tBL"), ResNumber(0), nullptr).type, nullptr);
        // Number 1 names a string block, not a type, so it must not match here.
        EXPECT_EQ(ResFindResource(o.rec.directory, ResNumber(1), ResNumber(0), nullptr).type, nullptr);
    }
    Opened refused(OldBlock(4, false));
    EXPECT_NE(refused.read, 0);
    // A block that was not found would also leave read at -1; the error code shows that the
    // version was the reason.
    EXPECT_EQ(refused.rec.lastError, ResErrVersion);
}

// Real 32-bit resource files from llvm-rc: the directory lists what the
// script declares; names match without regard to ASCII case.
TEST(ResourceBlock, ReadsThirtyTwoBitResourceFiles) {
    // tools/packages installs it: a machine without it is not set up.
    ASSERT_EQ(std::system("command -v llvm-rc >/dev/null 2>&1"), 0) << "llvm-rc is not installed (package llvm)";
    TempDir dir;
    dir.Write("t.rc",
              "STRINGTABLE\nBEGIN\n  17 \"Open\"\n  18 \"Close\"\nEND\n"
              "MainMenu MENU\nBEGIN\n  POPUP \"&File\"\n  BEGIN\n    MENUITEM \"&Open\", 101\n  END\nEND\n"
              "3007 DIALOG 0, 0, 100, 50\nCAPTION \"Options\"\nBEGIN\n  CHECKBOX \"A\", 1, 4, 4, 40, 10\nEND\n"
              "3007 MENU\nBEGIN\n  MENUITEM \"&Close\", 102\nEND\n");
    std::string cmd = "llvm-rc /FO " + (dir / "t.res").string() + " " + (dir / "t.rc").string() + " >/dev/null";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    ResFileRecord rec;
    rec.io = &ResHostFileIO();
    rec.fileName = (dir / "t.res").string();
    ASSERT_EQ(ResOpenFile(rec), 0);
    // A resource file has no program in front and no trailer chain, so the directory is read
    // without ResFindBlock.
    ASSERT_EQ(ResReadDirectory(rec), 0);
    const ResDirectory &d = *rec.directory;
    EXPECT_EQ(d.flavour, resfmt::kFlavour32);
    EXPECT_EQ(d.typeCount, 3);
    // Strings 17 and 18 share block 17 / 16 + 1 = 2, which is the number the directory lists.
    EXPECT_NE(ResFindResource(&d, ResNumber(6), ResNumber(2), nullptr).entry, nullptr);
    EXPECT_NE(ResFindResource(&d, ResNumber(4), ResName("mainmenu"), nullptr).entry, nullptr);
    // A dialog has the number 3007 as well, so the type must take part in the match.
    EXPECT_NE(ResFindResource(&d, ResNumber(4), ResNumber(3007), nullptr).entry, nullptr);
    void *data = nullptr;
    uint16_t length = 0;
    ASSERT_EQ(ResLoadData(rec, resfmt::kTypeDialog, 3007, &data, &length), 0);
    // The fixed part of a 32-bit dialog template is 18 bytes; caption and control must add to it.
    EXPECT_GT(length, 18);
    rec.io->free(data);
    // The 32-bit string layout is refused rather than misread.
    char text[16];
    EXPECT_EQ(ResLoadString(rec, 17, text, sizeof text), -1);
    EXPECT_EQ(ResCloseFile(rec), 0);
}

}  // namespace
