// The file layer: sides and prefixes, the handle table, the error ring, name
// operations on the host's conventions, the path search and the host's open
// rules.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "dravik/h/file_layer.h"
#include "dravik/engine/host_files.h"
#include "dravik/h/startup.h"
#include "dravik/tests/trap_fixture.h"

namespace fs = std::filesystem;

namespace {

// Replies of a trap that offers the file service. Started with this text a test has a remote side;
// started with an empty one it has none.
const char *kFilesService =
    "reply 04 \"Files\" 00 => d:0 d:1\n"
    "reply 05 d:1 00 => 2e 2f 2f 2f 0a 00\n"
    "reply 05 d:1 01 => d:0 d:0x55\n"
    "reply 05 d:1 06 => d:0\n";

// Each test works in a fresh temporary directory made the current one, so bare names refer to
// files of its own. The current directory, PATH and HOME belong to the whole process and are saved
// and put back.
struct FileLayer : TrapTest {
    fs::path root;
    std::string savedCwd, savedPath, savedHome;
    void SetUp() override {
        TrapTest::SetUp();
        // mkdtemp writes the final name over the X characters, so the template must be an array
        // that can be changed.
        char tmpl[] = "/tmp/file_layer_XXXXXX";
        root = mkdtemp(tmpl);
        savedCwd = fs::current_path();
        savedPath = getenv("PATH") ? getenv("PATH") : "";
        savedHome = getenv("HOME") ? getenv("HOME") : "";
        fs::current_path(root);
        Options().remote_files = false;
        // Starts from a fresh handle table, which the tests on handle numbers depend on.
        InitFileTable();
    }
    void TearDown() override {
        // Leaves the temporary directory before it is removed below.
        fs::current_path(savedCwd);
        setenv("PATH", savedPath.c_str(), 1);
        setenv("HOME", savedHome.c_str(), 1);
        // The search list is a reading of PATH taken earlier, so it has to be loaded again once
        // PATH is back.
        LoadPathList();
        fs::remove_all(root);
        TrapTest::TearDown();
    }
    // The temporary stream closes at the end of the statement, so the text is in the file before
    // the next call opens it.
    void write(const fs::path &p, const std::string &text) { std::ofstream(p) << text; }
    std::string read(const fs::path &p) {
        std::ifstream in(p);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // The side a name opens on: remote requests show in the transcript.
    std::string SideOf(const char *name, uint8_t flags) {
        // Both local files exist, so an open that lands on the local side succeeds and "none"
        // means a real failure.
        write(root / "trace.log", "");
        write(root / "@x", "");
        ClearTranscript();
        FileHandle h = FileOpen(name, flags | kOpenRead);
        // The side is taken from the open handle, so it has to be read before the close.
        std::string side = h == kNoFile ? "none" : FileLocFlag(h) == kFileRemote ? "remote" : "local";
        if (h != kNoFile) FileClose(h);
        return side;
    }
};

}  // namespace

TEST_F(FileLayer, PrefixesChooseTheSide) {
    StartScripted(kFilesService);
    EXPECT_EQ(SideOf("@Rtrace.log", 0), "remote");
    EXPECT_EQ(SideOf("@rtrace.log", 0), "remote");
    EXPECT_EQ(SideOf("@@x", 0), "local");  // the local file "@x"
    EXPECT_EQ(SideOf("trace.log", 0), "local");
    EXPECT_EQ(SideOf("trace.log", kFileRemote), "remote");
    // A prefix in the name wins over the flag passed with it.
    EXPECT_EQ(SideOf("@ltrace.log", kFileRemote), "local");
    // The option changes the side of names that have neither prefix nor flag.
    Options().remote_files = true;
    EXPECT_EQ(SideOf("trace.log", 0), "remote");
    Options().remote_files = false;
    StopTrap();
    StartScripted("");  // no Files service: everything is local
    EXPECT_EQ(SideOf("@Rtrace.log", 0), "local");
    EXPECT_EQ(SideOf("trace.log", kFileRemote), "local");
}

TEST_F(FileLayer, NinetySevenOpenFilesFillTheTable) {
    write(root / "f", "x");
    std::vector<FileHandle> handles;
    for (int i = 0; i < 97; ++i) {
        FileHandle h = FileOpen("f", kOpenRead);
        ASSERT_NE(h, kNoFile) << i;
        handles.push_back(h);
    }
    // The first three entries are not given out, so 97 files take the handles from 3 up and the
    // next open fails.
    EXPECT_EQ(handles.front(), 3);
    EXPECT_EQ(FileOpen("f", kOpenRead), kNoFile);
    FileClose(handles[10]);
    EXPECT_EQ(FileOpen("f", kOpenRead), handles[10]);  // the first free entry again
    // The freed handle was given out again with the same number, so the list still names each open
    // file once.
    for (FileHandle h : handles) FileClose(h);
}

TEST_F(FileLayer, BadHandlesFailCleanly) {
    char b[4];
    // 50 is a possible handle that is not open; the cases below add kNoFile and a number far
    // outside the table.
    EXPECT_EQ(FileRead(50, b, 4), -1);
    EXPECT_EQ(FileRead(kNoFile, b, 4), -1);
    EXPECT_EQ(FileWrite(0x7FFF, b, 4), -1);
    // A seek returns an unsigned position, so its failure is all ones.
    EXPECT_EQ(FileSeek(99, 0, 0), 0xFFFFFFFFu);
    EXPECT_NE(FileClose(42), 0);
}

TEST_F(FileLayer, ErrorRingKeepsTenCodes) {
    // The returned word names a slot in a ring of ten, not the code itself, which is looked up
    // later.
    uint16_t first = RecordSystemError(2, kFileLocal);
    for (int i = 0; i < 9; ++i) RecordSystemError(100 + i, kFileLocal);
    EXPECT_EQ(ErrorWordCode(first), 2u);  // survived nine more
    uint16_t tenth = RecordSystemError(5, kFileRemote);
    // The low 15 bits name the slot and the top bit marks the remote side.
    EXPECT_EQ(tenth & 0x7FFF, first);  // the tenth reuses its slot
    EXPECT_TRUE(tenth & 0x8000);
    // The old word now reads the new code, so a word is good only until ten further errors have
    // been recorded.
    EXPECT_EQ(ErrorWordCode(first), 5u);
    // Code 0 is no error and gives the word 0.
    EXPECT_EQ(RecordSystemError(0, kFileLocal), 0);

    char text[64];
    FileOpen("/nonexistent/dir/x", kOpenRead);
    uint16_t word = RecordSystemError(2, kFileLocal);
    ErrorWordText(word, text, sizeof text);
    EXPECT_GT(std::strlen(text), 0u);
}

TEST_F(FileLayer, NameOperationsOnTheHostsConventions) {
    struct Sep {
        const char *dir, *after;
    } seps[] = {{"/usr/", "/usr/"}, {"/usr", "/usr/"}, {"", "/"}, {"a:", "a:/"}};
    for (const Sep &s : seps) {
        char buffer[32];
        std::strcpy(buffer, s.dir);
        // Returns the place after the separator and leaves it to the caller to end the text there.
        // A separator already present is not doubled, and an empty name becomes the root.
        char *end = AppendPathSep(buffer, kFileLocal);
        *end = '\0';
        EXPECT_STREQ(buffer, s.after) << s.dir;
    }
    EXPECT_TRUE(IsRootedPath("/etc/passwd", 0));
    // The side prefix is skipped before the test for a leading separator.
    EXPECT_TRUE(IsRootedPath("@l/etc", 0));
    EXPECT_FALSE(IsRootedPath("etc/passwd", 0));
    EXPECT_FALSE(IsRootedPath("", 0));
    const char *dotInDirectory = "/a.b/name";
    // A dot in a directory does not count. Without an extension the result is the end of the text,
    // so it can be used as an empty string.
    EXPECT_EQ(PathExtension(dotInDirectory, 0), dotInDirectory + std::strlen(dotInDirectory));
    const char *withDot = "/a.b/name.c";
    // The result points at the dot itself, at index 9.
    EXPECT_EQ(PathExtension(withDot, 0), withDot + 9);
    EXPECT_STREQ(PathBaseName("/a/b/c.dbg", 0), "c.dbg");
    EXPECT_STREQ(PathBaseName("c.dbg", 0), "c.dbg");
    char buffer[64];
    EXPECT_EQ(AddDefaultExtension(buffer, sizeof buffer, "setup", "dbg", 0), 9u);
    EXPECT_STREQ(buffer, "setup.dbg");
    AddDefaultExtension(buffer, sizeof buffer, "x.y/setup.cfg", "dbg", 0);
    EXPECT_STREQ(buffer, "x.y/setup.cfg");
    // The side flag becomes a prefix, and a separator is added because "/d" has none. With "/d/"
    // below none is added, and with no flag and no directory the name stands alone.
    BuildFileName(kFileRemote, "/d", 2, "n", 1, buffer, sizeof buffer);
    EXPECT_STREQ(buffer, "@r/d/n");
    BuildFileName(kFileLocal, "/d/", 3, "n", 1, buffer, sizeof buffer);
    EXPECT_STREQ(buffer, "@l/d/n");
    BuildFileName(0, "", 0, "n", 1, buffer, sizeof buffer);
    EXPECT_STREQ(buffer, "n");
}

TEST_F(FileLayer, PathSearchTriesTheCurrentDirectoryThenPathInOrder) {
    fs::create_directories(root / "p1");
    fs::create_directories(root / "p2");
    // The text splits into p1, p2 with blanks around it and two empty pieces after the last
    // colons.
    setenv("PATH", ((root / "p1").string() + ": " + (root / "p2").string() + " ::").c_str(), 1);
    LoadPathList();
    ASSERT_EQ(PathListCount(), 4u);  // blanks trimmed, empty pieces kept
    size_t length;
    const char *second = PathListEntry(1, &length);
    EXPECT_EQ(std::string(second, length), (root / "p2").string());
    EXPECT_EQ(PathListEntry(2, &length), std::string());

    char result[kPathWorkSize];
    // Even when nothing is found, the result holds the name with its default extension.
    EXPECT_EQ(OpenFileOnPath("setup", "dbg", result, sizeof result), kNoFile);
    EXPECT_STREQ(result, "setup.dbg");

    // The files are made in the reverse of the search order, p2, then p1, then the current
    // directory, so each new one must win over those before it.
    write(root / "p2/setup.dbg", "two");
    FileHandle h = OpenFileOnPath("setup", "dbg", result, sizeof result);
    ASSERT_NE(h, kNoFile);
    EXPECT_EQ(std::string(result), (root / "p2/setup.dbg").string());
    FileClose(h);

    write(root / "p1/setup.dbg", "one");
    h = OpenFileOnPath("setup", "dbg", result, sizeof result);
    EXPECT_EQ(std::string(result), (root / "p1/setup.dbg").string());
    FileClose(h);

    write(root / "setup.dbg", "cwd");
    h = OpenFileOnPath("@lsetup", "dbg", result, sizeof result);
    // The side prefix is not carried into the result.
    EXPECT_STREQ(result, "setup.dbg");
    // Zero filled and one byte longer than the read, so the three characters end as a string.
    char b[4] = {};
    FileRead(h, b, 3);
    EXPECT_STREQ(b, "cwd");
    FileClose(h);

    // A name with a path is not searched for.
    h = OpenFileOnPath("p2/setup", "dbg", result, sizeof result);
    EXPECT_STREQ(result, "p2/setup.dbg");
    FileClose(h);

    // Too long for the work text: refused, never cut into another name.
    std::string longName(600, 'a');
    EXPECT_EQ(OpenFileOnPath(longName.c_str(), "dbg", result, sizeof result), kNoFile);
    FileHandle viaFlag = FileOpen("setup.dbg", kOpenSearchPath | kOpenWrite);
    ASSERT_NE(viaFlag, kNoFile);
    EXPECT_EQ(FileWrite(viaFlag, "x", 1), -1);  // found files open for reading only
    FileClose(viaFlag);
}

TEST_F(FileLayer, OpenAccessAndCreateRules) {
    write(root / "log", "old");
    // Create with append keeps what is there; create anew empties.
    FileHandle h = FileOpen("log", kOpenWrite | kOpenCreate | kOpenAppend);
    FileWrite(h, "+", 1);
    FileClose(h);
    EXPECT_EQ(read(root / "log"), "old+");
    h = FileOpen("log", kOpenWrite | kOpenCreate | kOpenCreateNew);
    FileClose(h);
    EXPECT_EQ(read(root / "log"), "");
    // Without write the create flags are dropped.
    EXPECT_EQ(FileOpen("missing", kOpenRead | kOpenCreate), kNoFile);
    EXPECT_FALSE(fs::exists(root / "missing"));
    // Create alone makes a missing file.
    h = FileOpen("made", kOpenWrite | kOpenCreate);
    ASSERT_NE(h, kNoFile);
    char b;
    EXPECT_EQ(FileRead(h, &b, 1), -1);  // write-only
    // The line end is added by the call; the length covers only the text.
    FileWriteLine(h, "line", 4);
    FileClose(h);
    EXPECT_EQ(read(root / "made"), "line\n");
    EXPECT_EQ(FileRemove("made", 0), 0);
    // The second removal finds no file and reports it with a value other than 0.
    EXPECT_NE(FileRemove("made", 0), 0);
}

TEST_F(FileLayer, EveryDescriptorIsCloseOnExec) {
    write(root / "f", "x");
    for (uint8_t flags : {kOpenRead, uint8_t(kOpenWrite | kOpenCreate), uint8_t(kOpenRead | kOpenWrite)}) {
        // Opens below the handle table, so the descriptor itself can be asked for its flags.
        // Without close-on-exec a program started by exec would inherit it.
        int fd = HostOpen("f", flags);
        ASSERT_GE(fd, 0);
        EXPECT_TRUE(fcntl(fd, F_GETFD) & FD_CLOEXEC) << int(flags);
        close(fd);
    }
}

TEST_F(FileLayer, WritablePlacesFallBackToHome) {
    fs::create_directories(root / "home");
    fs::create_directories(root / "ro");
    // Takes away write permission, so a trial file cannot be made there.
    chmod((root / "ro").c_str(), 0555);
    setenv("HOME", (root / "home").c_str(), 1);
    char result[kPathWorkSize];
    EXPECT_TRUE(FindFileViaHome("here.cfg", result, sizeof result));
    EXPECT_STREQ(result, "here.cfg");
    EXPECT_FALSE(fs::exists(root / "here.cfg"));  // the probe leaves nothing behind
    if (geteuid() != 0) {  // root writes anywhere
        EXPECT_TRUE(FindFileViaHome((root / "ro/qz.cfg").c_str(), result, sizeof result));
        // Only the base name moves to the home directory; the path that could not be written is
        // dropped.
        EXPECT_EQ(std::string(result), (root / "home/qz.cfg").string());
    }
    chmod((root / "ro").c_str(), 0755);
}

TEST_F(FileLayer, HostEnvironmentIsExactAndBounded) {
    setenv("TRAP_TEST_VALUE", "abcdef", 1);
    char b[4];
    // Four bytes hold three characters and the terminator. The length returned is that of the cut
    // text, not the 6 of the full value.
    EXPECT_EQ(HostGetEnv("TRAP_TEST_VALUE", b, sizeof b), 3u);
    EXPECT_STREQ(b, "abc");
    // Names are matched with case. A name that is not set gives length 0 and an empty text, so the
    // earlier "abc" does not remain.
    EXPECT_EQ(HostGetEnv("trap_test_value", b, sizeof b), 0u);
    EXPECT_STREQ(b, "");
}
