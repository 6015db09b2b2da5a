// The trap's named services against the scripted trap: their bytes, their
// fallbacks when absent, the split Files transfers and the local mirror of
// remote files.
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "dravik/h/file_layer.h"
#include "dravik/tests/trap_fixture.h"

using TrapServicesTest = TrapTest;

namespace {
// Every service present, with ids 1 to 5; remote conventions of the trap's machine.
const char *kAllServices =
    "reply 04 \"Files\" 00 => d:0 d:1\n"
    "reply 04 \"FileInfo\" 00 => d:0 d:2\n"
    "reply 04 \"Environment\" 00 => d:0 d:3\n"
    "reply 04 \"Threads\" 00 => d:0 d:4\n"
    "reply 04 \"Overlays\" 00 => d:0 d:5\n"
    "reply 05 d:1 00 => 2e 2f 2f 2f 0a 00\n";
}  // namespace

// With no rules in the script every lookup ends with id 0. Each routine must then answer by
// itself, and the empty transcript at the end proves that none of them asked the trap.
TEST_F(TrapServicesTest, AbsentServicesSendNothingAndFallBack) {
    StartScripted("");
    EXPECT_EQ(TrapServices().files, 0u);
    uint8_t state = 9;
    // Without Threads the program counts as one runnable thread with id 1: the walk from 0 gives
    // 1, and from 1 it gives 0, its end.
    EXPECT_EQ(TrapNextThread(0, &state), 1u);
    EXPECT_EQ(state, trap::kThreadRunnable);
    EXPECT_EQ(TrapNextThread(1, &state), 0u);
    uint16_t error = 1;
    // The id asked for, 7, is ignored: the current thread is still 1, and the error is cleared.
    EXPECT_EQ(TrapSetThread(7, &error), 1u);
    EXPECT_EQ(error, 0);
    char text[81] = "x";
    TrapThreadExtraText(1, text);
    EXPECT_STREQ(text, "");
    EXPECT_EQ(RemoteFileDate("f"), 0xFFFFFFFFu);
    EXPECT_FALSE(RemoteSetFileDate("f", 1));
    char value[16];
    EXPECT_FALSE(RemoteGetEnv("HOME", value, sizeof value));
    EXPECT_FALSE(RemoteSetEnv("A", "1"));
    EXPECT_EQ(RemoteFileOpen("f", trap::kFileModeRead), -1);
    EXPECT_EQ(TrapOverlayStateSize(), 0);
    AddressRecord entry;
    uint32_t size;
    EXPECT_FALSE(TrapOverlaySection(1, &entry, &size));
    EXPECT_EQ(Requests(), "");
}

TEST_F(TrapServicesTest, SetUpLooksTheServicesUpInOrderOnce) {
    StartScripted(kAllServices);
    // StartScripted cleared the lookups from the transcript, so the trap is stopped and started
    // again directly, which keeps them.
    StopTrap();
    std::ofstream(scriptFile) << kAllServices << "log " << scriptFile << ".log\n";
    char error[256];
    ASSERT_EQ(StartTrapOrError(("scripted;" + scriptFile).c_str(), error), nullptr);
    std::string t = Requests();
    // The lookup of Files is followed at once by a request to it for the remote conventions. The
    // other names are given only as far as needed to tell them apart.
    const char *order[] = {"04 46 69 6c 65 73 00\n05 01 00 00 00 00\n", "04 46 69 6c 65 49", "04 45 6e 76", "04 54 68",
                           "04 4f 76"};
    size_t at = 0;
    for (const char *o : order) {
        // Each search starts at the previous match, so a service looked up too early is not found
        // and the test fails.
        size_t next = t.find(o, at);
        ASSERT_NE(next, std::string::npos) << o << " in\n" << t;
        at = next;
    }
    EXPECT_EQ(TrapServices().overlays, 5u);
    ClearTranscript();
    InitTrapServices();  // the cache exists: nothing happens
    EXPECT_EQ(Requests(), "");
}

// Every service request starts with 05, the service id in four bytes and the number of the
// function. The replies are bound to these bytes, so a wrong id or function would miss its rule.
TEST_F(TrapServicesTest, ServiceRequestBytes) {
    StartScripted(std::string(kAllServices) +
                  "reply 05 d:2 00 => d:0 d:0x5a5a0001\n"
                  "reply 05 d:3 00 => d:0 \"/root\" 00\n"
                  "reply 05 d:3 01 => d:0\n"
                  "reply 05 d:4 00 d:0 => d:0x10 01\n"
                  "reply 05 d:4 01 => d:0 d:0x10\n"
                  "reply 05 d:4 04 => \"worker\" 00\n"
                  "reply 05 d:5 01 => w:0x40 d:0x200\n"
                  "reply 05 d:1 08 => d:0 \"/usr/bin/prog\" 00\n");
    ClearTranscript();
    EXPECT_EQ(RemoteFileDate("a"), 0x5a5a0001u);
    char value[32];
    EXPECT_TRUE(RemoteGetEnv("HOME", value, sizeof value));
    EXPECT_STREQ(value, "/root");
    EXPECT_TRUE(RemoteSetEnv("A", "1"));
    uint8_t state;
    EXPECT_EQ(TrapNextThread(0, &state), 0x10u);
    EXPECT_EQ(state, trap::kThreadFrozen);
    uint16_t error;
    EXPECT_EQ(TrapSetThread(0x10, &error), 0x10u);
    char text[81];
    TrapThreadExtraText(0x10, text);
    EXPECT_STREQ(text, "worker");
    AddressRecord entry;
    uint32_t size = 0;
    // The number goes out whole, as 03 80, while the record that comes back has bit 15 removed:
    // 0x8003 becomes 3.
    EXPECT_TRUE(TrapOverlaySection(0x8003, &entry, &size));
    EXPECT_EQ(entry, (AddressRecord{0, 0x40, 3}));  // number in bits 0-14, bit 15 clear
    EXPECT_EQ(size, 0x200u);
    char found[64];
    EXPECT_TRUE(RemoteFileSearch("prog", trap::kSearchProgram, found, sizeof found));
    EXPECT_STREQ(found, "/usr/bin/prog");
    // The second line also carries the size of the caller's buffer, 32 or hex 20, ahead of the
    // variable's name.
    EXPECT_EQ(Requests(),
              "05 02 00 00 00 00 61 00\n"
              "05 03 00 00 00 00 20 00 00 00 48 4f 4d 45 00\n"
              "05 03 00 00 00 01 41 00 31 00\n"
              "05 04 00 00 00 00 00 00 00 00\n"
              "05 04 00 00 00 01 10 00 00 00\n"
              "05 04 00 00 00 04 10 00 00 00\n"
              "05 05 00 00 00 01 03 80\n"
              "05 01 00 00 00 08 00 70 72 6f 67 00\n");
}

// 1024 - 12 is 1012, hex 3f4, and every request asks for that much. The third brings only 100
// bytes, which ends the read at 1012 + 1012 + 100 = 2124.
TEST_F(TrapServicesTest, RemoteReadsComeInPiecesOfMaximumLessTwelve) {
    StartScripted(std::string(kAllServices) +
                  "reply 05 d:1 01 => d:0 d:0x77\n"
                  "once 05 d:1 03 => d:0 r:1012\n"
                  "once 05 d:1 03 => d:0 r:1012\n"
                  "once 05 d:1 03 => d:0 r:100\n");
    // No local file has this name, so the reads have to go to the trap.
    FileHandle h = FileOpen("@r/nonexistent/remote.dat", kOpenRead);
    ASSERT_NE(h, kNoFile);
    EXPECT_EQ(FileLocFlag(h), kFileRemote);
    ClearTranscript();
    std::vector<uint8_t> buffer(4000);
    EXPECT_EQ(FileRead(h, buffer.data(), buffer.size()), 2124);
    EXPECT_EQ(Requests(),
              "05 01 00 00 00 03 77 00 00 00 f4 03\n"
              "05 01 00 00 00 03 77 00 00 00 f4 03\n"
              "05 01 00 00 00 03 77 00 00 00 f4 03\n");
    // The pattern starts over with each piece, so a 99 at this index shows that the second piece
    // lies right behind the first.
    EXPECT_EQ(buffer[1012 + 99], 99);
}

// The head is 10 bytes: the code, the service id, the function and the handle. So 1024 - 10 = 1014
// bytes go first and the remaining 986 second.
TEST_F(TrapServicesTest, RemoteWritesComeInPiecesOfMaximumLessTen) {
    StartScripted(std::string(kAllServices) +
                  "reply 05 d:1 01 => d:0 d:0x77\n"
                  "once 05 d:1 04 => d:0 w:1014\n"
                  "once 05 d:1 04 => d:0 w:986\n");
    FileHandle h = FileOpen("@r/nonexistent/out.dat", kOpenWrite | kOpenCreate);
    ASSERT_NE(h, kNoFile);
    ClearTranscript();
    std::vector<uint8_t> data(2000, 'z');
    EXPECT_EQ(FileWrite(h, data.data(), data.size()), 2000);
    std::string sent = Requests();
    EXPECT_EQ(sent.find('\n'), (10 + 1014) * 3 - 1u);
}

TEST_F(TrapServicesTest, ALocalTwinOfARemoteFileServesItsReads) {
    char name[] = "/tmp/trap_twin_XXXXXX";
    int fd = mkstemp(name);
    ASSERT_EQ(write(fd, "local bytes", 11), 11);
    close(fd);
    // The script has no rule for reading, so the text checked below can come only from the local
    // file.
    StartScripted(std::string(kAllServices) + "reply 05 d:1 01 => d:0 d:0x77\nreply 05 d:1 02 => d:0 d:6\n");
    FileHandle h = FileOpen((std::string("@r") + name).c_str(), kOpenRead);
    ASSERT_NE(h, kNoFile);
    ClearTranscript();
    char b[16] = {};
    EXPECT_EQ(FileRead(h, b, 5), 5);
    EXPECT_STREQ(b, "local");
    EXPECT_EQ(Requests(), "");  // served locally
    // Both files must stay at the same position, so the seek moves the local one and is sent as
    // well; the next read then finds "bytes" at offset 6.
    EXPECT_EQ(FileSeek(h, 6, 0), 6u);  // the seek also goes to the trap
    EXPECT_EQ(Requests(), "05 01 00 00 00 02 77 00 00 00 00 06 00 00 00\n");
    EXPECT_EQ(FileRead(h, b, 5), 5);
    EXPECT_EQ(std::string(b, 5), "bytes");
    FileClose(h);
    unlink(name);
}

namespace {
// Listing the directory opens a descriptor of its own, but it does so in every count, so
// differences between counts stay exact.
size_t OpenDescriptors() {
    size_t n = 0;
    for ([[maybe_unused]] auto &e : std::filesystem::directory_iterator("/proc/self/fd")) ++n;
    return n;
}
}  // namespace

TEST_F(TrapServicesTest, AtMostSixteenLocalTwins) {
    char name[] = "/tmp/trap_twin_XXXXXX";
    close(mkstemp(name));
    std::string script = std::string(kAllServices) + "reply 05 d:1 03 => d:0 \"R\"\n";
    // Each rule serves one open, so the files get the trap handles 1 to 17 in turn.
    for (int i = 1; i <= 17; ++i) script += "once 05 d:1 01 => d:0 d:" + std::to_string(i) + "\n";
    StartScripted(script);
    // Counted after the start, so that whatever the trap itself holds open is not taken for a
    // twin.
    size_t before = OpenDescriptors();
    std::vector<FileHandle> handles;
    for (int i = 0; i < 17; ++i) handles.push_back(FileOpen((std::string("@r") + name).c_str(), kOpenRead));
    EXPECT_EQ(OpenDescriptors(), before + 16);  // the seventeenth twin was closed again
    char b[2];
    ClearTranscript();
    // The local file is empty while the trap would answer "R", so a result of 0 shows which of
    // them was read.
    EXPECT_EQ(FileRead(handles[0], b, 1), 0);  // the empty local twin
    EXPECT_EQ(Requests(), "");
    EXPECT_EQ(FileRead(handles[16], b, 1), 1);
    EXPECT_EQ(b[0], 'R');
    // The seventeenth file has no twin, so its read goes to the trap with handle 17, hex 11.
    EXPECT_EQ(Requests(), "05 01 00 00 00 03 11 00 00 00 01 00\n");
    for (FileHandle h : handles) FileClose(h);
    // Closing the files must also give back the sixteen local descriptors.
    EXPECT_EQ(OpenDescriptors(), before);
    unlink(name);
}

// The third number of the version line marks the trap as remote. The local file with the same name
// is there but empty, so reading "remote" proves that it was passed over.
TEST_F(TrapServicesTest, ARemoteTrapNeverServesReadsFromLocalFiles) {
    char name[] = "/tmp/trap_twin_XXXXXX";
    close(mkstemp(name));
    StartScripted(std::string("version 17 1 1\n") + kAllServices +
                  "reply 05 d:1 01 => d:0 d:0x77\nreply 05 d:1 03 => d:0 \"remote\"\n");
    EXPECT_TRUE(TrapLink().remote);
    FileHandle h = FileOpen((std::string("@r") + name).c_str(), kOpenRead);
    char b[8] = {};
    EXPECT_EQ(FileRead(h, b, 6), 6);
    EXPECT_STREQ(b, "remote");
    FileClose(h);
    unlink(name);
}

// Append adds 08 to the mode, which turns 07 into 0f. Together with create-new it is dropped, and
// 07 is sent.
TEST_F(TrapServicesTest, OpenModesKeepOnlyForAppendWithoutCreateAnew) {
    StartScripted(std::string(kAllServices) + "reply 05 d:1 01 => d:0 d:0x77\n");
    struct Row {
        uint8_t flags;
        const char *mode;
    } rows[] = {
        {kOpenRead, "01"},
        {kOpenWrite | kOpenCreate | kOpenCreateNew, "07"},
        {kOpenWrite | kOpenCreate | kOpenAppend, "0f"},                   // the log's append mode 0x16
        {kOpenWrite | kOpenCreate | kOpenCreateNew | kOpenAppend, "07"},  // the download's 0x3E
    };
    for (const Row &r : rows) {
        ClearTranscript();
        FileHandle h = FileOpen("@r/x/y", r.flags);
        // The first 18 characters are the head of the open request and the next two are the mode
        // byte; the name behind them is left out.
        EXPECT_EQ(Requests().substr(0, 20), std::string("05 01 00 00 00 01 ") + r.mode) << int(r.flags);
        FileClose(h);
    }
}

TEST_F(TrapServicesTest, RemoteLineEndsErrorTextsAndTheProgramsConsole) {
    // A trap whose machine ends lines with CR LF and names errors itself.
    StartScripted(
        "reply 04 \"Files\" 00 => d:0 d:1\n"
        "reply 05 d:1 00 => 2e 5c 2f 3a 0d 0a\n"
        "reply 05 d:1 01 => d:0 d:0x42\n"
        "reply 05 d:1 04 => d:0 w:2\n"
        "reply 05 d:1 05 => d:0 w:5\n"
        "reply 05 d:1 07 => d:0x20\n"
        "reply 1f d:0x20 => \"sharing violation\" 00\n");
    EXPECT_EQ(RemoteConventions().pathSeparators[0], '\\');
    FileHandle h = FileOpen("@rout.txt", kOpenWrite | kOpenCreate);
    ClearTranscript();
    FileWriteLine(h, "ab", 2);
    // The text and the line end go out as two writes, and the line end is the trap's CR LF.
    EXPECT_EQ(Requests(), "05 01 00 00 00 04 42 00 00 00 61 62\n05 01 00 00 00 04 42 00 00 00 0d 0a\n");
    // Remote names follow the remote conventions.
    char dir[16] = "@rC:";
    *AppendPathSep(dir, 0) = '\0';
    // A name that ends in a colon gets no separator, while "dir" below gets the first one of the
    // remote set, the backslash.
    EXPECT_STREQ(dir, "@rC:");
    std::strcpy(dir, "@rdir");
    *AppendPathSep(dir, 0) = '\0';
    EXPECT_STREQ(dir, "@rdir\\");

    uint16_t word = FileRemove("@rbusy.txt", 0);
    ASSERT_NE(word, 0);
    // The top bit marks an error number that came from the trap, here 0x20, so ErrorWordText asks
    // the trap for the text instead of using a local one.
    EXPECT_TRUE(word & 0x8000);
    char text[64];
    ErrorWordText(word, text, sizeof text);
    EXPECT_STREQ(text, "sharing violation");

    ClearTranscript();
    ProgramConsoleWrite("hello", 5);
    // Console output has a function of its own, 05, and carries no file handle.
    EXPECT_EQ(Requests(), "05 01 00 00 00 05 68 65 6c 6c 6f\n");
}
