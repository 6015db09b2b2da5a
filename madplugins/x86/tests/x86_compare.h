// Differential comparison of the x86 decoder against real decoders
// (libopcodes in Intel syntax, capstone), instruction by instruction.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace x86cmp {

struct Insn {
    bool valid = false;
    unsigned length = 0;
    std::string text;  // as printed
    // Ours only: a memory operand whose size class has no keyword to print.
    bool keywordlessMemory = false;
};

enum class Oracle { Opcodes, Capstone };

// Decodes one instruction at bytes[0..len) located at `vma`.
Insn OracleDecode(Oracle oracle, bool code32, const uint8_t *bytes, size_t len, uint32_t vma);
Insn OurDecode(bool code32, const uint8_t *bytes, size_t len, uint32_t vma);

// Canonical form used for the comparison.
struct Canon {
    std::string mnemonic;
    std::vector<std::string> operands;
    std::vector<std::string> sizes;  // size keyword per operand ("" none)
    bool notrack = false;            // the oracle's notrack prefix word
    bool badOperand = false;         // an operand printed as "?"
    std::string str() const;
};
Canon CanonOracle(const std::string &text);
Canon CanonOurs(const std::string &text);

// True when the oracle's mnemonic is one our name list has.
bool KnownMnemonic(const std::string &oracleMnemonic);

enum class Verdict {
    Same,
    Explained,     // a documented difference of conventions
    OutOfSet,      // oracle decodes an instruction our name list lacks; ours says "????"
    Mismatch,      // unexplained
};

struct Result {
    Verdict verdict;
    std::string why;  // explanation or mismatch class
};

Result Compare(const Insn &oracle, const Insn &ours, const uint8_t *bytes, size_t len, bool code32);

struct Tally {
    uint64_t compared = 0, same = 0, explained = 0, outOfSet = 0, mismatches = 0;
    std::map<std::string, uint64_t> explainedBy;
    std::map<std::string, std::pair<uint64_t, std::string>> mismatchBy;  // class -> count, example
    void add(const Result &r, const std::string &example);
    std::string report(size_t examples) const;
};

// Executable sections of an ELF32 file: (vma, bytes).
struct Section {
    uint32_t vma;
    std::vector<uint8_t> bytes;
};
bool ReadElfText(const std::string &path, std::vector<Section> &out, std::string &error);

// Sweeps `sec` at the oracle's instruction boundaries; every `stride`-th
// instruction is compared (1 = all).
void SweepSection(Oracle oracle, bool code32, const Section &sec, unsigned stride, Tally &tally);

// Compares one byte sequence (at most 16 bytes are looked at).
void CompareBytes(Oracle oracle, bool code32, const uint8_t *bytes, size_t len, uint32_t vma, Tally &tally);

// Every first two bytes, 0F xx ModRM, 66/F2/F3 0F xx ModRM, the escapes
// D8-DF with every ModRM, and every 3DNow! suffix, each with a fixed tail.
void Exhaustive(Oracle oracle, bool code32, Tally &tally);

// `count` sequences of 16 random bytes from `seed`.
void Random(Oracle oracle, bool code32, uint64_t count, uint64_t seed, Tally &tally);

}  // namespace x86cmp
