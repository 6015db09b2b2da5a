// Differential comparison of the fixed-width decoders against libopcodes,
// one instruction word at a time, with the differences of convention each
// architecture explains by name.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "madplugins/engine/disasm.h"

namespace riscmp {

// Mnemonic and operands in one spelling for both sides: registers without
// "$", numbers as their 32-bit value in decimal, memory as "value(reg)".
struct Canon {
    bool valid = false;
    std::string mnemonic;
    std::vector<std::string> operands;
    std::string str() const;
};

struct Arch {
    const char *name;
    int bfdArch;          // enum bfd_architecture
    unsigned long mach;
    const char *options;  // libopcodes options: raw forms, numbered registers
    bool bigEndian;       // byte order of the words given to both sides
    const DisasmHandle *handle;
    unsigned flags;       // our format flags for the comparison
    // Explains a difference of convention (returns its class name), or
    // rewrites the oracle's spelling into ours (returns "" after a rewrite
    // that the comparison then checks); null when it has nothing to say.
    const char *(*explain)(uint32_t word, Canon &oracle, Canon &ours);
    // True when a mnemonic of the oracle is in our instruction set.
    bool (*known)(const std::string &mnemonic);
};

Canon Oracle(const Arch &arch, uint32_t word, uint32_t vma, std::string *raw = nullptr);
Canon Ours(const Arch &arch, uint32_t word, uint32_t vma, std::string *raw = nullptr);
// Splits an instruction text into its canonical form.
Canon Canonical(const std::string &text, bool valid);

struct Tally {
    uint64_t compared = 0, same = 0, explained = 0, outOfSet = 0, mismatches = 0;
    std::map<std::string, uint64_t> explainedBy;
    std::map<std::string, std::pair<uint64_t, std::string>> mismatchBy;  // class -> count, example
    std::string report(size_t examples) const;
};

void Compare(const Arch &arch, uint32_t word, uint32_t vma, Tally &tally);
// `count` random words from `seed`, and the edge words: every primary
// opcode with each extended-opcode field value set by `fields`.
void Random(const Arch &arch, uint64_t count, uint64_t seed, Tally &tally);
void Sweep(const Arch &arch, const std::vector<uint32_t> &words, uint32_t vma, Tally &tally);

// The words of the executable sections of an ELF file (either class and
// byte order), each as the 32-bit value in the file's byte order, with the
// address of the first.
struct Code {
    uint32_t vma;
    std::vector<uint32_t> words;
};
bool ReadElfCode(const std::string &path, std::vector<Code> &out, bool &bigEndian, std::string &error);

}  // namespace riscmp
