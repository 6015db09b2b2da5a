// The program's threads as the debugger knows them: a list read from the
// trap's Threads service, each thread runnable or frozen and with one text
// (the trap's extra text, or the name the program gave it). The THread
// command shows, freezes, thaws and changes threads; the run loop applies
// the frozen states before each run and re-reads the list after it.
#pragma once

#include <cstddef>
#include <cstdint>

struct ThreadRecord {
    ThreadRecord *next;
    uint32_t id;
    uint8_t state;
    // The frozen state the trap holds (as it reported it or as the last run
    // set it), so that a run sends only changes.
    uint8_t trap_state;
    char text[1];  // allocated with the record, NUL-terminated
};

enum ThreadState : uint8_t {
    kThreadStateRunnable = 0,
    kThreadStateFrozen = 1,
    // The refresh's not-seen mark; a thread still marked at the end is gone.
    kThreadStateNotSeen = 0x40,
};

// The list in ascending order of thread id (unsigned 32-bit).
ThreadRecord *ThreadList();
// Re-reads the list from the trap; with announce, the record of the current
// thread becomes the execution thread.
void RefreshThreadList(bool announce);
void DropThreadList();
// The next refresh replaces every record (the trap said the list changed).
void MarkThreadListChanged();
ThreadRecord *FindThread(uint32_t id);
bool IsCurrentThread(const ThreadRecord *record);
// dbg$ntid: the thread after the current one, wrapping; 0 for an empty list.
uint32_t NextThreadId();
// dbg$etid: the thread current at the last announced refresh, else the
// current thread.
uint32_t ExecutionThreadId();
// Makes the thread current; an error (which ends the command) when the trap
// refuses.
void MakeThreadCurrent(ThreadRecord *record);
// Gives the thread the name as its text ("!THREADID id=name").
void SetThreadName(uint32_t id, const char *name, size_t length);
// One thread for display: id in 8 hexadecimal digits, two blanks, the state
// word padded to 10 characters, the text.
void ThreadLine(const ThreadRecord *record, char *buffer, size_t size);
void ThreadCommand();

// The run loop's parts. Before each pass of a run: every thread but the
// current one and the one the run started in is frozen or thawed by its
// state (all frozen when freeze_others); those two always run, so that a
// run whose current thread changes on the way never freezes the thread it
// set out to run. Only what changed since the last pass is sent.
void ApplyThreadStates(bool freeze_others, uint32_t start_thread);
// After each pass: with 0x0010 the current machine state takes the trap's
// current thread (before its registers are read).
void NoteThreadOfStop(uint16_t condition);
// Makes the thread current again in the trap and the machine state (a trace
// that a stop of another thread interrupted); false when it is gone.
bool ReturnToThread(uint32_t id);
// Before the machine state's registers go to the trap outside a run (an undo
// or redo across a thread switch): the trap's current thread becomes the
// state's, so that one thread's registers never land in another.
void SelectStateThread();
// The stop's report names the thread when it is another than the one
// current at the last report (or made current since).
void ReportThreadOfStop();
// After the run, with the accumulated condition: 0x0020 marks the list for
// re-reading; either re-reads it (announced with 0x0010).
void RefreshThreadsAfterRun(uint16_t condition);
// After a program is loaded: the trap's current thread becomes the machine
// state's, and the list is read with announcement.
void TakeCurrentThreadFromTrap();
// "!THREADID hexid=name"; false when the line does not parse.
bool ThreadIdRequest(const char *operand);
