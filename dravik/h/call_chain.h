// The call chain: the list of call-stack levels behind the Calls window and
// the SHow Calls listing. A refresh walks the stack again but takes over the
// outer levels of the previous walk when they are unchanged, so a deep stack
// is not symbolised again when only its inner levels moved.
#pragma once

#include <cstdint>

#include "dig/address.h"

// One level as the call-stack walk reports it.
struct CallLevel {
    AddressRecord execution;
    AddressRecord frame;
    AddressRecord stack;
    uint8_t flags = 0;        // the walk's bits 0x01, 0x08, 0x20
    const void *context = nullptr;  // the walk's location context, owned by the walk
};

struct CallChainEntry {
    CallLevel level;       // for callers: execution moved back to the call instruction
    char *source_text;     // heap copy of the source line, or null
    char *routine_text;    // heap copy of the routine's name (or the plain address)
    uint16_t display_width;
};

struct CallChainList {
    CallChainEntry *entries;
    uint16_t capacity;
    uint16_t count;
    uint16_t fill;
    uint16_t taken_over;
};

struct CallChain {
    CallChainList lists[2];
    CallChainList *current;
    CallChainList *previous;
};

inline constexpr uint16_t kCallChainFirstCapacity = 20;
inline constexpr uint16_t kCallChainMaxLevels = 265;

void InitCallChain(CallChain &chain);
void FiniCallChain(CallChain &chain);
void RefreshCallChain(CallChain &chain);
// n from the outermost level (0) to the innermost (count - 1); null outside.
CallChainEntry *GetCallChainEntry(CallChain &chain, int n);
// Makes the level the viewed stack level (0 innermost, callers negative).
void SetStackPosToCallEntry(CallChainEntry &entry, int n, int count);
AddressRecord NextInstructionAddress(const AddressRecord &address);
// SHow Calls: one log line per level, outermost first.
void ShowCalls();

// What the chain needs of the stack walk, the architecture and the symbol
// layers. Filled in by those parts; a null slot gives an empty answer (no
// levels, no instruction length, no texts). The instruction slots start out
// bound to the architecture plug-in (instructions.h).
struct CallChainServices {
    // Calls add for each level, innermost first, until it returns false.
    void (*WalkCallStack)(bool (*add)(const CallLevel &level, void *data), void *data);
    // The length of the instruction that ends just before the address.
    bool (*PreviousInstructionLength)(const AddressRecord &address, uint32_t *length);
    // The length of the instruction at the address.
    bool (*InstructionLength)(const AddressRecord &address, uint32_t *length);
    // Heap texts (MemAlloc), or null.
    char *(*SourceLineText)(const AddressRecord &address);
    char *(*RoutineText)(const AddressRecord &address);
    // The instruction at the address as text (FormatInstruction), into buffer.
    void (*FormatInstruction)(const AddressRecord &address, char *buffer, unsigned size);
    // Addresses are equal (AddrComp); default: all three fields equal.
    bool (*SameAddress)(const AddressRecord &a, const AddressRecord &b);
    void (*SetStackPosition)(const CallChainEntry &entry, int level);
};
CallChainServices &CallChainServiceTable();
