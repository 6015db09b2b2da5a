// The thread list, the THread command and the thread parts of a run.
#include "dravik/h/threads.h"

#include <cstring>
#include <string>

#include "dravik/engine/exec_eval.h"
#include "dravik/h/commands.h"
#include "dravik/h/errors.h"
#include "dravik/h/expr_texts.h"
#include "dravik/h/format.h"
#include "dravik/h/literals.h"
#include "dravik/h/memory.h"
#include "dravik/h/mstate.h"
#include "dravik/h/scanner.h"
#include "dravik/h/trap_requests.h"
#include "dravik/h/trap_service_calls.h"
#include "dravik/h/ui_services.h"

namespace {

// Owned here and kept in ascending id order, which PlaceOf relies on. Records are replaced as well
// as removed, so a pointer to one should not be kept across RefreshThreadList or SetThreadName.
ThreadRecord *g_threads = nullptr;
// Null or a record of the list. Unlink clears it with its record, so code that swaps a record for
// a new one has to set it again.
ThreadRecord *g_execution = nullptr;
// Makes the next RefreshThreadList build the known records anew, with the trap's present text.
bool g_list_changed = false;
// The thread current when the user last saw one: at the last stop's report,
// at the load or when the user changed it.
uint32_t g_shown_thread = 0;
// The thread the trap holds as current, as last set or reported.
uint32_t g_trap_thread = 0;

// A trap that never ends its enumeration is cut off here.
constexpr unsigned kMaxThreads = 1u << 16;

// The enum below numbers these words from 1 in this order, and 0 means that no option was found;
// change both together.
constexpr KeywordList kThreadOptions = "Show\0Freeze\0Thaw\0Change\0";
enum { kThreadShow = 1, kThreadFreeze, kThreadThaw, kThreadChange };

ThreadRecord *NewRecord(uint32_t id, uint8_t state, uint8_t trap_state, const char *text, size_t length) {
    // Record and text share one block, so a single MemFree releases both. The length leaves out
    // the terminator, which has to fit in the record's own size.
    auto *r = static_cast<ThreadRecord *>(MemAlloc(sizeof(ThreadRecord) + length));
    if (r == nullptr) return nullptr;
    r->next = nullptr;
    r->id = id;
    r->state = state;
    r->trap_state = trap_state;
    std::memcpy(r->text, text, length);
    r->text[length] = '\0';
    return r;
}

ThreadRecord *NewTrapRecord(uint32_t id, uint8_t state, uint8_t trap_state) {
    char text[trap::kThreadTextMax + 1];
    TrapThreadExtraText(id, text);
    return NewRecord(id, state, trap_state, text, std::strlen(text));
}

// The link that points at the first record whose id is not below id.
ThreadRecord **PlaceOf(uint32_t id) {
    // With records 10, 20 and 30, id 20 gives the link to record 20, and 25 gives the link from 20
    // to 30, where a new record belongs. Past the end it is the last, null link, so inserting
    // needs no special case.
    ThreadRecord **link = &g_threads;
    while (*link != nullptr && (*link)->id < id) link = &(*link)->next;
    return link;
}

// Afterwards the same link points at the following record, so a loop that removes must not step on
// as well.
void Unlink(ThreadRecord **link) {
    ThreadRecord *r = *link;
    *link = r->next;
    if (g_execution == r) g_execution = nullptr;
    MemFree(r);
}

const char *StateWord(uint8_t state) {
    // Tested first because the mark is added to the state, and a frozen thread can carry both
    // bits.
    if (state & kThreadStateNotSeen) return Literal(LiteralId::Dead);
    if (state & kThreadStateFrozen) return Literal(LiteralId::Frozen);
    return Literal(LiteralId::Runnable);
}

void ShowThread(const ThreadRecord *r) {
    char line[512];
    ThreadLine(r, line, sizeof line);
    Ui().WriteLogLine(line);
}


// Freeze and thaw change only the state the user wants; the trap hears of it in ApplyThreadStates.
// ThreadCommand has replaced a missing option by then, so the default case is Change.
void ApplyOption(unsigned option, ThreadRecord *r) {
    switch (option) {
    case kThreadShow: ShowThread(r); break;
    case kThreadFreeze:
        if (r->state == kThreadStateRunnable) r->state = kThreadStateFrozen;
        break;
    case kThreadThaw:
        if (r->state == kThreadStateFrozen) r->state = kThreadStateRunnable;
        break;
    default: MakeThreadCurrent(r); break;
    }
}

}  // namespace

ThreadRecord *ThreadList() { return g_threads; }

void MarkThreadListChanged() { g_list_changed = true; }

// Marks all records as not seen, walks the trap's enumeration clearing the marks, and removes what
// is still marked. With announce the execution thread is chosen anew as the current one; if the
// trap does not name that thread, it stays null and ExecutionThreadId falls back on the machine
// state.
void RefreshThreadList(bool announce) {
    if (TrapProgram().ended) {
        DropThreadList();  // what the trap still holds of it is no thread to show
        return;
    }
    if (announce) g_execution = nullptr;
    for (ThreadRecord *r = g_threads; r != nullptr; r = r->next) r->state |= kThreadStateNotSeen;
    uint32_t current = CurrentMachineState().thread;
    uint32_t id = 0;
    for (unsigned guard = 0; guard < kMaxThreads; ++guard) {
        uint8_t trap_state = kThreadStateRunnable;
        uint32_t next = TrapNextThread(id, &trap_state);
        // The walk starts from id 0; an answer of 0 or the same id again ends it.
        if (next == 0 || next == id) break;
        id = next;
        trap_state &= kThreadStateFrozen;
        ThreadRecord **link = PlaceOf(id);
        ThreadRecord *r = *link;
        // A known thread met for the first time in this walk: its state is kept, so a freeze set
        // by the user outlives the refresh.
        if (r != nullptr && r->id == id && r->state & kThreadStateNotSeen) {
            r->state &= static_cast<uint8_t>(~kThreadStateNotSeen);
            if (g_list_changed) {
                // A new record with the old state and the trap's text now.
                ThreadRecord *fresh = NewTrapRecord(id, r->state, trap_state);
                // Without memory the old record stays, with its old text.
                if (fresh != nullptr) {
                    // The same thread: it stays the execution thread if it was.
                    bool execution = g_execution == r;
                    // The successor is taken over before Unlink frees the old record.
                    fresh->next = r->next;
                    Unlink(link);
                    *link = fresh;
                    r = fresh;
                    if (execution) g_execution = fresh;
                }
            }
        } else if (r != nullptr && r->id == id) {
            break;  // named twice: the trap's enumeration runs in a circle
        } else {
            // A new thread starts with the trap's state as the user's state too, so
            // ApplyThreadStates finds no difference to pass on.
            ThreadRecord *fresh = NewTrapRecord(id, trap_state, trap_state);
            if (fresh == nullptr) continue;  // left out without a message
            fresh->next = *link;
            *link = fresh;
            r = fresh;
        }
        if (announce && id == current) g_execution = r;
    }
    // For 10, 20, 30 with 20 gone, Unlink makes the link in record 10 point at 30, which is looked
    // at next; the link moves on only past a record that stays.
    for (ThreadRecord **link = &g_threads; *link != nullptr;) {
        if ((*link)->state & kThreadStateNotSeen) Unlink(link);
        else link = &(*link)->next;
    }
    g_list_changed = false;
}

void DropThreadList() {
    while (g_threads != nullptr) Unlink(&g_threads);
    g_execution = nullptr;
    // 0 stands for not known, and SelectStateThread then leaves the trap alone.
    g_trap_thread = 0;
}

ThreadRecord *FindThread(uint32_t id) {
    for (ThreadRecord *r = g_threads; r != nullptr; r = r->next)
        if (r->id == id) return r;
    return nullptr;
}

bool IsCurrentThread(const ThreadRecord *record) { return record->id == CurrentMachineState().thread; }

// Goes round the list: with 10, 20 and 30, 10 is followed by 20 and 30 by 10. A current thread
// that is not listed gives the first id, an empty list 0.
uint32_t NextThreadId() {
    if (g_threads == nullptr) return 0;
    ThreadRecord *r = FindThread(CurrentMachineState().thread);
    if (r == nullptr || r->next == nullptr) return g_threads->id;
    return r->next->id;
}

uint32_t ExecutionThreadId() { return g_execution != nullptr ? g_execution->id : CurrentMachineState().thread; }

// The state is written before the switch, while the trap still holds the old thread, and read
// after it; the other way round, changed registers would go to the wrong thread. A refused switch
// is reported before the thread variables change.
void MakeThreadCurrent(ThreadRecord *record) {
    if (!BeginStateChange(kStepThreadSwitch)) return;
    uint32_t id = record->id;
    WriteMachineState();
    uint16_t error = 0;
    if (TrapSetThread(id, &error) == 0) ReportError(0, LiteralId::CannotMakeTheCurrentThread, id, ErrorWord{error});
    CurrentMachineState().thread = id;
    g_trap_thread = id;
    // The user has chosen this thread, so the next stop in it is not announced by
    // ReportThreadOfStop.
    g_shown_thread = id;
    ReadMachineState();
    SetCodeAddress(CurrentIPAddress());
    NotifyUpdate(kUpdThreads | kUpdRegisters | kUpdExecutionPoint);
}

// The text's room is fixed when a record is allocated, so a new name takes a new record in the
// same place, with both states carried over. An id that is not listed changes nothing.
void SetThreadName(uint32_t id, const char *name, size_t length) {
    for (ThreadRecord **link = &g_threads; *link != nullptr; link = &(*link)->next) {
        ThreadRecord *r = *link;
        if (r->id != id) continue;
        ThreadRecord *named = NewRecord(id, r->state, r->trap_state, name, length);
        if (named == nullptr) return;  // the thread keeps its old text
        named->next = r->next;
        // Noted before Unlink, which clears g_execution along with the record.
        bool execution = g_execution == r;
        Unlink(link);
        *link = named;
        if (execution) g_execution = named;
        NotifyUpdate(kUpdThreads);
        return;
    }
}

void ThreadLine(const ThreadRecord *record, char *buffer, size_t size) {
    char id[16];
    CnvULongHex(id, record->id);
    std::string line = id;
    line += "  ";
    std::string word = StateWord(record->state);
    // Pads short words so that the texts line up; a word of ten or more characters is not cut.
    if (word.size() < 10) word.resize(10, ' ');
    line += word;
    line += record->text;
    if (size == 0) return;
    // A line that is too long is cut to leave room for the terminator: at most 511 characters in a
    // buffer of 512.
    size_t n = line.size() < size - 1 ? line.size() : size - 1;
    std::memcpy(buffer, line.data(), n);
    buffer[n] = '\0';
}

// Without an option, "*" or no operand shows all threads and an id makes that thread current. The
// list is refreshed first, so an id is looked up among the threads that exist now.
void ThreadCommand() {
    unsigned option = 0;
    if (CurrentToken() == kTokSlash) {
        ScanToken();
        option = ScanKeyword(kThreadOptions);
        if (option == 0) ReportError(kErrLocation, LiteralId::MissingOrInvalidOption, GetCommandName(kCmdThread));
    }
    RefreshThreadList(false);
    ThreadRecord *one = nullptr;
    bool all = false;
    if (CurrentToken() == kTokStar) {
        ScanToken();
        if (option == kThreadChange) ReportError(0, LiteralId::CannotSetCurrentThreadTo);
        if (option == 0) option = kThreadShow;
        all = true;
    } else if (AtEndOfCommand()) {
        if (option == 0) option = kThreadShow;
        all = option == kThreadShow;
        // An option without an operand, other than Show, means the current thread. If that one is
        // not listed, nothing is applied.
        if (!all) one = FindThread(CurrentMachineState().thread);
    } else {
        // Linux thread ids exceed 16 bits: the id is read at full width.
        uint8_t old = SetCurrentRadix(16);
        const char *start;
        size_t length;
        uint64_t id = 0;
        struct RestoreRadix {
            uint8_t radix;
            ~RestoreRadix() { SetCurrentRadix(radix); }
        } restore{old};
        // Read in radix 16, so 10 is thread 16; the mask keeps the low 32 bits. The old radix
        // comes back at the end of this block.
        if (ScanRunArgument(&start, &length)) id = EvalRunText(start, length) & 0xFFFFFFFFu;
        if (option == 0) option = kThreadChange;
        one = FindThread(static_cast<uint32_t>(id));
        if (one == nullptr) ReportError(0, LiteralId::ThreadDoesNotExist, static_cast<uint32_t>(id));
    }
    // Checked before the option is applied, so that trailing text is found while the threads are
    // still untouched.
    RequireEndOfCommand();
    if (all) {
        for (ThreadRecord *r = g_threads; r != nullptr; r = r->next) ApplyOption(option, r);
    } else if (one != nullptr) {
        ApplyOption(option, one);
    }
    if (option != kThreadShow) NotifyUpdate(kUpdThreads);
}

// With current thread 10, start thread 20 and freeze_others set, 10 and 20 run and 30 is frozen.
// Without freeze_others 30 is frozen only if the user froze it. The current and the start thread
// run even when marked frozen.
void ApplyThreadStates(bool freeze_others, uint32_t start_thread) {
    for (ThreadRecord *r = g_threads; r != nullptr; r = r->next) {
        bool runs = IsCurrentThread(r) || r->id == start_thread;
        bool frozen = !runs && (freeze_others || (r->state & kThreadStateFrozen));
        uint8_t want = frozen ? kThreadStateFrozen : kThreadStateRunnable;
        // The trap is called only for a difference from what it was last told. The user's state is
        // not touched, so freezing the others for one run does not outlast it.
        if (r->trap_state == want) continue;
        if (frozen) TrapFreezeThread(r->id);
        else TrapThawThread(r->id);
        r->trap_state = want;
    }
}

void NoteThreadOfStop(uint16_t condition) {
    if (!(condition & 0x0010)) return;
    uint16_t error = 0;
    // Id 0 selects no thread here: the answer is taken as the one the trap holds as current, and 0
    // as no answer.
    uint32_t current = TrapSetThread(0, &error);
    if (current == 0) return;
    CurrentMachineState().thread = current;
    g_trap_thread = current;
}

// Brings the trap to the machine state's thread when the two differ. The new id is noted only if
// the trap confirms it, so a refused switch is tried again at the next call.
void SelectStateThread() {
    uint32_t id = CurrentMachineState().thread;
    if (id == g_trap_thread || g_trap_thread == 0) return;
    uint16_t error = 0;
    if (TrapSetThread(id, &error) == id) g_trap_thread = id;
}

// Unlike MakeThreadCurrent this writes no state back and reports no error; on a refusal the
// variables keep their values.
bool ReturnToThread(uint32_t id) {
    uint16_t error = 0;
    if (TrapSetThread(id, &error) != id) return false;
    g_trap_thread = id;
    CurrentMachineState().thread = id;
    ReadMachineState();
    return true;
}

void ReportThreadOfStop() {
    if (CurrentMachineState().thread == g_shown_thread) return;
    // Noted even when the thread has no record and no line is written.
    g_shown_thread = CurrentMachineState().thread;
    ThreadRecord *r = FindThread(g_shown_thread);
    if (r == nullptr) return;
    char line[512], text[600];
    ThreadLine(r, line, sizeof line);
    FormatString(text, sizeof text, Literal(LiteralId::TheProgramStoppedInThread), line);
    Ui().WriteLogLine(text);
}

void RefreshThreadsAfterRun(uint16_t condition) {
    if (condition & 0x0020) MarkThreadListChanged();
    // A changed list is read at once, so that what the windows and the
    // debugger variables show is never a list of threads that have gone.
    if (condition & 0x0400) {
        DropThreadList();  // the program has ended
        return;
    }
    // The first bit also chooses the execution thread anew; 0x0020 alone rebuilds the records and
    // leaves that choice as it was.
    if (condition & (0x0010 | 0x0020)) RefreshThreadList((condition & 0x0010) != 0);
}

// The current thread has to be known before the refresh, which picks the execution thread by it.
// Noting it as shown keeps the first stop in it from being announced.
void TakeCurrentThreadFromTrap() {
    NoteThreadOfStop(0x0010);
    g_shown_thread = CurrentMachineState().thread;
    RefreshThreadList(true);
}

// Takes "1f3a=worker" as id 0x1F3A and name "worker". Spaces before the sign are skipped; another
// character that is no hex digit, or a missing id, gives false before anything has changed. True
// means the operand could be read, not that such a thread was found.
bool ThreadIdRequest(const char *operand) {
    const char *eq = std::strchr(operand, '=');
    if (eq == nullptr || eq == operand) return false;
    uint32_t id = 0;
    for (const char *p = operand; p < eq; ++p) {
        char c = *p;
        unsigned digit;
        if (c >= '0' && c <= '9') digit = static_cast<unsigned>(c - '0');
        else if (c >= 'a' && c <= 'f') digit = static_cast<unsigned>(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F') digit = static_cast<unsigned>(c - 'A' + 10);
        else if (c == ' ') continue;
        else return false;
        // Tested before the shift: 0x0FFFFFFF still takes a digit and ends at 0xFFFFFFFF at most,
        // while 0x10000000 would lose its top digit.
        if (id > 0x0FFFFFFFu) return false;
        id = id * 16 + digit;
    }
    // A thread started since the last refresh gets its record here, so that it can be named.
    RefreshThreadList(false);
    const char *name = eq + 1;
    SetThreadName(id, name, std::strlen(name));
    return true;
}

