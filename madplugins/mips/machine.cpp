// yastin's machine: the MIPS register block and descriptions, register
// sets and types, and the control-flow decisions of the MIPS instructions.
#include "madplugins/mips/mips_machine.h"

#include <cstring>
#include <iterator>

#include "madplugins/mips/mips_decode.h"
#include "madplugins/risc/types_table.h"
using namespace mips;
#include "madplugins/mips/mips_tables.h"

using namespace risc;
using namespace mips_tables;

namespace {

#define REG(name, type, bit, size, set, parts) {{name, type, bit, size}, 1, set, parts, 0},
const RiscRegInfo kRegs[] = {
#include "madplugins/mips/mips_registers.def"
};
#undef REG
#define FIELD(name, bit, size) {{name, 0, bit, size}, 1, kSetFpu, 0, 0},
const RiscRegInfo kFpcsrFields[] = {
#include "madplugins/mips/mips_fpcsr.def"
};
#undef FIELD
constexpr uint8_t kFpcsrKind = 4;
const FieldList kFieldLists[] = {{kFpcsrKind, kFpcsrFields, std::size(kFpcsrFields)}};

// Description indexes.
constexpr uint8_t kF0 = 0, kR0 = 32, kSymbolic = 64, kPc = 96, kLo = 97, kFpcsr = 99;
constexpr uint8_t kSp = kR0 + 29, kFp = kR0 + 30, kRa = kR0 + 31;
// The o32 calling convention: the result in v0, the arguments in a0-a3.
constexpr uint8_t kParms[] = {kR0 + 4, kR0 + 5, kR0 + 6, kR0 + 7, 0xff};

constexpr MadTypeHandle kHex32 = 2, kHex64 = 3, kDec32 = 10, kDec64 = 11, kReal = 14, kRealBits = 15;

const DisplayRow kCpuRows[] = {{kR0 + 1, 31, kHex64, kSymbolic + 1}, {kPc, 1, kHex64, 0xff}, {kLo, 2, kHex32, 0xff}};
const DisplayRow kFpuRows[] = {{kF0, 16, kReal, 0xff}, {kFpcsr, 1, kHex32, 0xff}};

const MadHostTextId kCpuToggles[] = {32, 33, 34, 35, 36, 37, 58, 59, 60, 0, 0, 0};
const MadHostTextId kFpuToggles[] = {32, 33, 34, 0, 0, 0};
const char *const kLevels[] = {"R2000", "R3000", "R4000", "R5000"};
const ContextRange kContexts[] = {{167, 32, kR0}, {199, 32, kF0}, {231, 1, kPc}, {232, 2, kLo}};

// Host text ids of the hexadecimal names.
constexpr HexNames kHexNames = {1, 76, 4, 77};
void FillTypes(TypeRow *rows) {
    IntegerAndRealRows(rows, kHexNames, false);
}
const TypeRow *Types() { return RowsOnce<16, FillTypes>(); }

MadTypeHandle ModifyType(const RiscRegInfo &reg) {
    return reg.info.type == kHex64 ? kHex64 : reg.info.type == kReal ? kReal : kHex32;
}

Machine BuildMachine() {
    Machine m = CommonMachine();
    SetTables(m, kRegs, kParms, kCpuRows, kFpuRows, kCpuToggles, kFpuToggles, kLevels, kContexts);
    m.blockSize = 536;
    m.fieldLists = kFieldLists;
    m.fieldListCount = std::size(kFieldLists);
    m.pcIndex = kPc;
    m.r0Index = kR0;
    m.spIndex = kSp;
    m.fpIndex = kFp;
    m.linkIndex = kRa;
    m.returnIndex = kR0 + 2;
    m.switches = {kHex64, kHex32, kDec64, kDec32, kReal, kRealBits, 0, true};
    m.types = Types();
    m.typeCount = 16;
    m.symbolicToggle = true;
    m.initialCpu = kToggleHex | kToggleSymbolic;
    m.specialNames[0] = "pc";
    m.specialNames[2] = "r30";
    m.modifyType = ModifyType;
    return m;
}

// ------------------------------------------------------------ control flow

int64_t Value64(const uint8_t *block, uint8_t engineReg) {
    if (engineReg <= kRegR0 || engineReg >= kRegR0 + 32) return 0;
    return static_cast<int64_t>(Get64(block, 64u * (engineReg - kRegR0)));
}

const DecodedOperand &Op(const DecodedIns &ins, unsigned i) { return ins.Operands[i < kMaxOperands ? i : 0]; }

// The operand holding the transfer's target: the first for j, jal and jr,
// the third for the two-register branches, the second for the others.
unsigned TargetOperand(const DecodedIns &ins) {
    switch (ins.Index) {
    case R_j: case R_jal: case R_jr: return 0;
    case R_beq: case R_beql: case R_bne: case R_bnel: return 2;
    default: return 1;
    }
}

// The target counted from `at`, the address the relative forms add to.
uint32_t TargetOf(uint32_t at, const DecodedIns &ins, const uint8_t *block) {
    const DecodedOperand &op = Op(ins, TargetOperand(ins));
    uint32_t t = op.Value;
    if ((op.Type & kOpKindMask) == kOpRelative) t += at;
    if (op.Base) t += RegisterValue(block, op.Base);
    return t;
}

uint8_t Direction(const DisasmData &d, const DecodedIns &ins, const uint8_t *block) {
    return TargetOf(d.Address.offset, ins, block) < d.Address.offset ? kDirBackward : kDirForward;
}

// Whether a conditional branch is taken on the registers.
bool Taken(const DecodedIns &ins, const uint8_t *block) {
    int64_t a = Value64(block, Op(ins, 0).Base), b = Value64(block, Op(ins, 1).Base);
    switch (ins.Index) {
    case R_beq: case R_beql: return a == b;
    case R_bne: case R_bnel: return a != b;
    case R_blez: case R_blezl: return a <= 0;
    case R_bgtz: case R_bgtzl: return a > 0;
    case R_bltz: case R_bltzl: case R_bltzal: case R_bltzall: return a < 0;
    default: return a >= 0;  // bgez and its likely and and-link forms
    }
}

uint8_t Control(const DisasmData &d, const DecodedIns &ins, const uint8_t *block) {
    switch (ins.Index) {
    case R_syscall: return kCtlInterrupt | kDirIndirect;
    case R_eret: return 0x50 | kDirIndirect;
    case R_j: return kCtlJump | kDirIndirect;
    case R_jr: return (Op(ins, 0).Base == kRegRa ? kCtlReturn : kCtlJump) | kDirIndirect;
    case R_jal: case R_jalr: return kCtlCall | kDirIndirect;
    case R_beq: case R_beql: case R_bne: case R_bnel: case R_bgez: case R_bgezl: case R_bgtz: case R_bgtzl:
    case R_blez: case R_blezl: case R_bltz: case R_bltzl:
        return static_cast<uint8_t>(kCtlConditional | kCtlJump | (Taken(ins, block) ? Direction(d, ins, block) : 0));
    case R_bgezal: case R_bgezall: case R_bltzal: case R_bltzall:
        return static_cast<uint8_t>(kCtlConditional | kCtlCall | (Taken(ins, block) ? Direction(d, ins, block) : 0));
    case R_teq: case R_teqi: case R_tge: case R_tgei: case R_tgeu: case R_tlt: case R_tlti: case R_tltu:
    case R_tne: case R_tnei:
        return 0xd0;
    default:
        return kCtlOther;
    }
}

bool Target(const DisasmData &, const DecodedIns &ins, const uint8_t *block, uint32_t &target) {
    target = TargetOf(ProgramCounter(block), ins, block);
    return true;
}

// Nothing is carried out here. A transfer runs its delay slot with it,
// which a register copy cannot do, and a branch that is not taken would
// stop in its delay slot, where the processor's own single step (and the
// trap's) never stops: the host steps every transfer through the trap.
MadStatus Simulate(const DisasmData &, const DecodedIns &, const uint8_t *, uint8_t *) { return 2; }

bool Undoable(const DecodedIns &ins) { return ins.Index == R_break || ins.Index == R_syscall || ins.Index == R_eret; }

uint16_t Access(const DecodedIns &ins) {
    switch (ins.Index) {
    case R_lb: case R_lbu: case R_lh: case R_lhu: case R_lw: case R_lwl: case R_lwr: case R_lwu: case R_ll:
    case R_ld: case R_ldl: case R_ldr: case R_lld: case R_lwc1: case R_ldc1:
        return kRefRead;
    case R_sb: case R_sh: case R_sw: case R_swl: case R_swr: case R_sc: case R_sd: case R_sdl: case R_sdr:
    case R_scd: case R_swc1: case R_sdc1:
        return kRefWrite;
    default:
        return 0;
    }
}

// The machine type and bytes of each access size (RefType); the left and
// right partial moves reach bytes of the aligned word or doubleword that
// holds the address only.
const AccessSize kAccessSizes[] = {
    {0, 0, false}, {0, 1, false}, {1, 2, false}, {2, 4, false}, {3, 8, false}, {13, 4, false}, {14, 8, false},
    {2, 4, true}, {3, 8, true},
};
static_assert(std::size(kAccessSizes) == kRefDoubleHolding + 1);

using UpStack = LevelUpStack;

// MIPS code keeps no frame chain to follow: the walk shows the current
// routine alone.
uint16_t UpStackLevel(uint8_t *state, const AddressRecord &start, AddressRecord *, AddressRecord *, AddressRecord *) {
    UpStack s;
    std::memcpy(&s, state, sizeof s);
    (void)start;
    if (s.firstLevel) {
        s.firstLevel = 0;
        std::memcpy(state, &s, sizeof s);
    }
    return 1;
}

Isa BuildIsa() {
    const uint8_t into[8] = {3, 1, 1, 3, 1, 3, 3, 3}, over[8] = {3, 1, 3, 3, 1, 3, 3, 3};
    Isa isa = IsaOf({Handle, DisasmStartup, Control, Target, Simulate, Undoable, Access}, into, over);
    isa.accessSizes = kAccessSizes;
    isa.accessSizeCount = std::size(kAccessSizes);
    isa.callSkipsDelaySlot = true;
    isa.stackBase = kRegR0 + 29;
    isa.zeroReg = kRegR0;
    isa.zeroBase = kRegR0;
    isa.firstIntegerReg = kRegR0;
    isa.breakWord = 0x0000000d;
    isa.branchWord = 0x10000003;
    isa.messageReg = kR0 + 4;
    SetStackWalk<UpStack>(isa, LevelUpStackInit, UpStackLevel);
    return isa;
}

}  // namespace

namespace mips {

const Machine &MachineDescription() { return BuiltOnce<Machine, BuildMachine>(); }
const Isa &InstructionSet() { return BuiltOnce<Isa, BuildIsa>(); }

}  // namespace mips
