/*
 * Presents the register block to a debugger host as four sets (CPU, FPU, MMX, XMM) that it can
 * list, lay out in cells, compare and edit. RegSetWalk hands out pointers to kSets entries; the
 * other set calls turn such a pointer back into an index, which selects layout, text and option
 * word. RegSetPiece describes one cell at a time from the option word and the register bytes, and
 * RegSetToggle changes that word. Register descriptions live in static storage, so their pointers
 * stay valid and can be matched by address. Display and comparison both read the tag word in host
 * order.
 */
#include "madplugins/x86/regsets.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "dig/text_copy.h"
#include "madplugins/x86/addr.h"
#include "madplugins/x86/disasm_ops.h"
#include "madplugins/x86/regs.h"
#include "madplugins/x86/x86_decode.h"

namespace x86 {

namespace {

// Machine types of the values.
enum : uint16_t { kTByte = 0, kTWord = 1, kTDword = 2, kTQword = 3, kT128 = 0x10, kTTag = 0x11, kTPtr = 0x15, kTReal = 0x18 };
// Masks, so a lookup can cover several sets at once. RegUpdateEnd takes the same bits, but the
// kinds argument of RegSetWalk is numbered differently.
enum : uint8_t { kCpu = 1, kFpu = 2, kMmx = 4, kXmm = 8 };

// Rows: name, value type, first bit, bits, set, flags, processor level and
// floating-point unit level (kept as bits 0-2 and 4-6 of one level byte).
const X86RegInfo kRegisters[] = {
#define X86_REGISTER(name, type, bit, bits, set, flags, cpuLevel, fpuLevel) \
    {{name, kT##type, bit, bits}, k##set, flags, (cpuLevel) | (fpuLevel) << 4},
#include "madplugins/x86/x86_registers.def"
#undef X86_REGISTER
};
constexpr unsigned kRegisterCount = sizeof kRegisters / sizeof kRegisters[0];

// The parts of the vector registers (elements of mm0-mm7 and xmm0-xmm7).
struct PartRow {
    const char *name;
    uint16_t type;
    uint16_t bit;  // within the register
    uint8_t bits;
};
constexpr PartRow kPartRows[] = {
#define X86_PART(name, type, bit, bits) {name, kT##type, bit, bits},
#include "madplugins/x86/x86_register_parts.def"
#undef X86_PART
};
// A vector register takes at most one part from each row, so this bounds the parts array for every
// register.
constexpr unsigned kMaxParts = sizeof kPartRows / sizeof kPartRows[0];
constexpr unsigned kVectorRegisters = 16;  // mm0-mm7, then xmm0-xmm7

// One vector register with its elements; only the first count entries of parts are filled. RegWalk
// gives out pointers into parts, so these records must not move.
struct VectorParts {
    const X86RegInfo *whole;
    X86RegInfo parts[kMaxParts];
    unsigned count;
};

// Built once from the two tables: each mm and xmm register gets the parts
// that fit in it, placed at its bits in the block and with its levels.
const VectorParts *Vectors() {
    // Static storage starts zeroed, so an entry that no table row fills keeps a null whole, which
    // VectorOf tests for.
    static VectorParts vectors[kVectorRegisters];
    static bool built = false;
    if (built) return vectors;
    built = true;
    unsigned n = 0;
    // Entries follow table order. VectorPiece looks for mm registers at 0-7 and xmm registers from
    // 8 on, so the register table must list the eight mm rows before the xmm rows.
    for (const X86RegInfo &r : kRegisters) {
        // The size test leaves out the narrower rows of the XMM set, such as mxcsr and its fields,
        // which have no elements.
        bool vector = (r.sets == kMmx && r.info.bit_size == 64) || (r.sets == kXmm && r.info.bit_size == 128);
        if (!vector || n == kVectorRegisters) continue;
        VectorParts &v = vectors[n++];
        v.whole = &r;
        v.count = 0;
        for (const PartRow &p : kPartRows) {
            // A 64-bit part at bit 64 ends at 128: too far for an mm register, but it just fits an
            // xmm register.
            if (p.bit + p.bits > r.info.bit_size) continue;
            // Part positions become absolute block bits: a register starting at bit 1376 with a
            // part at bit 32 gives 1408. The part can then be used like any other register
            // description.
            v.parts[v.count++] = {{p.name, p.type, static_cast<uint16_t>(r.info.bit_start + p.bit), p.bits},
                                  r.sets, 0, r.level};
        }
    }
    return vectors;
}

// Matches by address, not by name, so only the table's own description of a whole vector register
// is found; an element or a copy gives null.
const VectorParts *VectorOf(const MadRegInfo *reg) {
    const VectorParts *v = Vectors();
    for (unsigned i = 0; i < kVectorRegisters; ++i)
        if (v[i].whole && &v[i].whole->info == reg) return &v[i];
    return nullptr;
}

// Element `index` of `bits` bits of a vector register.
const X86RegInfo *PartAt(const VectorParts &v, unsigned bits, unsigned index) {
    // The element type is not compared: a 32-bit integer and a 32-bit real at the same place are
    // equally good, since VectorPiece reports the display type separately. Index 3 of 16-bit
    // elements is the part 48 bits past the register's start.
    for (unsigned i = 0; i < v.count; ++i)
        if (v.parts[i].info.bit_size == bits && v.parts[i].info.bit_start == v.whole->info.bit_start + index * bits)
            return &v.parts[i];
    return nullptr;
}

// What the host holds as an opaque MadRegSet pointer is the address of one of these records. The
// columns value is used directly for CPU and FPU only; the vector sets compute theirs from the
// chosen format.
struct SetRecord {
    uint8_t bit;
    MadHostTextId name;
    uint16_t columns;
    const MadHostTextId *toggles;
};
// The ids in these lists come in threes, as many threes as the set has option bits (3, 1, 7 and
// 8), followed by a closing 0. A 0 in third place belongs to its group and does not end the list.
constexpr MadHostTextId kCpuToggles[] = {32, 33, 34, 35, 36, 37, 67, 68, 69, 0};
constexpr MadHostTextId kFpuToggles[] = {32, 33, 34, 0};
constexpr MadHostTextId kMmxToggles[] = {32, 33, 34, 74, 74, 73, 1, 1, 0, 2, 2, 0, 3, 3, 0, 5, 5, 0, 16, 16, 0, 0};
constexpr MadHostTextId kXmmToggles[] = {32, 33, 34, 74, 74, 73, 1, 1, 0, 2, 2, 0, 3, 3, 0, 5, 5, 0, 16, 16, 0,
                                         17, 17, 0, 0};
// The order is fixed: index 0 is CPU, 1 FPU, 2 MMX and 3 XMM throughout, including the option
// words in the saved state.
const SetRecord kSets[4] = {{kCpu, 28, 0, kCpuToggles}, {kFpu, 29, 6, kFpuToggles}, {kMmx, 71, 1, kMmxToggles},
                            {kXmm, 72, 4, kXmmToggles}};

const SetRecord *Set(const MadRegSet *s) { return static_cast<const SetRecord *>(s); }
unsigned SetIndex(const MadRegSet *s) { return static_cast<unsigned>(Set(s) - kSets); }

// Returns a reference into the current machine state, so an assignment through it changes the
// stored options at once.
uint16_t &Options(const MadRegSet *s) { return CurrentState()->regSet[SetIndex(s) & 3]; }

// Toggle bits of the set words.
enum : uint16_t { kHex = 1, kExtended = 2, kOs = 4 };
// MMX/XMM: bit 0 hex, bit 1 signed, bits 2-7 element formats byte..double.
enum : uint16_t {
    kSigned = 2, kElemByte = 4, kElemWord = 8, kElemDword = 16, kElemQword = 32, kElemFloat = 64, kElemDouble = 128
};

// The two feature bits override the processor number in the low four bits, the higher feature
// first: 0x36 would give 3 by its number, but bit 0x20 makes it 5. RegSetWalk tests the same two
// bits before offering MMX and XMM.
unsigned MachineLevel() {
    uint8_t cpu = SystemConfigByte(0);
    unsigned level = (cpu & 15) >= 3 ? 3 : (cpu & 15) == 2 ? 2 : 1;
    if (cpu & 0x20) return 5;
    if (cpu & 0x10) return 4;
    return level;
}
unsigned FpuLevel() { return SystemConfigByte(1) ? 1 : 0; }

// Both levels must be met. A level byte of 0x13 asks for processor level 3 and floating-point
// level 1, so it stays hidden when the configuration reports no floating-point unit.
bool Shown(const X86RegInfo &r) { return (r.level & 7) <= MachineLevel() && ((r.level >> 4) & 7) <= FpuLevel(); }

// The set mask matters because names repeat: es is a segment register and also an FPU status bit,
// and rc exists in both the FPU and XMM sets. Among the rows allowed by the mask, the first match
// wins.
const X86RegInfo *NamedIn(uint8_t sets, const char *n) {
    for (const X86RegInfo &r : kRegisters)
        if ((r.sets & sets) && std::strcmp(r.info.name, n) == 0) return &r;
    return nullptr;
}
// With all sets searched, a repeated name gives whichever row comes first in the table, so the
// CPU's es must precede the FPU's for the CPU display to be right.
const X86RegInfo *Named(const char *n) { return NamedIn(kCpu | kFpu | kMmx | kXmm, n); }

// Labels in upper case, kept for the host to show.
const char *UpperName(const char *n) {
    // One buffer per table row, so labels handed out earlier stay intact when others are made.
    // Each holds seven characters and the terminator; a longer name is cut.
    static char names[kRegisterCount][8];
    for (unsigned i = 0; i < kRegisterCount; ++i) {
        if (std::strcmp(kRegisters[i].info.name, n) != 0) continue;
        char *out = names[i];
        unsigned k = 0;
        for (; n[k] && k < 7; ++k) out[k] = static_cast<char>(n[k] >= 'a' && n[k] <= 'z' ? n[k] - 32 : n[k]);
        out[k] = 0;
        return out;
    }
    return "";
}

// Without registers the answer is false, so the CPU display then widens only by its toggle.
bool CodeIs32(const uint8_t *regs) { return regs && (AddrClassOf(ExecutionAddress(regs)) & kClass32); }

// The element width and kind the MMX/XMM toggles choose; with no format
// chosen the registers show as quadwords.
struct ElementFormat {
    unsigned bits;
    bool real;
};
// The tests run in order of priority, so byte beats word and so on if several bits are set.
// Quadword needs no test, because it is also the result when nothing is chosen.
ElementFormat ChosenElements(uint16_t o) {
    if (o & kElemByte) return {8, false};
    if (o & kElemWord) return {16, false};
    if (o & kElemDword) return {32, false};
    if (o & kElemFloat) return {32, true};
    if (o & kElemDouble) return {64, true};
    return {64, false};
}

// Machine types of an element: reals as single or double, integers in
// hexadecimal, or in decimal signed or unsigned, by their width.
// (Each integer kind has four types, for 8, 16, 32 and 64 bits.)
constexpr MadTypeHandle kHexBytes = 0, kSignedBytes = 8, kUnsignedBytes = 12, kSingleReal = 22, kDoubleReal = 23;

// Reals ignore the hex and signed toggles. For integers hex beats signed, and the width is added
// to the kind: signed 32-bit elements give 8 + 2 = 10.
MadTypeHandle ElementType(ElementFormat f, uint16_t o) {
    if (f.real) return f.bits == 32 ? kSingleReal : kDoubleReal;
    unsigned width = f.bits == 8 ? 0 : f.bits == 16 ? 1 : f.bits == 32 ? 2 : 3;
    MadTypeHandle kind = (o & kHex) ? kHexBytes : (o & kSigned) ? kSignedBytes : kUnsignedBytes;
    return static_cast<MadTypeHandle>(kind + width);
}

// The two pieces that end each XMM row: mxcsr and its rounding field, then
// each exception's flag beside its mask, then denormals-are-zero and
// flush-to-zero.
constexpr const char *kMxcsrPieces[8][2] = {{"mxcsr", "rc"}, {"ie", "im"}, {"de", "dm"}, {"ze", "zm"},
                                            {"oe", "om"},    {"ue", "um"}, {"pe", "pm"}, {"daz", "fz"}};
constexpr MadTypeHandle kControlWordType = 2;

void MxcsrPiece(unsigned row, unsigned column, const char **label, uint16_t *labelWidth, const MadRegInfo **reg,
                MadTypeHandle *type, uint16_t *valueWidth) {
    // The lookup is limited to the XMM set because the FPU set has an rc of its own.
    const X86RegInfo *r = NamedIn(kXmm, kMxcsrPieces[row][column]);
    *label = r->info.name;
    *labelWidth = static_cast<uint16_t>(std::strlen(r->info.name));
    *reg = &r->info;
    // The width tells the three sorts of piece apart: 32 bits is mxcsr itself, 2 bits the rounding
    // field, and the rest are single flags.
    if (r->info.bit_size == 32) {
        *type = kControlWordType;
        *valueWidth = 0;
    } else if (r->info.bit_size == 2) {
        *type = kRoundingType;
        *valueWidth = 7;  // "nearest"
    } else {
        *type = kFieldType;
        *valueWidth = 1;
    }
}

// An MMX or XMM row: the register's label on its first element, the
// elements from the lowest up (gdb's order), and on XMM rows two pieces of
// mxcsr. The MMX registers are the physical floating-point registers while
// the block holds them from the top of stack: row n reads the block's
// st((n - top) mod 8), which is mm n whatever the stack did since.
uint16_t VectorPiece(bool xmm, uint16_t o, const uint8_t *regs, uint16_t piece, const char **label,
                     uint16_t *labelWidth, const MadRegInfo **reg, MadTypeHandle *type, uint16_t *valueWidth) {
    static char labels[2][8][8];
    // MMX has no double format, so that bit is dropped and the row falls back to one quadword.
    ElementFormat f = ChosenElements(xmm ? o : static_cast<uint16_t>(o & ~kElemDouble));
    // XMM doublewords give 4 elements and 2 mxcsr pieces, 6 columns, so piece 9 is row 1, column
    // 3.
    unsigned perRow = (xmm ? 128 : 64) / f.bits, columns = perRow + (xmm ? 2 : 0);
    unsigned row = piece / columns, column = piece % columns;
    if (row >= 8) return 1;
    if (column >= perRow) {
        MxcsrPiece(row, column - perRow, label, labelWidth, reg, type, valueWidth);
        return 0;
    }
    unsigned slot = row;
    // With top 5, row 0 reads slot (0 - 5) & 7 = 3, that is st(3). The unsigned subtraction wraps
    // and the mask brings it back into 0-7. Without registers the row number is used unchanged.
    if (!xmm && regs) slot = (row - ((GetU16(regs, kOffFpuStatus) >> 11) & 7u)) & 7u;
    // The result is used without a test, so the part table needs an entry for every width and
    // position that ChosenElements can lead to.
    const X86RegInfo *part = PartAt(Vectors()[(xmm ? 8 : 0) + slot], f.bits, column);
    *reg = &part->info;
    *type = ElementType(f, o);
    // Later elements keep the empty label that RegSetPiece set beforehand.
    if (column == 0) {
        std::snprintf(labels[xmm][row], sizeof labels[xmm][row], "%s%u", xmm ? "XMM" : "MM", row);
        *label = labels[xmm][row];
        *labelWidth = xmm ? 4 : 3;
    }
    return 0;
}

}  // namespace

const X86RegInfo *FindRegister(const char *name) { return Named(name); }

MadWalkResult RegSetWalk(uint16_t kinds, MadRegSetWalkFn *fn, void *data) {
    uint8_t cpu = SystemConfigByte(0);
    // MMX and XMM are offered only if the processor reports them, while the FPU set is offered
    // even without a unit; RegSetPiece then fills its cells differently.
    bool want[4] = {(kinds & 3) != 0, (kinds & 4) != 0, (kinds & 8) && (cpu & 0x10), (kinds & 16) && (cpu & 0x20)};
    for (unsigned i = 0; i < 4; ++i) {
        if (!want[i]) continue;
        // A nonzero result from the callback ends the walk and is passed on to the caller.
        MadWalkResult r = fn(&kSets[i], data);
        if (r) return r;
    }
    return 0;
}

MadHostTextId RegSetName(const MadRegSet *set) { return Set(set)->name; }

uint16_t RegSetLevel(const MadRegSet *set, char *buf, uint16_t size) {
    char text[24] = "";
    auto named = [&](unsigned n, const char *suffix) {
        // The second suffix character separates processor from coprocessor: only "86" can turn 0
        // into 8086. Other small numbers become a digit before the suffix, so 3 gives 386 or 387.
        if (n == 0 && suffix[1] == '6') std::strcpy(text, "8086");
        else if (n == 5) std::strcpy(text, "Pentium");
        else if (n == 6) std::strcpy(text, "Pentium Pro");
        else if (n == 15) std::strcpy(text, "Pentium 4/Xeon");
        else {
            text[0] = static_cast<char>('0' + n % 10);
            std::strcpy(text + 1, suffix);
        }
    };
    unsigned i = SetIndex(set);
    if (i == 0) named(SystemConfigByte(0) & 15, "86");
    else if (i == 1) {
        // The values 0, 0xff and 1 are handled before the digit rule, which would turn 1 into 187
        // instead of 8087. The vector sets take neither branch and have no level text.
        uint8_t f = SystemConfigByte(1);
        if (f == 0) std::strcpy(text, "none");
        else if (f == 0xff) std::strcpy(text, "emulator");
        else if (f == 1) std::strcpy(text, "8087");
        else named(f & 15, "87");
    }
    return static_cast<uint16_t>(text::CopyText(text, std::strlen(text), buf, size));
}

uint16_t RegSetGrouping(const MadRegSet *set) {
    unsigned i = SetIndex(set);
    uint16_t o = Options(set);
    // These counts are the elements in a 64-bit row. The XMM counts below add the two mxcsr
    // pieces: bytes give 16 + 2 = 18, matching the division in VectorPiece.
    if (i == 2) return (o & kElemByte) ? 8 : (o & kElemWord) ? 4 : (o & (kElemDword | kElemFloat)) ? 2 : 1;
    if (i == 3)
        return (o & kElemByte) ? 18 : (o & kElemWord) ? 10 : ((o & kElemDword) || ((o & kElemFloat) && !(o & kElemQword))) ? 6 : 4;
    return Set(set)->columns;
}

// Returns 1 once piece is past the last cell and 0 otherwise. All outputs are cleared first, so a
// 0 with a null register means an empty cell that still takes up its place in the grid.
uint16_t RegSetPiece(const MadRegSet *set, const uint8_t *regs, uint16_t piece, const char **label,
                     uint16_t *labelWidth, const MadRegInfo **reg, MadTypeHandle *type, uint16_t *valueWidth) {
    unsigned i = SetIndex(set);
    uint16_t o = Options(set);
    *label = "";
    *labelWidth = 0;
    *reg = nullptr;
    *type = kMadNoType;
    *valueWidth = 0;
    if (i == 0) {
        static const char *wide[] = {"eax", "ebx", "ecx", "edx", "esi", "edi", "ebp", "esp", "eip", "efl", "c", "p",
                                     "a", "z", "s", "i", "d", "o", "ds", "es", "fs", "gs", "ss", "cs"};
        static const char *narrow[] = {"ax", "bx", "cx", "dx", "si", "di", "bp", "sp", "ip", "ds", "es",
                                       "ss", "cs", "fl", "c", "p", "a", "z", "s", "i", "d", "o"};
        static const char *os[] = {"iopl", "nt", "rf", "vm"};
        // The wide list appears on request or whenever the current code segment is 32-bit, so
        // switching the toggle off does not narrow the display there.
        bool extended = (o & kExtended) || CodeIs32(regs);
        unsigned rows = extended ? 24 : 22;
        const char *name;
        if (piece < rows) name = extended ? wide[piece] : narrow[piece];
        else if ((o & kOs) && piece < rows + 4) name = os[piece - rows];
        else return 1;
        const X86RegInfo *r = Named(name);
        *label = UpperName(name);
        *labelWidth = (o & kOs) ? 4 : 3;
        *reg = &r->info;
        // Fields under 4 bits show as plain fields. Wider ones follow the numbering in
        // ElementType: 1 and 2 are 16- and 32-bit hex, 13 and 14 the unsigned decimal types (12 +
        // 1 and 12 + 2).
        unsigned bits = r->info.bit_size;
        *type = bits < 4 ? kFieldType : bits <= 16 ? ((o & kHex) ? 1 : 13) : ((o & kHex) ? 2 : 14);
        return 0;
    }
    if (i == 1) {
        if (piece >= 48) return 1;
        // Eight rows of six cells: piece 13 is row 2, column 1, the tag of st(2). The 6 must equal
        // the FPU set's columns value.
        unsigned row = piece / 6, col = piece % 6;
        bool fpu = SystemConfigByte(1) != 0;
        static const char *const col2[8] = {"ie", "de", "ze", "oe", "ue", "pe", "sf", "es"};
        static const char *const col3[8] = {"st", "c0", "c1", "c2", "c3", nullptr, nullptr, nullptr};
        static const char *const col4[8] = {"im", "dm", "zm", "om", "um", "pm", "iem", nullptr};
        // Static because the host receives pointers to the labels and reads them after the call
        // returns.
        static char stLabels[8][8], tagLabels[8][8];
        const char *name = nullptr;
        *type = 32;
        switch (col) {
        case 0: {
            char n[4] = {'s', 't', static_cast<char>('0' + row), 0};
            std::snprintf(stLabels[row], sizeof stLabels[row], "ST(%u)", row);
            *label = stLabels[row];
            *valueWidth = 28;
            if (fpu) {
                *reg = &Named(n)->info;
                // The shift uses the row without the top of stack, so the block must already have
                // gone through TagsToHost. Tags 0 and 1 show as numbers, 3 as empty, and 2 depends
                // on the exponent; the hex toggle overrides all of these.
                unsigned tag = (GetU16(regs, kOffFpuTag) >> (2 * row)) & 3;
                // A denormal is special too, and shows as its number.
                bool nan_or_infinity =
                    (GetU16(regs, static_cast<uint16_t>(kOffSt0 + 10 * row + 8)) & 0x7fff) == 0x7fff;
                *type = (o & kHex) ? 25 : tag <= 1 || (tag == 2 && !nan_or_infinity) ? 24
                                      : tag == 2 ? kSpecialRealType : 26;
            }
            return 0;
        }
        case 1: {
            char n[5] = {'t', 'a', 'g', static_cast<char>('0' + row), 0};
            std::snprintf(tagLabels[row], sizeof tagLabels[row], "TAG(%u)", row);
            *valueWidth = 5;  // "Empty"
            if (fpu) {
                *label = tagLabels[row];
                *reg = &Named(n)->info;
                *type = kTagType;
            }
            return 0;
        }
        case 2: name = col2[row]; break;
        case 3: name = col3[row]; break;
        case 4: name = col4[row]; break;
        default: {
            static const char *const col5[8] = {"sw", "cw", "pc", "rc", "ic", "iptr", "optr", nullptr};
            static const char *const col5Labels[8] = {"status", "control", "pc", "rc", "ic", "iptr", "optr", nullptr};
            if (!col5[row]) return 0;
            *label = col5Labels[row];
            *labelWidth = static_cast<uint16_t>(std::strlen(col5Labels[row]));
            *reg = &NamedIn(kFpu, col5[row])->info;
            if (fpu) {
                // The zeros for iptr and optr are placeholders, replaced below by a pointer type
                // that follows the kind of code at the execution address.
                static const uint16_t types[8] = {1, 1, kPrecisionType, kRoundingType, kInfinityType, 0, 0, 0};
                *type = types[row];
                if (row >= 5) {
                    uint8_t k = regs ? static_cast<uint8_t>(AddrClassOf(ExecutionAddress(regs))) : 1;
                    *type = (k & kClass32) ? kPointer32Type : (k & kClassReal) ? kRealModePointerType : kPointer16Type;
                }
            }
            // "extended", "nearest", "projective", "0000:00000000"
            static const uint16_t widths[8] = {0, 0, 8, 7, 10, 13, 13, 0};
            *valueWidth = widths[row];
            return 0;
        }
        }
        // Columns with fewer than eight names leave gaps, which are reported as empty cells so
        // that the rows stay aligned.
        if (!name) return 0;
        *label = name;
        *labelWidth = static_cast<uint16_t>(std::strlen(name));
        *reg = &NamedIn(kFpu, name)->info;
        *valueWidth = 1;
        if (fpu) *type = kFieldType;
        return 0;
    }
    return VectorPiece(i == 3, o, regs, piece, label, labelWidth, reg, type, valueWidth);
}

const MadHostTextId *RegSetToggleList(const MadRegSet *set) { return Set(set)->toggles; }

uint16_t RegSetToggle(const MadRegSet *set, uint16_t on, uint16_t off) {
    uint16_t &o = Options(set);
    uint16_t before = o;
    o = ToggleOptions(o, on, off);
    unsigned i = SetIndex(set);
    if (i >= 2) {
        // One element format at a time: the lowest newly set one wins.
        uint16_t formats = static_cast<uint16_t>(kElemByte | kElemWord | kElemDword | kElemQword | kElemFloat |
                                                 (i == 3 ? kElemDouble : 0));
        // Turning on doublewords (16) while bytes (4) are active gives 20; only 16 is new, so the
        // word keeps 16 and drops 4. If 16 and 64 arrive together, added & -added keeps 16. When
        // nothing is added, the formats stay as toggled, possibly with none set.
        uint16_t added = o & ~before & formats;
        if (added) o = static_cast<uint16_t>((o & ~formats) | (added & (0u - added)));
    }
    // Only a real flip of the extended bit is reported, since it can change which registers the
    // CPU set lists and how many.
    if (i == 0 && ((before ^ o) & kExtended)) {
        const HostSeam &s = GetHostSeam();
        if (s.Notify) s.Notify(s.Context, 8);
    }
    return o;
}

MadWalkResult RegWalk(const MadRegSet *set, const MadRegInfo *parent, MadRegWalkFn *fn, void *data) {
    uint8_t bit = Set(set)->bit;
    if (parent) {
        // Only the mm and xmm registers have parts (their elements).
        const VectorParts *v = VectorOf(parent);
        // A parent from another set, or one this machine does not have, yields no parts and is not
        // an error.
        if (!v || !(v->whole->sets & bit) || !Shown(*v->whole)) return 0;
        for (unsigned k = 0; k < v->count; ++k)
            if (MadWalkResult res = fn(&v->parts[k].info, data)) return res;
        return 0;
    }
    for (const X86RegInfo &r : kRegisters) {
        if (!(r.sets & bit) || !Shown(r)) continue;
        MadWalkResult res = fn(&r.info, data);
        if (res) return res;
    }
    return 0;
}

// Returns 0 for unchanged and 4 for changed. The instruction pointer has a third answer, 3, for
// having moved just to the next instruction.
uint16_t RegModified(const MadRegInfo *reg, const uint8_t *o, const uint8_t *n) {
    unsigned first = reg->bit_start, bits = reg->bit_size;
    if (first == kOffEip * 8) {
        uint32_t oldIp = GetU32(o, kOffEip), newIp = GetU32(n, kOffEip);
        if (oldIp == newIp && GetU16(o, kOffCs) == GetU16(n, kOffCs)) return 0;
        DisasmData d{};
        AddressRecord a = ExecutionAddress(o);
        // The comparison below relies on a having been advanced past the old instruction. With a
        // 2-byte instruction at 0x1000, a new eip of 0x1002 gives 3 and any other new address
        // gives 4. A size of 0 or a changed cs also gives 4.
        Disassemble(&d, &a, 0);
        return (d.Ins.Size && a.offset == newIp && GetU16(o, kOffCs) == GetU16(n, kOffCs)) ? 3 : 4;
    }
    // st(i) and its tag (and the MMX elements the display reads from st(i))
    // name a physical register by the top of stack: when the top moved,
    // compare with the old place of the same register.
    auto top = [](const uint8_t *b) { return (GetU16(b, kOffFpuStatus) >> 11) & 7u; };
    // After a push, top goes from 0 to 7 and moved is 7: the new st(0) is compared with the old
    // st(7), the same physical register. The remainder by 80 below keeps the position of an MMX
    // element within its register.
    unsigned moved = (top(n) - top(o)) & 7u;
    unsigned oldFirst = first;
    const unsigned stBit = kOffSt0 * 8, tagBit = kOffFpuTag * 8;
    if (moved && first >= stBit && first < stBit + 8 * 80)
        oldFirst = stBit + (((first - stBit) / 80 + moved) & 7u) * 80 + (first - stBit) % 80;
    else if (moved && bits == 2 && first >= tagBit && first < tagBit + 16)
        oldFirst = tagBit + (((first - tagBit) / 2 + moved) & 7u) * 2;
    // Comparing bit by bit handles one-bit flags and 128-bit registers alike, even when the old
    // and new places start at different bits.
    for (unsigned k = 0; k < bits; ++k) {
        unsigned a = oldFirst + k, b = first + k;
        if (((o[a / 8] >> (a % 8)) ^ (n[b / 8] >> (b % 8))) & 1) return 4;
    }
    return 0;
}

namespace {

// Host text ids of the named values.
constexpr MadHostTextId kTagNames[] = {38, 39, 40, 41};              // Valid, Zero, Nan, Empty
// The index is the field's value; value 1 has no name, so its id is 0.
constexpr MadHostTextId kPrecisionNames[] = {43, 0, 44, 45};         // single, -, double, extended
constexpr MadHostTextId kRoundingNames[] = {46, 47, 48, 49};         // nearest, down, up, chop
constexpr MadHostTextId kInfinityNames[] = {50, 51};                 // projective, affine
constexpr MadTypeHandle kReal80 = 24;

// A value beyond the table gives 0, the same answer as a value without a name.
template <size_t N>
MadHostTextId NameAt(const MadHostTextId (&names)[N], unsigned value) {
    return value < N ? names[value] : 0;
}

// Entry i pairs name i with value i. The list must have room for N entries; RegSetModify provides
// eight.
template <size_t N>
uint16_t Named(MadModifyEntry *list, const MadHostTextId (&names)[N]) {
    for (size_t i = 0; i < N; ++i) list[i] = {names[i], kMadNoType, static_cast<uint16_t>(i)};
    return N;
}

uint16_t Numbers(MadModifyEntry *list, unsigned count) {
    for (unsigned i = 0; i < count; ++i) list[i] = {0, kMadNoType, static_cast<uint16_t>(i)};
    return static_cast<uint16_t>(count);
}

}  // namespace

MadStatus RegSetModify(const MadRegInfo *reg, const MadModifyEntry **list, uint16_t *count) {
    // Shared by all calls, so a returned list is valid only until the next one.
    static MadModifyEntry entries[8];
    *list = nullptr;
    *count = 0;
    const std::string name = reg->name;
    // The two pointers offer no list of values: the caller gets status 1, a null list and a count
    // of 0.
    if (name == "iptr" || name == "optr") return 1;
    uint16_t n;
    // The width is checked along with the prefix so that only the two-bit tag fields get the tag
    // names.
    if (name.rfind("tag", 0) == 0 && reg->bit_size == 2) n = Named(entries, kTagNames);
    else if (name == "pc") n = Named(entries, kPrecisionNames);
    else if (name == "rc") n = Named(entries, kRoundingNames);
    else if (name == "ic") n = Named(entries, kInfinityNames);
    else if (name == "st" && reg->bit_size == 3) n = Numbers(entries, 8);
    else if (reg->bit_size == 80) {
        entries[0] = {0, kReal80, 0};
        n = 1;
    } else if (reg->bit_size == 1) n = Numbers(entries, 2);
    else {
        // Picks the narrowest hex type that holds the field: the 2-bit iopl gets 0, a 16-bit
        // register 1, a 32-bit one 2.
        MadTypeHandle t = reg->bit_size <= 8 ? 0 : reg->bit_size <= 16 ? 1 : reg->bit_size <= 32 ? 2 : 3;
        entries[0] = {0, t, 0};
        n = 1;
    }
    *list = entries;
    *count = n;
    return 0;
}

MadHostTextId NamedValueText(MadTypeHandle type, unsigned value) {
    switch (type) {
    case kPrecisionType: return NameAt(kPrecisionNames, value);
    case kRoundingType: return NameAt(kRoundingNames, value);
    case kInfinityType: return NameAt(kInfinityNames, value);
    case kTagType: return NameAt(kTagNames, value);
    default: return 0;
    }
}

// The registers the debug-information readers name by location item (items
// 0 to 4 are the frame, stack, execution point, object and data base).
const MadRegInfo *RegFromContextItem(uint16_t item) {
    static const char *const kItems[] = {
        "eax", "ebx", "ecx", "edx", "esi", "edi", "ebp", "esp",  // 5-12
        "efl", "eip",                                            // 13, 14
        "ds", "es", "ss", "cs", "fs", "gs",                      // 15-20
        "st0", "st1", "st2", "st3", "st4", "st5", "st6", "st7",  // 21-28
    };
    constexpr uint16_t kFirstItem = 5;
    // Items 5 to 28 map to indexes 0 to 23; anything outside, including the base items 0 to 4,
    // gives null.
    if (item < kFirstItem || item - kFirstItem >= static_cast<int>(std::size(kItems)) || !kItems[item - kFirstItem])
        return nullptr;
    const X86RegInfo *r = FindRegister(kItems[item - kFirstItem]);
    return r ? &r->info : nullptr;
}

// firstBit is the changed register's first bit in the block, so a narrow register such as sp is
// treated like esp, which starts at the same bit.
void RegUpdateEnd(uint16_t sets, uint16_t firstBit) {
    const HostSeam &s = GetHostSeam();
    if (!s.Notify) return;
    for (unsigned i = 0; i < 4; ++i)
        if (sets & kSets[i].bit) s.Notify(s.Context, 1);  // the set's registers changed
    // Codes 2, 3 and 4 go with the registers that form the execution, stack and frame addresses. A
    // change of ss sends both 3 and 4 because the stack and frame addresses share that segment.
    switch (firstBit) {
    case kOffEsp * 8: s.Notify(s.Context, 3); break;
    case kOffEip * 8: case kOffCs * 8: s.Notify(s.Context, 2); break;
    case kOffSs * 8: s.Notify(s.Context, 3); s.Notify(s.Context, 4); break;
    case kOffEbp * 8: s.Notify(s.Context, 4); break;
    default: break;
    }
}

}  // namespace x86
