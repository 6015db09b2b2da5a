// The line reader on real files (line ends, tabs, long lines, files of more
// than 65,535 lines, a file shortened under it), sharing by owner, the
// source-path search and the star patterns.
#include "dravik/h/source_files.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "dravik/tests/engine_fixture.h"

namespace fs = std::filesystem;

namespace {

// Each test gets an engine and a temporary folder of its own. The tab interval and the source path
// are set through calls that take no handle, so they outlive a test unless reset here.
struct SourceFiles : EngineTest {
    fs::path dir;
    void SetUp() override {
        EngineTest::SetUp();
        char pattern[] = "/tmp/source_files_XXXXXX";
        dir = mkdtemp(pattern);
        SetSourceTabInterval(kDefaultTabInterval);
    }
    void TearDown() override {
        SourcePathFini();
        fs::remove_all(dir);
        EngineTest::TearDown();
    }
    // The bytes go out in binary mode, so the line ends a test spells are the ones the reader
    // meets. Folders named inside the file name are created first.
    std::string Write(const std::string &name, const std::string &text) {
        fs::path p = dir / name;
        fs::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << text;
        return p.string();
    }
    static std::string Line(TextFile *f, uint32_t line, unsigned column = 0, size_t size = 4096) {
        std::string buffer(size, '\0');
        long n = FileTextReadLine(f, line, column, buffer.data(), buffer.size());
        return n < 0 ? "<none>" : buffer.substr(0, static_cast<size_t>(n));
    }
};

TEST_F(SourceFiles, LineEndsTabsAndTheLastLine) {
    TextFile *f = FileTextOpen(Write("a.c", "one\r\ntwo\r\n\r\na\tb\nlast").c_str(), 0, 0);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(Line(f, 1), "one");
    EXPECT_EQ(Line(f, 2), "two");
    EXPECT_EQ(Line(f, 3), "");
    EXPECT_EQ(Line(f, 4), "a       b");  // a, seven blanks, b
    // The column counts blanks after tab expansion: a is column 0, the blanks are 1 to 7 and b is
    // 8, so four blanks remain from column 4.
    EXPECT_EQ(Line(f, 4, 4), "    b");
    EXPECT_EQ(Line(f, 5), "last");        // no line feed after it
    EXPECT_EQ(Line(f, 6), "<none>");
    EXPECT_EQ(Line(f, 0), "<none>");
    EXPECT_EQ(Line(f, 2), "two");          // backwards after the end
    // The interval is applied when a line is read, so the file already open follows the change; 0
    // drops the tab altogether.
    SetSourceTabInterval(0);
    EXPECT_EQ(Line(f, 4), "ab");
    FileTextClose(f);
}

TEST_F(SourceFiles, ManyAndLongLinesForwardAndBack) {
    std::string text, long_line(3000, 'x');
    const uint32_t kLines = 70000;  // more than a 16-bit count holds
    for (uint32_t i = 1; i <= kLines; ++i) text += i == 500 ? long_line + "\n" : "line " + std::to_string(i) + "\n";
    TextFile *f = FileTextOpen(Write("big.c", text).c_str(), 0, 0);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(Line(f, 900), "line 900");
    EXPECT_EQ(Line(f, 880), "line 880");   // walks back
    EXPECT_EQ(Line(f, 1), "line 1");       // starts again from the file's start
    EXPECT_EQ(Line(f, 500), long_line);
    EXPECT_EQ(Line(f, 500, 0, 10), "xxxxxxxxxx");  // cut to the buffer
    EXPECT_EQ(Line(f, 501), "line 501");   // the rest of the long line was skipped
    EXPECT_EQ(Line(f, 499), "line 499");   // back across the long line
    EXPECT_EQ(Line(f, 69999), "line 69999");
    EXPECT_EQ(Line(f, kLines), "line 70000");
    // Reading the last line leaves the position one past it, at 70001.
    EXPECT_EQ(FileTextCurrLine(f), kLines + 1);
    EXPECT_EQ(Line(f, kLines + 1), "<none>");
    // Kept in 16 bits, 66000 would wrap to 464, and the text of that line would come back instead.
    EXPECT_EQ(Line(f, 66000), "line 66000");
    EXPECT_EQ(FileTextSize(f), text.size());
    FileTextClose(f);
}

TEST_F(SourceFiles, AShortenedFileEndsWhereItNowEnds) {
    std::string text;
    for (int i = 1; i <= 400; ++i) text += "line " + std::to_string(i) + "\n";
    std::string name = Write("short.c", text);
    TextFile *f = FileTextOpen(name.c_str(), 0, 0);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(Line(f, 2), "line 2");
    ASSERT_EQ(truncate(name.c_str(), 1000), 0);
    EXPECT_EQ(Line(f, 350), "<none>");
    // A read past the new end must leave the file usable for the lines that remain.
    EXPECT_EQ(Line(f, 3), "line 3");
    EXPECT_EQ(Line(f, 360), "<none>");
    FileTextClose(f);
}

TEST_F(SourceFiles, OwnersShareOneOpenFile) {
    std::string name = Write("s.c", "x\n");
    TextFile *a = FileTextOpen(name.c_str(), 7, 2);
    // Owner 7, 2 already has a file open, so this name is not looked up and the same handle comes
    // back.
    TextFile *b = FileTextOpen("no such name: the owner decides", 7, 2);
    EXPECT_EQ(a, b);
    EXPECT_NE(FileTextOpen(name.c_str(), 0, 0), a);  // owner 0 never shares
    FileTextClose(b);
    EXPECT_EQ(Line(a, 1), "x");  // still open for the other user
    FileTextForgetOwners();
    TextFile *c = FileTextOpen(name.c_str(), 7, 2);
    // The first handle is still open here, so a differing pointer proves a new file rather than
    // reused memory.
    EXPECT_NE(c, a);
    EXPECT_EQ(FileTextName(c), name);
    FileTextClose(c);
    FileTextClose(a);
    EXPECT_EQ(FileTextOpen((dir / "missing.c").c_str(), 0, 0), nullptr);
}

TEST_F(SourceFiles, SourcePathKeepsItsOrder) {
    AddSourcePath("/src");
    // An empty entry adds nothing: the walk below goes from /src straight to /inc.
    AddSourcePath("");
    AddSourcePath("/inc");
    TextListEntry *first = SourcePathNext(nullptr);
    ASSERT_NE(first, nullptr);
    EXPECT_STREQ(SourcePathEntryText(first), "/src");
    ASSERT_NE(SourcePathNext(first), nullptr);
    EXPECT_STREQ(SourcePathEntryText(SourcePathNext(first)), "/inc");
    EXPECT_EQ(SourcePathNext(SourcePathNext(first)), nullptr);
    // TearDown calls this again, so it must also accept a list that is already empty.
    SourcePathFini();
    EXPECT_EQ(SourcePathNext(nullptr), nullptr);
}

TEST(StarPattern, CaseCountsAndTheStarEndsTheComparison) {
    EXPECT_TRUE(MatchStarPattern("_chkstk", "_chk*"));
    EXPECT_FALSE(MatchStarPattern("_chkstk", "_CHK*"));
    EXPECT_TRUE(MatchStarPattern("main", "main"));
    // Without a star the lengths must agree too, so a shorter pattern fails here and a longer one
    // fails below.
    EXPECT_FALSE(MatchStarPattern("main", "mai"));
    EXPECT_FALSE(MatchStarPattern("mai", "main"));
    EXPECT_TRUE(MatchStarPattern("", "*"));
}

}  // namespace
