// Binding a trap library's entries through a lookup that lacks one symbol at
// a time: each entry lands in its own slot, and only the optional ones may
// be missing.
#include <gtest/gtest.h>

#include <cstring>

#include "dig/trap/trap_binding.h"

namespace {

const char *g_missing = "";
char g_symbols[14];  // one distinct address per ordinal

void *Lookup(void *library, const char *symbol) {
    EXPECT_EQ(library, g_symbols);
    if (std::strcmp(symbol, g_missing) == 0) return nullptr;
    for (const trap::TrapEntryName &name : trap::kTrapEntryNames)
        if (std::strcmp(symbol, name.symbol) == 0) return &g_symbols[name.ordinal];
    return nullptr;
}

void *Slot(const trap::TrapEntryPointers &e, unsigned ordinal) {
    switch (ordinal) {
    case 2: return reinterpret_cast<void *>(e.init);
    case 3: return reinterpret_cast<void *>(e.fini);
    case 4: return reinterpret_cast<void *>(e.request);
    case 5: return reinterpret_cast<void *>(e.inputHook);
    case 6: return reinterpret_cast<void *>(e.inputWindow);
    case 7: return reinterpret_cast<void *>(e.afterRequest);
    case 8: return reinterpret_cast<void *>(e.spare8);
    case 12: return reinterpret_cast<void *>(e.runWatch);
    case 13: return reinterpret_cast<void *>(e.spare13);
    }
    return nullptr;
}

}  // namespace

TEST(TrapBinding, EachEntryInItsSlotAndOnlyOptionalOnesMayBeMissing) {
    struct Row {
        const char *missing;
        bool complete;
    } rows[] = {
        {"", true},
        {"TrapOrdinal2", false}, {"TrapOrdinal3", false}, {"TrapOrdinal4", false}, {"TrapOrdinal5", false},
        {"TrapOrdinal6", true},  {"TrapOrdinal7", true},
        {"TrapOrdinal8", false}, {"TrapOrdinal12", false}, {"TrapOrdinal13", false},
    };
    for (const Row &r : rows) {
        g_missing = r.missing;
        trap::TrapEntryPointers e;
        EXPECT_EQ(trap::BindTrapEntries(g_symbols, Lookup, e), r.complete) << r.missing;
        // The entries found are bound even when the set is incomplete.
        for (const trap::TrapEntryName &name : trap::kTrapEntryNames) {
            bool absent = std::strcmp(name.symbol, r.missing) == 0;
            EXPECT_EQ(Slot(e, name.ordinal), absent ? nullptr : &g_symbols[name.ordinal])
                << r.missing << " ordinal " << name.ordinal;
        }
    }
}
