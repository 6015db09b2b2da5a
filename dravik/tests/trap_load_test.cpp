// Loading the trap library: names, the search, entry binding, the version
// check, Connect, the built-in trap, a broken link and the translations for
// a trap of minor version 0.
#include <cstring>

#include "dravik/h/file_layer.h"
#include "dravik/h/startup.h"
#include "dravik/tests/trap_fixture.h"

// The first semicolon ends the name, and all after it, later semicolons included, is the
// parameter: "x.y:net;a;b" splits into "x.y:net" and "a;b". The ".so" is added only when the last
// part of the name has no dot, and a slash, a backslash or a colon each begin a new part, so the
// dot in "x.y:net" does not count as an extension.
TEST(TrapText, NameExtensionAndParameter) {
    struct Row {
        const char *text, *name, *parameter;
    } rows[] = {
        {"net;parm=1", "net.so", "parm=1"},
        {"net.trp", "net.trp", ""},
        {"/opt/x.y/net", "/opt/x.y/net.so", ""},  // the dot lies in a directory
        {"x.y:net;a;b", "x.y:net.so", "a;b"},
        {"x.y\\net", "x.y\\net.so", ""},
        {"trelm", "trelm.so", ""},
    };
    for (const Row &r : rows) {
        char name[256];
        const char *parameter;
        SplitTrapText(r.text, name, sizeof name, &parameter);
        EXPECT_STREQ(name, r.name) << r.text;
        EXPECT_STREQ(parameter, r.parameter) << r.text;
    }
}

using TrapLoad = TrapTest;

TEST_F(TrapLoad, FindsLibrariesOnPathAndHandsThemTheParameter) {
    char error[256];
    TrapVersion version{};
    // The echoing test trap puts its parameter text into the init error.
    EXPECT_STREQ(LoadTrapLibrary("net;parm=1", error, &version), "parameter:parm=1");
    UnloadTrapLibrary();
    EXPECT_STREQ(LoadTrapLibrary("net.trp;own", error, &version), "parameter:own");
    UnloadTrapLibrary();
    // The message quotes the name as it was searched for, with ".so" added and the parameter cut
    // off.
    EXPECT_STREQ(LoadTrapLibrary("nothere;x", error, &version), "Cannot load trap file (nothere.so)");
}

// A null error marks a trap that must start; the other rows must fail with exactly that text and
// leave startupFailed set.
TEST_F(TrapLoad, OptionalEntriesMayBeMissingRequiredOnesMayNot) {
    struct Row {
        const char *trap;
        const char *error;  // null: starts
    } rows[] = {
        {"plain", nullptr},
        {"no6", nullptr},
        {"no7", nullptr},
        {"no8", "Incorrect trap file version"},
        {"no12", "Incorrect trap file version"},
        {"major16", "Incorrect trap file version"},
        {"major18", "Incorrect trap file version"},
        {"initerror", "cannot reach the program"},
        {"connecterror", "no server answers"},
    };
    for (const Row &r : rows) {
        char error[256];
        const char *e = StartTrapOrError(r.trap, error);
        if (r.error == nullptr) {
            EXPECT_EQ(e, nullptr) << r.trap << ": " << e;
            EXPECT_EQ(TrapLink().maxMessage, 1024) << r.trap;
            EXPECT_EQ(TrapLink().version.major, 17);
        } else {
            ASSERT_NE(e, nullptr) << r.trap;
            EXPECT_STREQ(e, r.error) << r.trap;
            EXPECT_TRUE(TrapLink().startupFailed);
        }
        // The stop also follows a failed start. Whichever way the row went, no library may stay
        // bound, or the next row would begin on top of it.
        StopTrap();
        EXPECT_EQ(TrapLink().library, nullptr) << r.trap;
    }
}

// Calls the loader directly, with no StopTrap before the checks, so the loader itself must have
// dropped the library and its entries. The version is still handed back, which lets the caller see
// the 18 that was refused.
TEST_F(TrapLoad, WrongMajorVersionUnloadsAtOnce) {
    char error[256];
    TrapVersion version{};
    EXPECT_STREQ(LoadTrapLibrary("major18", error, &version), "Incorrect trap file version");
    EXPECT_EQ(version.major, 18);
    EXPECT_EQ(TrapLink().library, nullptr);
    EXPECT_EQ(TrapLink().entries.request, nullptr);
}

TEST_F(TrapLoad, DumbInAnyCaseStartsWithNothingLoadable) {
    char error[256];
    for (const char *text : {"dumb", "DUMB", "Dumb"}) {
        ASSERT_EQ(StartTrapOrError(text, error), nullptr) << text;
        EXPECT_TRUE(TrapLink().builtin);
        EXPECT_EQ(TrapLink().maxMessage, 0xFFFF);
        EXPECT_EQ(TrapServices().files, 0u);
        EXPECT_EQ(TrapReqFindService("Threads"), 0u);
        EXPECT_EQ(TrapReqSetBreak({0x1000, 0x23}), 0u);
        uint32_t module = 7;
        // The argument text is the program name, a NUL, an empty argument with its NUL, and 0xff
        // as the end mark.
        uint16_t word = TrapReqLoadProgram("a.out\0\0\xff", false, &module);
        EXPECT_EQ(ErrorWordCode(word), 2u);  // file not found
        uint32_t multiplier = 0;
        // False means the watch is not in hardware; the multiplier is filled in all the same.
        EXPECT_FALSE(TrapReqSetWatch({0x1000, 0x2b}, 4, &multiplier));
        EXPECT_EQ(multiplier, 100000u);
        EXPECT_EQ(TrapReqReadUserKey(0), ' ');
        EXPECT_FALSE(TrapReqRedirectOutput("out.txt"));
        uint8_t buffer[4] = {1, 2, 3, 4};
        EXPECT_EQ(TrapReqReadMem({0, 0}, buffer, 4), 0u);  // answers nothing
        StopTrap();
    }
}

// The returned length is that of the full answer, 14, although the piece takes only 3 bytes. The
// 0xAA fill shows where writing stopped: out[3] is the first byte past the piece and must keep it.
TEST_F(TrapLoad, BuiltinTrapNeverWritesPastAShortOutPiece) {
    uint8_t request = 7;  // MapAddr answers 14 bytes
    uint8_t out[16];
    std::memset(out, 0xAA, sizeof out);
    TrapMessagePiece in{&request, 1}, piece{out, 3};
    EXPECT_EQ(BuiltinTrapRequest(1, &in, 1, &piece), 14);
    EXPECT_EQ(out[3], 0xAA);
}

// The exit check runs the statement in a child process, so the exit with status 1 ends the child
// and not the test run.
TEST_F(TrapLoad, BrokenLinkEndsTheDebugger) {
    EXPECT_EXIT(StartTrap("broken"), ::testing::ExitedWithCode(1),
                "The remote debugging link has been broken.  Your debugging session will now end");
}

TEST_F(TrapLoad, FailureHookRunsBeforeTheAfterRequestEntry) {
    // With a failure hook that returns (as a test installs), the link must
    // not call the entries of a library the hook has unloaded.
    StartScripted("fail 0a\n");
    // The hook captures nothing, so it can reach only a static; the assignment below clears it
    // again when the test is repeated in one process.
    static bool called;
    called = false;
    TrapLink().failureHook = [] { called = true, UnloadTrapLibrary(); };
    uint8_t buffer[8];
    EXPECT_EQ(TrapReqReadMem({0, 0}, buffer, 8), 0u);
    EXPECT_TRUE(called);
    EXPECT_EQ(TrapLink().entries.request, nullptr);
}

// Minor version 0 changes what goes out for four things: the configuration, the load, the register
// block and machine data. Each part clears the transcript first, so that the requests it compares
// are its own.
TEST_F(TrapLoad, MinorZeroTrapGetsTheOlderRequests) {
    StartScripted(
        "version 17 0 0\n"
        "reply 06 => 03 00 00 00 0a 00 05 00\n"        // SystemConfig: os 10, architecture 5
        "reply 14 => d:0 d:0x1234 d:1 00\n"            // LoadProgram succeeds, flags 0
        "reply 0e => r:64\n"
        "reply 0f => z:108\n"
        "reply 08 78 56 34 12 1b 00 => 01\n");
    EXPECT_EQ(TrapLink().version.minor, 0);

    TrapGetSysConfig();
    EXPECT_EQ(TrapSystemConfig().arch, trap::kArchX86);  // forced to x86
    EXPECT_EQ(TrapSystemConfig().os, 10);

    uint32_t module = 0;
    ClearTranscript();
    EXPECT_EQ(TrapReqLoadProgram("p\0\0\xff", false, &module), 0);
    EXPECT_EQ(module, 1u);
    EXPECT_EQ(TrapLink().loadFlags, trap::kLoadRepaintScreen);  // os 10 adds 0x20
    // After the code come a zero flag, "p" with its NUL and the empty argument's NUL; the
    // configuration request follows at once.
    EXPECT_EQ(Requests().rfind("14 00 70 00 00\n06\n", 0), 0u) << Requests();

    uint8_t block[172] = {};
    ClearTranscript();
    // The 172 bytes are joined from two replies: 64 counting bytes from request 0e, then 108 zeros
    // from 0f. Index 63 is therefore the last counted byte and index 64 the first zero.
    EXPECT_EQ(TrapReadRegisterBlock(block, sizeof block), 172);
    EXPECT_EQ(Requests(), "0e\n0f\n");
    EXPECT_EQ(block[63], 63);
    EXPECT_EQ(block[64], 0);

    ClearTranscript();
    TrapWriteRegisterBlock(block, sizeof block);
    std::string writes = Requests();
    EXPECT_EQ(writes.substr(0, 6), "10 00 ");
    // The write is split at the same place, so request 11 starts with block[64] and block[65],
    // both zero.
    EXPECT_NE(writes.find("\n11 00 00"), std::string::npos);

    uint8_t answer[16] = {};
    ClearTranscript();
    FreeMachineDataCache();
    EXPECT_EQ(TrapReqMachineData({0x12345678, 0x1b}, 0, nullptr, 0, answer, 1), 1u);
    EXPECT_EQ(Requests(), "08 78 56 34 12 1b 00\n");
    EXPECT_EQ(answer[0], 0x03);  // segment kind set, and load flags lack 0x02
}

TEST_F(TrapLoad, MinorZeroConnectIsSentAsTheOlderVersion) {
    // The temporary stream is closed at the end of this statement, so the script is complete on
    // disk before the trap starts. StartScripted would not do here, since it clears the transcript
    // that holds Connect; the log keeps it.
    std::ofstream(scriptFile) << "version 17 0 0\nlog " << scriptFile << ".log\n";
    char error[256];
    ASSERT_EQ(StartTrapOrError(("scripted;" + scriptFile).c_str(), error), nullptr);
    std::ifstream log(scriptFile + ".log");
    std::string first;
    std::getline(log, first);
    // Code 00, then major version 17 as hex 11, then minor version 0.
    EXPECT_EQ(first, "> 00 11 00 00");
    unlink((scriptFile + ".log").c_str());
}

TEST_F(TrapLoad, TheEntryHandsTheTrapTheInputHook) {
    StartScripted("");
    using Getter = TrapInputHookRoutine (*)();
    // The pointer leads into the loaded library, so it may be called only until the trap is
    // stopped.
    auto held = reinterpret_cast<Getter>(platform::GetProcAddress(TrapLink().library, "ScriptedTrapInputHook"));
    ASSERT_NE(held, nullptr);
    EXPECT_EQ(held(), nullptr);
    ASSERT_NE(EnginePartTable().TrapSetInputHook, nullptr);
    // The hook reaches the trap only through this engine entry; loading alone leaves it null, as
    // the check above shows.
    EnginePartTable().TrapSetInputHook();
    EXPECT_EQ(held(), Ui().InputEventHook);
    EXPECT_NE(held(), nullptr);
}
