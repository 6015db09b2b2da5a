// The call chain with the take-over of unchanged outer levels.
#include "dravik/h/call_chain.h"

#include <cstring>

#include "dravik/engine/instructions.h"
#include "dravik/h/engine_state.h"
#include "dravik/h/format.h"
#include "dravik/h/memory.h"
#include "dravik/h/scanner.h"
#include "dravik/h/ui_services.h"

namespace {

// By default the architecture plug-in decodes the instructions.
CallChainServices g_services{nullptr, PreviousInstructionLength, InstructionLengthAt, nullptr, nullptr,
                             [](const AddressRecord &a, char *buffer, unsigned size) { FormatInstruction(a, buffer, size); },
                             nullptr, nullptr};

// The service, when set, decides whether two addresses are equal; otherwise the plain comparison
// does.
bool Same(const AddressRecord &a, const AddressRecord &b) {
    return g_services.SameAddress != nullptr ? g_services.SameAddress(a, b) : a == b;
}

// Moves the first `fill` entries into a new array, with their text pointers, so the old array is
// released without freeing the texts. The rest start out empty, which lets FreeTexts run over the
// whole capacity. On failure the list is left as it was.
bool ResizeList(CallChainList &list, unsigned capacity) {
    if (capacity >= kCallChainMaxLevels + 1u) return false;
    auto *entries = static_cast<CallChainEntry *>(MemAlloc(capacity * sizeof(CallChainEntry)));
    if (entries == nullptr) return false;
    for (unsigned i = 0; i < capacity; i++) entries[i] = CallChainEntry{};
    if (list.entries != nullptr) std::memcpy(entries, list.entries, list.fill * sizeof(CallChainEntry));
    MemFree(list.entries);
    list.entries = entries;
    list.capacity = static_cast<uint16_t>(capacity);
    return true;
}

// Frees the texts of entries from `from` up to but not including `to`, cut at the capacity. The
// pointers are cleared, so a second pass over the same entries frees nothing twice.
void FreeTexts(CallChainList &list, unsigned from, unsigned to) {
    for (unsigned i = from; i < to && i < list.capacity; i++) {
        MemFree(list.entries[i].source_text);
        MemFree(list.entries[i].routine_text);
        list.entries[i].source_text = nullptr;
        list.entries[i].routine_text = nullptr;
    }
}

// The outer levels of the previous walk, from the one at the given addresses
// on, are this walk's outer levels too: copy them with their texts.
bool TakeOverChainTail(CallChain &chain, const AddressRecord &execution, const AddressRecord &frame) {
    CallChainList &prev = *chain.previous;
    CallChainList &cur = *chain.current;
    // Both addresses must match: in a recursion the same call instruction occurs at several
    // depths, and only the frame tells them apart.
    for (unsigned i = 0; i < prev.count; i++) {
        const CallLevel &level = prev.entries[i].level;
        if (!Same(level.execution, execution) || !Same(level.frame, frame)) continue;
        // With 6 previous levels, a match at index 2 and 3 levels already walked, 4 entries move
        // and the fill becomes 7.
        unsigned moved = prev.count - i;
        unsigned fill = cur.fill + moved;
        if (fill > cur.capacity && !ResizeList(cur, fill)) return false;
        std::memcpy(cur.entries + cur.fill, prev.entries + i, moved * sizeof(CallChainEntry));
        // The texts now belong to the current list. Clearing the old pointers keeps
        // RefreshCallChain from freeing them when it clears out the previous list.
        for (unsigned k = i; k < prev.count; k++) {
            prev.entries[k].source_text = nullptr;
            prev.entries[k].routine_text = nullptr;
        }
        cur.taken_over = static_cast<uint16_t>(moved);
        cur.fill = static_cast<uint16_t>(fill);
        return true;
    }
    return false;
}

// Called by the stack walk for each level, innermost first; false ends the walk. That happens when
// the list cannot grow and also when the remaining outer levels have been taken over.
bool AddCallChainLevel(const CallLevel &level, void *data) {
    CallChain &chain = *static_cast<CallChain *>(data);
    CallChainList &cur = *chain.current;
    // Grown ten entries at a time, the last step only up to the limit, so a
    // deep stack shows all of its first 265 levels.
    if (cur.fill == cur.capacity) {
        unsigned grown = cur.capacity + 10u < kCallChainMaxLevels ? cur.capacity + 10u : kCallChainMaxLevels;
        if (grown == cur.capacity || !ResizeList(cur, grown)) return false;
    }
    AddressRecord execution = level.execution;
    uint32_t length = 0;
    // A caller's level points at its call instruction, not the return address.
    if (cur.fill != 0 && g_services.PreviousInstructionLength != nullptr &&
        g_services.PreviousInstructionLength(execution, &length))
        execution.offset -= length;
    // Compared after the step back to the call instruction, because the stored levels hold the
    // stepped-back address too. If a match is found but the list cannot grow for the tail, the
    // level is added the ordinary way below.
    if (TakeOverChainTail(chain, execution, level.frame)) return false;
    CallChainEntry &entry = cur.entries[cur.fill];
    entry.level = level;
    entry.level.execution = execution;
    entry.source_text = g_services.SourceLineText != nullptr ? g_services.SourceLineText(execution) : nullptr;
    entry.routine_text = g_services.RoutineText != nullptr ? g_services.RoutineText(execution) : nullptr;
    // Without a routine name the level shows its address instead, as ShowCalls prints this text
    // for each level.
    if (entry.routine_text == nullptr) {
        char text[32];
        FormatString(text, sizeof text, "%a", execution);
        entry.routine_text = DupString(text);
    }
    entry.display_width = 0;
    cur.fill++;
    return true;
}

}  // namespace

CallChainServices &CallChainServiceTable() { return g_services; }

void InitCallChain(CallChain &chain) {
    chain = CallChain{};
    for (CallChainList &list : chain.lists) {
        list.entries = static_cast<CallChainEntry *>(MemAllocOrFail(kCallChainFirstCapacity * sizeof(CallChainEntry)));
        for (unsigned i = 0; i < kCallChainFirstCapacity; i++) list.entries[i] = CallChainEntry{};
        list.capacity = kCallChainFirstCapacity;
    }
    // These point into the chain itself, so a member-wise copy of it would still refer to the
    // lists of the original.
    chain.current = &chain.lists[0];
    chain.previous = &chain.lists[1];
}

void FiniCallChain(CallChain &chain) {
    for (CallChainList &list : chain.lists) {
        // Runs to the capacity, not the count, which is sound because unused entries hold null
        // texts.
        FreeTexts(list, 0, list.capacity);
        MemFree(list.entries);
        list.entries = nullptr;
        list.capacity = list.count = list.fill = 0;
    }
}

// Swaps the two lists, so the last result becomes the one to take levels from while the older list
// is overwritten. Texts of entries fetched before this call are moved or freed by it and must not
// be used afterwards.
void RefreshCallChain(CallChain &chain) {
    CallChainList *old_current = chain.current;
    chain.current = chain.previous;
    chain.previous = old_current;
    CallChainList &cur = *chain.current;
    CallChainList &prev = *chain.previous;
    unsigned old_count = cur.count;
    cur.fill = 0;
    // New symbols or images: nothing of the last walk is reused.
    if (PendingUpdateFlags() & (kUpdSymbols | kUpdImageList)) {
        FreeTexts(prev, 0, prev.count);
        // With a count of 0, TakeOverChainTail finds no match and the whole stack is walked.
        prev.count = 0;
    }
    cur.taken_over = 0;
    if (g_services.WalkCallStack != nullptr) g_services.WalkCallStack(AddCallChainLevel, &chain);
    // Entries left from the walk before last, and the previous list's texts
    // that were not taken over.
    FreeTexts(cur, cur.fill, old_count > cur.fill ? old_count : cur.fill);
    FreeTexts(prev, 0, prev.count);
    cur.count = cur.fill;
}

// Counts from the outermost level, the reverse of the stored order: with 5 levels, n = 0 gives
// entries[4] and n = 4 gives entries[0]. Outside that range the result is null, which ends the
// loop in ShowCalls.
CallChainEntry *GetCallChainEntry(CallChain &chain, int n) {
    const CallChainList &cur = *chain.current;
    if (n < 0 || n >= cur.count) return nullptr;
    return &cur.entries[cur.count - 1 - n];
}

// When the length cannot be found, the address comes back unchanged.
AddressRecord NextInstructionAddress(const AddressRecord &address) {
    AddressRecord next = address;
    uint32_t length = 0;
    if (g_services.InstructionLength != nullptr && g_services.InstructionLength(address, &length))
        next.offset += length;
    return next;
}

void SetStackPosToCallEntry(CallChainEntry &entry, int n, int count) {
    // Zero for the innermost level and negative for its callers: of 5 levels, n = 4 gives 0 and n
    // = 3 gives -1.
    int level = n + 1 - count;
    AddressRecord kept = entry.level.execution;
    // A caller's entry holds its call instruction, so it is moved on to the return address just
    // for the service call, then put back; TakeOverChainTail compares the stored address at the
    // next refresh.
    if (level != 0) entry.level.execution = NextInstructionAddress(kept);
    if (g_services.SetStackPosition != nullptr) g_services.SetStackPosition(entry, level);
    entry.level.execution = kept;
}

void ShowCalls() {
    RequireEndOfCommand();
    CallChain chain;
    InitCallChain(chain);
    // The previous list of a new chain is empty, so this walk takes nothing over.
    RefreshCallChain(chain);
    for (int n = 0; CallChainEntry *entry = GetCallChainEntry(chain, n); n++) {
        char instruction[512] = "";
        const char *source = entry->source_text;
        if (source == nullptr) {
            if (g_services.FormatInstruction != nullptr)
                g_services.FormatInstruction(entry->level.execution, instruction, sizeof instruction);
            source = instruction;
        }
        FormatString(SharedTextBuffer(), kSharedTextSize, "%s: %s", entry->routine_text, source);
        Ui().WriteLogLine(SharedTextBuffer());
    }
    FiniCallChain(chain);
}
