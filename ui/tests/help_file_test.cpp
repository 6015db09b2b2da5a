// The help-file reader over files the real help compiler wrote: every topic
// found alike through the index and by bisection, the index walk and its
// type-ahead, header and line reading, and damaged files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "dig/bytes.h"
#include "ui/help_file.h"

namespace {

// Binary mode keeps the CR LF pairs as they are, so sizes and positions in the string equal those
// in the file. The tests count on this when they compute offsets from it.
std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Replaces an existing file whole. The stream is flushed and closed when it goes out of scope, so
// a caller can open the file through helpFs as soon as this returns.
void Spit(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

// The help files are compiled once for the suite into one temporary directory, which the tests
// share and add their own files to. The reader's global state is torn down after each test, so no
// test inherits another's file list.
class HelpFile : public ::testing::Test {
protected:
    static std::string dir;
    static void SetUpTestSuite() {
        // mkdtemp writes the chosen name over the X's, so this must be a writable array and not a
        // pointer to a literal.
        char tmpl[] = "/tmp/help_file_XXXXXX";
        dir = mkdtemp(tmpl);
        std::string cmd = std::string("bash ") + SUITE_SOURCE_DIR + "/ui/tests/help_fixture.sh " + SUITE_BUILD_DIR +
                          "/hosttools/helpc " + dir;
        ASSERT_EQ(std::system(cmd.c_str()), 0);
    }
    static void TearDownTestSuite() { std::filesystem::remove_all(dir); }
    void TearDown() override {
        // Runs after tests that never called HelpInit as well, so both calls have to cope with an
        // empty file list.
        HelpCloseFiles();
        HelpFini();
    }
    static std::string Path(const char* name) { return dir + "/" + name; }

    // The stored names of the fixture, in file order.
    static std::vector<std::string> Names() {
        std::vector<std::string> names;
        std::string text = Slurp(Path("plain.ihp"));
        // Stepping one past each match keeps the search from finding the same header again. The
        // names come from the text itself, so the expected list does not depend on the lookups
        // under test.
        for (size_t at = 0; (at = text.find("::::", at)) != std::string::npos; ++at) {
            const char* end;
            // Cut before the CR, so that the name parser sees one header line and no line end.
            std::string line = text.substr(at, text.find('\r', at) - at);
            const char* start = HelpHeaderName(line.c_str(), &end);
            // start and end point into line, which dies with this pass, so the name is copied out
            // here.
            names.emplace_back(start, end);
        }
        return names;
    }
    // The index stays null when it is not asked for or when HelpIndexOpen refuses the file. Each
    // entry opened here must go through Close, since TearDown knows nothing of it.
    static HelpFileEntry Open(const char* name, bool with_index) {
        HelpHandle h = helpFs.open(Path(name).c_str(), kHelpOpenRead, 0);
        return HelpFileEntry{nullptr, h, with_index ? HelpIndexOpen(h) : nullptr};
    }
    static void Close(HelpFileEntry* e) {
        // The index goes before the handle it was read through. Text-only and refused files pass a
        // null index here.
        HelpIndexFree(e->index);
        helpFs.close(e->handle);
    }
};
std::string HelpFile::dir;

// The header line at an offset of a file, as read back.
std::string LineAt(const HelpFileEntry& e, int32_t at) {
    char line[helpfmt::kLineBuffer];
    // A failed lookup answers -1 and ends here as an empty name, so a caller comparing names sees
    // a plain mismatch instead of a seek to a bad offset.
    if (at < 0 || helpFs.seek(e.handle, HelpSeekStart, at) < 0 || !HelpReadLine(line, sizeof line, e.handle)) return "";
    const char* end;
    const char* name = HelpHeaderName(line, &end);
    return name ? std::string(name, end) : "";
}

TEST_F(HelpFile, IndexAndBisectionFindEveryTopicAtTheSameOffset) {
    HelpFileEntry indexed = Open("main.ihp", true), plain = Open("plain.ihp", false);
    ASSERT_NE(indexed.index, nullptr);
    ASSERT_EQ(plain.index, nullptr);
    // Both files hold the same topic text, and main.ihp has the index in front of it. The
    // difference in length is therefore how far each header is shifted: offset 100 in plain.ihp is
    // index_size + 100 in main.ihp.
    int32_t index_size = int32_t(Slurp(Path("main.ihp")).size() - Slurp(Path("plain.ihp")).size());
    std::vector<std::string> names = Names();
    // Without this count an empty list would let the loop below pass with nothing checked.
    ASSERT_EQ(names.size(), 200u);
    for (const std::string& name : names) {
        int32_t by_index = HelpIndexLookup(indexed.index, name.c_str());
        int32_t by_bisection = HelpBisectTopic(indexed.handle, name.c_str());
        int32_t in_plain = HelpBisectTopic(plain.handle, name.c_str());
        // The index occupies the start of the file, so even the first topic lies above offset 0.
        EXPECT_GT(by_index, 0) << name;
        EXPECT_EQ(by_index, by_bisection) << name;
        EXPECT_EQ(in_plain + index_size, by_index) << name;
        EXPECT_EQ(LineAt(indexed, by_index), name);
        // Case does not matter, a name that is not there is not found.
        std::string upper = name;
        for (char& c : upper) c = text::AsciiUpper(c);
        EXPECT_EQ(HelpIndexLookup(indexed.index, upper.c_str()), by_index);
        EXPECT_EQ(HelpBisectTopic(plain.handle, upper.c_str()), in_plain);
        // One letter more than a real name lands right beside it in the order, which catches a
        // comparison that accepts a mere prefix.
        std::string missing = name + "x";
        EXPECT_EQ(HelpIndexLookup(indexed.index, missing.c_str()), -1) << missing;
        EXPECT_EQ(HelpBisectTopic(plain.handle, missing.c_str()), -1) << missing;
    }
    // Keywords lead through the index to their topic.
    EXPECT_EQ(HelpIndexLookup(indexed.index, "kw010"), HelpIndexLookup(indexed.index, "Topic 010"));
    Close(&indexed);
    Close(&plain);
}

TEST_F(HelpFile, TheIndexListsEveryNameInOrderForTypeAhead) {
    HelpFileEntry e = Open("main.ihp", true);
    ASSERT_NE(e.index, nullptr);
    EXPECT_EQ(e.index->topics, 228u);  // 200 topics and 28 keywords
    EXPECT_GT(e.index->leaf_count, 1) << "the fixture must need inner pages";
    EXPECT_STREQ(HelpIndexContentsName(e.index), "Contents");
    EXPECT_EQ(HelpIndexSecondText(e.index), nullptr);
    // The empty string sorts before every stored name, so the first comparison needs no special
    // case.
    std::string previous;
    for (uint32_t i = 0; i < e.index->topics; ++i) {
        const char* name = HelpIndexNameAt(e.index, i);
        ASSERT_NE(name, nullptr) << i;
        std::string copy = name;
        // Strictly less, so a name listed twice fails just as one out of order does.
        EXPECT_LT(helpfmt::CompareNames(previous.c_str(), copy.c_str()), 0) << copy;
        // Position to name and name to position must be inverses of each other over the whole
        // index, across leaf page borders too.
        EXPECT_EQ(HelpIndexOrdinal(e.index, copy.c_str()), i) << copy;
        previous = copy;
    }
    // Positions run from 0 to topics - 1, here 227; the first one past the end answers null.
    EXPECT_EQ(HelpIndexNameAt(e.index, e.index->topics), nullptr);
    // Type-ahead: a start leads to the first name that begins with it, a
    // text between two names to the one before (to the one after when the
    // two stand on different leaf pages).
    EXPECT_STREQ(HelpIndexNameAt(e.index, HelpIndexOrdinal(e.index, "topic 1")), "Topic 100");
    // "Topic 0505" sorts after "Topic 050" and before "Topic 051", and no name begins with it, so
    // the earlier neighbour is the answer.
    EXPECT_STREQ(HelpIndexNameAt(e.index, HelpIndexOrdinal(e.index, "Topic 0505")), "Topic 050");
    // Either neighbour is accepted because where the leaf pages break depends on how the compiler
    // packed them.
    uint32_t between = HelpIndexOrdinal(e.index, "Topic 0995");
    EXPECT_TRUE(between == HelpIndexOrdinal(e.index, "Topic 099") || between == HelpIndexOrdinal(e.index, "Topic 100"));
    EXPECT_STREQ(HelpIndexNameAt(e.index, HelpIndexOrdinal(e.index, "")), "Contents");
    Close(&e);
}

TEST_F(HelpFile, HeaderLines) {
    // Numbers missing from the line read as 0 and a sixth is dropped. A quote after \x1b belongs
    // to the name, escape byte included, while a bare name ends at the first space and an unclosed
    // one at the end of the line.
    struct Case {
        const char* line;
        const char* name;
        int numbers[5];
    } cases[] = {
        {"::::\"Load \x1b\"file\x1b\"\" 12 70", "Load \x1b\"file\x1b\"", {12, 70, 0, 0, 0}},
        {":::: Breakpoints 0 0 0 0 40", "Breakpoints", {0, 0, 0, 0, 40}},
        {"::::   Spaced", "Spaced", {0, 0, 0, 0, 0}},
        {"::::\"Long topic\" 1 2 3 4 5 6", "Long topic", {1, 2, 3, 4, 5}},
        {"::::\"unclosed", "unclosed", {0, 0, 0, 0, 0}},
        {"::::", "", {0, 0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        const char* end;
        const char* start = HelpHeaderName(c.line, &end);
        ASSERT_NE(start, nullptr) << c.line;
        EXPECT_EQ(std::string(start, end), c.name);
        int numbers[5];
        HelpHeaderNumbers(c.line, numbers);
        for (int i = 0; i < 5; ++i) EXPECT_EQ(numbers[i], c.numbers[i]) << c.line << " number " << i;
    }
    const char* end;
    // Three colons make no header and give null, unlike a bare "::::", which is a header with an
    // empty name.
    EXPECT_EQ(HelpHeaderName(":::x", &end), nullptr);
}

TEST_F(HelpFile, LinesArriveWithoutTheirEndAndLongOnesInPieces) {
    // 450 characters do not fit one read: they arrive as a piece of 397 and a piece of 53. The
    // letters at 396 and 397 mark the seam, where a character could be dropped or doubled.
    std::string long_line(450, 'x');
    long_line[396] = 'A';  // the last of the first piece
    long_line[397] = 'B';  // the first of the next
    Spit(Path("lines.txt"), "abc\r\n" + long_line + "\r\n\r\nlast");
    helpFiles.current = helpFs.open(Path("lines.txt").c_str(), kHelpOpenRead, 0);
    std::vector<std::string> got;
    while (HelpNextLine()) got.push_back(helpFiles.line);
    helpFs.close(helpFiles.current);
    // "abc", the two pieces, the empty line, and "last", which counts although no line end follows
    // it.
    ASSERT_EQ(got.size(), 5u);
    EXPECT_EQ(got[0], "abc");
    EXPECT_EQ(got[1].size(), 397u);
    EXPECT_EQ(got[1].back(), 'A');
    EXPECT_EQ(got[1] + got[2], long_line) << "nothing is lost between the pieces";
    EXPECT_EQ(got[3], "");
    EXPECT_EQ(got[4], "last");
}

TEST_F(HelpFile, FileListContentsTopicAndTextOnlyFiles) {
    // A file of 17 bytes or less: its first topic is still found.
    Spit(Path("tiny.ihp"), ":::: A\r\nx\r\n");
    // An empty wanted name becomes the first file's contents topic, which is
    // then looked for in the following files too.
    std::string tiny = Path("tiny.ihp"), second = Path("second.ihp");
    // The missing file takes no slot, so tiny.ihp becomes files[0] and second.ihp files[1]. The
    // null ends the list.
    const char* names[] = {"/nonexistent/x.ihp", tiny.c_str(), second.c_str(), nullptr};
    ASSERT_EQ(HelpInit(names, nullptr), 2) << "a name that does not exist is skipped";
    char line[helpfmt::kLineBuffer];
    std::string want;
    // Neither file has the contents topic, so the search fails, but want has been rewritten to the
    // name that was looked for.
    EXPECT_EQ(HelpFindTopic(&want, line), nullptr);
    EXPECT_EQ(want, "TABLE OF CONTENTS") << "the text-only file comes first";
    want = "a";
    HelpFileEntry* e = HelpFindTopic(&want, line);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e, &helpFiles.files[0]);
    // Here the header line still carries its CR LF, unlike the lines HelpNextLine delivers.
    EXPECT_STREQ(line, ":::: A\r\n");
    want = "second topic";
    e = HelpFindTopic(&want, line);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e, &helpFiles.files[1]);
    EXPECT_NE(e->index, nullptr);
    HelpCloseFiles();
    // Closing resets the handle but leaves the entry in its place in the list.
    EXPECT_EQ(helpFiles.files[1].handle, kHelpNotOpened);
    // HelpSetFile adds the extension to a bare name.
    char name[kHelpNameSize];
    std::snprintf(name, sizeof name, "%s/second", dir.c_str());
    // The name is completed in place, which is why the buffer's full size is passed along.
    EXPECT_EQ(HelpSetFile(name, sizeof name), 1);
    EXPECT_EQ(std::string(name), Path("second.ihp"));
    std::snprintf(name, sizeof name, "%s/none", dir.c_str());
    EXPECT_EQ(HelpSetFile(name, sizeof name), 0);
    // A search path: a directory prefix finds a bare name, nothing else does.
    std::string prefix = dir + "/";
    // The prefix ends in a slash and the resolved name is expected to have just that one. The
    // entries keep a pointer into prefix, so that string must outlive the HelpInit call.
    HelpSearchPathEntry path[] = {{HelpSearchNothing, "x"}, {HelpSearchPrefix, prefix.c_str()}, {HelpSearchEnd, nullptr}};
    const char* bare[] = {"second.ihp", "nothing.ihp", nullptr};
    // The second HelpInit replaces the earlier list: second.ihp now sits in slot 0.
    ASSERT_EQ(HelpInit(bare, path), 1);
    EXPECT_EQ(std::string(helpFiles.files[0].name), Path("second.ihp"));
}

// The index of main.ihp with its bytes changed.
std::string Damaged(const std::string& file, size_t at, const std::vector<uint8_t>& bytes) {
    std::string d = file;
    for (size_t i = 0; i < bytes.size(); ++i) d[at + i] = char(bytes[i]);
    return d;
}

TEST_F(HelpFile, DamagedIndexesNeitherLoopNorReadPastTheFile) {
    std::string file = Slurp(Path("main.ihp"));
    bytes::ByteReader h(file.data(), file.size());
    h.seek(helpfmt::kOffLeafCount);
    uint16_t leaves = h.u16();
    h.seek(helpfmt::kOffTextBlock);
    // The pages follow the header, the text block and a table of two bytes per leaf. The damage
    // below is placed relative to this point.
    size_t pages = helpfmt::kHeaderSizeV2 + h.u16() + 2 * size_t(leaves);
    struct Case {
        const char* what;
        std::string bytes;
        // False where HelpIndexOpen must refuse the file outright; true where the damage lies
        // deeper, so the lookups themselves have to withstand it.
        bool has_index;
    } cases[] = {
        {"version 3: text only", Damaged(file, helpfmt::kOffVersion, {3, 0}), false},
        {"word 10 not zero", Damaged(file, helpfmt::kOffZero, {1, 0}), false},
        {"the root's first child is the root", Damaged(file, pages + 6, {0, 0}), true},
        {"every child is the root", [&] {
             std::string d = file;
             // Clears both bytes of the child number in 46 entries of 22 bytes each. Page 0 is the
             // root, so a descent that followed them unchecked would circle forever.
             for (size_t i = 0; i < 46; ++i) d[pages + 6 + 22 * i] = d[pages + 7 + 22 * i] = 0;
             return d;
         }(), true},
        {"a child page far past the end", Damaged(file, pages + 6, {0xFF, 0x7F}), true},
        {"entry counts beyond the page", [&] {
             std::string d = file;
             // Stamps a count of 65535 into each whole page-sized block up to the end of the file,
             // the last partial block excepted.
             for (size_t p = 0; p + helpfmt::kPageSize <= d.size() - pages; p += helpfmt::kPageSize)
                 d[pages + p + 2] = d[pages + p + 3] = char(0xFF);
             return d;
         }(), true},
        {"leaf name offsets past the page", [&] {
             std::string d = file;
             // Pages 1 to 4 get an offset of 0xF0F0, or 61680, far beyond their 1024 bytes. The
             // root at page 0 stays intact so that lookups still get down to them.
             for (size_t p = 1024; p < 5 * 1024; p += 1024) d[pages + p + 6] = d[pages + p + 7] = char(0xF0);
             return d;
         }(), true},
        {"more topics than leaves hold", Damaged(file, helpfmt::kOffTopics, {0xFF, 0xFF, 0xFF, 0xFF}), true},
        {"leaf range past the pages", Damaged(file, helpfmt::kOffLeafCount, {0xFF, 0x00}), false},
        {"first leaf past the pages", Damaged(file, helpfmt::kOffFirstLeaf, {0x20, 0x00}), false},
        {"a text block longer than the file", Damaged(file, helpfmt::kOffTextBlock, {0xFF, 0xFF}), false},
        {"cut inside the pages", file.substr(0, pages + 1500), false},
        {"cut inside the last leaf page", file.substr(0, file.size() - 200), true},
        {"cut inside the header", file.substr(0, 20), false},
    };
    for (const auto& c : cases) {
        Spit(Path("damaged.ihp"), c.bytes);
        HelpFileEntry e = Open("damaged.ihp", true);
        EXPECT_EQ(e.index != nullptr, c.has_index) << c.what;
        // Results are ignored: what counts is that each call returns. This runs for refused files
        // too, so the lookups must accept a null index.
        for (const char* name : {"Topic 000", "Topic 150", "zzz", "", "Contents"}) {
            HelpIndexLookup(e.index, name);
            HelpIndexOrdinal(e.index, name);
        }
        // The topic count may itself be damaged, up to 0xFFFFFFFF in one case, so the walk stops
        // at 2000, well past the 228 real names.
        if (e.index)
            for (uint32_t i = 0; i < e.index->topics && i < 2000; ++i) HelpIndexNameAt(e.index, i);
        // Bisection over the damaged bytes ends too.
        HelpBisectTopic(e.handle, "Topic 100");
        Close(&e);
    }
    std::remove(Path("damaged.ihp").c_str());
}

TEST_F(HelpFile, VersionOneAndEmptyContentsName) {
    std::string src = Path("v.hs");
    // The source does name a contents topic, yet the version 1 file is expected to answer the
    // default name, just like the version 2 file built without one.
    Spit(src, ".contents Start\n.topic Start\nx\n.topic Zed\ny\n");
    std::string helpc = std::string(SUITE_BUILD_DIR) + "/hosttools/helpc";
    ASSERT_EQ(std::system((helpc + " --index-version 1 -o " + Path("v1.ihp") + " " + src).c_str()), 0);
    Spit(Path("v0.hs"), ".topic Start\nx\n");
    ASSERT_EQ(std::system((helpc + " -o " + Path("v2.ihp") + " " + Path("v0.hs")).c_str()), 0);
    for (const char* f : {"v1.ihp", "v2.ihp"}) {
        HelpFileEntry e = Open(f, true);
        ASSERT_NE(e.index, nullptr) << f;
        EXPECT_STREQ(HelpIndexContentsName(e.index), "TABLE OF CONTENTS") << f;
        EXPECT_EQ(LineAt(e, HelpIndexLookup(e.index, "start")), "Start") << f;
        Close(&e);
    }
}

}  // namespace

namespace {

// The words of one keyword list of the command language.
std::vector<std::string> KeywordList(const std::string& name) {
    std::ifstream in(std::string(SUITE_SOURCE_DIR) + "/dravik/h/keywords.txt");
    std::string line;
    while (std::getline(in, line)) {
        // Matches at the start of the line only, and the added space keeps a list whose name
        // merely begins with this one from matching.
        if (line.rfind(name + " ", 0) != 0) continue;
        std::vector<std::string> words;
        std::string rest = line.substr(line.find(':') + 1), w;
        for (std::istringstream s(rest); s >> w;) words.push_back(w);
        return words;
    }
    // A missing list comes back empty, which the size checks in the caller turn into a failure.
    return {};
}

TEST(DebuggerHelp, EveryCommandAndWindowNameLeadsToATopic) {
    std::string path = std::string(SUITE_BUILD_DIR) + "/binw/qz.ihp";
    HelpHandle h = helpFs.open(path.c_str(), kHelpOpenRead, 0);
    ASSERT_NE(h, kHelpOpenFailed) << path;
    HelpIndex* index = HelpIndexOpen(h);
    ASSERT_NE(index, nullptr);
    EXPECT_STREQ(HelpIndexContentsName(index), "Contents");
    std::vector<std::string> commands = KeywordList("MainCommand"), windows = KeywordList("WindowName");
    ASSERT_EQ(commands.size(), 37u);
    ASSERT_GT(windows.size(), 25u);
    // Taken by value because the name may be replaced before the lookup.
    for (std::string name : commands) {
        if (name == "Help") name = "Help command";  // HELP is the help on help
        EXPECT_GE(HelpIndexLookup(index, name.c_str()), 0) << "no topic for the command " << name;
    }
    for (const std::string& name : windows) {
        // A window's name leads to its topic, unless a command has it.
        bool command = std::find_if(commands.begin(), commands.end(), [&](const std::string& c) {
                           // Compared as the index compares, so a window and a command that differ
                           // only in case count as one name.
                           return helpfmt::CompareNames(c.c_str(), name.c_str()) == 0;
                       }) != commands.end();
        if (!command) {
            EXPECT_GE(HelpIndexLookup(index, name.c_str()), 0) << "no topic for the window " << name;
        }
    }
    for (const char* name : {"HELP", "table of contents", "Registers window", "MMX window"})
        EXPECT_GE(HelpIndexLookup(index, name), 0) << name;
    HelpIndexFree(index);
    helpFs.close(h);
}

}  // namespace
