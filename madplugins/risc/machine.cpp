/*
 * Answers a debugger host's questions about the registers and machine types of a RISC processor
 * from the tables of one Machine and the toggle options in the current State. SetMachine comes
 * first, since the table-driven routines reach everything through gMachine; StateInit then fills
 * the options, and RegisterStartup builds the part lists that RegWalk and RegSetPiece hand out.
 * Register values are not kept here: callers pass the register block, and the descriptions give
 * bit positions in it. The options changed by RegSetToggle decide how RegSetPiece types a value
 * and which flags FormatFlags returns.
 */
#include "madplugins/risc/machine.h"

#include <cstring>
#include <new>
#include <vector>

#include "dig/dip_records.h"

namespace risc {

namespace {

// Notification kinds of a changed stack and frame pointer.
constexpr uint8_t kNotifyStack = 3;
constexpr uint8_t kNotifyFrame = 4;

// Borrowed, not owned: the Machine has to outlive its use here, and the routines dereference this
// pointer without testing it for null.
const Machine *gMachine = nullptr;
State gDefaultState{};
// Never null: it starts at the fallback state, and SetCurrentState returns to that when given
// null.
State *gState = &gDefaultState;

struct RegSetRecord {
    SetIndex index;
    MadHostTextId name;
};
// Indexed by SetIndex, so the order of the two entries must match that enumeration. Their
// addresses are the set handles passed to the host.
const RegSetRecord kSets[2] = {{kSetCpu, 28}, {kSetFpu, 29}};

// A set is recognised by address alone, so a copy of a record, or any pointer but the FPU entry's,
// counts as the CPU set.
SetIndex IndexOf(const MadRegSet *set) {
    return set == &kSets[kSetFpu] ? kSetFpu : kSetCpu;
}

// Parts of the integer registers (b0-b7, h0-h3, w0-w1) and of the floating
// registers of Alpha AXP (t, g), built at start-up.
struct PartTemplate {
    const char *name;
    // A type handle, which is an index into Machine::types; a machine using these templates must
    // keep the matching types at those places in its table.
    uint16_t type;
    uint16_t offset;
    uint8_t bits;
};
const PartTemplate kIntegerParts[] = {
    {"b0", 0, 0, 8}, {"b1", 0, 8, 8}, {"b2", 0, 16, 8}, {"b3", 0, 24, 8}, {"b4", 0, 32, 8},
    {"b5", 0, 40, 8}, {"b6", 0, 48, 8}, {"b7", 0, 56, 8}, {"h0", 1, 0, 16}, {"h1", 1, 16, 16},
    {"h2", 1, 32, 16}, {"h3", 1, 48, 16}, {"w0", 2, 0, 32}, {"w1", 2, 32, 32},
};
// Must have as many entries as kIntegerParts, because RegisterStartup uses the length of that
// table for both.
const PartTemplate kAlphaIntegerParts[] = {
    {"b0", 0, 0, 8}, {"b1", 0, 8, 8}, {"b2", 0, 16, 8}, {"b3", 0, 24, 8}, {"b4", 0, 32, 8},
    {"b5", 0, 40, 8}, {"b6", 0, 48, 8}, {"b7", 0, 56, 8}, {"w0", 1, 0, 16}, {"w1", 1, 16, 16},
    {"w2", 1, 32, 16}, {"w3", 1, 48, 16}, {"l0", 2, 0, 32}, {"l1", 2, 32, 32},
};
const PartTemplate kFloatingParts[] = {{"t", 14, 0, 64}, {"g", 19, 0, 64}};
// RegWalk and RegUpdateEnd skip registers whose nonzero mode differs from this value.
uint8_t gCurrentMode = 0;

struct Parts {
    std::vector<std::vector<RiscRegInfo>> bySlot;  // per 64 bits of the block; ended by a null name
    std::vector<RiscRegInfo> narrow;               // 32-bit descriptions, by description index
} gParts;

// The slot is the register's 64-bit place in the block, so bit_start 128 gives slot 2. Null means
// no parts were built there, which also holds before RegisterStartup and after RegisterShutdown.
const std::vector<RiscRegInfo> *PartsOf(const RiscRegInfo &reg) {
    unsigned slot = reg.info.bit_start / 64;
    if (slot >= gParts.bySlot.size() || gParts.bySlot[slot].empty()) return nullptr;
    return &gParts.bySlot[slot];
}

const FieldList *FieldsOf(const RiscRegInfo &reg) {
    const Machine &m = *gMachine;
    for (unsigned i = 0; i < m.fieldListCount; ++i)
        if (m.fieldLists[i].kind == reg.partsKind) return &m.fieldLists[i];
    return nullptr;
}

// Tells parts built from the templates from those in a static field list. Floating parts count
// only if the machine has a VAX real type.
bool Generated(const RiscRegInfo &reg) {
    return reg.partsKind == kPartsInteger || (reg.partsKind == kPartsFloating && gMachine->switches.vaxReal);
}

// Returns the full text length even when the copy is cut: ten characters with a size of 4 store
// three and a null, and the result is 10. A size of 0 writes nothing.
size_t CopyText(const char *text, char *buf, uint16_t size) {
    size_t n = std::strlen(text);
    if (size) {
        size_t k = n < size - 1u ? n : size - 1u;
        std::memcpy(buf, text, k);
        buf[k] = 0;
    }
    return n;
}

}  // namespace

const Machine &CurrentMachine() { return *gMachine; }
void SetMachine(const Machine *machine) { gMachine = machine; }

Machine CommonMachine() {
    Machine m{};
    m.defaultTypes[0] = 0;
    m.defaultTypes[1] = 2;
    m.defaultTypes[2] = 12;
    m.defaultTypes[3] = kMadNoType;
    m.defaultTypes[4] = 14;
    m.initialFpu = 0;
    m.initialDisasm = kDisasmPseudo;
    m.specialNames[1] = "sp";
    // 0xff marks an unused entry; the zero left by the initialiser would make RegUpdateEnd clear
    // description 0.
    m.zeroIndexes[0] = m.zeroIndexes[1] = 0xff;
    return m;
}

// Assembles the value from the highest byte down, so the result does not depend on the byte order
// of the processor running this. Dividing by 8 drops the remainder, so the field must start on a
// byte boundary.
uint64_t Get64(const uint8_t *b, unsigned bit) {
    uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = v << 8 | b[bit / 8 + i];
    return v;
}
uint32_t Get32(const uint8_t *b, unsigned bit) {
    unsigned o = bit / 8;
    return uint32_t(b[o]) | uint32_t(b[o + 1]) << 8 | uint32_t(b[o + 2]) << 16 | uint32_t(b[o + 3]) << 24;
}
void Put32(uint8_t *b, unsigned bit, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[bit / 8 + i] = static_cast<uint8_t>(v >> (8 * i));
}
void Put64(uint8_t *b, unsigned bit, uint64_t v) {
    for (int i = 0; i < 8; ++i) b[bit / 8 + i] = static_cast<uint8_t>(v >> (8 * i));
}

State *CurrentState() { return gState; }
void SetCurrentState(State *state) { gState = state ? state : &gDefaultState; }
void StateInit(State *state) {
    state->sets[kSetCpu] = gMachine->initialCpu;
    state->sets[kSetFpu] = gMachine->initialFpu;
    state->disasm = gMachine->initialDisasm;
}

// A bit in both masks is flipped, one only in on is set, and one only in off is cleared. With
// options 1, on 3 and off 1, bit 0 flips to 0 and bit 1 is set, giving 2.
uint16_t ToggleOptions(uint16_t options, uint16_t on, uint16_t off) {
    uint16_t both = on & off;
    options ^= both;
    options |= on & ~both;
    options &= static_cast<uint16_t>(~(off & ~both));
    return options;
}

unsigned FormatFlags() {
    unsigned f = 0;
    if (gState->disasm & kDisasmPseudo) f |= 8;
    if (gState->disasm & kDisasmUpper) f |= kFormatUpperName | kFormatUpperRegs;
    if (gMachine->symbolicToggle && (gState->sets[kSetCpu] & kToggleSymbolic)) f |= 0x10;
    return f;
}

// Needs SetMachine first. RegWalk and RegSetPiece hand out pointers into the vectors built here,
// so running this again or calling RegisterShutdown leaves such pointers dangling.
uint16_t RegisterStartup() {
    const Machine &m = *gMachine;
    try {
        // The extra slot holds a last, incomplete group of 64 bits: a block of 20 bytes gives 160
        // / 64 + 1 = 3 slots.
        gParts.bySlot.assign(m.blockSize * 8u / 64 + 1, {});
        // Sized for all descriptions so that it shares their indexes; entries without a narrow
        // form stay zeroed.
        gParts.narrow.assign(m.regCount, RiscRegInfo{});
        for (unsigned i = 0; i < m.regCount; ++i) {
            const RiscRegInfo &r = m.regs[i];
            if (r.partsKind == kPartsInteger && m.switches.narrowDescription) {
                gParts.narrow[i] = r;
                gParts.narrow[i].info.bit_size = 32;
            }
            if (!Generated(r)) continue;
            auto &list = gParts.bySlot[r.info.bit_start / 64];
            if (!list.empty()) continue;  // an alias shares the list
            const PartTemplate *t = r.partsKind != kPartsInteger ? kFloatingParts
                                  : m.alphaPartNames                ? kAlphaIntegerParts
                                                                    : kIntegerParts;
            size_t n = r.partsKind == kPartsInteger ? std::size(kIntegerParts) : std::size(kFloatingParts);
            for (size_t k = 0; k < n; ++k) {
                RiscRegInfo p{};
                // Part offsets are relative to the register: h1 of a register at bit 128 starts at
                // bit 144 and is 16 bits wide.
                p.info = {t[k].name, t[k].type, static_cast<uint16_t>(r.info.bit_start + t[k].offset), t[k].bits};
                p.one = 1;
                p.set = r.set;
                list.push_back(p);
            }
            list.push_back(RiscRegInfo{});
        }
    } catch (const std::bad_alloc &) {
        // Memory may run out halfway, so the partly built lists are dropped before the failure is
        // reported.
        RegisterShutdown();
        return 0x400c;
    }
    return 0;
}

void RegisterShutdown() {
    gParts.bySlot.clear();
    // Clearing alone keeps the capacity; this asks for the storage itself to be given back.
    gParts.bySlot.shrink_to_fit();
    gParts.narrow.clear();
    gParts.narrow.shrink_to_fit();
}

MadWalkResult RegSetWalk(uint16_t kinds, MadRegSetWalkFn *fn, void *data) {
    // The CPU set comes before the FPU set, and a nonzero callback result ends the walk and is
    // passed on.
    if (kinds & 0x1)
        if (MadWalkResult r = fn(&kSets[kSetCpu], data)) return r;
    if (kinds & 0x4)
        if (MadWalkResult r = fn(&kSets[kSetFpu], data)) return r;
    return 0;
}

MadHostTextId RegSetName(const MadRegSet *set) { return kSets[IndexOf(set)].name; }

uint16_t RegSetLevel(const MadRegSet *set, char *buf, uint16_t size) {
    const Machine &m = *gMachine;
    const char *text = "";
    if (IndexOf(set) == kSetCpu && HostHas(76) && Host()->system_config) {
        const uint8_t *config = Host()->system_config();
        unsigned level = config ? config[0] : 0;
        // Levels count from 1, so level 1 reads entry 0; level 0 or one beyond the table leaves
        // the text empty.
        if (level >= 1 && level <= m.levelCount) text = m.levels[level - 1];
    }
    return static_cast<uint16_t>(CopyText(text, buf, size));
}

uint16_t RegSetPiece(const MadRegSet *set, uint16_t piece, const char **label, uint16_t *labelWidth,
                     const MadRegInfo **reg, MadTypeHandle *type, uint16_t *valueWidth) {
    const Machine &m = *gMachine;
    SetIndex index = IndexOf(set);
    const DisplayRow *rows = index == kSetCpu ? m.cpuRows : m.fpuRows;
    unsigned rowCount = index == kSetCpu ? m.cpuRowCount : m.fpuRowCount;
    uint16_t options = gState->sets[index];
    unsigned n = piece;
    // piece numbers the descriptions through all rows in turn. With rows of 4 and 3, piece 5
    // passes the first row, leaves n at 1 and picks the second description of the second row.
    for (unsigned r = 0; r < rowCount; ++r) {
        if (n >= rows[r].count) {
            n -= rows[r].count;
            continue;
        }
        unsigned first = rows[r].first;
        if (index == kSetCpu && rows[r].symbolicFirst != 0xff && (options & kToggleSymbolic))
            first = rows[r].symbolicFirst;
        unsigned d = first + n;
        const MadRegInfo *info = &m.regs[d].info;
        MadTypeHandle t = rows[r].type;
        const TypeSwitches &s = m.switches;
        if (index == kSetCpu) {
            // Narrowing must come before the switch to decimal below: with both toggles off, a
            // hex64 row becomes hex32 here and then dec32.
            if (!(options & kToggleExtended) && t == s.hex64) {
                t = s.hex32;
                // The narrow copy keeps the start bit, so in the little-endian block it covers the
                // low 32 bits.
                if (s.narrowDescription && m.regs[d].partsKind == kPartsInteger && d < gParts.narrow.size())
                    info = &gParts.narrow[d].info;
            }
            if (!(options & kToggleHex)) t = t == s.hex64 ? s.dec64 : t == s.hex32 ? s.dec32 : t;
        } else {
            // Hexadecimal wins over the VAX toggle when both are on.
            if ((options & kToggleHex) && t == s.real) t = s.realBits;
            else if (s.vaxReal && (options & kToggleVax) && t == s.real) t = s.vaxReal;
        }
        *label = m.regs[d].info.name;
        *labelWidth = 0;
        *reg = info;
        *type = t;
        *valueWidth = 0;
        return 0;
    }
    return 1;
}

MadStatus RegSetModify(const MadRegSet *, const MadRegInfo *reg, const MadModifyList **list, uint16_t *count) {
    // Static because the caller receives a pointer to it; the next call overwrites the entry.
    static MadModifyEntry entry;  // one machine type, no name
    *list = nullptr;
    *count = 0;
    MadTypeHandle t = gMachine->modifyType(*reinterpret_cast<const RiscRegInfo *>(reg));
    if (t == kMadNoType) return 1;
    entry = {0, t, 0};
    *list = &entry;
    *count = 1;
    return 0;
}

const MadHostTextId *RegSetToggleList(const MadRegSet *set) {
    return IndexOf(set) == kSetCpu ? gMachine->cpuToggles : gMachine->fpuToggles;
}

uint16_t RegSetToggle(const MadRegSet *set, uint16_t on, uint16_t off) {
    SetIndex index = IndexOf(set);
    uint16_t before = gState->sets[index];
    gState->sets[index] = ToggleOptions(before, on, off);
    // FormatFlags reads the same bit, so a change of it also alters disassembly text and the
    // display must be told. Other toggles send no notice.
    if (index == kSetCpu && gMachine->symbolicToggle && ((before ^ gState->sets[index]) & kToggleSymbolic))
        Notify(kMadNotifyDisasmDisplay);
    return gState->sets[index];
}

uint16_t RegModified(const MadRegInfo *reg, const uint8_t *o, const uint8_t *n) {
    const Machine &m = *gMachine;
    // The program counter is told by position and size. An unchanged value gives 0, a step of one
    // instruction, such as 0x1000 to 0x1004, gives 3, and any other move gives 4.
    if (reg->bit_start == m.regs[m.pcIndex].info.bit_start && reg->bit_size == m.regs[m.pcIndex].info.bit_size)
        return Get64(n, reg->bit_start) == Get64(o, reg->bit_start) ? 0
             : Get64(n, reg->bit_start) == Get64(o, reg->bit_start) + 4 ? 3 : 4;
    // Fields narrower than a byte are compared bit by bit, since a whole-byte compare would also
    // report changes of neighbouring fields.
    if (reg->bit_size < 8) {
        for (unsigned b = reg->bit_start; b < reg->bit_start + reg->bit_size; ++b)
            if (((o[b / 8] ^ n[b / 8]) >> (b % 8)) & 1) return 4;
        return 0;
    }
    return std::memcmp(o + reg->bit_start / 8, n + reg->bit_start / 8, (reg->bit_size + 7) / 8u) ? 4 : 0;
}

MadWalkResult RegWalk(const MadRegSet *set, const MadRegInfo *parent, MadRegWalkFn *fn, void *data) {
    const Machine &m = *gMachine;
    // With a parent the walk covers its parts and ignores the set; without one it covers the set's
    // registers. A nonzero callback result stops either walk.
    if (parent) {
        const RiscRegInfo &p = *reinterpret_cast<const RiscRegInfo *>(parent);
        if (Generated(p)) {
            if (const auto *list = PartsOf(p))
                for (const RiscRegInfo &part : *list) {
                    if (!part.info.name) break;
                    if (MadWalkResult r = fn(&part.info, data)) return r;
                }
        } else if (const FieldList *f = FieldsOf(p)) {
            for (unsigned i = 0; i < f->count; ++i)
                if (MadWalkResult r = fn(&f->fields[i].info, data)) return r;
        }
        return 0;
    }
    SetIndex index = IndexOf(set);
    for (unsigned i = 0; i < m.regCount; ++i) {
        if (m.regs[i].set != index) continue;
        if (m.regs[i].mode && m.regs[i].mode != gCurrentMode) continue;
        if (MadWalkResult r = fn(&m.regs[i].info, data)) return r;
    }
    return 0;
}

const MadRegInfo *RegFromContextItem(uint16_t item) {
    const Machine &m = *gMachine;
    for (unsigned i = 0; i < m.contextCount; ++i) {
        const ContextRange &c = m.contexts[i];
        // With firstItem 10, count 3 and firstRegister 5, item 12 gives description 7.
        if (item >= c.firstItem && item < c.firstItem + c.count) return &m.regs[c.firstRegister + item - c.firstItem].info;
    }
    return nullptr;
}

void SetCurrentMode(uint8_t mode) { gCurrentMode = mode; }

unsigned FrameIndex(const uint8_t *block) {
    return gMachine->frameIndex ? gMachine->frameIndex(block) : gMachine->fpIndex;
}

void RegUpdateEnd(uint8_t *block, uint16_t firstBit, uint16_t bitCount) {
    const Machine &m = *gMachine;
    // Clear the zero registers before any notification goes out, so that a written value is
    // already gone when the host reacts.
    for (uint8_t z : m.zeroIndexes)
        if (z != 0xff) Put64(block, m.regs[z].info.bit_start, 0);
    auto inside = [&](unsigned bit) {
        for (unsigned i = 0; i < m.regCount; ++i) {
            const RiscRegInfo &r = m.regs[i];
            if (r.mode && r.mode != gCurrentMode) continue;
            if (bit >= r.info.bit_start && bit < r.info.bit_start + r.info.bit_size) return true;
        }
        return false;
    };
    if (inside(firstBit) || inside(firstBit + bitCount)) Notify(kMadNotifyRegisters);
    // Only the first bit of the change is looked at, so at most one of these three notices is
    // sent.
    if (firstBit == m.regs[m.pcIndex].info.bit_start) Notify(kMadNotifyExecution);
    else if (firstBit == m.regs[m.spIndex].info.bit_start) Notify(kNotifyStack);
    else if (firstBit == m.regs[m.fpIndex].info.bit_start) Notify(kNotifyFrame);
}

MadStatus RegInspectAddr(const MadRegInfo *reg, const uint8_t *block, AddressRecord *out) {
    const RiscRegInfo &r = *reinterpret_cast<const RiscRegInfo *>(reg);
    const Machine &m = *gMachine;
    bool pc = reg->bit_start == m.regs[m.pcIndex].info.bit_start;
    // The program counter is exempt from the range, and an inspectEnd of 0 switches the range off.
    if (!pc && m.inspectEnd && (reg->bit_start < m.inspectFirst || reg->bit_start >= m.inspectEnd)) return 1;
    if (r.set == kSetFpu || reg->bit_size < 32) return 1;
    *out = {Get32(block, reg->bit_start), 0, 0};
    return 0;
}

// The match is exact, including case; the first description with the name wins, and null means
// none has it.
const RiscRegInfo *FindRegister(const char *name) {
    const Machine &m = *gMachine;
    for (unsigned i = 0; i < m.regCount; ++i)
        if (std::strcmp(m.regs[i].info.name, name) == 0) return &m.regs[i];
    return nullptr;
}

// ------------------------------------------------------------------ types

MadWalkResult TypeWalk(uint16_t mask, MadTypeWalkFn *fn, void *data) {
    const Machine &m = *gMachine;
    // Without this bit in the mask nothing is listed; with it, a type still needs a name and a
    // kind that shares a bit with the mask.
    if (!(mask & 0x40)) return 0;
    for (unsigned i = 0; i < m.typeCount; ++i) {
        if (!m.types[i].name || !(m.types[i].info.kind & mask)) continue;
        if (MadWalkResult r = fn(static_cast<MadTypeHandle>(i), data)) return r;
    }
    return 0;
}

MadHostTextId TypeName(MadTypeHandle type) { return type < gMachine->typeCount ? gMachine->types[type].name : 0; }
uint16_t TypePreferredRadix(MadTypeHandle type) {
    return type < gMachine->typeCount && gMachine->types[type].hex ? 16 : 10;
}
void TypeInfo(MadTypeHandle type, MadTypeInfoRecord *out) {
    *out = type < gMachine->typeCount ? gMachine->types[type].info : MadTypeInfoRecord{};
}

MadTypeHandle TypeDefault(uint8_t typeClass) {
    if (typeClass & 0x80) return kMadNoType;
    if (typeClass > 4 || typeClass == 3) return kMadNoType;
    return gMachine->defaultTypes[typeClass];
}

// The results are fixed handles, so each machine's type table must keep these types at these
// indexes. bySize steps through four consecutive handles for sizes 1, 2, 4 and 8: kind 1 with
// modifier 1 and size 4 gives 4 + 2 = 6, and with another modifier 8 + 2 = 10.
MadTypeHandle TypeForDipType(const TypeInfoRecord &ti) {
    auto bySize = [&](MadTypeHandle first) -> MadTypeHandle {
        switch (ti.size) {
        case 1: return first;
        case 2: return static_cast<MadTypeHandle>(first + 1);
        case 4: return static_cast<MadTypeHandle>(first + 2);
        case 8: return static_cast<MadTypeHandle>(first + 3);
        default: return kMadNoType;
        }
    };
    switch (ti.kind) {
    case 1: case 5: case 6: case 7: case 8:
        return bySize(ti.modifier == 1 ? 4 : 8);
    case 2: case 3: case 12: case 15:
        return 12;
    case 9:
        return ti.size == 4 ? 13 : ti.size == 8 ? 14 : kMadNoType;
    default:
        return kMadNoType;
    }
}

}  // namespace risc
