/*
 * Runs an instruction word through libopcodes and through our decoder, brings both texts to one
 * spelling and counts whether they agree. Compare drives this: Oracle and Ours each hand their
 * side the same four bytes and pass the text to Canonical, and the outcome lands in one class of
 * the Tally. Random and Sweep repeat it over generated or given words, and ReadElfCode supplies
 * words from a real file. The libopcodes state is kept between calls and our side reads from one
 * global word, so comparisons must not run in parallel.
 */
#include "madplugins/risc/tests/risc_compare.h"

#include <bfd.h>
#include <dis-asm.h>

#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <random>
#include <sstream>

#include "dig/ascii_case.h"
#include "madplugins/risc/risc.h"
#include "madplugins/risc/tests/test_host_table.h"

namespace riscmp {

namespace {

// Collects the text of one instruction. len leaves out the closing zero and stays at 255 or less.
struct Text {
    char buf[256];
    size_t len;
};

// libopcodes emits an instruction in several calls, so each one continues at len. vsnprintf
// returns the length it wanted, hence the clamp: with len 250 and 20 more characters, 5 are stored
// and len becomes 255, which leaves later calls room for the zero alone.
int Append(void *stream, const char *fmt, va_list ap) {
    auto *t = static_cast<Text *>(stream);
    int n = vsnprintf(t->buf + t->len, sizeof t->buf - t->len, fmt, ap);
    if (n > 0) t->len = std::min(sizeof t->buf - 1, t->len + static_cast<size_t>(n));
    return n;
}
int Printf(void *stream, const char *fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    int n = Append(stream, fmt, ap);
    va_end(ap);
    return n;
}
int StyledPrintf(void *stream, enum disassembler_style, const char *fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    int n = Append(stream, fmt, ap);
    va_end(ap);
    return n;
}
void PrintAddress(bfd_vma addr, struct disassemble_info *info) {
    info->fprintf_func(info->stream, "0x%x", static_cast<unsigned>(addr));
}

struct OracleState {
    disassemble_info info;
    disassembler_ftype fn = nullptr;
    Text text;
    // Set once the target is initialised, so the destructor frees only what was set up.
    bool ready = false;
    ~OracleState() {
        if (ready) disassemble_free_target(&info);  // libopcodes' per-target data
    }
};

// Builds the libopcodes state on first use and returns the same one afterwards. The key is name
// and byte order alone, so these must identify an Arch: machine and options are taken from the
// first one seen.
OracleState &State(const Arch &arch) {
    // info keeps a pointer to the text beside it, so a state must not move. Map nodes stay put
    // when others are added.
    static std::map<std::string, OracleState> states;
    std::string key = std::string(arch.name) + (arch.bigEndian ? "/be" : "/le");
    auto it = states.find(key);
    if (it != states.end()) return it->second;
    OracleState &s = states[key];
    init_disassemble_info(&s.info, &s.text, Printf, StyledPrintf);
    s.info.arch = static_cast<bfd_architecture>(arch.bfdArch);
    s.info.mach = arch.mach;
    s.info.endian = arch.bigEndian ? BFD_ENDIAN_BIG : BFD_ENDIAN_LITTLE;
    s.info.endian_code = s.info.endian;
    s.info.disassembler_options = arch.options;
    s.info.read_memory_func = buffer_read_memory;
    s.info.print_address_func = PrintAddress;
    // Needs the architecture, machine, byte order and options set above.
    disassemble_init_for_target(&s.info);
    s.fn = disassembler(s.info.arch, arch.bigEndian, arch.mach, nullptr);
    s.ready = true;
    return s;
}

// Lays the word out in target order: 0x38600010 gives 38 60 00 10 big-endian and 10 00 60 38
// little-endian.
void WordBytes(uint32_t word, bool bigEndian, uint8_t *b) {
    for (int i = 0; i < 4; ++i) b[i] = static_cast<uint8_t>(word >> (bigEndian ? 24 - 8 * i : 8 * i));
}

// Our decoder reads from this word alone.
struct Fake {
    uint8_t bytes[4];
    uint32_t vma;
} gFake;

// Memory that is four bytes long. A read from vma + 2 for 4 bytes returns 2, and one outside the
// word returns 0.
uint16_t FakeRead(AddressRecord a, uint16_t length, void *buf) {
    if (a.offset < gFake.vma || a.offset - gFake.vma >= 4) return 0;
    unsigned at = a.offset - gFake.vma, n = std::min<unsigned>(length, 4 - at);
    std::memcpy(buf, gFake.bytes + at, n);
    return static_cast<uint16_t>(n);
}

const MadHostTable kFakeHost = TestHostTable(FakeRead);

// A number in either side's spelling (decimal, 0x hexadecimal, signed).
bool Number(const std::string &s, std::string &out) {
    size_t i = 0;
    bool neg = false;
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) neg = s[i++] == '-';
    // A lone sign is no number, and neither is a bare "0x" further down.
    if (i >= s.size()) return false;
    int base = 10;
    if (s.compare(i, 2, "0x") == 0) {
        base = 16;
        i += 2;
    }
    if (i >= s.size()) return false;
    uint64_t v = 0;
    for (; i < s.size(); ++i) {
        int d = std::isdigit(static_cast<unsigned char>(s[i])) ? s[i] - '0'
              : (base == 16 && std::isxdigit(static_cast<unsigned char>(s[i]))) ? text::AsciiLower(s[i]) - 'a' + 10 : -1;
        if (d < 0) return false;
        v = v * base + d;
    }
    // Reducing to 32 bits makes signed and unsigned spellings meet: -4 and 0xfffffffc both become
    // 4294967292.
    uint32_t u = static_cast<uint32_t>(neg ? 0 - v : v);
    out = std::to_string(u);
    return true;
}

std::string Register(std::string s) {
    if (!s.empty() && s[0] == '$') s.erase(0, 1);
    return s;
}

// Puts one operand in the common spelling. "-4($29)" becomes "4294967292(29)", "(r4)" becomes
// "0(r4)", and a displacement that is not a number is kept as text.
std::string Operand(const std::string &raw) {
    std::string s = raw;
    s.erase(std::remove(s.begin(), s.end(), ' '), s.end());
    std::string n;
    size_t paren = s.find('(');
    if (paren != std::string::npos && s.back() == ')') {
        std::string disp = s.substr(0, paren), reg = s.substr(paren + 1, s.size() - paren - 2);
        if (disp.empty()) disp = "0";
        if (!Number(disp, n)) n = disp;
        std::string regs;
        std::stringstream in(reg);
        std::string part;
        while (std::getline(in, part, ',')) regs += (regs.empty() ? "" : ",") + Register(part);
        return n + "(" + regs + ")";
    }
    // Whatever does not parse as a number is taken for a register or other name and only loses its
    // "$".
    if (Number(s, n)) return n;
    return Register(s);
}

}  // namespace

std::string Canon::str() const {
    std::string s = valid ? mnemonic : "(invalid)";
    for (size_t i = 0; i < operands.size(); ++i) s += (i ? "," : " ") + operands[i];
    return s;
}

// "lwz r3,0x8(r1)" becomes the mnemonic "lwz" with the operands "r3" and "8(r1)". Invalid text is
// dropped altogether, so two rejected words compare equal whatever each side printed.
Canon Canonical(const std::string &text, bool valid) {
    Canon c;
    c.valid = valid;
    if (!valid) return c;
    std::string t = text;
    size_t sp = t.find_first_of(" \t");
    c.mnemonic = t.substr(0, sp);
    for (char &ch : c.mnemonic) ch = text::AsciiLower(ch);
    if (sp == std::string::npos) return c;
    std::string rest = t.substr(sp + 1);
    // Split at commas outside parentheses.
    int depth = 0;
    std::string cur;
    for (char ch : rest) {
        if (ch == '(') ++depth;
        if (ch == ')') --depth;
        if (ch == ',' && depth == 0) {
            c.operands.push_back(Operand(cur));
            cur.clear();
        } else if (ch != '\t') {
            cur += ch;
        }
    }
    // A blank remainder is no operand, so trailing spaces after a mnemonic add none.
    std::string last = cur;
    last.erase(std::remove(last.begin(), last.end(), ' '), last.end());
    if (!last.empty()) c.operands.push_back(Operand(cur));
    return c;
}

Canon Oracle(const Arch &arch, uint32_t word, uint32_t vma, std::string *raw) {
    OracleState &s = State(arch);
    uint8_t b[4];
    WordBytes(word, arch.bigEndian, b);
    // Append continues from len, so the previous word's text must be cleared first.
    s.text.len = 0;
    s.text.buf[0] = 0;
    // Points at a local array, so it is set again on each call and must not be used after this one
    // returns.
    s.info.buffer = b;
    s.info.buffer_vma = vma;
    s.info.buffer_length = 4;
    int n = s.fn(vma, &s.info);
    std::string text = s.text.buf;
    if (raw) *raw = text;
    // libopcodes can consume 4 bytes and still print the word as data, so the length alone does
    // not prove an instruction; the text must not start as a data directive or a bare number
    // either.
    bool valid = n == 4 && text.rfind(".word", 0) != 0 && text.rfind(".long", 0) != 0 &&
                 text.find("(bad)") == std::string::npos && text.rfind("0x", 0) != 0;
    return Canonical(text, valid);
}

Canon Ours(const Arch &arch, uint32_t word, uint32_t vma, std::string *raw) {
    // Set on each call, since the host is shared and another user of the decoders may have
    // installed its own.
    risc::SetHost(&kFakeHost);
    WordBytes(word, arch.bigEndian, gFake.bytes);
    // Must equal the address decoded below, or FakeRead finds nothing there.
    gFake.vma = vma;
    DisasmData data{};
    data.Address = {vma, 0, 0};
    data.Radix = 16;
    DecodedIns ins;
    DecodeClear(arch.handle, &ins);
    DecodeIns(arch.handle, &data, &ins);
    char name[32], ops[160];
    FormatIns(arch.handle, &data, &ins, arch.flags, name, sizeof name, ops, sizeof ops);
    std::string text = std::string(name) + " " + ops;
    while (!text.empty() && text.back() == ' ') text.pop_back();
    if (raw) *raw = text;
    // Validity comes from the decoded index, with 0 counted as no instruction; the result of
    // DecodeIns is not consulted.
    return Canonical(text, ins.Index != 0);
}

// The limit applies to the unexplained classes, which come in alphabetical order and not by count;
// the explained ones are all listed.
std::string Tally::report(size_t examples) const {
    std::ostringstream o;
    o << "compared " << compared << ", same " << same << ", explained " << explained << ", out of set " << outOfSet
      << ", unexplained " << mismatches << "\n";
    for (auto &[k, v] : explainedBy) o << "  explained " << k << ": " << v << "\n";
    size_t shown = 0;
    for (auto &[k, v] : mismatchBy) {
        if (shown++ >= examples) break;
        o << "  unexplained " << k << ": " << v.first << "  e.g. " << v.second << "\n";
    }
    return o.str();
}

void Compare(const Arch &arch, uint32_t word, uint32_t vma, Tally &tally) {
    std::string rawOracle, rawOurs;
    Canon o = Oracle(arch, word, vma, &rawOracle);
    Canon u = Ours(arch, word, vma, &rawOurs);
    ++tally.compared;
    if (o.str() == u.str()) {
        ++tally.same;
        return;
    }
    // Tested before explain, so a word libopcodes knows and our instruction set leaves out never
    // reaches it.
    if (o.valid && !u.valid && !arch.known(o.mnemonic)) {
        ++tally.outOfSet;
        return;
    }
    // explain may change both forms in place. A name counts as explained; an empty string means a
    // rewrite, which counts as the same only if the forms now match; null, or a rewrite that still
    // differs, falls through to the mismatches.
    if (const char *why = arch.explain(word, o, u)) {
        if (*why) {
            ++tally.explained;
            ++tally.explainedBy[why];
            return;
        }
        if (o.str() == u.str()) {  // a spelling the explanation rewrote
            ++tally.same;
            return;
        }
    }
    ++tally.mismatches;
    std::string cls = !o.valid || !u.valid ? std::string("validity ") + (o.valid ? o.mnemonic : u.mnemonic)
                    : o.mnemonic != u.mnemonic ? "mnemonic " + o.mnemonic + "/" + u.mnemonic
                                               : "operands " + o.mnemonic;
    char hex[16];
    std::snprintf(hex, sizeof hex, "%08x", word);
    auto &slot = tally.mismatchBy[cls];
    // Only the first word of a class is kept as its example, with the raw texts of both sides;
    // later ones just raise the count.
    if (slot.first++ == 0) slot.second = std::string(hex) + ": oracle '" + rawOracle + "' ours '" + rawOurs + "'";
}

// The same seed and count give the same words, so a mismatch can be reproduced.
void Random(const Arch &arch, uint64_t count, uint64_t seed, Tally &tally) {
    std::mt19937_64 rng(seed);
    for (uint64_t i = 0; i < count; ++i) {
        uint32_t w = static_cast<uint32_t>(rng());
        // Addresses step by 4 from 0x10000000 to 0x103ffffc and start over after 0x100000 words.
        Compare(arch, w, 0x10000000u + static_cast<uint32_t>(i % 0x100000) * 4, tally);
    }
}

// Each word keeps its own address, so PC-relative targets come out as they would in place.
void Sweep(const Arch &arch, const std::vector<uint32_t> &words, uint32_t vma, Tally &tally) {
    for (size_t i = 0; i < words.size(); ++i) Compare(arch, words[i], vma + static_cast<uint32_t>(4 * i), tally);
}

// Adds to out without clearing it. error is set only when the result is false; a file without code
// sections succeeds and adds nothing.
bool ReadElfCode(const std::string &path, std::vector<Code> &out, bool &bigEndian, std::string &error) {
    bfd_init();
    bfd *abfd = bfd_openr(path.c_str(), nullptr);
    if (!abfd) {
        error = "cannot open " + path;
        return false;
    }
    // The section list is filled in by this check, so it comes before the walk below.
    if (!bfd_check_format(abfd, bfd_object)) {
        error = path + " is not an object file";
        bfd_close(abfd);
        return false;
    }
    bigEndian = bfd_big_endian(abfd);
    for (asection *s = abfd->sections; s; s = s->next) {
        if (!(bfd_section_flags(s) & SEC_CODE) || !(bfd_section_flags(s) & SEC_HAS_CONTENTS)) continue;
        bfd_size_type size = bfd_section_size(s);
        std::vector<uint8_t> bytes(size);
        // A section whose contents cannot be read is passed over without an error.
        if (!bfd_get_section_contents(abfd, s, bytes.data(), 0, size)) continue;
        Code c;
        c.vma = static_cast<uint32_t>(bfd_section_vma(s));
        // The last 1 to 3 bytes of a section whose size is no multiple of 4 are dropped.
        for (size_t i = 0; i + 4 <= bytes.size(); i += 4) {
            const uint8_t *b = &bytes[i];
            c.words.push_back(bigEndian ? (uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | b[3])
                                        : (uint32_t(b[3]) << 24 | uint32_t(b[2]) << 16 | uint32_t(b[1]) << 8 | b[0]));
        }
        out.push_back(std::move(c));
    }
    bfd_close(abfd);
    return true;
}

}  // namespace riscmp
