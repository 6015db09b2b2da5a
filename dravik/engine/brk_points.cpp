// The list of break and watch points and what happens to them around a run.
#include <cstdio>
#include <cstring>

#include "hosting/mad_manager.h"
#include "dravik/engine/exec_eval.h"
#include "dravik/engine/overlays.h"
#include "dravik/engine/trap_stop_cache.h"
#include "dravik/h/address_ops.h"
#include "dravik/h/brk_points.h"
#include "dravik/engine/cmdloop.h"
#include "dravik/h/engine_state.h"
#include "dravik/h/errors.h"
#include "dravik/h/go_trace.h"
#include "dravik/h/input.h"
#include "dravik/h/literals.h"
#include "dravik/h/memory.h"
#include "dravik/h/mstate.h"
#include "dravik/h/program_call.h"
#include "dravik/h/scanner.h"
#include "dravik/h/set_options.h"
#include "dravik/h/startup.h"
#include "dravik/h/trap_requests.h"
#include "dravik/h/ui_services.h"

namespace {

// Owns the list of break and watch points and two built-in breaks, and takes them through a run.
// Before the program runs, code breaks are written by InsertBreakPoints, while RefreshWatchValues
// takes the values that later reads are compared with and InsertWatchPoints arms the trap. After a
// stop, CheckBreakPoints decides which entries count as hit and ReportBreakPointHits tells the
// user and queues their commands. A record's value bytes hold the last value read for a watch
// point, but the replaced code for a code break.
BreakPointRecord *g_list = nullptr;
BuiltinBreak g_goTo;
BuiltinBreak g_step;
// Lives in the same flags byte as kBrkHit and kBrkInserted; InsertBuiltin clears those two and
// leaves this one set.
constexpr uint8_t kBuiltinArmed = 0x01;
constexpr uint8_t kBuiltinRemembered = 0x40;

bool IsWatch(const BreakPointRecord *bp) { return bp->watch_type != kCodeBreakType; }

void Announce() { NotifyUpdate(kUpdBreakPoints); }

void FreeText(char *&text) {
    MemFree(text);
    text = nullptr;
}

// Succeeds only when every byte of the item was read, and needs room for WatchSize bytes in the
// buffer. A size of 0 counts as unreadable.
bool ReadWatchItem(const BreakPointRecord *bp, uint8_t *out) {
    unsigned size = WatchSize(bp);
    return size != 0 && TrapReqReadMem(RealTargetOf(bp->address), out, size) == size;
}

void ReadWatchValue(BreakPointRecord *bp) {
    // The mark is dropped before the read, so a failed read leaves the watch point without a valid
    // value instead of with a stale one.
    bp->flags1 &= static_cast<uint8_t>(~kBrkValueValid);
    if (ReadWatchItem(bp, bp->value)) bp->flags1 |= kBrkValueValid;
}

bool AtIP(const AddressRecord &address) { return AddrComp(address, CurrentIPAddress()) == 0; }

// A break in an overlay section that is not loaded is not written: the code
// there is some other section's until the program loads it.
void InsertOne(const AddressRecord &address, uint8_t &flags, uint32_t *previous) {
    if (!AddrSectionLoaded(address)) return;
    flags |= kBrkInserted;
    *previous = SetBreakKeeping(RealTargetOf(address));
}

// A break the trap cannot write would never stop, and the trap's answer
// does not tell: the memory is read once per address. One that is not
// mapped is deactivated, so that the listing shows it, and the user told.
bool MappedForInsertion(BreakPointRecord *bp) {
    // The remembered address is compared with the present one, so a break point that has been
    // moved to another address is tested again.
    if (!AddrIsNull(bp->mapped_at) && AddrComp(bp->mapped_at, bp->address) == 0) return true;
    uint8_t code = 0;
    if (TrapReqReadMem(RealTargetOf(bp->address), &code, 1) == 1) {
        bp->mapped_at = bp->address;
        return true;
    }
    bp->flags1 &= static_cast<uint8_t>(~kBrkActive);
    char text[256];
    FormatString(text, sizeof text, Literal(LiteralId::BreakPointCannotBeInsertedNo), static_cast<unsigned>(bp->index),
                 bp->address);
    Ui().ReportMessageText(text);
    Announce();
    return false;
}

// What was mapped in one run need not be mapped in the next, so the memory must be read afresh
// before the next insertion.
void ForgetMappedChecks() {
    for (BreakPointRecord *bp = g_list; bp != nullptr; bp = bp->next) bp->mapped_at = NullAddress;
}

void InsertBuiltin(BuiltinBreak &b) {
    b.flags &= static_cast<uint8_t>(~(kBrkHit | kBrkInserted));
}

// Asks the trap whether it can watch every proposed item at full speed.
bool ConfirmWatchPoints(const AddressRecord &address, unsigned size) {
    // Whether watches can run at full speed depends on how many are set together, so the new item
    // and all the listed watch points, disabled ones included, are set at once and then all
    // cleared again. The break point list itself is not changed.
    bool fast = true;
    uint32_t multiplier = 0;
    auto probe = [&](const AddressRecord &a, unsigned n, bool *refused) {
        uint32_t m = 0, error = 0;
        bool hw = TrapReqSetWatch(RealTargetOf(a), static_cast<uint8_t>(n), &m, &error);
        // A trap that refuses the watch cannot watch it at all: the
        // multiplier it sends with the refusal means nothing.
        if (error != 0) *refused = true;
        // With several slow items the multiplier of the last one probed is the one shown to the
        // user.
        if (!hw) fast = false, multiplier = m;
    };
    bool refused = false;
    probe(address, size, &refused);
    for (BreakPointRecord *bp = g_list; bp != nullptr; bp = bp->next)
        if (IsWatch(bp)) probe(bp->address, WatchSize(bp), &refused);
    TrapReqClearWatch(RealTargetOf(address), static_cast<uint8_t>(size));
    for (BreakPointRecord *bp = g_list; bp != nullptr; bp = bp->next)
        if (IsWatch(bp)) TrapReqClearWatch(RealTargetOf(bp->address), static_cast<uint8_t>(WatchSize(bp)));
    // Tested only after the clearing above, so that a refusal leaves none of the trial watches
    // behind in the trap.
    if (refused) return false;
    // A replayed watch point was agreed to when it was recorded.
    return fast || Replaying() || Ui().AskOutOfDebugRegisters(multiplier);
}

// Evaluates a condition; true when the break point stops. A condition that
// cannot be evaluated stops the program and keeps its message.
bool ConditionHolds(BreakPointRecord *bp) {
    ErrorState().capture = true;
    uint64_t value = 0;
    const char *text = bp->condition;
    // A condition is judged while the program stands still: it cannot run it.
    FunctionCallGuard no_calls;
    // Only the low 16 bits of the result decide: 0x10000 counts as false, 0x10001 as true.
    int failed = SpawnCall([&] { value = EvalRunText(text, std::strlen(text)) & 0xFFFF; });
    ErrorState().capture = false;
    if (failed) {
        bp->flags2 |= kBrkConditionFailed;
        FreeText(bp->condition_error);
        // The message is copied because the work buffer is shared; the record owns the copy, and
        // the one from an earlier failure has just been freed.
        bp->condition_error = DupString(SharedWorkBuffer());
        return true;
    }
    if (value == 0) return false;
    bp->flags2 |= kBrkConditionTrue;
    return true;
}

}  // namespace

BuiltinBreak &GoToBreak() { return g_goTo; }
BuiltinBreak &StepBreak() { return g_step; }
BreakPointRecord *BreakPointList() { return g_list; }

// The size in bytes comes from the type's bits, so 32 bits give 4. A code break gives 0, which
// ReadWatchItem treats as nothing to read.
unsigned WatchSize(const BreakPointRecord *bp) {
    if (!IsWatch(bp)) return 0;
    MadTypeInfoRecord info;
    MADTypeInfo(bp->watch_type, &info);
    return info.bits / 8u;
}

void InitBreakPoints() {
    RemoveAllBreakPoints();
    g_goTo = {};
    g_step = {};
}

// Returns null when the watch point is refused or the user declines it; nothing has been allocated
// or linked by then. Code breaks skip that question.
BreakPointRecord *NewBreakPoint(const AddressRecord &address, uint16_t watch_type, bool unresolved) {
    if (watch_type != kCodeBreakType) {
        MadTypeInfoRecord info;
        MADTypeInfo(watch_type, &info);
        if (!ConfirmWatchPoints(address, info.bits / 8u)) return nullptr;
    }
    auto *bp = static_cast<BreakPointRecord *>(MemAllocOrFail(sizeof(BreakPointRecord)));
    // Zeroing makes every text pointer null, which lets RemoveBreakPoint free them all whether or
    // not they were ever set.
    std::memset(static_cast<void *>(bp), 0, sizeof *bp);
    bp->flags1 = kBrkActive;
    if (unresolved) bp->flags1 |= kBrkUnresolved;
    bp->watch_type = watch_type;
    bp->arch = TrapSystemConfig().arch;
    // The new number is one above the highest in use: with 1, 2 and 5 in the list it is 6, and the
    // gap is not filled. The same walk leaves link at the end of the list, so entries stay in the
    // order they were made.
    uint16_t highest = 0;
    BreakPointRecord **link = &g_list;
    for (; *link != nullptr; link = &(*link)->next)
        if ((*link)->index > highest) highest = (*link)->index;
    bp->index = static_cast<uint16_t>(highest + 1);
    bp->address = address;
    // The first value is taken now, so that there is something to compare with and to show as the
    // old value.
    if (IsWatch(bp)) ReadWatchValue(bp);
    *link = bp;
    Announce();
    return bp;
}

BreakPointRecord *FindBreakPoint(const AddressRecord &address) {
    // A null address matches nothing, so entries that have no address yet are not mistaken for
    // each other.
    if (AddrIsNull(address)) return nullptr;
    for (BreakPointRecord *bp = g_list; bp != nullptr; bp = bp->next)
        if (AddrComp(bp->address, address) == 0) return bp;
    return nullptr;
}

BreakPointRecord *FindBreakPointByIndex(unsigned index) {
    for (BreakPointRecord *bp = g_list; bp != nullptr; bp = bp->next)
        if (bp->index == index) return bp;
    return nullptr;
}

BreakPointRecord *SetBreakPointAt(const AddressRecord &address) {
    if (BreakPointRecord *bp = FindBreakPoint(address)) {
        SetBreakPointActive(bp, true);
        Announce();
        return bp;
    }
    // NewBreakPoint returns null only for a watch point, so the result can be used here without a
    // test.
    BreakPointRecord *bp = NewBreakPoint(address, kCodeBreakType, false);
    SetSymbolicLocation(bp);
    return bp;
}

// Repeated calls go through three states: no break point, an active one, a disabled one, and then
// none again.
void ToggleBreakPointAt(const AddressRecord &address) {
    if (AddrIsNull(address)) return;
    BreakPointRecord *bp = FindBreakPoint(address);
    if (bp == nullptr) SetBreakPointAt(address);
    else if (bp->flags1 & kBrkActive) EnableBreakPoint(bp, false);
    else RemoveBreakPoint(bp);
}

// False means that the type cannot be watched. A user who declines the slow watch still gets true,
// though no watch point was made.
bool SetWatchPointAt(const AddressRecord &address, uint16_t watch_type, const char *text) {
    if (watch_type == kCodeBreakType) return false;
    MadTypeInfoRecord info;
    MADTypeInfo(watch_type, &info);
    unsigned size = info.bits / 8u;
    // Only these sizes are accepted: an 80-bit type, for example, comes to 10 bytes and is turned
    // down.
    if (size != 1 && size != 2 && size != 4 && size != 8) return false;
    if (FindBreakPoint(address) != nullptr) ReportError(0, LiteralId::BreakPointWithThatAddressAlready);
    BreakPointRecord *bp = NewBreakPoint(address, watch_type, false);
    if (bp != nullptr && text != nullptr) bp->source_text = DupString(text);
    return true;
}

void SetBreakPointActive(BreakPointRecord *bp, bool on) {
    if (on) bp->flags1 |= kBrkActive;
    else bp->flags1 &= static_cast<uint8_t>(~kBrkActive);
    // The value is read again on switching on, so that a change made while the watch point was off
    // does not count as a hit.
    if (on && IsWatch(bp)) ReadWatchValue(bp);
}

void EnableBreakPoint(BreakPointRecord *bp, bool on) {
    // An unresolved break point has no usable address yet, so it cannot be switched on by itself
    // here.
    if (on && (bp->flags1 & kBrkUnresolved)) return;
    SetBreakPointActive(bp, on);
    Announce();
}

// SetBreakPointActive does not announce, so the whole list costs one update instead of one for
// each entry.
void EnableAllBreakPoints(bool on) {
    for (BreakPointRecord *bp = g_list; bp != nullptr; bp = bp->next) SetBreakPointActive(bp, on);
    Announce();
}

// The break points stay in the list but inactive, while the built-in breaks are dropped
// altogether, since their addresses belonged to the old program.
void DeactivateAllForNewProgram() {
    ForgetMappedChecks();
    for (BreakPointRecord *bp = g_list; bp != nullptr; bp = bp->next) SetBreakPointActive(bp, false);
    Announce();
    g_goTo = {};
    g_step = {};
}

void ClearBreakPointHits() {
    ForgetMappedChecks();
    for (BreakPointRecord *bp = g_list; bp != nullptr; bp = bp->next) bp->flags1 &= static_cast<uint8_t>(~kBrkHit);
    g_goTo = {};
    g_step = {};
}

void RemoveBreakPoint(BreakPointRecord *bp) {
    // The command text is counted, not owned outright: input queued by ReportBreakPointHits may
    // still hold a reference, so it is released and not freed.
    if (bp->commands != nullptr) ReleaseCountedText(bp->commands);
    FreeText(bp->condition);
    FreeText(bp->condition_error);
    FreeText(bp->source_text);
    FreeText(bp->image_name);
    FreeText(bp->module_name);
    FreeText(bp->line_text);
    FreeText(bp->location_image);
    for (BreakPointRecord **link = &g_list; *link != nullptr; link = &(*link)->next) {
        if (*link == bp) {
            *link = bp->next;
            break;
        }
    }
    // Announced after unlinking, so that a listener walking the list no longer meets the record,
    // and before the memory is given back.
    Announce();
    MemFree(bp);
}

bool RemoveBreakPointAt(const AddressRecord &address) {
    BreakPointRecord *bp = FindBreakPoint(address);
    if (bp == nullptr) return false;
    RemoveBreakPoint(bp);
    return true;
}

void RemoveAllBreakPoints() {
    while (g_list != nullptr) RemoveBreakPoint(g_list);
}

// A count of 0 means no countdown. Setting a count also restarts the countdown from its full
// value.
void SetBreakCount(BreakPointRecord *bp, uint32_t count) {
    bp->count = bp->countdown = count;
    if (count != 0) bp->flags2 |= kBrkCountdownUsed;
    else bp->flags2 &= static_cast<uint8_t>(~kBrkCountdownUsed);
}

void SetBreakCondition(BreakPointRecord *bp, const char *text, size_t length) {
    // The old text goes first, so the new text must not point into the break point's own
    // condition. Null or empty text just removes the condition.
    FreeText(bp->condition);
    bp->flags3 &= static_cast<uint8_t>(~kBrkHasCondition);
    if (text == nullptr || length == 0) return;
    bp->condition = DupStringN(text, length);
    if (bp->condition != nullptr) bp->flags3 |= kBrkHasCondition;
}

void SetBreakCommands(BreakPointRecord *bp, const char *text, size_t length) {
    // The record's reference to the old commands is given up before the new text is copied, so the
    // caller must not pass that same text without holding a reference of its own.
    if (bp->commands != nullptr) ReleaseCountedText(bp->commands);
    bp->commands = nullptr;
    bp->flags3 &= static_cast<uint8_t>(~kBrkHasCommands);
    if (text == nullptr || length == 0) return;
    bp->commands = NewCountedText(text, length);
    if (bp->commands != nullptr) bp->flags3 |= kBrkHasCommands;
}

namespace {
// A code break point's stop names its address; at the source and mixed
// levels with the source position after it.
const char *ExecuteFormat() { return TraceLevelSetting() == kLevelAssembly ? "%s%a" : "%s%l"; }
}  // namespace

void BreakPointDescription(const BreakPointRecord *bp, char *buffer, size_t size) {
    if (!IsWatch(bp)) {
        FormatString(buffer, size, ExecuteFormat(), Literal(LiteralId::BreakOnExecute), bp->address);
    } else if (bp->source_text != nullptr) {
        FormatString(buffer, size, "%s%s", Literal(LiteralId::BreakOnWrite), bp->source_text);
    } else {
        FormatString(buffer, size, "%s%a", Literal(LiteralId::BreakOnWrite), bp->address);
    }
}

void AppendWatchValue(const char *label, const BreakPointRecord *bp, char *buffer, size_t size) {
    size_t used = std::strlen(buffer);
    char value[128] = "";
    uint16_t length = sizeof value;
    MADTypeHandleToString(CurrentRadix(), bp->watch_type, bp->value, &length, value);
    // The conversion may fill the buffer to its end, so the terminator is forced before the text
    // is printed.
    value[sizeof value - 1] = '\0';
    if (used < size) std::snprintf(buffer + used, size - used, " %s=%s", label, value);
}

// Returns true when an active break point at the current instruction was left out because
// include_current is false; the caller then knows that the program stands on one that is not
// written.
bool InsertBreakPoints(bool include_current) {
    bool at_ip = false;
    auto insert = [&](const AddressRecord &address, uint8_t &flags, uint32_t *previous) {
        if (!(flags & kBrkActive)) return;
        if (!include_current && AtIP(address)) {
            at_ip = true;
            return;
        }
        InsertOne(address, flags, previous);
    };
    bool goto_armed = g_goTo.flags & kBuiltinArmed;
    bool step_armed = g_step.flags & kBuiltinArmed;
    for (BreakPointRecord *bp = g_list; bp != nullptr; bp = bp->next) {
        // The running marks belong to the last stop. Left set, they would make
        // MarkBreakCommandsFailed blame this break point for a later failure.
        bp->flags2 &= static_cast<uint8_t>(~kBrkCommandsRunning);
        if (IsWatch(bp)) continue;
        bp->flags1 &= static_cast<uint8_t>(~(kBrkHit | kBrkInserted));
        // A built-in break at the same address takes the place of this one. Writing both could
        // make the second keep the first one's break instruction as the code to restore.
        if ((goto_armed && AddrComp(g_goTo.address, bp->address) == 0) ||
            (step_armed && AddrComp(g_step.address, bp->address) == 0))
            continue;
        uint32_t previous = 0;
        if (!AddrSectionLoaded(bp->address)) continue;
        // Inactive entries are not tested for mapped memory, so they bring up no message.
        if ((bp->flags1 & kBrkActive) && !MappedForInsertion(bp)) continue;
        insert(bp->address, bp->flags1, &previous);
        // The replaced code is kept in the first four bytes of value, where RemoveBreakPoints
        // fetches it to restore the program.
        std::memcpy(bp->value, &previous, 4);
    }
    // Both marks must be cleared before the insertions below, which set kBrkInserted again for the
    // breaks that are really written.
    InsertBuiltin(g_goTo);
    InsertBuiltin(g_step);
    // The built-in ones are temporary: they go in even at the current
    // instruction, where a step off it would never reach them.
    if (goto_armed) InsertOne(g_goTo.address, g_goTo.flags, &g_goTo.previous);
    // When both built-in breaks are at one address only the go-to break is written, so that
    // address is not patched twice.
    if (step_armed && !(goto_armed && AddrComp(g_goTo.address, g_step.address) == 0))
        InsertOne(g_step.address, g_step.flags, &g_step.previous);
    return at_ip;
}

// Takes the values that CheckBreakPoints compares with, so it has to run before the program does.
// True means that at least one active watch point lies in loaded memory.
bool RefreshWatchValues() {
    bool any = false;
    for (BreakPointRecord *bp = g_list; bp != nullptr; bp = bp->next) {
        if (!IsWatch(bp)) continue;
        bp->flags1 &= static_cast<uint8_t>(~(kBrkHit | kBrkValueValid));
        if ((bp->flags1 & kBrkActive) && AddrSectionLoaded(bp->address)) {
            ReadWatchValue(bp);
            any = true;
        }
    }
    return any;
}

void InsertWatchPoints() {
    for (BreakPointRecord *bp = g_list; bp != nullptr; bp = bp->next) {
        if (!IsWatch(bp) || !(bp->flags1 & kBrkActive) || !AddrSectionLoaded(bp->address)) continue;
        bp->flags1 |= kBrkInserted;
        uint32_t multiplier = 0;
        // The multiplier is not looked at here: NewBreakPoint already put the question of slow
        // watching to the user.
        TrapReqSetWatch(RealTargetOf(bp->address), static_cast<uint8_t>(WatchSize(bp)), &multiplier);
    }
}

void RemoveBreakPoints() {
    for (BreakPointRecord *bp = g_list; bp != nullptr; bp = bp->next) {
        if (!(bp->flags1 & kBrkInserted) || !AddrSectionLoaded(bp->address)) continue;
        if (IsWatch(bp)) {
            bp->flags1 &= static_cast<uint8_t>(~kBrkInserted);
            TrapReqClearWatch(RealTargetOf(bp->address), static_cast<uint8_t>(WatchSize(bp)));
        } else {
            // Unlike a watch point, a code break keeps its inserted mark, so IsBreakPointAtIP
            // still recognises it after the removal. InsertBreakPoints clears the mark before the
            // next run.
            uint32_t previous;
            std::memcpy(&previous, bp->value, 4);
            ClearBreakLater(RealTargetOf(bp->address), previous);
        }
    }
    for (BuiltinBreak *b : {&g_goTo, &g_step})
        if ((b->flags & kBuiltinArmed) && (b->flags & kBrkInserted) && AddrSectionLoaded(b->address))
            ClearBreakLater(RealTargetOf(b->address), b->previous);
}

bool IsBreakPointAtIP(const BreakPointRecord *bp) {
    return (bp->flags1 & kBrkActive) && (bp->flags1 & kBrkInserted) && AddrSectionLoaded(bp->address) &&
           AtIP(bp->address);
}

// Turns the trap's stop conditions into the ones to report, and updates hit marks, hit counts and
// countdowns on the way. It therefore has to be called just once for each stop: a second call
// would count the same hit again.
uint16_t CheckBreakPoints(uint16_t conditions) {
    bool code_hit = false, watch_hit = false;
    for (BreakPointRecord *bp = g_list; bp != nullptr; bp = bp->next) {
        if (!(bp->flags1 & kBrkActive) || !AddrSectionLoaded(bp->address)) continue;
        bool hit;
        if (!IsWatch(bp)) {
            hit = IsBreakPointAtIP(bp);
        } else {
            uint8_t now[20] = {};
            bool readable = ReadWatchItem(bp, now);
            bool valid = bp->flags1 & kBrkValueValid;
            // A change in readability is a hit as well: memory that could not be read and now can,
            // or the reverse. If it was unreadable both times there is no hit.
            hit = readable ? (!valid || std::memcmp(now, bp->value, WatchSize(bp)) != 0) : valid;
        }
        if (!hit) continue;
        // Counted before the condition and the countdown are judged, so hits also includes
        // arrivals that did not stop the program.
        ++bp->hits;
        bp->flags2 &= static_cast<uint8_t>(~(kBrkConditionTrue | kBrkConditionFailed));
        if ((bp->flags3 & kBrkHasCondition) && bp->condition != nullptr) hit = ConditionHolds(bp);
        // With a count of 3 the first two hits lower the countdown to 2 and 1 and run on, the
        // third brings it to 0 and stops, and later hits stop every time. Arrivals with a false
        // condition do not lower it, and a condition that failed to evaluate stops at once without
        // using up a count.
        if (hit && (bp->flags2 & kBrkCountdownUsed) && bp->countdown != 0 && !(bp->flags2 & kBrkConditionFailed)) {
            if (--bp->countdown != 0) hit = false;
        }
        if (!hit) continue;
        bp->flags1 |= kBrkHit;
        (IsWatch(bp) ? watch_hit : code_hit) = true;
    }
    bool step_hit = false;
    for (BuiltinBreak *b : {&g_goTo, &g_step}) {
        if ((b->flags & kBuiltinArmed) && (b->flags & kBrkInserted) && AtIP(b->address)) {
            b->flags |= kBrkHit;
            code_hit = true;
            if (b == &g_step) step_hit = true;
        }
    }
    // The mask clears the bits 0x2FC0, which include the three cause bits used below, so that just
    // one cause is put back. Conditions of 0x0081 become 0x0081 for a code hit and 0x0101 for a
    // watch hit alone; a code hit wins when both occur.
    uint16_t masked = conditions & 0xD03F;
    if (step_hit || code_hit) return masked | 0x0080;
    if (watch_hit) return masked | 0x0100;
    if (conditions & 0x0080) {
        char text[512] = "";
        uint16_t length = sizeof text;
        if (MADUnexpectedBreak(CurrentRegisters(), &length, text) == 1) return masked;
        // The program's own break instruction stops it, unless the user
        // asked at start-up to run on past such breaks.
        return Options().continue_unexpected_break ? masked : masked | 0x0040;
    }
    return conditions;
}

bool ReportBreakPointHits(bool run_commands) {
    bool queued = false;
    char text[1024];
    for (BreakPointRecord *bp = g_list; bp != nullptr; bp = bp->next) {
        if (!(bp->flags1 & kBrkHit)) continue;
        if (!(bp->flags1 & kBrkQuiet)) {
            BreakPointDescription(bp, text, sizeof text);
            if (IsWatch(bp)) {
                // The length limit leaves room for the text already there and the terminator, as
                // strncat counts only the characters it adds.
                std::strncat(text, " - ", sizeof text - std::strlen(text) - 1);
                AppendWatchValue("Old value", bp, text, sizeof text);
                // Has to stand between the two calls: it overwrites the old value with the new
                // one, which is also what later comparisons start from.
                ReadWatchValue(bp);
                AppendWatchValue("New value", bp, text, sizeof text);
            }
            Ui().ReportMessageText(text);
        }
        if (run_commands && (bp->flags1 & kBrkResume)) {
            static const char kResume[] = "go/keep";
            PushOwnedCountedText(NewCountedText(kResume, sizeof kResume - 1));
            SetInputFlags(kInputNotFromUser);
            queued = true;
        }
        if (run_commands && (bp->flags3 & kBrkHasCommands) && bp->commands != nullptr) {
            // Lets MarkBreakCommandsFailed find this break point if its commands go wrong; the
            // mark lasts until the next InsertBreakPoints.
            bp->flags2 |= kBrkCommandsRunning;
            // The queue gets a reference of its own, so the text outlives the break point if the
            // commands remove it.
            RetainCountedText(bp->commands);
            PushOwnedCountedText(bp->commands);
            SetInputFlags(kInputBreakCommands);
            queued = true;
        }
    }
    // The go-to break is only written to the log, and a hit of the step break is not reported here
    // at all.
    if (g_goTo.flags & kBrkHit) {
        FormatString(text, sizeof text, ExecuteFormat(), Literal(LiteralId::BreakOnExecute), g_goTo.address);
        Ui().WriteLogLine(text);
    }
    return queued;
}

// Marks every break point whose commands were queued since the last insertion, not just the one
// whose command failed.
void MarkBreakCommandsFailed() {
    for (BreakPointRecord *bp = g_list; bp != nullptr; bp = bp->next)
        if (bp->flags2 & kBrkCommandsRunning) bp->flags2 |= kBrkCommandsFailed;
}

// Failures are only marked while a stop is handled; the dialogs for them are opened from here, one
// for each marked break point.
void ShowBreakPointErrors() {
    constexpr uint8_t kFailed = kBrkConditionFailed | kBrkCommandsFailed;
    for (BreakPointRecord *bp = g_list; bp != nullptr;) {
        BreakPointRecord *next = bp->next;  // the dialog may remove it
        if (bp->flags2 & kFailed) {
            // The dialog shows the failure once: left marked, every refresh
            // would open it again.
            bp->flags2 &= static_cast<uint8_t>(~kFailed);
            Ui().EditBreakPointDialog(bp->address);
        }
        bp = next;
    }
}
