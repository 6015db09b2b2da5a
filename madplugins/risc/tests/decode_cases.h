// What the fixed-width decoders' tests share around the differential
// harness: the mnemonics of a generated table, our text of one word under
// given format flags, the rows of a table of forms, and the verdict on a
// comparison's tally.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>

#include "madplugins/risc/tests/risc_compare.h"

namespace riscmp {

// Every mnemonic of an instruction table (record 0 is the invalid one).
inline std::set<std::string> TableNames(const uint8_t *pool, const DisasmInsRecord *instructions, unsigned count) {
    std::set<std::string> names;
    for (unsigned i = 1; i < count; ++i) {
        char text[32];
        MnemonicText(pool, instructions[i].Name, text, sizeof text, false);
        names.insert(text);
    }
    return names;
}

// Our text of `word` at `vma` with `flags` in place of the comparison's.
inline std::string OursText(Arch arch, uint32_t word, unsigned flags, uint32_t vma) {
    arch.flags = flags;
    std::string raw;
    Ours(arch, word, vma, &raw);
    return raw;
}

// One row of a table of forms: a word, the format flags and its text.
struct FormCase {
    uint32_t word;
    unsigned flags;
    const char *text;
};

// No comparison may differ unexplained; the tally is printed either way.
inline void ExpectClean(const Tally &t, const char *what) {
    EXPECT_EQ(t.mismatches, 0u) << what << "\n" << t.report(25);
    std::printf("%s: %s", what, t.report(0).c_str());
}

}  // namespace riscmp
