// End-to-end runs of dravik-batch: real start-up, real command line, commands
// from standard input, tagged output.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace {

// The exit code after an error was shown (1 stays the fatal start-up error).
constexpr int kCommandFailed = 2;

struct RunResult {
    std::string out, err;
    int code = -1;
};

class BatchTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char *build = std::getenv("KELMOR");
        ASSERT_NE(build, nullptr);
        batch_ = std::string(build) + "/binw/dravik-batch";
        char pattern[] = "/tmp/batchXXXXXX";
        dir_ = mkdtemp(pattern);
        char resolved[4096];
        dir_ = realpath(dir_.c_str(), resolved);
    }
    void TearDown() override { std::system(("rm -rf " + dir_).c_str()); }

    void Write(const std::string &name, const std::string &text) { std::ofstream(dir_ + "/" + name) << text; }
    static std::string Slurp(const std::string &path) {
        std::ifstream in(path);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // Runs the batch program in the temporary directory; env is a prefix of
    // "env" arguments (for example "-u KELMOR PATH=/bin").
    RunResult Run(const std::string &args, const std::string &input, const std::string &env = "") {
        Write("stdin.txt", input);
        // The built-in trap: these runs load no program.
        std::string cmd = "cd " + dir_ + " && env " + env + " " + batch_ + " -trap=dumb " + args +
                          " < stdin.txt > stdout.txt 2> stderr.txt";
        int status = std::system(cmd.c_str());
        RunResult r;
        r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        r.out = Slurp(dir_ + "/stdout.txt");
        r.err = Slurp(dir_ + "/stderr.txt");
        // The load at start-up says that it loaded nothing, first of all;
        // the tests look at what follows.
        if (r.out.rfind(kNothingLoaded, 0) == 0) r.out.erase(0, sizeof kNothingLoaded - 1);
        return r;
    }
    static constexpr char kNothingLoaded[] = "STATUS: No task was loaded\nLOG: No task was loaded\n";
    std::string batch_, dir_;
};

TEST_F(BatchTest, SetupFileErrorShowsBothFilesAndStartupGoesOn) {
    Write("outer.dbg", "remark first\ninvoke inner.dbg frob\nnosuch_outer\n");
    Write("inner.dbg", "remark a\n* b <1>\nnosuch <1>\nnosuch_inner_4\n");
    RunResult r = Run("-invoke=outer.dbg -initcmd={queued}", "after\n");
    EXPECT_EQ(r.code, kCommandFailed);
    EXPECT_EQ(r.out,
              "ERROR: 'nosuch' is not a valid command.\n"
              "ERROR|     Executing at line 3 in file '" + dir_ + "/inner.dbg'.\n"
              "ERROR|     Called from line 2 in file '" + dir_ + "/outer.dbg'.\n"
              "ERROR: 'queued' is not a valid command.\n"
              "ERROR: 'after' is not a valid command.\n");
    EXPECT_EQ(r.err, "");
}

// The start-up's load reports its result also when no program was named.
TEST_F(BatchTest, AStartWithoutAProgramSaysSo) {
    EXPECT_EQ(Run("-noinvoke", "").code, 0);
    EXPECT_EQ(Slurp(dir_ + "/stdout.txt"), kNothingLoaded);
}

TEST_F(BatchTest, CommandErrorsHaveTheExactTexts) {
    RunResult r = Run("-noinvoke", "quit 5\nne\nnosuchcmd\n[\n;\n* just a remark\nquit\nnever run\n");
    EXPECT_EQ(r.code, kCommandFailed);
    EXPECT_EQ(r.out,
              "ERROR: Expecting end of command.\n"
              "ERROR|     Error occurred near '5'.\n"
              "ERROR: 'ne' is not a valid command.\n"
              "ERROR: 'nosuchcmd' is not a valid command.\n"
              "ERROR: '[' is not a valid command.\n");
}

TEST_F(BatchTest, OptionAbbreviations) {
    for (const char *ok : {"-nosy", "-nosym", "-NOSYMB", "-nosymbo", "-nosymbols", "-noi", "-dynamic=600k"}) {
        RunResult r = Run(std::string(ok) + " -noinvoke", "");
        EXPECT_EQ(r.code, 0) << ok << ": " << r.err;
    }
    RunResult r = Run("-nos", "");
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, "FATAL: Invalid option 'nos'\n");
    r = Run("-invoke", "");
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, "FATAL: Expecting '=' in command line but found ' '\n");
    r = Run("-lines=99999", "");
    EXPECT_EQ(r.err, "FATAL: Number too large near '99999'\n");
    r = Run("-help", "");
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out.substr(0, 48), "Usage:   qz [options] [:symbol_file] [cmd_line]\n");
    // A usage asked for is not a failure; "--help" asks for it too.
    r = Run("--help", "");
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out.substr(0, 48), "Usage:   qz [options] [:symbol_file] [cmd_line]\n");
    r = Run("-?", "");
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out.substr(0, 48), "Usage:   qz [options] [:symbol_file] [cmd_line]\n");
    EXPECT_EQ(r.err, "");
    r = Run("-noinvoke", "", "QZ=-bogus");
    EXPECT_EQ(r.err, "FATAL: Invalid option 'bogus'\n");
    r = Run("'-initcmd={print {1}'", "");
    EXPECT_EQ(r.err, "FATAL: Unmatched '{' on command line\n");
    r = Run("-noinvoke '-initcmd={nosuch {1}}' -- -program", "");
    EXPECT_EQ(r.code, kCommandFailed);
    // The built-in trap loads no program: the one named is reported as not loaded.
    EXPECT_EQ(r.out.substr(0, r.out.find('\n') + 1).rfind("NOTICE: The task was not loaded: ", 0), 0u) << r.out;
    EXPECT_NE(r.out.find("ERROR: 'nosuch' is not a valid command.\n"), std::string::npos) << r.out;
}

TEST_F(BatchTest, NamesInOptionValuesKeepTheirHyphens) {
    // Only a word's first '-' starts an option: "set-up.dbg" is one name.
    Write("set-up.dbg", "nosuch\n");
    RunResult r = Run("-invoke=set-up.dbg", "");
    EXPECT_EQ(r.code, kCommandFailed) << r.err;
    EXPECT_NE(r.out.find("ERROR: 'nosuch' is not a valid command."), std::string::npos) << r.out;
}

TEST_F(BatchTest, DefaultSetupFileRunsOnlyFromASafeDirectoryAndWhenItIsTheUsersOwn) {
    Write("qz.dbg", "from_setup_file\n");
    const std::string ran = "ERROR: 'from_setup_file' is not a valid command.\n"
                            "ERROR|     Executing at line 1 in file '" + dir_ + "/qz.dbg'.\n";
    const std::string unsafe = "NOTICE: The set-up file '" + dir_ + "/qz.dbg' was not run: its directory is not "
                               "declared safe (list it in QZ_SAFE_PATH). To run it: -invoke=" + dir_ + "/qz.dbg\n";
    // An unlisted current directory (a checkout, an unpacked archive): named, not run.
    RunResult r = Run("", "", "-u QZ_SAFE_PATH HOME=/nonexistent");
    EXPECT_EQ(r.out, unsafe);
    // The home directory, and directories the user lists (with what is below them), are safe.
    EXPECT_EQ(Run("", "", "-u QZ_SAFE_PATH HOME=" + dir_).out, ran);
    EXPECT_EQ(Run("", "", "HOME=/nonexistent QZ_SAFE_PATH=/nonexistent:" + dir_).out, ran);
    EXPECT_EQ(Run("", "", "HOME=/nonexistent QZ_SAFE_PATH=" + dir_ + "/..").out, ran);
    EXPECT_EQ(Run("", "", "HOME=/nonexistent QZ_SAFE_PATH=" + dir_ + "x").out, unsafe);
    // Writable by others: someone else may have put commands in it.
    ASSERT_EQ(chmod((dir_ + "/qz.dbg").c_str(), 0666), 0);
    r = Run("", "", "HOME=" + dir_);
    EXPECT_EQ(r.out, "NOTICE: The set-up file '" + dir_ + "/qz.dbg' was not run: it is not yours, or others may "
                     "write it. To run it: -invoke=" + dir_ + "/qz.dbg\n");
    r = Run("-invoke=qz", "", "HOME=/nonexistent");  // named on the command line: the user's choice
    EXPECT_NE(r.out.find("from_setup_file"), std::string::npos);
}

TEST_F(BatchTest, CommandFilesThatAreNotRegularFilesAreRefusedAtOnce) {
    ASSERT_EQ(mkfifo((dir_ + "/fifo.dbg").c_str(), 0600), 0);
    ASSERT_EQ(symlink("/dev/zero", (dir_ + "/zero.dbg").c_str()), 0);
    ASSERT_EQ(mkdir((dir_ + "/folder.dbg").c_str(), 0700), 0);
    for (const std::string &name : {dir_ + "/fifo.dbg", dir_ + "/zero.dbg", dir_ + "/folder.dbg"}) {
        auto start = std::chrono::steady_clock::now();
        RunResult r = Run("-noinvoke", "invoke " + name + "\n", "timeout -s KILL 10");
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5)) << name;
        EXPECT_NE(r.out.find("ERROR: Cannot open file '" + name), std::string::npos) << name << ": " << r.out;
    }
}

TEST_F(BatchTest, SystemCommandRunsThroughTheShell) {
    // A '/' word of no option words is the command's path.
    RunResult r = Run("-noinvoke", "system /local {echo one; echo two}\n! echo three\nsystem /local {exit 3}\n"
                                   "system /bin/echo four\n! /bin/echo five\n");
    EXPECT_EQ(r.out,
              "one\ntwo\nthree\n"
              "ERROR: System command failed - error #3.\n"
              "four\nfive\n");
}

TEST_F(BatchTest, InstallDirectoryGoesFirstOnPathOnce) {
    std::string build = std::getenv("KELMOR");
    RunResult r = Run("-noinvoke", "#!env KELMOR\n#!env PATH\n", "-u KELMOR PATH=/usr/bin:/bin");
    EXPECT_EQ(r.out, "ENV: KELMOR=" + build + "\nENV: PATH=" + build + "/binw:/usr/bin:/bin\n");
    // Started again from that environment (as a program run under the
    // debugger would start it), PATH stays as it is.
    r = Run("-noinvoke", "#!env PATH\n", "-u KELMOR PATH=" + build + "/binw:/usr/bin:/bin");
    EXPECT_EQ(r.out, "ENV: PATH=" + build + "/binw:/usr/bin:/bin\n");
}

TEST_F(BatchTest, HostileInputEndsWithClearErrors) {
    Write("self.dbg", "invoke self\n");
    Write("brace.dbg", "remark {never closed\nremark x\n");
    std::string big = "nosuch" + std::string(1 << 20, 'y') + "\n";
    auto t0 = std::chrono::steady_clock::now();
    RunResult r = Run("-noinvoke", "invoke self\ninvoke brace\n" + big + "quit\n");
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    EXPECT_EQ(r.code, kCommandFailed);
    EXPECT_LT(seconds, 5.0);
    EXPECT_NE(r.out.find("ERROR: Too many nested subroutine calls.\n"), std::string::npos);
    EXPECT_NE(r.out.find("ERROR: 'nosuchyyyy"), std::string::npos);
    // The remark of the unclosed brace swallows the file: no error, no hang.
    EXPECT_EQ(r.err, "");
}

TEST_F(BatchTest, IfWhileDoAndErrorSteerTheCommands) {
    RunResult r = Run("-noinvoke",
                      "if 0 {print 2} elseif 1 {print 3} else {print 4}\n"
                      "if 0 {print 5} elseif 0 {print 6} else {print 7}\n"
                      // A chosen list: the later condition never runs.
                      "if 1 {print 8} elseif 1/0 {print 9}\n"
                      "if 0 {print 10}\n"
                      "if 1 {}\n"
                      "if 1 print 11\n"
                      "while 0 {print 12; nosuch}\n"
                      "while 1 {}\n"
                      "/ 5\n"
                      "do 6 7\n"
                      "assign 8\n"
                      "error {two words}; print 13\n"
                      "error\n"
                      "if 1 {print 14; if 1 {print 15; nosuch}; print 16}; print 17\n"
                      "print 18\n");
    EXPECT_EQ(r.code, kCommandFailed);
    EXPECT_EQ(r.out,
              "LOG: 3\n"
              "LOG: 7\n"
              "LOG: 8\n"
              "ERROR: Expecting a command list.\n"
              "ERROR|     Error occurred near 'print'.\n"
              "ERROR: Expecting a command list.\n"
              "ERROR|     Error occurred near end of line.\n"
              "ERROR: Expecting end of command.\n"
              "ERROR|     Error occurred near '7'.\n"
              "ERROR: two words.\n"
              "ERROR: .\n"
              "LOG: 14\n"
              "LOG: 15\n"
              "ERROR: 'nosuch' is not a valid command.\n"
              "LOG: 18\n");
}

TEST_F(BatchTest, ErrorsInsideNestedListsNameTheirLineAndFile) {
    Write("outer.dbg", "print 1\ninvoke inner.dbg\n");
    Write("inner.dbg",
          "if 1 {\n"
          "  print 2\n"
          "  if 1 {\n"
          "    print 3\n"
          "    nosuch_at_5\n"
          "  }\n"
          "}\n");
    Write("loop.dbg", "while 1 {\n  do 1\n  error {stop at 3}\n}\nprint 9\n");
    RunResult r = Run("-noinvoke", "invoke outer.dbg\ninvoke loop.dbg\n");
    EXPECT_EQ(r.out,
              "LOG: 1\nLOG: 2\nLOG: 3\n"
              "ERROR: 'nosuch_at_5' is not a valid command.\n"
              "ERROR|     Executing at line 5 in file '" + dir_ + "/inner.dbg'.\n"
              "ERROR|     Called from line 2 in file '" + dir_ + "/outer.dbg'.\n"
              "ERROR: stop at 3.\n"
              "ERROR|     Executing at line 3 in file '" + dir_ + "/loop.dbg'.\n");
}

TEST_F(BatchTest, EndlessWhileEndsOnTheUserInterrupt) {
    // The whole exchange has a limit of its own: a lost interrupt fails the
    // test instead of spinning on under load.
    std::string cmd = "cd " + dir_ + " && mkfifo in && timeout -s KILL 20 sh -c '" + batch_ +
                      " -trap=dumb -noinvoke < in > stdout.txt 2>&1 & pid=$!; exec 3>in;"
                      // The first answer shows the debugger is up and takes interrupts.
                      " echo \"print 1\" >&3; for i in $(seq 100); do grep -q \"LOG: 1\" stdout.txt && break; sleep 0.1; done;"
                      " echo \"while 1 {do 1}\" >&3; sleep 0.3; kill -INT $pid; echo \"print 42\" >&3;"
                      " exec 3>&-; wait $pid'";
    int status = std::system(cmd.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), kCommandFailed);
    EXPECT_EQ(Slurp(dir_ + "/stdout.txt"),
              std::string(kNothingLoaded) + "LOG: 1\nERROR: Debugger interrupted by user.\nLOG: 42\n");
}

TEST_F(BatchTest, OutputIsWholeLinesWhenTheRunIsKilled) {
    // Standard output is a file here: only line buffering gets the answer out
    // before the kill. The debugger's input stays open, so it never ends by
    // itself; it is killed once the answer is there, or after ten seconds.
    std::string cmd = "cd " + dir_ + " && mkfifo in && sh -c '" + batch_ +
                      " -trap=dumb -noinvoke < in > stdout.txt 2>&1 & pid=$!; exec 3>in;"
                      " echo \"print 42\" >&3; for i in $(seq 100); do grep -q \"LOG: 42\" stdout.txt && break; sleep 0.1; done;"
                      " sleep 0.1; kill -KILL $pid; wait $pid; exec 3>&-'";
    std::system(cmd.c_str());
    EXPECT_EQ(Slurp(dir_ + "/stdout.txt"), std::string(kNothingLoaded) + "LOG: 42\n");
}

TEST_F(BatchTest, LogFileTakesTheLogLines) {
    Write("old.txt", "kept\n");
    RunResult r = Run("-noinvoke",
                      "log\n"
                      "log out.txt\n"
                      "log again.txt\n"
                      "print 1\n"
                      "error {not a log line}\n"
                      "print 2, 3\n"
                      "log\n"
                      "print 4\n"
                      ">>old.txt\n"
                      "print 5\n"
                      "log ;"
                      "log > old.txt\n"
                      "print 6\n"
                      "log;>old.txt\n"
                      "print 7\n"
                      "log\n"
                      "log /append\n"
                      "log /bogus x.txt\n"
                      "log /start " + dir_ + "/nodir/x.txt\n"
                      // A write that fails closes the log without a word.
                      "log /start /dev/full\n"
                      "print 8\n"
                      "log\n"
                      // An absolute path is a file name, not an option.
                      "log " + dir_ + "/abs.txt\n"
                      "print 9\n"
                      "log\n");
    EXPECT_EQ(r.code, kCommandFailed);
    EXPECT_EQ(Slurp(dir_ + "/out.txt"), "1\n2\n3\n");
    EXPECT_EQ(Slurp(dir_ + "/abs.txt"), "9\n");
    EXPECT_EQ(Slurp(dir_ + "/old.txt"), "7\n");
    EXPECT_FALSE(std::ifstream(dir_ + "/again.txt").good());
    EXPECT_EQ(r.out,
              "ERROR: Logging not started.\n"
              "ERROR: Logging already started.\n"
              "LOG: 1\n"
              "ERROR: not a log line.\n"
              "LOG: 2\nLOG: 3\nLOG: 4\nLOG: 5\nLOG: 6\nLOG: 7\n"
              "ERROR: Expecting a file name.\n"
              "ERROR: Expecting end of command.\n"
              "ERROR|     Error occurred near 'x'.\n"
              "ERROR: Cannot open file '" + dir_ + "/nodir/x.txt'.\n"
              "LOG: 8\n"
              "ERROR: Logging not started.\n"
              "LOG: 9\n");
}

// The text of the LOG lines of a run, without their tags.
std::string LogText(const std::string &out) {
    std::istringstream lines(out);
    std::string line, text;
    while (std::getline(lines, line))
        if (line.rfind("LOG: ", 0) == 0) text += line.substr(5) + "\n";
    return text;
}

TEST_F(BatchTest, ShowSetRunBackReproducesItself) {
    const std::string settings =
        "set radix 16; print 10; print 0n16\n"
        "set tab 10\n"
        "set bell off\n"
        "set implicit on\n"
        "set recursion off\n"
        "set autosave on\n"
        "set dclick 1500\n"
        "set modules all\n"
        "set functions all\n"
        "set globals typed\n"
        "set assembly hex source\n"
        "set variable entire static members\n"
        "set search /caserespect/rx {^$.}\n"
        "set supportroutine __x86* _start\n"
        "set supportroutine memcpy\n"
        "flip off\n";
    RunResult first = Run("-noinvoke", settings + "show set\n");
    EXPECT_EQ(first.code, 0) << first.out;
    std::string shown = LogText(first.out);
    // The radix is 16 and numbers are read in it: ten is sixteen.
    ASSERT_EQ(shown.substr(0, 6), "10\n10\n");
    shown = shown.substr(6);
    EXPECT_NE(shown.find("set tab 10\n"), std::string::npos) << shown;
    EXPECT_NE(shown.find("set radix 16\n"), std::string::npos) << shown;
    EXPECT_NE(shown.find("set assembly source hexadecimal \n"), std::string::npos) << shown;
    EXPECT_NE(shown.find("set variable entire nocode noinherit nocompiler members noprivate noprotected static \n"),
              std::string::npos)
        << shown;
    // Without a loaded architecture the register options have no words.
    EXPECT_NE(shown.find("set modules all \nset register \nset fpu \nset mmx \nset xmm \nset bell off\n"),
              std::string::npos)
        << shown;
    EXPECT_NE(shown.find("set search /caserespect/rx {^$.}\n"), std::string::npos) << shown;
    EXPECT_NE(shown.find("set supportroutine {__x86*} {_start} {memcpy}\n"), std::string::npos) << shown;
    EXPECT_EQ(shown.find("set level"), std::string::npos) << shown;
    RunResult again = Run("-noinvoke", shown + "show set\n");
    EXPECT_EQ(again.code, 0) << again.out;
    EXPECT_EQ(LogText(again.out), shown);

    // Saved by configfile and read as the set-up file of the next start.
    RunResult saved = Run("-noinvoke", settings + "configfile saved.dbg\n");
    // Then the hooks, every event with its (here empty) command list.
    std::string hooks;
    for (const char *event : {"progstart", "progend", "dllstart", "dllend", "execstart", "execend", "sourceinfo",
                              "assemblyinfo", "modulechange", "quit"})
        hooks += std::string("hook ") + event + " {\n}\n";
    EXPECT_EQ(Slurp(dir_ + "/saved.dbg"), "configfile\n" + shown + "flip off\n" + hooks);
    RunResult next = Run("-invoke=saved.dbg", "show set\nshow flip\nflip on\nshow flip\n");
    EXPECT_EQ(next.code, 0) << next.out;
    EXPECT_EQ(LogText(next.out), shown + "flip off\nflip on\n");
}

TEST_F(BatchTest, SetOptionErrorsAndChosenListings) {
    RunResult r = Run("-noinvoke",
                      "show set level language tab\n"
                      "set tab 81\nset tab 0\nset dclick 99\nset dclick 1501\nset dclick 100\n"
                      "set radix 1\nset radix 37\nset bell maybe\nset nosuch\nshow set tab nosuch\nshow nosuch\n"
                      "set level source\nset language xyz\nshow set level language tab dclick\n"
                      "log out.txt\nconfigfile other.dbg\n");
    EXPECT_EQ(r.code, kCommandFailed);
    EXPECT_EQ(r.out,
              "LOG: set level mixed\nLOG: set language cpp\nLOG: set tab 8\n"
              "ERROR: Tab interval out of range.\n"
              "ERROR: Double click interval out of range.\n"
              "ERROR: Double click interval out of range.\n"
              "ERROR: 1 is an invalid radix.\n"
              "ERROR: 37 is an invalid radix.\n"
              "ERROR: Expecting 'on' or 'off'.\n"
              "ERROR|     Error occurred near 'maybe'.\n"
              "ERROR: Missing or invalid 'set' command.\n"
              "ERROR|     Error occurred near 'nosuch'.\n"
              "ERROR: Missing or invalid 'show set' command.\n"
              "ERROR|     Error occurred near 'nosuch'.\n"
              "ERROR: Missing or invalid 'show' command.\n"
              "ERROR|     Error occurred near 'nosuch'.\n"
              "ERROR: Cannot load expression language.\n"
              "LOG: set level source\nLOG: set language cpp\nLOG: set tab 0\nLOG: set dclick 100\n"
              "ERROR: Logging already started.\n");
}

TEST_F(BatchTest, HugeSetValuesGetClearErrors) {
    std::string big(1 << 20, '7');
    RunResult r = Run("-noinvoke", "set tab " + big + "\nset language " + big + "\nset search {" + big +
                                       "}\nset supportroutine {" + big + "}\nshow set tab search supportroutine\n");
    EXPECT_EQ(r.code, kCommandFailed);
    // The special characters are the first 20; a pattern is kept whole.
    // A number beyond 64 bits is refused, its start quoted.
    const std::string too_large = "ERROR: Number too large near '" + big.substr(0, 40) + "...'.\n";
    EXPECT_EQ(r.out, too_large + too_large +
                     "LOG: set tab 8\n"
                     "LOG: set search /caseignore/norx {" + big.substr(0, 20) + "}\n"
                     "LOG: set supportroutine {" + big + "}\n");
}

// A line that starts with a number beyond 64 bits is scanned when it is
// pushed, before any command runs; where no error frame is yet, its error
// waits for the value to be asked for, so the line's text is never read
// after the error freed it (the command-file fuzz target runs that case).
TEST_F(BatchTest, ALineStartingWithAHugeNumberIsRefusedWhole) {
    const std::string big = "99999999999999999999999";
    RunResult r = Run("-noinvoke -initcmd=" + big, big + "\n" + big + "+1\nprint " + big + "\nprint 5\n");
    const std::string too_large = "ERROR: Number too large near '" + big + "'.\n";
    EXPECT_EQ(r.out, too_large + too_large + too_large + too_large + "LOG: 5\n");
}

TEST_F(BatchTest, KeyBindingsAreListedAsTheCommandsThatMakeThem) {
    Write("keys.dbg",
          "set macro source F7 {\n"
          "  print 1\n"
          "  if 1 {\n"
          "    print 2\n"
          "  }\n"
          "}\n");
    RunResult r = Run("-noinvoke",
                      "set macro source F5 {go}\n"
                      "set macro source f5 {print 1}\n"  // the same key: the binding is replaced
                      "set macro assembly ctrl-f5 {print 2}\n"
                      "set macro all ALT-F5 x\n"
                      "set macro all SHIFT-TAB {y}\n"
                      "set macro all CTRL-M {m}\n"
                      "set macro all ENTER {e}\n"
                      "set macro all ctrl-j {j}\n"
                      "set macro all { } {sp}\n"
                      "set macro all alt-= {eq}\n"
                      "set macro all F9 {gone}\n"
                      "set macro all F9\n"
                      // Refused: combinations that no keyboard gives, a name's prefix, a huge key.
                      "set macro all SHIFT-HOME {y}\n"
                      "set macro all ALT-ESCAPE {y}\n"
                      "set macro all ALT-A {y}\n"
                      "set macro all CTRL-SHIFT-F1 {y}\n"
                      "set macro all PAGE {y}\n"
                      "set macro all " + std::string(10000, 'k') + " {y}\n"
                      "set macro nosuch F1 {y}\n"
                      "set macro source\n"
                      "invoke keys.dbg\n"
                      "configfile keys.cfg\n");
    const std::string listing =
        "configfile\n"
        "set macro source F5 {\n    print 1\n}\n"
        "set macro assembly CTRL-F5 {\n    print 2\n}\n"
        "set macro all ALT-F5 {\n    x\n}\n"
        "set macro all SHIFT-TAB {\n    y\n}\n"
        // The low byte of CTRL-M and ENTER is a carriage return: the key goes in braces.
        "set macro all {CTRL-m} {\n    m\n}\n"
        "set macro all {ENTER} {\n    e\n}\n"
        "set macro all {CTRL-ENTER} {\n    j\n}\n"
        "set macro all { } {\n    sp\n}\n"
        "set macro all ALT-= {\n    eq\n}\n"
        "set macro source F7 {\n    print 1\n    if 1 {\n        print 2\n    }\n}\n";
    std::string saved = Slurp(dir_ + "/keys.cfg");
    EXPECT_NE(saved.find(listing.substr(11)), std::string::npos) << saved;
    int refused = 0;
    for (size_t at = r.out.find("ERROR: Invalid value for accelerator key."); at != std::string::npos;
         at = r.out.find("ERROR: Invalid value for accelerator key.", at + 1))
        ++refused;
    EXPECT_EQ(refused, 7) << r.out;
    EXPECT_NE(r.out.find("ERROR: Missing or invalid window name.\n"), std::string::npos);
    // Read back at the next start, the bindings list the same again.
    RunResult next = Run("-invoke=keys.cfg", "configfile again.cfg\n");
    EXPECT_EQ(next.code, 0) << next.out;
    EXPECT_EQ(Slurp(dir_ + "/again.cfg"), saved);
}

}  // namespace
