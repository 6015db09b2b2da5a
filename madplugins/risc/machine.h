// The description of one fixed-width machine that the shared RISC routines
// work from: its registers, register sets, display rows, types and the
// architecture's own decisions, each as a table or a routine pointer.
#pragma once

#include <cstddef>
#include <cstdint>

#include "dig/mad.h"
#include "madplugins/risc/risc.h"

namespace risc {

// Register sets and their toggle bits.
enum SetIndex : uint8_t { kSetCpu = 0, kSetFpu = 1 };
inline constexpr uint16_t kToggleHex = 0x1;
inline constexpr uint16_t kToggleExtended = 0x2;  // CPU: 64-bit values
inline constexpr uint16_t kToggleSymbolic = 0x4;  // CPU: symbolic register names
inline constexpr uint16_t kToggleVax = 0x2;       // FPU (Alpha AXP): VAX reals
inline constexpr uint16_t kDisasmPseudo = 0x1;
inline constexpr uint16_t kDisasmUpper = 0x2;

// Parts kinds of the register descriptions.
enum PartsKind : uint8_t { kPartsNone = 0, kPartsInteger = 1, kPartsFloating = 2 };

// A register description; the host reads the leading MadRegInfo.
struct RiscRegInfo {
    MadRegInfo info;
    uint8_t one;        // always 1
    uint8_t set;        // kSetCpu or kSetFpu
    uint8_t partsKind;  // kPartsInteger, kPartsFloating, or a static field list's kind
    uint8_t mode;       // Alpha AXP: the processor mode the register exists in (0 every mode)
};

// A static list of bit fields of one register (a parts kind of its own).
struct FieldList {
    uint8_t kind;
    const RiscRegInfo *fields;
    unsigned count;
};

// One display row: `count` descriptions from `first`, shown as `type`.
// `symbolicFirst` (when not 0xff) replaces `first` with the symbolic-names toggle on.
struct DisplayRow {
    uint8_t first;
    uint8_t count;
    MadTypeHandle type;
    uint8_t symbolicFirst;
};

// Machine types the display toggles turn a row's type into.
struct TypeSwitches {
    MadTypeHandle hex64, hex32, dec64, dec32;  // CPU: extended off, hexadecimal off
    MadTypeHandle real, realBits;              // FPU: hexadecimal on
    MadTypeHandle vaxReal;                     // FPU with the Vax toggle (0 none)
    bool narrowDescription;                    // extended off shows the 32-bit description
};

// One row of the type table.
struct TypeRow {
    MadHostTextId name;  // 0: not offered in walks
    bool hex;
    MadTypeInfoRecord info;
};

struct ContextRange {
    uint16_t firstItem;
    uint16_t count;
    uint8_t firstRegister;  // description index
};

struct Machine {
    uint16_t blockSize;
    const RiscRegInfo *regs;
    unsigned regCount;
    const FieldList *fieldLists;
    unsigned fieldListCount;
    unsigned pcIndex, spIndex, fpIndex, linkIndex, returnIndex;  // description indexes
    unsigned r0Index;  // the description of r0; rn is the n-th after it
    const uint8_t *parmIndexes;                                  // ended by 0xff
    unsigned parmCount;
    const DisplayRow *cpuRows;
    unsigned cpuRowCount;
    const DisplayRow *fpuRows;
    unsigned fpuRowCount;
    TypeSwitches switches;
    const MadHostTextId *cpuToggles;
    const MadHostTextId *fpuToggles;
    const char *const *levels;  // by SystemConfig byte 0, from 1
    unsigned levelCount;
    const ContextRange *contexts;
    unsigned contextCount;
    const TypeRow *types;
    unsigned typeCount;
    MadTypeHandle defaultTypes[5];  // MITYPEDEFAULT by class 0, 1, 2, (3), 4
    bool symbolicToggle;            // the CPU set has the symbolic-names toggle
    uint16_t initialCpu, initialFpu, initialDisasm;
    const char *specialNames[3];    // MIREGSPECIALNAME: pc, sp, fp
    // MIREGSETDISPLAYMODIFY: the machine type a new value is taken in, or
    // kMadNoType when the register cannot be changed.
    MadTypeHandle (*modifyType)(const RiscRegInfo &reg);
    // Alpha AXP: the integer parts are named b, w (16 bits) and l (32 bits).
    bool alphaPartNames;
    // Registers that always read zero, set back after every change (0xff none).
    uint8_t zeroIndexes[2];
    // MIREGINSPECTADDR: only first bits in [inspectFirst, inspectEnd) and the
    // program counter designate addresses (both 0: every integer register).
    uint16_t inspectFirst, inspectEnd;
    // The description of the frame pointer at the block's execution point
    // (null: fpIndex).
    unsigned (*frameIndex)(const uint8_t *block);
};

// Points `m` at a plug-in's tables, each with its length (the parameter list
// ends with 0xff, which it does not count).
template <size_t R, size_t P, size_t C, size_t F, size_t L, size_t X>
void SetTables(Machine &m, const RiscRegInfo (&regs)[R], const uint8_t (&parms)[P], const DisplayRow (&cpuRows)[C],
               const DisplayRow (&fpuRows)[F], const MadHostTextId *cpuToggles, const MadHostTextId *fpuToggles,
               const char *const (&levels)[L], const ContextRange (&contexts)[X]) {
    m.regs = regs;
    m.regCount = R;
    m.parmIndexes = parms;
    m.parmCount = P - 1;
    m.cpuRows = cpuRows;
    m.cpuRowCount = C;
    m.fpuRows = fpuRows;
    m.fpuRowCount = F;
    m.cpuToggles = cpuToggles;
    m.fpuToggles = fpuToggles;
    m.levels = levels;
    m.levelCount = L;
    m.contexts = contexts;
    m.contextCount = X;
}

const Machine &CurrentMachine();
void SetMachine(const Machine *machine);

// A description with what every RISC machine sets alike: the default types
// by class, no FPU options, pseudo instructions on, "sp" as the stack
// pointer's special name and no register that always reads zero.
Machine CommonMachine();

// A description built once, on first use.
template <class T, T (*Build)()>
const T &BuiltOnce() {
    static const T value = Build();
    return value;
}

// Register block access (little-endian host form).
uint64_t Get64(const uint8_t *block, unsigned bit);
uint32_t Get32(const uint8_t *block, unsigned bit);
void Put32(uint8_t *block, unsigned bit, uint32_t value);
void Put64(uint8_t *block, unsigned bit, uint64_t value);
inline uint32_t Low32(const uint8_t *block, const RiscRegInfo &reg) { return Get32(block, reg.info.bit_start); }

// The plug-in state: register-set options of the CPU and FPU sets, and the
// disassembly options.
struct State {
    uint16_t sets[2];
    uint16_t disasm;
};
inline constexpr uint16_t kStateSize = 6;
static_assert(sizeof(State) == kStateSize);
State *CurrentState();
void SetCurrentState(State *state);
void StateInit(State *state);
uint16_t ToggleOptions(uint16_t options, uint16_t on, uint16_t off);
// Format flags for the engine from the current state.
unsigned FormatFlags();

// Start-up of the parts lists; 0 or 0x400C.
uint16_t RegisterStartup();
void RegisterShutdown();

// Routines of the register sets (the MadRegSet pointers are the plug-in's).
MadWalkResult RegSetWalk(uint16_t kinds, MadRegSetWalkFn *fn, void *data);
MadHostTextId RegSetName(const MadRegSet *set);
uint16_t RegSetLevel(const MadRegSet *set, char *buf, uint16_t size);
uint16_t RegSetPiece(const MadRegSet *set, uint16_t piece, const char **label, uint16_t *labelWidth,
                     const MadRegInfo **reg, MadTypeHandle *type, uint16_t *valueWidth);
MadStatus RegSetModify(const MadRegSet *set, const MadRegInfo *reg, const MadModifyList **list, uint16_t *count);
const MadHostTextId *RegSetToggleList(const MadRegSet *set);
uint16_t RegSetToggle(const MadRegSet *set, uint16_t on, uint16_t off);
uint16_t RegModified(const MadRegInfo *reg, const uint8_t *oldBlock, const uint8_t *newBlock);
MadStatus RegInspectAddr(const MadRegInfo *reg, const uint8_t *block, AddressRecord *out);
MadWalkResult RegWalk(const MadRegSet *set, const MadRegInfo *parent, MadRegWalkFn *fn, void *data);
const MadRegInfo *RegFromContextItem(uint16_t item);
void RegUpdateEnd(uint8_t *block, uint16_t firstBit, uint16_t bitCount);
// Alpha AXP: the processor mode of the current register block (byte 540),
// which decides the registers a walk shows.
void SetCurrentMode(uint8_t mode);
unsigned FrameIndex(const uint8_t *block);
const RiscRegInfo *FindRegister(const char *name);

// Machine types.
MadWalkResult TypeWalk(uint16_t mask, MadTypeWalkFn *fn, void *data);
MadHostTextId TypeName(MadTypeHandle type);
uint16_t TypePreferredRadix(MadTypeHandle type);
void TypeInfo(MadTypeHandle type, MadTypeInfoRecord *out);
MadTypeHandle TypeDefault(uint8_t typeClass);
MadTypeHandle TypeForDipType(const TypeInfoRecord &ti);

}  // namespace risc
