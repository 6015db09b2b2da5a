// The thread list against the scripted trap's Threads service: id order
// whatever order the trap enumerates in, ids beyond 16 bits, names the
// program gives kept until the trap says the list changed, threads that go,
// a run sending only the frozen states that changed; and the segment
// aliases read again after a run.
#include <string>

#include "dravik/h/address_ops.h"
#include "dravik/engine/run_refresh.h"
#include "dravik/h/mstate.h"
#include "dravik/h/threads.h"
#include "dravik/tests/exec_batch.h"
#include "dravik/tests/trap_fixture.h"

namespace {

class ThreadListTest : public TrapTest {
protected:
    void SetUp() override {
        TrapTest::SetUp();
        InitMachineStates();
    }
    void TearDown() override {
        DropThreadList();
        FiniMachineStates();
        TrapTest::TearDown();
    }
};

// The trap names 0x30000, 5 (frozen), 0x999 and 0x200 the first time, and
// no 0x999 after that.
const char *kThreads =
    "reply 04 \"Threads\" 00 => d:0 d:4\n"
    "once 05 d:4 00 d:0 => d:0x30000 00\n"
    "once 05 d:4 00 d:0x30000 => d:5 01\n"
    "once 05 d:4 00 d:5 => d:0x999 00\n"
    "once 05 d:4 00 d:0x999 => d:0x200 00\n"
    "reply 05 d:4 00 d:0 => d:0x30000 00\n"
    "reply 05 d:4 00 d:0x30000 => d:5 01\n"
    "reply 05 d:4 00 d:5 => d:0x200 00\n"
    "reply 05 d:4 00 d:0x200 => d:0 00\n"
    "reply 05 d:4 04 d:0x30000 => \"far\" 00\n"
    "reply 05 d:4 04 d:5 => \"five\" 00\n"
    "reply 05 d:4 04 d:0x200 => \"t200\" 00\n"
    "reply 05 d:4 04 => \"other\" 00\n"
    "reply 05 d:4 02 => d:0\n"
    "reply 05 d:4 03 => d:0\n";

std::string Listing() {
    std::string text;
    for (ThreadRecord *r = ::ThreadList(); r != nullptr; r = r->next) {
        char line[128];
        ThreadLine(r, line, sizeof line);
        text += std::string(line) + "\n";
    }
    return text;
}

}  // namespace

TEST_F(ThreadListTest, InIdOrderNamesKeptUntilTheListChanges) {
    StartScripted(kThreads);
    CurrentMachineState().thread = 0x200;
    RefreshThreadList(true);
    EXPECT_EQ(Listing(),
              "00000005  frozen    five\n"
              "00000200  runnable  t200\n"
              "00000999  runnable  other\n"
              "00030000  runnable  far\n");
    EXPECT_EQ(ExecutionThreadId(), 0x200u);
    EXPECT_EQ(NextThreadId(), 0x999u);

    // The program names a thread; a thread goes: its record goes with it.
    ASSERT_TRUE(ThreadIdRequest("200=worker one"));
    EXPECT_FALSE(ThreadIdRequest("xyz=bad"));
    EXPECT_EQ(Listing(),
              "00000005  frozen    five\n"
              "00000200  runnable  worker one\n"
              "00030000  runnable  far\n");
    RefreshThreadList(false);
    EXPECT_NE(Listing().find("worker one"), std::string::npos);
    EXPECT_EQ(ExecutionThreadId(), 0x200u);  // the renamed record is still the execution thread
    // The trap says the list changed: every record is made afresh, with
    // its state kept and the trap's text.
    FindThread(0x30000)->state = kThreadStateFrozen;
    RefreshThreadsAfterRun(0x0020);
    EXPECT_EQ(Listing(),
              "00000005  frozen    five\n"
              "00000200  runnable  t200\n"
              "00030000  frozen    far\n");

    // The last thread's successor is the first; a current thread not in the
    // list has the first as its successor too.
    CurrentMachineState().thread = 0x30000;
    EXPECT_EQ(NextThreadId(), 5u);
    CurrentMachineState().thread = 0x7777;
    EXPECT_EQ(NextThreadId(), 5u);
    // The execution thread's record was made afresh: it is still the
    // execution thread; once the list is gone dbg$etid falls back to the
    // current thread.
    EXPECT_EQ(ExecutionThreadId(), 0x200u);
    DropThreadList();
    EXPECT_EQ(NextThreadId(), 0u);
    EXPECT_EQ(ExecutionThreadId(), 0x7777u);
}

TEST_F(ThreadListTest, ARunSendsOnlyTheStatesThatChanged) {
    StartScripted(kThreads);
    CurrentMachineState().thread = 0x200;
    RefreshThreadList(true);
    RefreshThreadList(false);  // 0x999 is gone
    ClearTranscript();
    ApplyThreadStates(false, 0x200);
    EXPECT_EQ(Requests(), "");  // the trap holds every state already
    FindThread(0x30000)->state = kThreadStateFrozen;
    FindThread(5)->state = kThreadStateRunnable;
    ApplyThreadStates(false, 0x200);
    EXPECT_EQ(Requests(),
              "05 04 00 00 00 03 05 00 00 00\n"    // thaw 5
              "05 04 00 00 00 02 00 00 03 00\n");  // freeze 0x30000
    ClearTranscript();
    // A trace that runs freely: all but the current thread frozen; after it
    // the states come back.
    ApplyThreadStates(true, 0x200);
    EXPECT_EQ(Requests(), "05 04 00 00 00 02 05 00 00 00\n");
    ClearTranscript();
    ApplyThreadStates(false, 0x200);
    EXPECT_EQ(Requests(), "05 04 00 00 00 03 05 00 00 00\n");
    ClearTranscript();
    // The current thread always runs, frozen or not.
    FindThread(0x200)->state = kThreadStateFrozen;
    ApplyThreadStates(false, 0x200);
    EXPECT_EQ(Requests(), "");
    // The current thread changed on the way (another thread hit a break):
    // the thread the run started in still runs, frozen or not.
    CurrentMachineState().thread = 5;
    ApplyThreadStates(false, 0x200);
    EXPECT_EQ(Requests(), "");
}

// A trap whose enumeration runs in a circle (1, 2, 1, ...) or names an id as
// its own successor ends the refresh with what it named.
TEST_F(ThreadListTest, AnEnumerationInACircleEnds) {
    StartScripted("reply 04 \"Threads\" 00 => d:0 d:4\n"
                  "reply 05 d:4 00 d:0 => d:1 00\n"
                  "reply 05 d:4 00 d:1 => d:0x10002 00\n"
                  "reply 05 d:4 00 d:0x10002 => d:1 00\n"
                  "reply 05 d:4 04 => \"t\" 00\n");
    RefreshThreadList(false);
    EXPECT_EQ(Listing(), "00000001  runnable  t\n00010002  runnable  t\n");
    EXPECT_LT(CountOf(Requests(), "05 04 00 00 00 00"), 5);
    StopTrap();
    StartScripted("reply 04 \"Threads\" 00 => d:0 d:4\nreply 05 d:4 00 => d:7 00\nreply 05 d:4 04 => 00\n");
    RefreshThreadList(false);
    EXPECT_EQ(Listing(), "00000007  runnable  \n");
}

// A run that reports changed segment aliases (0x0008) reads the pairs
// again; the alias then compares as its segment.
TEST_F(ThreadListTest, ARunThatChangedTheAliasesReadsThemAgain) {
    StartScripted("reply 1a 00 00 => w:0x2b w:0x63\n"
                  "reply 1a 2b 00 => w:0 w:0\n");
    RefreshAfterRun(0);  // nothing changed: nothing is read
    EXPECT_EQ(Requests(), "");
    RefreshAfterRun(0x0008);
    EXPECT_EQ(Requests(), "1a 00 00\n1a 2b 00\n");
    AddressRecord a{0x10, 0x63, 0};
    RemapSegment(&a);
    EXPECT_EQ(a.segment, 0x2b);
    FreeSegmentAliases();
}
