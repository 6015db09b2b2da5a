// Record and replay through dravik-batch: the RECord lines of the replay
// file, a recorded session replayed in a fresh debugger on a real program,
// damaged files, and the user interrupt during a replay.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "dravik/tests/exec_batch.h"

namespace {

class ReplayTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/replayXXXXXX";
        dir_ = mkdtemp(pattern);
        batch_ = std::string(SUITE_BUILD_DIR) + "/binw/dravik-batch";
    }
    void TearDown() override { std::system(("rm -rf " + dir_).c_str()); }

    void Write(const std::string &name, const std::string &text) { std::ofstream(dir_ + "/" + name) << text; }
    std::string Slurp(const std::string &name) {
        std::ifstream in(dir_ + "/" + name);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // One run in the temporary folder: args are the debugger's (a program,
    // or -trap=dumb), the lines its input.
    std::string Run(const std::string &args, const std::vector<std::string> &lines) {
        std::string input;
        for (const std::string &l : lines) input += l + "\n";
        Write("in.txt", input);
        return ShellOutput("cd " + dir_ + " && KELMOR='" + SUITE_BUILD_DIR + "' timeout 60 '" + batch_ + "' -noinvoke " + args +
                           " < in.txt 2>&1");
    }
    std::string dir_, batch_;
};

// The lines of a run that begin with a tag.
std::string Lines(const std::string &out, const std::string &tag) {
    std::istringstream in(out);
    std::string kept;
    for (std::string line; std::getline(in, line);)
        if (line.rfind(tag, 0) == 0) kept += line + "\n";
    return kept;
}

// The last n lines of a text.
std::string LastLines(const std::string &text, size_t n) {
    size_t at = text.size();
    for (size_t i = 0; i <= n && at != std::string::npos && at > 0; ++i) at = text.rfind('\n', at - 1);
    return at == std::string::npos ? text : text.substr(at + 1);
}

TEST_F(ReplayTest, RecordLinesReadBackUnchanged) {
    // A long text passes any fixed buffer; a quoted brace unbalances the
    // braces around a text, so that one is written without them.
    std::string long_text = "print 1";
    for (int i = 0; i < 300; ++i) long_text += " + 1";
    std::string out = Run("-trap=dumb", {"record 16 {print 10}", "record 10 print '}' ; print 4",
                                         "record 10 {if 1 {print 2}}", "record 10 {" + long_text + "}", "record 8",
                                         "show event", "#!save-replay r.dbg"});
    std::string expected = "record 16 {print 10}\n"
                           "record 10 print '}'\n"
                           "record 10 {if 1 {print 2}}\n"
                           "record 10 {" + long_text + "}\n";
    EXPECT_EQ(Slurp("r.dbg"), expected);
    std::string shown;
    std::istringstream lines(expected);
    for (std::string line; std::getline(lines, line);) shown += "LOG: " + line + "\n";
    EXPECT_EQ(Lines(out, "LOG: record"), shown + shown);  // shown, then saved through the log
    EXPECT_NE(out.find("LOG: 4\n"), std::string::npos) << out;
    // Replayed in a fresh debugger: each command in the radix it was typed
    // in, the radix in effect back afterwards, and the same file again.
    out = Run("-trap=dumb", {"#!replay r.dbg", "print 10", "record 10 print '}'", "#!save-replay again.dbg"});
    EXPECT_EQ(Lines(out, "LOG: "), "LOG: 0x10\nLOG: 125\nLOG: 2\nLOG: 301\nLOG: 10\nLOG: record 10 print '}'\n");
    EXPECT_EQ(Slurp("again.dbg"), "record 10 print '}'\n");
}

TEST_F(ReplayTest, DamagedFilesAreRefusedWithoutReplaying) {
    Write("cut.dbg", "record 10 {print 1}\nrecord 10 {print 2");
    Write("radix.dbg", "record 10 {print 1}\nrecord 1 {print 2}\n");
    std::string out = Run("-trap=dumb", {"#!replay cut.dbg", "#!replay radix.dbg",
                                         "#!replay missing.dbg", "print 5"});
    EXPECT_EQ(Lines(out, "LOG:"), "LOG: 5\n") << out;
    EXPECT_NE(out.find("ERROR: Expecting '}'."), std::string::npos) << out;
    EXPECT_NE(out.find("ERROR: 1 is an invalid radix."), std::string::npos) << out;
    EXPECT_NE(out.find("ERROR: Cannot open file 'missing.dbg'."), std::string::npos) << out;
    EXPECT_NE(out.find("line 2 in file '" + dir_ + "/cut.dbg'"), std::string::npos) << out;
}

// What the program's state is: registers and memory (globals, the heap
// list, the stack around the stack pointer).
const std::vector<std::string> kStateDump = {
    "print {%x %x %x %x %x %x %x %x %x} eip, esp, ebp, eax, ebx, ecx, edx, esi, edi",
    "print {%x} efl",
    "print {%d %d %d %d} total, items[0].count, items[1].count, items[2].weight",
    "print {%d %d %d} head->value, head->next->value, head->next->next->value",
    "print {%x %x %x %x %x %x %x %x} *(int*)esp, *(int*)(esp+4), *(int*)(esp+8), *(int*)(esp+12), *(int*)(esp+16), "
    "*(int*)(esp+20), *(int*)(esp+24), *(int*)(esp+28)",
};

TEST_F(ReplayTest, RecordedSessionReplaysToTheSameState) {
    std::vector<std::string> session = {
        "break sum_list",
        "break blocks",
        "break spin",
        "go",
        "trace/source/over",
        "trace/source/over",
        "trace/source/over",
        "trace/assembly/into",
        "trace/assembly/over",
        "modify total, 77",
        "modify/byte &items[2].name[1], 0x41, 0x42",
        "assign items[0].count = 1234",
        "break/deactivate #1",
        "go",
        "trace/source/over",
        "trace/source/into",
        "assign outer = 3",
        "trace/source/over",
        "trace/source/over",
        "assign ecx = 0x5a5a",
        "trace/assembly/over",
        "trace/assembly/over",
        "break/activate #1",
        "break/clear #2",
        "skip eip",
        "trace/source/over",
        "trace/source/over",
        "trace/source/over",
        "trace/source/over",
        "modify/word esp+4, 0x1234",
        "trace/assembly/into",
        "trace/assembly/into",
        "assign edx = edx + 1",
        "trace/assembly/over",
    };
    std::vector<std::string> first = session;
    first.push_back("#!save-replay session.dbg");
    first.insert(first.end(), kStateDump.begin(), kStateDump.end());
    std::string original = Run(RunProgramPath("vars"), first);
    std::string saved = Slurp("session.dbg");
    // Every command that changes the program is in the record.
    EXPECT_GE(CountOf(saved, "record 10 {"), 30) << saved;
    EXPECT_EQ(Lines(original, "ERROR"), "") << original;

    std::vector<std::string> again = {"#!replay session.dbg", "#!save-replay replayed.dbg"};
    again.insert(again.end(), kStateDump.begin(), kStateDump.end());
    std::string replayed = Run(RunProgramPath("vars"), again);
    EXPECT_EQ(Lines(replayed, "ERROR"), "") << replayed;
    std::string dump = LastLines(Lines(original, "LOG: "), kStateDump.size());
    EXPECT_EQ(LastLines(Lines(replayed, "LOG: "), kStateDump.size()), dump);
    EXPECT_EQ(CountOf(dump, "LOG: record"), 0) << original;
    EXPECT_EQ(Slurp("replayed.dbg"), saved);
}

// The Replay window's rows: each command with the execution address it
// was recorded at.
TEST_F(ReplayTest, RowsNameTheAddressOfEachCommand) {
    std::string out = Run(RunProgramPath("vars"), {"go blocks", "trace/source/over", "modify total, 3", "#!replay-list"});
    std::string rows = Lines(out, "REPLAY: ");
    EXPECT_NE(rows.find("REPLAY: blocks: trace/source/over\nREPLAY: blocks+0x"), std::string::npos) << rows;
    EXPECT_NE(rows.find(": modify total, 3\n"), std::string::npos) << rows;
    EXPECT_EQ(CountOf(rows, "\n"), 4) << rows;
}

// Undone steps and a viewed caller's level are recorded in front of the
// command typed in them, and replay puts the program back there.
TEST_F(ReplayTest, UndoneStepsAndViewedLevelComeFirst) {
    std::string out = Run(RunProgramPath("vars"),
                          {"trace/assembly/into", "trace/assembly/into", "trace/assembly/into", "undo 2", "#!answer yes",
                           "go blocks", "trace/source/over", "stackpos -1", "assign total = total + 3",
                           "#!save-replay u.dbg", "print total"});
    std::string saved = Slurp("u.dbg");
    EXPECT_NE(saved.find("record 10 {undo 2}\nrecord 10 {go 0x"), std::string::npos) << saved;
    EXPECT_NE(saved.find("record 10 {stackpos -1}\nrecord 10 {assign total = total + 3}\n"), std::string::npos) << saved;
    std::string again = Run(RunProgramPath("vars"), {"#!answer yes", "#!replay u.dbg", "print total", "#!save-replay v.dbg"});
    EXPECT_EQ(LastLines(Lines(again, "LOG: 1"), 1), LastLines(Lines(out, "LOG: 1"), 1)) << again;
    EXPECT_EQ(Slurp("v.dbg"), saved);
}

TEST_F(ReplayTest, UserInterruptStopsTheReplay) {
    Write("spin.dbg",
          "record 10 {new/program " + RunProgramPath("vars") + " spin}\n"
          "record 10 {go spin}\n"
          "record 10 {go}\n"
          "record 10 {modify total, 5}\n"
          "record 10 {go}\n");
    // A session of its own, so that the interrupt reaches the debugger and
    // its program together, as a terminal's Ctrl+C does; a watchdog ends
    // the group should the interrupt be lost.
    std::string cmd = "cd " + dir_ + " && mkfifo in || exit 1; KELMOR=" + SUITE_BUILD_DIR + " setsid " + batch_ + " -noinvoke " +
                      RunProgramPath("vars") +
                      " < in > out.txt 2>&1 & pid=$!;"
                      " (trap \"kill \\$s; exit\" TERM; sleep 30 & s=$!; wait $s; kill -KILL -$pid) >/dev/null 2>&1 & dog=$!;"
                      " exec 3>in;"
                      " echo \"#!replay spin.dbg\" >&3; sleep 1.5; kill -INT -$pid; echo \"print total == 5\" >&3;"
                      " echo \"show event\" >&3; exec 3>&-; wait $pid; kill $dog";
    std::system(("sh -c '" + cmd + "'").c_str());
    std::string out = Slurp("out.txt");
    EXPECT_NE(out.find("A user interrupt was detected"), std::string::npos) << out;
    // The rest of the replay did not run, and the next command is answered.
    EXPECT_NE(out.find("LOG: 0\n"), std::string::npos) << out;
    EXPECT_EQ(Lines(out, "ERROR"), "") << out;
    EXPECT_EQ(CountOf(out, "LOG: record"), 3) << out;
}

// A session with an undo replays without a question: the history's
// questions were answered when it was recorded, and a run the user refused
// left no entry.
TEST_F(ReplayTest, ReplayAsksNothingAndARefusedRunLeavesNoEntry) {
    std::string out = Run(RunProgramPath("sample"),
                          {"break square", "go", "go", "#!answer yes", "undo 1", "#!answer no", "trace", "#!answer yes",
                           "trace", "#!save-replay s.dbg", "print counter", "print eip"});
    std::string saved = Slurp("s.dbg");
    EXPECT_EQ(CountOf(out, "QUESTION: "), 3) << out;
    EXPECT_EQ(CountOf(saved, "trace/"), 1) << saved;
    EXPECT_NE(saved.find("record 10 {undo 1}\nrecord 10 {trace/"), std::string::npos) << saved;
    std::string again = Run(RunProgramPath("sample"), {"#!replay s.dbg", "print counter", "print eip"});
    EXPECT_EQ(CountOf(again, "QUESTION"), 0) << again;
    EXPECT_EQ(LastLines(Lines(again, "LOG: "), 2), LastLines(Lines(out, "LOG: "), 2)) << again;
}

// After an interrupt the record cannot be replayed as it ran: saving or
// replaying it asks first, once for each.
TEST_F(ReplayTest, AnInterruptedRunAsksBeforeTheRecordIsUsed) {
    std::string cmd = "cd " + dir_ + " && mkfifo in || exit 1; KELMOR=" + SUITE_BUILD_DIR + " setsid " + batch_ +
                      " -noinvoke " + RunProgramPath("run_spin") + " -1 < in > out.txt 2>&1 & pid=$!;"
                      " (trap \"kill \\$s; exit\" TERM; sleep 30 & s=$!; wait $s; kill -KILL -$pid) >/dev/null 2>&1 & dog=$!;"
                      " exec 3>in; echo \"print 1\" >&3; for i in $(seq 100); do [ -s out.txt ] && break; sleep 0.1; done;"
                      " echo go >&3; sleep 0.5; kill -INT -$pid;"
                      " echo \"#!replay-goto 2\" >&3; echo \"#!answer yes\" >&3; echo \"#!save-replay a.dbg\" >&3;"
                      " exec 3>&-; wait $pid; kill $dog";
    std::system(("sh -c '" + cmd + "'").c_str());
    std::string out = Slurp("out.txt");
    EXPECT_NE(out.find("A user interrupt was detected"), std::string::npos) << out;
    const std::string question = "QUESTION: The debugger has been entered asynchronously. Replay information may not be "
                                 "reliable. Process anyway? -> ";
    EXPECT_NE(out.find(question + "no\n" + question + "yes\n"), std::string::npos) << out;
    EXPECT_EQ(CountOf(out, "QUESTION"), 2) << out;
    // The declined replay ran nothing; the agreed save wrote the record.
    EXPECT_EQ(CountOf(out, "A new task has been loaded"), 2) << out;
    EXPECT_NE(Slurp("a.dbg").find("record 10 {go}\n"), std::string::npos) << out;
}

// Replayed up to a row short of the end, the record keeps the rows after
// it until the user goes on from there, which drops them.
TEST_F(ReplayTest, GoingOnFromInsideTheRecordDropsTheRestOfIt) {
    std::string out = Run(RunProgramPath("sample"), {"break square", "go", "go", "go", "#!replay-goto 4",
                                                     "#!replay-list", "print counter", "trace", "#!replay-list"});
    std::string rows = Lines(out, "REPLAY: ");
    size_t second = rows.find("REPLAY: ", rows.find("new/program") + 1);
    second = rows.find("new/program", second);
    ASSERT_NE(second, std::string::npos) << rows;
    EXPECT_EQ(CountOf(rows.substr(0, second), ": go\n"), 3) << rows;
    EXPECT_EQ(CountOf(rows.substr(second), ": go\n"), 2) << rows;
    EXPECT_NE(rows.substr(second).find(": go\nREPLAY: square: trace/source/over\n"), std::string::npos) << rows;
    EXPECT_NE(out.find("LOG: 1\n"), std::string::npos) << out;
}

// The record keeps within its limit: the oldest entries go, with one notice.
TEST_F(ReplayTest, TheRecordKeepsWithinItsLimit) {
    std::string padding;
    for (int i = 0; i < 20000; ++i) padding += " +0";
    std::string input;
    for (int i = 0; i < 300; ++i) input += "record 10 {print " + std::to_string(i) + padding + "}\n";
    input += "#!replay-list\n";
    Write("in.txt", input);
    std::string out = ShellOutput("cd " + dir_ + " && KELMOR='" + SUITE_BUILD_DIR + "' timeout 60 '" + batch_ +
                                  "' -noinvoke -trap=dumb < in.txt 2>&1");
    EXPECT_EQ(CountOf(out, "NOTICE: The oldest recorded commands were dropped to keep the replay within 16 MB\n"), 1);
    int rows = CountOf(out, "REPLAY: ");
    EXPECT_GT(rows, 200);
    EXPECT_LT(rows, 300);
    EXPECT_NE(out.find("REPLAY: ????????: print " + std::to_string(300 - rows) + " +0"), std::string::npos);
    EXPECT_NE(out.find("REPLAY: ????????: print 299 +0"), std::string::npos);
}

}  // namespace
