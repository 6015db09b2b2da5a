/*
 * Decodes the same bytes with our decoder and with libopcodes or capstone, brings both texts to
 * one canonical form and sorts each pair into same, explained, out of set or mismatch.
 * CompareBytes is the path for one instruction: OracleForEmulator and OurDecode each yield an
 * Insn, Compare parses, bridges and judges the two, and the tally keeps counts with one example
 * per mismatch reason. Exhaustive, Random and SweepSection choose the bytes that go in. The
 * decoder handles, text buffers and read buffer are statics set up on first use and reused by
 * later calls, so calls must not overlap between threads.
 */
#include "madplugins/x86/tests/x86_compare.h"

#include <dis-asm.h>
#include <capstone/capstone.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>

#include "dig/ascii_case.h"
#include "dig/bytes.h"
#include "madplugins/x86/x86_decode.h"
using namespace x86;
#include "madplugins/x86/x86_tables.h"

namespace x86cmp {

// ---------------------------------------------------------------- oracles

namespace {

bool IsPrefixByte(uint8_t b) {
    return b == 0x66 || b == 0xf2 || b == 0xf3 || b == 0x67 || b == 0x2e || b == 0x3e || b == 0x26 || b == 0x36 ||
           b == 0x64 || b == 0x65 || b == 0xf0;
}

// The number of prefix bytes in front of the opcode (at most 14).
size_t PrefixLength(const uint8_t *b, size_t len) {
    // For 66 F3 0F 10 the result is 2, the index of the opcode. An instruction has at most 15
    // bytes, so 14 prefixes still leave one for the opcode.
    size_t i = 0;
    while (i < len && i < 14 && IsPrefixByte(b[i])) ++i;
    return i;
}


// Collects one instruction, which libopcodes prints in several pieces. The length excludes the
// terminator and is where the next piece goes.
struct OpcodesText {
    char buf[256];
    size_t len;
};

int OpcodesAppend(void *stream, const char *fmt, va_list ap) {
    auto *t = static_cast<OpcodesText *>(stream);
    int n = vsnprintf(t->buf + t->len, sizeof t->buf - t->len, fmt, ap);
    // vsnprintf returns the length it wanted, which can exceed what it wrote. Capping at 255 keeps
    // the next call's remaining size at 1 or more; without the cap the subtraction could wrap to a
    // huge size.
    if (n > 0) t->len = std::min(sizeof t->buf - 1, t->len + static_cast<size_t>(n));
    return n;
}

int OpcodesPrintf(void *stream, const char *fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    int n = OpcodesAppend(stream, fmt, ap);
    va_end(ap);
    return n;
}

// init_disassemble_info takes a plain and a styled printer. Both append to the same text, and the
// style is dropped.
int OpcodesStyledPrintf(void *stream, enum disassembler_style, const char *fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    int n = OpcodesAppend(stream, fmt, ap);
    va_end(ap);
    return n;
}

void OpcodesAddress(bfd_vma addr, struct disassemble_info *info) {
    info->fprintf_func(info->stream, "0x%x", static_cast<unsigned>(addr));
}

// The info holds a pointer to the text beside it, so an initialised state must stay where it is;
// Opcodes hands out references for that reason.
struct OpcodesState {
    disassemble_info info;
    disassembler_ftype fn;
    OpcodesText text;
    bool code32 = true;
};

// Keeps one state per code size and sets each up the first time it is asked for. Architecture and
// machine are filled in before disassemble_init_for_target and disassembler, which depend on them;
// the i8086 machine selects 16-bit decoding.
OpcodesState &Opcodes(bool code32) {
    static OpcodesState s32, s16;
    static bool init32 = false, init16 = false;
    OpcodesState &s = code32 ? s32 : s16;
    bool &init = code32 ? init32 : init16;
    if (!init) {
        init = true;
        init_disassemble_info(&s.info, &s.text, OpcodesPrintf, OpcodesStyledPrintf);
        s.info.arch = bfd_arch_i386;
        s.info.mach = code32 ? bfd_mach_i386_i386 : bfd_mach_i386_i8086;
        s.info.disassembler_options = "intel";
        s.info.read_memory_func = buffer_read_memory;
        s.info.print_address_func = OpcodesAddress;
        disassemble_init_for_target(&s.info);
        s.fn = disassembler(bfd_arch_i386, false, s.info.mach, nullptr);
    }
    return s;
}

// Opens one handle per code size on first use and keeps it for later calls; a handle of 0 means
// not opened yet.
csh Capstone(bool code32) {
    static csh h32 = 0, h16 = 0;
    csh &h = code32 ? h32 : h16;
    if (!h) cs_open(CS_ARCH_X86, code32 ? CS_MODE_32 : CS_MODE_16, &h);
    return h;
}

}  // namespace

Insn OracleDecode(Oracle oracle, bool code32, const uint8_t *bytes, size_t len, uint32_t vma) {
    Insn r;
    if (oracle == Oracle::Opcodes) {
        OpcodesState &s = Opcodes(code32);
        // The print callbacks only append, so the text of the previous instruction has to be
        // cleared before the call.
        s.text.len = 0;
        s.text.buf[0] = 0;
        s.info.buffer = const_cast<bfd_byte *>(bytes);
        s.info.buffer_vma = vma;
        // buffer_read_memory refuses reads beyond this length. An instruction cut off by the end
        // of the bytes therefore comes back as an error with a negative n, which becomes an
        // invalid one-byte step.
        s.info.buffer_length = len;
        int n = s.fn(vma, &s.info);
        r.length = n > 0 ? static_cast<unsigned>(n) : 1;
        r.text = s.text.buf;
        // A positive length is not enough: libopcodes also returns one for bytes that it prints as
        // "(bad)".
        r.valid = n > 0 && r.text.find("(bad)") == std::string::npos;
        return r;
    }
    cs_insn *insn = nullptr;
    size_t count = cs_disasm(Capstone(code32), bytes, len, vma, 1, &insn);
    if (count == 0) {
        // Undecodable bytes count as one, so a caller that steps by the length still moves on.
        r.length = 1;
        return r;
    }
    r.valid = true;
    r.length = insn[0].size;
    // The strings are copied before cs_free releases the array that cs_disasm allocated. A
    // mnemonic without operands leaves a trailing space, which disappears when Parse splits the
    // text into words.
    r.text = std::string(insn[0].mnemonic) + " " + insn[0].op_str;
    cs_free(insn, count);
    return r;
}

namespace {

struct Buffer {
    const uint8_t *bytes;
    size_t len;
    uint32_t vma;
};

unsigned BufferRead(void *ctx, const AddressRecord &a, unsigned length, void *out) {
    auto *b = static_cast<Buffer *>(ctx);
    // Below the start the unsigned difference would wrap, so that bound is tested first. Reads
    // across the end are shortened: with 16 bytes, a read of 4 at vma + 14 returns 2.
    if (a.offset < b->vma || a.offset - b->vma >= b->len) return 0;
    size_t at = a.offset - b->vma, n = std::min<size_t>(length, b->len - at);
    std::memcpy(out, b->bytes + at, n);
    return static_cast<unsigned>(n);
}

}  // namespace

Insn OurDecode(bool code32, const uint8_t *bytes, size_t len, uint32_t vma) {
    // Static because the seam keeps its address as Context. The seam is installed once, and later
    // calls only refill this object.
    static Buffer buffer;
    static bool seamSet = false;
    buffer = {bytes, len, vma};
    if (!seamSet) {
        HostSeam seam = GetHostSeam();
        seam.ReadMem = BufferRead;
        seam.Context = &buffer;
        SetHostSeam(seam);
        seamSet = true;
    }
    // Callers put new bytes at the same address again and again; Exhaustive always uses 0x10000.
    // Without this the decoder could go on with bytes cached from the call before.
    InvalidateReadCache();
    DisasmData data{};
    data.Address.offset = vma;
    data.Radix = 16;
    Insn r;
    DecodeAt(&data, code32);
    r.length = data.Ins.Size;
    // Index 0 stands for bytes that match no instruction, which is also why OurNames starts at
    // entry 1.
    r.valid = data.Ins.Index != 0;
    for (unsigned i = 0; i < data.Ins.OperandCount && i < kMaxOperands; ++i) {
        const DecodedOperand &op = data.Ins.Operands[i];
        uint8_t kind = op.Type & kOpKindMask;
        // A memory operand whose size class has an empty keyword prints without "ptr". The flag
        // lets Compare explain a size that only the oracle names.
        if ((kind == kOpBaseDisp || kind == kOpBaseIndex) &&
            PoolTextLength(x86_tables::kPool, x86_tables::kRegisterNames[kRegSizeKeywords + op.RefType]) == 0)
            r.keywordlessMemory = true;
    }
    char text[256];
    FormatText(&data, 3, kFormatSizes | kFormatInside, text, sizeof text);
    r.text = text;
    return r;
}

// ---------------------------------------------------------- normalisation

namespace {

std::string Lower(std::string s) {
    for (char &c : s) c = text::AsciiLower(c);
    return s;
}

std::vector<std::string> SplitWords(const std::string &s) {
    std::istringstream in(s);
    std::vector<std::string> w;
    std::string t;
    while (in >> t) w.push_back(t);
    return w;
}

// Accepts 0x numbers and plain decimals, so that "8" and "0x8" become the same value. The whole
// string has to be consumed: "8x" fails, and so does a register name. Larger values are cut to 32
// bits.
bool ParseNumber(const std::string &s, uint32_t &v) {
    if (s.empty()) return false;
    char *end = nullptr;
    unsigned long long x;
    if (s.size() > 2 && s[0] == '0' && s[1] == 'x')
        x = strtoull(s.c_str() + 2, &end, 16);
    else if (isdigit(static_cast<unsigned char>(s[0])))
        x = strtoull(s.c_str(), &end, 10);
    else
        return false;
    if (*end) return false;
    v = static_cast<uint32_t>(x);
    return true;
}

std::string Hex(uint32_t v) {
    char b[16];
    snprintf(b, sizeof b, "0x%x", v);
    return b;
}

// Words that may stand in front of a mnemonic. Parse takes them off, then keeps only the repeat
// and lock kinds; the segment and size words are dropped there.
const std::set<std::string> kPrefixWords = {"rep", "repe", "repz", "repne", "repnz", "lock", "data16", "data32",
                                            "addr16", "addr32", "cs", "ds", "es", "ss", "fs", "gs", "bnd", "notrack",
                                            "xacquire", "xrelease"};

// "[ebp-0xc]", "es:[edi]", "0x10:0x20", "0x1234", "st(0)".
// `sized`: the operand carried a size keyword, so it is memory even when it
// prints as a bare number.
std::string CanonOperand(std::string op, bool sized) {
    // Works on the text without spaces. "es:[edi+eax*1-0x4]" splits into the segment es, the
    // registers edi and eax, and a displacement of 0xfffffffc, and comes out as
    // "es:[edi+eax+0xfffffffc]".
    std::string s;
    for (char c : op)
        if (c != ' ') s += c;
    if (s == "st(0)") return "st";
    std::string seg;
    size_t colon = s.find(':');
    // A colon at index 2 followed by a bracket or a digit can be a segment override. In a far
    // pointer such as "0x10:0x20" the colon comes later, so it falls through to the pair of
    // numbers below.
    if (colon == 2 && s.size() > 3 && (s[3] == '[' || s[3] == '0' || isdigit(static_cast<unsigned char>(s[3])))) {
        std::string r = s.substr(0, 2);
        if (r == "cs" || r == "ds" || r == "es" || r == "ss" || r == "fs" || r == "gs") {
            seg = r;
            s = s.substr(3);
        }
    }
    if (!s.empty() && s[0] == '[') {
        std::string inner = s.substr(1, s.find(']') - 1);
        std::vector<std::string> regs;
        bool scaledByOne = false;
        uint32_t disp = 0;
        size_t i = 0;
        while (i < inner.size()) {
            bool neg = false;
            if (inner[i] == '+' || inner[i] == '-') {
                neg = inner[i] == '-';
                ++i;
            }
            size_t j = i;
            while (j < inner.size() && inner[j] != '+' && inner[j] != '-') ++j;
            std::string term = inner.substr(i, j - i);
            i = j;
            uint32_t v;
            if (ParseNumber(term, v)) {
                // Terms are summed modulo 2^32, so "ebp-0xc" and "ebp+0xfffffff4" end in the same
                // text whichever sign a decoder prints.
                disp += neg ? 0u - v : v;
                continue;
            }
            // An index field of 4 means no index, whatever the scale.
            if (term.rfind("eiz", 0) == 0 || term.rfind("riz", 0) == 0) continue;
            if (term.size() > 2 && term.substr(term.size() - 2) == "*1") {
                term = term.substr(0, term.size() - 2);
                scaledByOne = true;
            }
            regs.push_back(term);
        }
        // A scale of 1 is the oracle's habit beside a base, but an index
        // alone must keep it: without it the index reads as a base.
        if (regs.size() == 1 && scaledByOne) regs[0] += "*1";
        std::string out = "[";
        for (size_t k = 0; k < regs.size(); ++k) out += (k ? "+" : "") + regs[k];
        // A zero displacement is left out beside a register, so "[eax+0x0]" equals "[eax]". With
        // no register at all the number is always written, even as "[0x0]", because it is the
        // whole address.
        if (disp) out += (regs.empty() ? "" : "+") + Hex(disp);
        out += "]";
        if (regs.empty()) out = "[" + Hex(disp) + "]";  // absolute memory
        return (seg.empty() ? "" : seg + ":") + out;
    }
    size_t c2 = s.find(':');
    uint32_t a, b;
    // Both halves must be numbers. Printing them again in hexadecimal makes "16:32" and
    // "0x10:0x20" equal.
    if (c2 != std::string::npos && ParseNumber(s.substr(0, c2), a) && ParseNumber(s.substr(c2 + 1), b))
        return Hex(a) + ":" + Hex(b);
    // A number with a size keyword or a segment is absolute memory, never
    // an immediate.
    if (ParseNumber(s, a)) return (seg.empty() ? "" : seg + ":") + (sized || !seg.empty() ? "[" + Hex(a) + "]" : Hex(a));
    return (seg.empty() ? "" : seg + ":") + s;
}

// Cuts a text into prefixes, mnemonic, size keywords and operands. "repz movs dword ptr
// es:[edi],dword ptr ds:[esi]" gives the mnemonic "rep movs", two sizes "dword" and the operands
// "es:[edi]" and "ds:[esi]". The emulator trailer is removed only when the text is ours.
Canon Parse(const std::string &raw, bool ours) {
    Canon c;
    std::string text = raw;
    // The oracle's remarks such as "fneni(8087 only)" and our emulator trailer.
    size_t remark = text.find("(8087 only)");
    if (remark == std::string::npos) remark = text.find("(287 only)");
    if (remark != std::string::npos) text = text.substr(0, remark);
    if (ours && text.find(" ; int ") != std::string::npos) text = text.substr(0, text.find(" ; int "));
    // When the trailer is the whole text, nothing is left to parse, and mnemonic and operands stay
    // empty.
    if (ours && text.rfind("; int ", 0) == 0) text.clear();
    auto words = SplitWords(Lower(text));
    size_t i = 0;
    std::vector<std::string> prefixes;
    while (i + 1 < words.size() && kPrefixWords.count(words[i])) prefixes.push_back(words[i++]);
    // The loop above takes a prefix word only if another word follows, so a text of just "lock"
    // arrives here and becomes the mnemonic.
    if (i < words.size()) c.mnemonic = words[i++];
    else if (!prefixes.empty()) {
        c.mnemonic = prefixes.back();
        prefixes.pop_back();
    }
    std::string rest;
    for (; i < words.size(); ++i) rest += (rest.empty() ? "" : " ") + words[i];
    // An operand text never holds a comma inside brackets in Intel syntax.
    std::vector<std::string> ops;
    if (!rest.empty()) {
        std::string cur;
        int depth = 0;
        for (char ch : rest) {
            if (ch == '[') ++depth;
            if (ch == ']') --depth;
            if (ch == ',' && depth == 0) {
                ops.push_back(cur);
                cur.clear();
            } else {
                cur += ch;
            }
        }
        ops.push_back(cur);
    }
    for (auto &op : ops) {
        std::string o = op;
        while (!o.empty() && o[0] == ' ') o.erase(0, 1);
        std::string size;
        // For "dword ptr [eax]" the keyword is "dword" and the operand starts 5 characters after
        // the match, behind " ptr ". near and far describe a jump and not an operand size, so they
        // are cleared and do not turn a bare target into memory.
        size_t p = o.find(" ptr ");
        if (p != std::string::npos) {
            size = o.substr(0, p);
            o = o.substr(p + 5);
            if (size == "near" || size == "far") size.clear();
        }
        // One entry is added even when there is no keyword, so that sizes[k] belongs to
        // operands[k].
        c.sizes.push_back(size);
        c.operands.push_back(CanonOperand(o, !size.empty()));
    }
    // Prefix words: repeat and lock prefixes stay (as a set, in one order),
    // the rest are dropped.
    std::set<std::string> kept;
    std::string pfx;
    for (auto &p : prefixes) {
        if (p == "notrack") c.notrack = true;
        if (p == "rep" || p == "repe" || p == "repz") pfx += "rep ";
        // bnd and xacquire are the oracle's names for F2 on branches and
        // locked forms, xrelease for F3.
        else if (p == "repne" || p == "repnz" || p == "bnd" || p == "xacquire") pfx += "repne ";
        else if (p == "xrelease") pfx += "rep ";
        else if (p == "lock") pfx += "lock ";
    }
    // The set removes repeats, and the fixed list below sets the order: "repz lock" and "lock rep"
    // both end as "lock rep ".
    for (auto &w : SplitWords(pfx)) kept.insert(w);
    pfx.clear();
    for (const char *w : {"lock", "repne", "rep"})
        if (kept.count(w)) pfx += std::string(w) + " ";
    c.mnemonic = pfx + c.mnemonic;
    for (auto &op : c.operands)
        if (op.find('?') != std::string::npos) c.badOperand = true;
    return c;
}

}  // namespace

std::string Canon::str() const {
    std::string s = mnemonic;
    for (size_t i = 0; i < operands.size(); ++i) s += (i ? "," : " ") + operands[i];
    return s;
}

Canon CanonOracle(const std::string &text) { return Parse(text, false); }
Canon CanonOurs(const std::string &text) { return Parse(text, true); }

namespace {

// Built from the instruction table on the first call and then reused, so a lookup for each
// compared instruction stays cheap.
const std::set<std::string> &OurNames() {
    static std::set<std::string> names = [] {
        std::set<std::string> s;
        for (unsigned i = 1; i < x86_tables::kInstructionCount; ++i) {
            char b[32];
            MnemonicText(x86_tables::kPool, x86_tables::kInstructions[i].Name, b, sizeof b, false);
            s.insert(b);
        }
        return s;
    }();
    return names;
}

// The oracle's names for what our table calls otherwise.
const std::map<std::string, std::string> kAliases = {
    {"jnp", "jpo"}, {"cmovnp", "cmovpo"}, {"setnp", "setpo"}, {"loope", "loopz"}, {"loopne", "loopnz"},
    {"jecxz", "jecxz"}, {"int3", "int"}, {"sal", "shl"}, {"xlatb", "xlat"},
    {"pushal", "pushad"}, {"popal", "popad"}, {"fnsetpm", "fsetpm"},
};

// Returns what follows the last space, so "lock rep movs" gives "movs". This works because Parse
// puts only prefix words, each with one space, in front of a mnemonic.
std::string StripPrefixWords(const std::string &m) {
    size_t p = m.rfind(' ');
    return p == std::string::npos ? m : m.substr(p + 1);
}

const std::set<std::string> kStringOps = {"movs", "cmps", "stos", "lods", "scas", "ins", "outs", "xlat"};

// Stops at the first byte that is no prefix, so an opcode or immediate byte with the same value
// does not count.
bool HasPrefixByte(const uint8_t *bytes, size_t len, bool (*pred)(uint8_t)) {
    for (size_t i = 0; i < len && i < 15 && IsPrefixByte(bytes[i]); ++i)
        if (pred(bytes[i])) return true;
    return false;
}

bool IsSegOrAddr(uint8_t b) {
    return b == 0x26 || b == 0x2e || b == 0x36 || b == 0x3e || b == 0x64 || b == 0x65 || b == 0x67;
}

// Brings the oracle's text to our conventions where the two differ only in
// spelling (each rule names the convention it bridges).
void Bridge(Canon &o, const Canon &ours, const uint8_t *bytes, size_t len) {
    // The prefix words, with their trailing space, are set aside so that the rules below can match
    // the bare name; the last line puts them back.
    std::string pfx = o.mnemonic.substr(0, o.mnemonic.size() - StripPrefixWords(o.mnemonic).size());
    std::string m = StripPrefixWords(o.mnemonic);
    if (kAliases.count(m)) m = kAliases.at(m);
    // The alias above has turned int3 into int, so the vector that the one-byte form implies is
    // written out as an operand.
    if (m == "int" && o.operands.empty()) o.operands.push_back("0x3");
    // The oracle names compare predicates in the mnemonic; we print them as the immediate.
    static const char *preds[] = {"eq", "lt", "le", "unord", "neq", "nlt", "nle", "ord"};
    for (int k = 0; k < 8; ++k) {
        for (const char *suffix : {"ps", "pd", "ss", "sd"}) {
            // "cmpltps xmm0,xmm1" becomes "cmpps xmm0,xmm1,0x1", since lt is entry 1. An empty
            // size is added with it to keep sizes and operands in step.
            if (m == std::string("cmp") + preds[k] + suffix) {
                m = std::string("cmp") + suffix;
                o.operands.push_back(Hex(static_cast<uint32_t>(k)));
                o.sizes.push_back("");
            }
        }
    }
    // String forms: short names without operands unless a segment or
    // address-size prefix is present; the implicit segments are not printed.
    if (kStringOps.count(m)) {
        // The oracle also names the accumulator of lods, stos and scas; we name the memory only.
        static const std::set<std::string> acc = {"al", "ax", "eax"};
        if (m == "lods" || m == "stos" || m == "scas") {
            for (size_t k = 0; k < o.operands.size(); ++k)
                if (acc.count(o.operands[k])) {
                    o.operands.erase(o.operands.begin() + static_cast<long>(k));
                    o.sizes.erase(o.sizes.begin() + static_cast<long>(k));
                    break;
                }
        }
        for (size_t k = 0; k < o.operands.size(); ++k) {
            std::string &op = o.operands[k];
            // The destination of a string instruction is always in es, so the override says
            // nothing and its three characters are cut off. A ds is cut only where our text does
            // not print one at the same position.
            if (op.rfind("es:[", 0) == 0 && (op == "es:[edi]" || op == "es:[di]")) op = op.substr(3);
            if (op.rfind("ds:[", 0) == 0 && ours.operands.size() > k && ours.operands[k].rfind("ds:", 0) != 0)
                op = op.substr(3);
        }
        if (!HasPrefixByte(bytes, len, IsSegOrAddr)) {
            // The first keyword found picks the letter of the short name: "movs dword ptr
            // [edi],dword ptr [esi]" becomes plain "movsd". Any size other than byte or word gives
            // d, and with no keyword at all the size is taken as byte.
            std::string size = o.sizes.empty() ? "byte" : o.sizes[0];
            for (auto &s : o.sizes)
                if (!s.empty()) {
                    size = s;
                    break;
                }
            if (m == "xlat") size = "byte";
            m += size == "byte" ? "b" : size == "word" ? "w" : "d";
            o.operands.clear();
            o.sizes.clear();
        }
    }
    // Absolute memory without a segment prefix: the oracle names ds.
    for (size_t k = 0; k < o.operands.size(); ++k) {
        std::string &op = o.operands[k];
        // ds is the default for a plain address, so "ds:[0x1234]" is reduced to "[0x1234]". If our
        // text names ds at this position, the oracle's stays and the two can still match.
        if (op.rfind("ds:", 0) == 0 && !(ours.operands.size() > k && ours.operands[k].rfind("ds:", 0) == 0))
            op = op.substr(3);
    }
    o.mnemonic = pfx + m;
}

// The counterpart for our text: "fcom st,st(2)" loses its first operand and the size that goes
// with it, leaving "fcom st(2)".
void BridgeOurs(Canon &c) {
    std::string pfx = c.mnemonic.substr(0, c.mnemonic.size() - StripPrefixWords(c.mnemonic).size());
    std::string m = StripPrefixWords(c.mnemonic);
    // fcom and fcomp register forms name st explicitly.
    if ((m == "fcom" || m == "fcomp") && c.operands.size() == 2 && c.operands[0] == "st") {
        c.operands.erase(c.operands.begin());
        c.sizes.erase(c.sizes.begin());
    }
    c.mnemonic = pfx + m;
}

}  // namespace

// Tells whether our table could be expected to have the instruction; Compare treats the others as
// out of set. The compare predicates need their own test, because "cmpltps" is in the table only
// as "cmpps" with an immediate.
bool KnownMnemonic(const std::string &oracleMnemonic) {
    std::string m = StripPrefixWords(oracleMnemonic);
    if (kAliases.count(m)) m = kAliases.at(m);
    if (OurNames().count(m)) return true;
    static const char *preds[] = {"eq", "lt", "le", "unord", "neq", "nlt", "nle", "ord"};
    for (auto *p : preds)
        for (const char *suffix : {"ps", "pd", "ss", "sd"})
            if (m == std::string("cmp") + p + suffix) return true;
    return false;
}

namespace {

// Three-byte opcode maps (0F 38, 0F 3A) are newer than any form of our table.
bool NewerEncoding(const uint8_t *b, size_t len) {
    // Prefixes are passed over first: in 66 0F 38 00 the index is 1, and bytes 1 and 2 name the
    // map.
    size_t i = PrefixLength(b, len);
    return i + 1 < len && b[i] == 0x0f && (b[i + 1] == 0x38 || b[i + 1] == 0x3a);
}

// Encodings the oracle accepts and our table rejects on purpose; the reason
// is the table's rule.
std::string InvalidByRule(const Canon &o, const std::string &oracleText, const uint8_t *b, size_t len) {
    std::string m = StripPrefixWords(o.mnemonic);
    size_t i = PrefixLength(b, len);
    bool mandatory = false;
    // These three bytes can be part of an SSE opcode as well as plain prefixes. The last rule
    // below needs to know that one was present.
    for (size_t k = 0; k < i; ++k) mandatory |= b[k] == 0x66 || b[k] == 0xf2 || b[k] == 0xf3;
    const uint8_t *op = b + i;
    size_t left = len - i;
    // The register number is in bits 3 to 5 of the third byte: 0xD0 >> 3 is 0x1A, and its low
    // three bits are 2, so 0F 24 D0 would name tr2.
    if (left >= 3 && op[0] == 0x0f && op[1] >= 0x24 && op[1] <= 0x26 && ((op[2] >> 3) & 7) < 3)
        return "test registers tr0-tr2 do not exist";
    if (left >= 3 && op[0] == 0x0f && (op[1] == 0x20 || op[1] == 0x22)) {
        // The same field as above: 0F 20 C8 asks for register 1 and is rejected, while 0 and 2 to
        // 4 pass on.
        unsigned r = (op[2] >> 3) & 7;
        if (r == 1 || r >= 5) return "control register field without a register";
    }
    if (left >= 3 && op[0] == 0x0f && (op[1] == 0x21 || op[1] == 0x23)) {
        unsigned r = (op[2] >> 3) & 7;
        if (r == 4 || r == 5) return "debug register field without a register";
    }
    if (left >= 2 && (op[0] == 0xd4 || op[0] == 0xd5) && op[1] != 0x0a) return "aam/aad only with base 10";
    // Leaves C0, C1 and D0 to D3, the shift and rotate group; C2 and C3 in between are returns. In
    // D1 F0 the middle field of F0 is 6.
    if (left >= 2 && (op[0] >= 0xc0 && op[0] <= 0xd3 && op[0] != 0xc2 && op[0] != 0xc3 && (op[0] <= 0xc1 || op[0] >= 0xd0)) &&
        ((op[1] >> 3) & 7) == 6)
        return "undocumented shift /6";
    // 0F 1C /0 with memory is a newer instruction without a prefix; the table
    // leaves the memory form out altogether.
    if (left >= 3 && op[0] == 0x0f && op[1] == 0x1c && (op[2] & 0x38) == 0 && (op[2] >> 6) != 3)
        return "0F 1C /0 memory form left out";
    if (left >= 2 && (op[0] == 0xf6 || op[0] == 0xf7) && ((op[1] >> 3) & 7) == 1) return "undocumented test /1";
    // When the oracle prints such a prefix as a word of its own, it has not used it up as part of
    // the opcode. This is the broadest test, so it comes after the rules that look at particular
    // bytes.
    if (mandatory && left >= 2 && op[0] == 0x0f &&
        (oracleText.find("data16") != std::string::npos || oracleText.find("data32") != std::string::npos || oracleText.find("repz") != std::string::npos ||
         oracleText.find("repnz") != std::string::npos || oracleText.find("rep ") != std::string::npos ||
         oracleText.find("repne") != std::string::npos || oracleText.find("repe") != std::string::npos))
        return "prefix outside the forms the prefix chains allow";
    (void)m;
    // An empty reason means that no rule applies, and Compare then reports a mismatch.
    return "";
}

// Names that the two spell with or without an operand-size letter (pushfw,
// iretd, sgdtd, callw, loopw ...): our table names the letter only where the
// size differs from the code's default, the oracle where a prefix is present.
const std::set<std::string> kSizeLettered = {"pusha", "popa", "pushf", "popf", "iret", "call", "jmp", "ret", "retf",
                                             "push", "pop", "sgdt", "sidt", "lgdt", "lidt", "loop", "loopz", "loopnz",
                                             "jcxz", "fldenv", "frstor", "fnsave", "fsave", "fnstenv", "fstenv",
                                             "enter", "leave"};

// Removes a final w or d if the rest is in the list: "pushfw" becomes "pushf", and "pushal" goes
// through its alias "pushad" to "pusha". "movd" is left alone because "mov" is not listed. Returns
// true only if a letter went, and only then is the argument changed.
bool DropSizeLetter(std::string &mnemonic) {
    std::string pfx = mnemonic.substr(0, mnemonic.size() - StripPrefixWords(mnemonic).size());
    std::string m = StripPrefixWords(mnemonic);
    if (kAliases.count(m)) m = kAliases.at(m);
    // A name that is already in the list has no letter to lose, so it is left before its ending is
    // looked at.
    if (kSizeLettered.count(m)) return false;
    if (m.size() > 1 && (m.back() == 'w' || m.back() == 'd') && kSizeLettered.count(m.substr(0, m.size() - 1))) {
        mnemonic = pfx + m.substr(0, m.size() - 1);
        return true;
    }
    return false;
}

}  // namespace

// The 16-bit name of a general register ("eax" and "ax" give "ax"), or the
// name itself.
std::string Register16(const std::string &r) {
    static const std::set<std::string> k32 = {"eax", "ebx", "ecx", "edx", "esi", "edi", "ebp", "esp"};
    return k32.count(r) ? r.substr(1) : r;
}

// Operand lists that differ only in the width of the registers they name.
bool SameRegistersButWidth(const std::vector<std::string> &a, const std::vector<std::string> &b) {
    if (a.size() != b.size()) return false;
    // Register16 returns anything but a 32-bit general register unchanged, so memory operands and
    // numbers must match exactly.
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i] && Register16(a[i]) != Register16(b[i])) return false;
    return true;
}

// Whether the opcode after the prefixes lies in 0F 18-0F 1F.
static bool HintNopRange(const uint8_t *bytes, size_t len) {
    size_t p = PrefixLength(bytes, len);
    return p + 1 < len && bytes[p] == 0x0f && bytes[p + 1] >= 0x18 && bytes[p + 1] <= 0x1f;
}

// The checks run from coarse to fine: validity, membership in our table, length, name, operands,
// size keywords. The first difference decides the verdict, so the reason names the earliest check
// that failed. The bytes are needed where the text alone cannot tell an encoding apart.
Result Compare(const Insn &oracle, const Insn &ours, const uint8_t *bytes, size_t len, bool code32) {
    Canon o = CanonOracle(oracle.text), u = CanonOurs(ours.text);
    // The oracle prints "?" for a register field that names no register.
    bool oracleValid = oracle.valid && !o.badOperand;
    // Two rejections agree, whatever lengths the two sides gave.
    if (!oracleValid && !ours.valid) return {Verdict::Same, ""};
    if (o.badOperand) return {Verdict::Mismatch, "oracle invalid, ours " + StripPrefixWords(u.mnemonic)};
    // notrack is the oracle's name for a ds prefix on an indirect branch.
    if (o.notrack)
        for (auto &op : u.operands)
            if (op.rfind("ds:", 0) == 0) op = op.substr(3);
    // Done before the lookup in KnownMnemonic, so that "pushfw" is looked up as "pushf". The flag
    // is kept until the end, where a removed letter makes an otherwise equal pair explained and
    // not same.
    bool lettered = DropSizeLetter(o.mnemonic);
    // The call stands on the left of the || on purpose: the other way round, a letter found in the
    // oracle's name would skip the call and leave ours in place.
    lettered = DropSizeLetter(u.mnemonic) || lettered;
    std::string om = StripPrefixWords(o.mnemonic);
    if (!oracle.valid) return {Verdict::Mismatch, "oracle invalid, ours " + StripPrefixWords(u.mnemonic)};
    if (!KnownMnemonic(o.mnemonic) || NewerEncoding(bytes, len)) {
        // Rejecting what is not in the table is the expected answer, so it is counted apart from
        // the mismatches.
        if (!ours.valid) return {Verdict::OutOfSet, om};
        // Later processors named instructions in the hint-NOP range 0F 18-1F
        // (endbr32, rdsspd); the processors we describe run them as a nop of
        // the same length.
        if (StripPrefixWords(u.mnemonic) == "nop" && oracle.length == ours.length && HintNopRange(bytes, len))
            return {Verdict::Explained, "hint NOP that later processors name (" + om + ")"};
        return {Verdict::Mismatch, "out of set " + om + " decoded as " + StripPrefixWords(u.mnemonic)};
    }
    if (!ours.valid) {
        std::string why = InvalidByRule(o, oracle.text, bytes, len);
        if (!why.empty()) return {Verdict::Explained, why};
        return {Verdict::Mismatch, "ours invalid, oracle " + om};
    }
    // Our text comes first because Bridge looks at our operands to decide whether a ds may be
    // dropped.
    BridgeOurs(u);
    Bridge(o, u, bytes, len);
    if (oracle.length != ours.length && StripPrefixWords(u.mnemonic) == "fwait" && len > 1 &&
        (bytes[1] == 0xf0 || bytes[1] == 0xf2 || bytes[1] == 0xf3))
        return {Verdict::Explained, "fwait looks past segment and size prefixes only"};
    if (oracle.length != ours.length && StripPrefixWords(u.mnemonic) == "ud1")
        return {Verdict::Explained, "ud1 is two bytes"};
    if (oracle.length != ours.length)
        return {Verdict::Mismatch, "length " + StripPrefixWords(u.mnemonic) + "/" + om};
    if (o.mnemonic != u.mnemonic) {
        // An emulator call stands for the instruction with its wait: fstcw for fnstcw.
        std::string um = StripPrefixWords(u.mnemonic);
        // For "fnstcw" the first two letters are dropped and an f is put in front of "stcw", which
        // gives the "fstcw" of our text.
        if (ours.text.find("; int ") != std::string::npos && om.rfind("fn", 0) == 0 && um == "f" + om.substr(2))
            return {Verdict::Explained, "emulator call implies a wait"};
        return {Verdict::Mismatch, "name " + u.mnemonic + "/" + o.mnemonic};
    }
    if (o.operands != u.operands) {
        std::string m = StripPrefixWords(u.mnemonic);
        // aam and aad print their base 10 in the oracle only.
        if ((m == "aam" || m == "aad") && o.operands == std::vector<std::string>{"0xa"} && u.operands.empty())
            return {Verdict::Explained, "base operand of " + m};
        // An operand-size prefix on a branch cuts the target to 16 bits; the oracle keeps 32.
        if ((!code32 || oracle.text.find("data16") != std::string::npos) && u.operands.size() == 1 &&
            o.operands.size() == 1) {
            uint32_t a, b;
            // Our 0x2235 matches an oracle target of 0x12235, because 0x12235 & 0xffff is 0x2235.
            // Operands that are no numbers fall through to the mismatch below.
            if (ParseNumber(u.operands[0], a) && ParseNumber(o.operands[0], b) && a == (b & 0xffff))
                return {Verdict::Explained, "16-bit branch target"};
        }
        // bswap is always 32-bit; sldt, str and smsw always name 16-bit
        // registers: the same register in another width, nothing else.
        if ((m == "bswap" || m == "sldt" || m == "str" || m == "smsw") && SameRegistersButWidth(o.operands, u.operands))
            return {Verdict::Explained, "register size of " + m};
        return {Verdict::Mismatch, "operands " + m};
    }
    // Runs to the end of the longer list and reads a missing entry as empty. The first pair that
    // differs returns, either with its explanation or as a mismatch.
    for (size_t k = 0; k < u.sizes.size() || k < o.sizes.size(); ++k) {
        // A keyword on one side only is a difference too.
        std::string us = k < u.sizes.size() ? u.sizes[k] : "", os = k < o.sizes.size() ? o.sizes[k] : "";
        if (us == os) continue;
        std::string m = StripPrefixWords(u.mnemonic);
        // lea names no size; bound's operand is a pair of elements.
        // invlpg's operand is a word in our size classes.
        if (m == "lea" || m == "bound" || m == "invlpg") return {Verdict::Explained, "size keyword of " + m};
        // Each side alone: our size classes of the MMX, SSE and prefetch
        // operands have no keyword; the oracle leaves it off the moffs
        // forms of mov (A0-A3), whose register gives the size, and spells
        // the descriptor-table moves' as a mnemonic letter.
        if (us.empty() && ours.keywordlessMemory) return {Verdict::Explained, "no size keyword in our size class"};
        size_t p = PrefixLength(bytes, len);
        if (os.empty() && m == "mov" && p < len && bytes[p] >= 0xa0 && bytes[p] <= 0xa3)
            return {Verdict::Explained, "mov with a memory offset (the oracle names no size)"};
        if (os.empty() && lettered && us == "fword" && (m == "sgdt" || m == "sidt" || m == "lgdt" || m == "lidt"))
            return {Verdict::Explained, "size of " + m + " as the oracle's mnemonic letter"};
        return {Verdict::Mismatch, "size " + m + " " + us + "/" + os};
    }
    if (lettered) return {Verdict::Explained, "operand-size letter of " + StripPrefixWords(u.mnemonic)};
    return {Verdict::Same, ""};
}

// Each call raises compared and exactly one of the four verdict counters, so their sum stays equal
// to compared. The reasons of explained and out-of-set results share one map, and the "out of set:
// " prefix keeps them apart.
void Tally::add(const Result &r, const std::string &example) {
    ++compared;
    switch (r.verdict) {
    case Verdict::Same: ++same; break;
    case Verdict::Explained: ++explained; ++explainedBy[r.why]; break;
    case Verdict::OutOfSet: ++outOfSet; ++explainedBy["out of set: " + r.why]; break;
    case Verdict::Mismatch: {
        ++mismatches;
        auto &e = mismatchBy[r.why];
        // A new map entry starts with a count of 0, so the example is stored the first time a
        // reason appears and kept after that.
        if (e.first++ == 0) e.second = example;
        break;
    }
    }
}

std::string Tally::report(size_t examples) const {
    std::ostringstream s;
    s << "compared " << compared << ", same " << same << ", explained " << explained << ", out of set " << outOfSet
      << ", unexplained " << mismatches << "\n";
    std::vector<std::pair<uint64_t, std::string>> order;
    for (auto &[k, v] : mismatchBy) order.push_back({v.first, k});
    // Sorting through reverse iterators puts the largest count first, and equal counts come in
    // descending order of the reason: (3, a), (7, c), (3, b) is printed as c, b, a.
    std::sort(order.rbegin(), order.rend());
    for (size_t i = 0; i < order.size() && i < examples; ++i)
        s << "  " << order[i].first << "  " << order[i].second << "  e.g. " << mismatchBy.at(order[i].second).second
          << "\n";
    return s.str();
}

bool ReadElfText(const std::string &path, std::vector<Section> &out, std::string &error) {
    std::ifstream f(path, std::ios::binary);
    if (!f) {
        error = "cannot open " + path;
        return false;
    }
    std::vector<uint8_t> file((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    bytes::ByteReader r(file.data(), file.size());
    // The ELF32 header is 52 bytes long, so after this test the header reads below stay inside the
    // file. The bytes after the name mean 32-bit and little-endian. The literal is split because
    // the E would otherwise be read as another digit of \x7f.
    if (file.size() < 52 || std::memcmp(file.data(), "\x7f" "ELF\x01\x01", 6) != 0) {
        error = path + ": not a little-endian ELF32 file";
        return false;
    }
    // Offset 32 holds the file position of the section table; the entry size and the number of
    // entries follow at 46 and 48.
    r.seek(32);
    uint32_t shoff = r.u32();
    r.seek(46);
    uint16_t shentsize = r.u16(), shnum = r.u16();
    for (unsigned i = 0; i < shnum; ++i) {
        r.seek(shoff + i * static_cast<size_t>(shentsize));
        r.u32();
        // The declarators are evaluated from left to right, so this reads the fields in file order
        // after the name skipped above. Changing their order would assign the wrong fields.
        uint32_t type = r.u32(), flags = r.u32(), addr = r.u32(), offset = r.u32(), size = r.u32();
        if (!r.ok()) {
            error = path + ": section table out of bounds";
            return false;
        }
        if (type != 1 || !(flags & 4)) continue;  // PROGBITS, executable
        // The second test subtracts because offset + size could wrap in 32 bits, and the first
        // test keeps that subtraction from going below zero. Such a section is skipped and does
        // not fail the whole file.
        if (offset > file.size() || size > file.size() - offset) continue;
        out.push_back({addr, std::vector<uint8_t>(file.begin() + offset, file.begin() + offset + size)});
    }
    return true;
}

// The oracle knows no emulator calls: give it the escape instruction that the
// call stands for (one byte shorter) and compare with that.
Insn OracleForEmulator(Oracle oracle, bool code32, const uint8_t *p, size_t left, uint32_t vma) {
    uint8_t b[24];
    size_t n = std::min(left, sizeof b - 1), at = PrefixLength(p, n);
    // Only CD 34 to CD 3D, after any prefixes, is rewritten. All other bytes go to the oracle as
    // they are.
    if (at + 2 > n || p[at] != 0xcd || p[at + 1] < 0x34 || p[at + 1] > 0x3d)
        return OracleDecode(oracle, code32, p, left, vma);
    size_t out = 0;
    for (size_t i = 0; i < at; ++i) b[out++] = p[i];
    uint8_t k = p[at + 1];
    if (k <= 0x3b) {
        // 0x34 + 0xa4 is 0xd8 and 0x3b + 0xa4 is 0xdf, so the eight calls map one to one to the
        // eight escape opcodes. What follows is copied unchanged.
        b[out++] = static_cast<uint8_t>(k + 0xa4);
        for (size_t i = at + 2; i < n; ++i) b[out++] = p[i];
    } else if (k == 0x3c) {
        // This form carries a segment override in the top two bits of the third byte. In CD 3C 99
        // they are 2, which selects 2E, and 0x99 | 0xc0 is the escape D9, so the oracle sees 2E
        // D9.
        static const uint8_t seg[4] = {0x3e, 0x36, 0x2e, 0x26};
        if (at + 3 > n || ((p[at + 2] | 0xc0) & 0xf8) != 0xd8) return Insn{};  // names no escape: invalid
        b[out++] = seg[p[at + 2] >> 6];
        b[out++] = static_cast<uint8_t>(p[at + 2] | 0xc0);
        for (size_t i = at + 3; i < n; ++i) b[out++] = p[i];
    } else {
        // This call has no operand bytes, so the oracle gets a single one-byte instruction and
        // nothing that follows.
        b[out++] = 0x90;
    }
    Insn o = OracleDecode(oracle, code32, b, out, vma);
    // Puts back the byte that the rewriting saved, so the length can be compared with ours for the
    // bytes in p.
    if (o.valid) o.length += 1;
    return o;
}

void CompareBytes(Oracle oracle, bool code32, const uint8_t *p, size_t left, uint32_t vma, Tally &tally) {
    Insn o = OracleForEmulator(oracle, code32, p, left, vma);
    Insn u = OurDecode(code32, p, left, vma);
    // Compare gets the bytes as they were, not the rewritten ones, because its rules look at what
    // our decoder has read.
    Result r = Compare(o, u, p, left, code32);
    std::string ex;
    // The example text is built only for a mismatch; Exhaustive alone makes several hundred
    // thousand calls, and most of the work would be thrown away.
    if (r.verdict == Verdict::Mismatch) {
        char hex[64] = {0};
        unsigned n = std::max(o.length, u.length);
        // Each byte takes three characters and the next one overwrites the terminator, so 12 bytes
        // need 37 of the 64.
        for (unsigned i = 0; i < n && i < 12 && i < left; ++i) snprintf(hex + 3 * i, 4, "%02x ", p[i]);
        ex = std::string(hex) + "| ours: " + u.text + " (" + std::to_string(u.length) + ") | oracle: " + o.text +
             " (" + std::to_string(o.length) + ")";
    }
    tally.add(r, ex);
}

void Exhaustive(Oracle oracle, bool code32, Tally &tally) {
    // The bytes after the first two all differ, so an immediate or displacement read from the
    // wrong place or in the wrong width shows in the text.
    uint8_t b[16] = {0, 0, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99, 0xaa, 0xbb, 0xcc, 0xdd, 0xee};
    const uint32_t vma = 0x10000;
    for (unsigned x = 0; x < 0x10000; ++x) {
        b[0] = static_cast<uint8_t>(x);
        b[1] = static_cast<uint8_t>(x >> 8);
        CompareBytes(oracle, code32, b, sizeof b, vma, tally);
    }
    // Goes through all two-byte endings after 0F four times: without a prefix for -1, then with
    // 66, F2 and F3, which makes 4 * 65536 comparisons.
    for (int pfx = -1; pfx < 3; ++pfx) {
        static const uint8_t mandatory[3] = {0x66, 0xf2, 0xf3};
        uint8_t c[17];
        unsigned at = 0;
        if (pfx >= 0) c[at++] = mandatory[pfx];
        c[at] = 0x0f;
        for (unsigned x = 0; x < 0x10000; ++x) {
            c[at + 1] = static_cast<uint8_t>(x);
            c[at + 2] = static_cast<uint8_t>(x >> 8);
            // Fills the tail with 11, 22, 33 and so on, starting right after the varied bytes, so
            // it looks the same with and without a prefix.
            for (unsigned i = at + 3; i < sizeof c; ++i) c[i] = static_cast<uint8_t>(0x11 * (i - at - 2));
            CompareBytes(oracle, code32, c, sizeof c, vma, tally);
        }
    }
    for (unsigned esc = 0xd8; esc <= 0xdf; ++esc) {
        for (unsigned m = 0; m < 256; ++m) {
            b[0] = static_cast<uint8_t>(esc);
            b[1] = static_cast<uint8_t>(m);
            CompareBytes(oracle, code32, b, sizeof b, vma, tally);
        }
    }
    for (unsigned suffix = 0; suffix < 256; ++suffix) {
        // In the 0F 0F forms the byte that selects the operation comes after the operands, where
        // the loops above hold it fixed. C1 names two registers, so the suffix is the fourth byte;
        // 40 08 in the second array is memory with a one-byte displacement, which moves it to the
        // fifth.
        uint8_t d[8] = {0x0f, 0x0f, 0xc1, static_cast<uint8_t>(suffix), 0x90, 0x90, 0x90, 0x90};
        CompareBytes(oracle, code32, d, sizeof d, vma, tally);
        uint8_t e[8] = {0x0f, 0x0f, 0x40, 0x08, static_cast<uint8_t>(suffix), 0x90, 0x90, 0x90};
        CompareBytes(oracle, code32, e, sizeof e, vma, tally);
    }
}

void Random(Oracle oracle, bool code32, uint64_t count, uint64_t seed, Tally &tally) {
    // The same seed gives the same bytes again, so a mismatch can be reproduced. The added 1 keeps
    // seed 0 from giving a state of 0, which the shifts and xors below could never leave.
    uint64_t s = seed * 0x9e3779b97f4a7c15ull + 1;
    uint8_t b[16];
    for (uint64_t n = 0; n < count; ++n) {
        for (unsigned i = 0; i < sizeof b; i += 8) {
            s ^= s << 13;
            s ^= s >> 7;
            s ^= s << 17;
            std::memcpy(b + i, &s, 8);
        }
        CompareBytes(oracle, code32, b, sizeof b, 0x10000, tally);
    }
}

// Walks the section by the oracle's lengths and not ours, so a wrong length on our side costs one
// mismatch and does not shift every later start.
void SweepSection(Oracle oracle, bool code32, const Section &sec, unsigned stride, Tally &tally) {
    size_t off = 0;
    unsigned k = 0;
    while (off < sec.bytes.size()) {
        const uint8_t *p = sec.bytes.data() + off;
        size_t left = sec.bytes.size() - off;
        uint32_t vma = sec.vma + static_cast<uint32_t>(off);
        Insn o = OracleDecode(oracle, code32, p, left, vma);
        // With a stride of 3, instructions 0, 3 and 6 are compared; the ones between are decoded
        // by the oracle only to find the next start. A stride of 0 or 1 compares each one and
        // never reaches the modulo.
        if (stride <= 1 || k++ % stride == 0) CompareBytes(oracle, code32, p, left, vma, tally);
        off += o.length ? o.length : 1;
    }
}

}  // namespace x86cmp
