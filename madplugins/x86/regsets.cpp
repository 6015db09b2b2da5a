#include "madplugins/x86/regsets.h"

#include <cstdio>
#include <cstring>

#include "dig/text_copy.h"
#include "madplugins/x86/addr.h"
#include "madplugins/x86/disasm_ops.h"
#include "madplugins/x86/regs.h"
#include "madplugins/x86/x86_decode.h"

namespace x86 {

namespace {

// Machine types of the values.
enum : uint16_t { kTByte = 0, kTWord = 1, kTDword = 2, kTQword = 3, kT128 = 0x10, kTTag = 0x11, kTPtr = 0x15, kTReal = 0x18 };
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

struct SetRecord {
    uint8_t bit;
    MadHostTextId name;
    uint16_t columns;
    const MadHostTextId *toggles;
};
constexpr MadHostTextId kCpuToggles[] = {32, 33, 34, 35, 36, 37, 67, 68, 69, 0};
constexpr MadHostTextId kFpuToggles[] = {32, 33, 34, 0};
constexpr MadHostTextId kMmxToggles[] = {32, 33, 34, 74, 74, 73, 1, 1, 0, 2, 2, 0, 3, 3, 0, 5, 5, 0, 16, 16, 0, 0};
constexpr MadHostTextId kXmmToggles[] = {32, 33, 34, 74, 74, 73, 1, 1, 0, 2, 2, 0, 3, 3, 0, 5, 5, 0, 16, 16, 0,
                                         17, 17, 0, 0};
const SetRecord kSets[4] = {{kCpu, 28, 0, kCpuToggles}, {kFpu, 29, 6, kFpuToggles}, {kMmx, 71, 1, kMmxToggles},
                            {kXmm, 72, 4, kXmmToggles}};

const SetRecord *Set(const MadRegSet *s) { return static_cast<const SetRecord *>(s); }
unsigned SetIndex(const MadRegSet *s) { return static_cast<unsigned>(Set(s) - kSets); }

uint16_t &Options(const MadRegSet *s) { return CurrentState()->regSet[SetIndex(s) & 3]; }

// Toggle bits of the set words.
enum : uint16_t { kHex = 1, kExtended = 2, kOs = 4 };
// MMX/XMM: bit 0 hex, bit 1 signed, bits 2-7 element formats byte..double.
enum : uint16_t { kElemByte = 4, kElemWord = 8, kElemDword = 16, kElemQword = 32, kElemFloat = 64, kElemDouble = 128 };

unsigned MachineLevel() {
    uint8_t cpu = SystemConfigByte(0);
    unsigned level = (cpu & 15) >= 3 ? 3 : (cpu & 15) == 2 ? 2 : 1;
    if (cpu & 0x20) return 5;
    if (cpu & 0x10) return 4;
    return level;
}
unsigned FpuLevel() { return SystemConfigByte(1) ? 1 : 0; }

bool Shown(const X86RegInfo &r) { return (r.level & 7) <= MachineLevel() && ((r.level >> 4) & 7) <= FpuLevel(); }

const X86RegInfo *Named(const char *n) {
    for (const X86RegInfo &r : kRegisters)
        if (std::strcmp(r.info.name, n) == 0) return &r;
    return nullptr;
}

// Labels in upper case, kept for the host to show.
const char *UpperName(const char *n) {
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

bool CodeIs32(const uint8_t *regs) { return regs && (AddrClassOf(ExecutionAddress(regs)) & kClass32); }

}  // namespace

const X86RegInfo *FindRegister(const char *name) { return Named(name); }

MadWalkResult RegSetWalk(uint16_t kinds, MadRegSetWalkFn *fn, void *data) {
    uint8_t cpu = SystemConfigByte(0);
    bool want[4] = {(kinds & 3) != 0, (kinds & 4) != 0, (kinds & 8) && (cpu & 0x10), (kinds & 16) && (cpu & 0x20)};
    for (unsigned i = 0; i < 4; ++i) {
        if (!want[i]) continue;
        MadWalkResult r = fn(&kSets[i], data);
        if (r) return r;
    }
    return 0;
}

MadHostTextId RegSetName(const MadRegSet *set) { return Set(set)->name; }

uint16_t RegSetLevel(const MadRegSet *set, char *buf, uint16_t size) {
    char text[24] = "";
    auto named = [&](unsigned n, const char *suffix) {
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
    if (i == 2) return (o & kElemByte) ? 8 : (o & kElemWord) ? 4 : (o & (kElemDword | kElemFloat)) ? 2 : 1;
    if (i == 3)
        return (o & kElemByte) ? 18 : (o & kElemWord) ? 10 : ((o & kElemDword) || ((o & kElemFloat) && !(o & kElemQword))) ? 6 : 4;
    return Set(set)->columns;
}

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
        unsigned bits = r->info.bit_size;
        *type = bits < 4 ? 17 : bits <= 16 ? ((o & kHex) ? 1 : 13) : ((o & kHex) ? 2 : 14);
        return 0;
    }
    if (i == 1) {
        if (piece >= 48) return 1;
        unsigned row = piece / 6, col = piece % 6;
        bool fpu = SystemConfigByte(1) != 0;
        static const char *const col2[8] = {"ie", "de", "ze", "oe", "ue", "pe", "sf", "es"};
        static const char *const col3[8] = {"st", "c0", "c1", "c2", "c3", nullptr, nullptr, nullptr};
        static const char *const col4[8] = {"im", "dm", "zm", "om", "um", "pm", "iem", nullptr};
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
                unsigned tag = (GetU16(regs, kOffFpuTag) >> (2 * row)) & 3;
                *type = (o & kHex) ? 25 : tag <= 1 ? 24 : tag == 2 ? 27 : 26;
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
                *type = 36;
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
            *reg = &Named(col5[row])->info;
            if (fpu) {
                static const uint16_t types[8] = {1, 1, 33, 34, 35, 0, 0, 0};
                *type = types[row];
                if (row >= 5) {
                    uint8_t k = regs ? static_cast<uint8_t>(AddrClassOf(ExecutionAddress(regs))) : 1;
                    *type = (k & kClass32) ? 39 : (k & kClassReal) ? 37 : 38;
                }
            }
            static const uint16_t widths[8] = {0, 0, 8, 7, 10, 0, 0, 0};  // "extended", "nearest", "projective"
            *valueWidth = widths[row];
            return 0;
        }
        }
        if (!name) return 0;
        *label = name;
        *labelWidth = static_cast<uint16_t>(std::strlen(name));
        *reg = &Named(name)->info;
        *valueWidth = 1;
        if (fpu) *type = 17;
        return 0;
    }
    // MMX and XMM: one piece per register, shown whole.
    unsigned count = 8;
    if (piece >= count) return 1;
    static const char *const mm[8] = {"mm0", "mm1", "mm2", "mm3", "mm4", "mm5", "mm6", "mm7"};
    static const char *const xmm[8] = {"xmm0", "xmm1", "xmm2", "xmm3", "xmm4", "xmm5", "xmm6", "xmm7"};
    const char *name = i == 2 ? mm[piece] : xmm[piece];
    *label = UpperName(name);
    *labelWidth = i == 2 ? 3 : 4;
    *reg = &Named(name)->info;
    *type = 3;
    return 0;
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
        uint16_t added = o & ~before & formats;
        if (added) o = static_cast<uint16_t>((o & ~formats) | (added & (0u - added)));
    }
    if (i == 0 && ((before ^ o) & kExtended)) {
        const HostSeam &s = GetHostSeam();
        if (s.Notify) s.Notify(s.Context, 8);
    }
    return o;
}

MadWalkResult RegWalk(const MadRegSet *set, const MadRegInfo *parent, MadRegWalkFn *fn, void *data) {
    if (parent) return 0;  // no parts are described
    uint8_t bit = Set(set)->bit;
    for (const X86RegInfo &r : kRegisters) {
        if (!(r.sets & bit) || !Shown(r)) continue;
        MadWalkResult res = fn(&r.info, data);
        if (res) return res;
    }
    return 0;
}

uint16_t RegModified(const MadRegInfo *reg, const uint8_t *o, const uint8_t *n) {
    unsigned first = reg->bit_start, bits = reg->bit_size;
    if (first == kOffEip * 8) {
        uint32_t oldIp = GetU32(o, kOffEip), newIp = GetU32(n, kOffEip);
        if (oldIp == newIp && GetU16(o, kOffCs) == GetU16(n, kOffCs)) return 0;
        DisasmData d{};
        AddressRecord a = ExecutionAddress(o);
        Disassemble(&d, &a, 0);
        return (d.Ins.Size && a.offset == newIp && GetU16(o, kOffCs) == GetU16(n, kOffCs)) ? 3 : 4;
    }
    for (unsigned b = first; b < first + bits; ++b)
        if (((o[b / 8] >> (b % 8)) ^ (n[b / 8] >> (b % 8))) & 1) return 4;
    return 0;
}

void RegUpdateEnd(uint16_t sets, uint16_t firstBit) {
    const HostSeam &s = GetHostSeam();
    if (!s.Notify) return;
    for (unsigned i = 0; i < 4; ++i)
        if (sets & kSets[i].bit) s.Notify(s.Context, 1);  // the set's registers changed
    switch (firstBit) {
    case kOffEsp * 8: s.Notify(s.Context, 3); break;
    case kOffEip * 8: case kOffCs * 8: s.Notify(s.Context, 2); break;
    case kOffSs * 8: s.Notify(s.Context, 3); s.Notify(s.Context, 4); break;
    case kOffEbp * 8: s.Notify(s.Context, 4); break;
    default: break;
    }
}

}  // namespace x86
