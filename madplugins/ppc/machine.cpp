// tolmar's machine: the PowerPC register block and descriptions, register
// sets and types, the control-flow decisions and the prologue-reading stack
// walk.
#include "madplugins/ppc/ppc_machine.h"

#include <cstring>
#include <iterator>

#include "madplugins/ppc/ppc_decode.h"
#include "madplugins/risc/types_table.h"
using namespace ppc;
#include "madplugins/ppc/ppc_tables.h"

using namespace risc;
using namespace ppc_tables;

namespace {

// Each entry of the included list becomes one row here, so the order of that list fixes the
// description indexes below. The bit position and size are in bits; SwapRegisters divides both by
// 8.
#define REG(name, type, bit, size, set, parts) {{name, type, bit, size}, 1, set, parts, 0},
const RiscRegInfo kRegs[] = {
#include "madplugins/ppc/ppc_registers.def"
};
#undef REG

// Description indexes.
constexpr uint8_t kF0 = 0, kFpscr = 32, kR0 = 33, kSp = 65, kLr = 66, kCtr = 67, kIar = 68, kCr = 70, kXer = 71;
// These index kRegs and are not the decoder's register numbers: r0 is 33 here but kRegR0 is 1 in
// an operand. Mixing the two reads another register without any error.
constexpr uint8_t kR1 = kR0 + 1, kR3 = kR0 + 3, kR31 = kR0 + 31;
// r3 to r10, ended by 0xff in place of a count.
constexpr uint8_t kParms[] = {kR3, kR3 + 1, kR3 + 2, kR3 + 3, kR3 + 4, kR3 + 5, kR3 + 6, kR3 + 7, 0xff};

// These lie in the second half of the 32 type rows, the one FillTypes builds with false: 18 is 16
// + 2 and 30 is 16 + 14. Memory accesses use the first half through kAccessSizes.
constexpr MadTypeHandle kHex32 = 18, kHex64 = 19, kDec32 = 26, kDec64 = 27, kReal = 30, kRealBits = 31;

// A row covers a run of consecutive descriptions, so it depends on their order in kRegs. The
// counts add up to 32 + 4 + 2 = 38 pieces, numbered 0 to 37.
const DisplayRow kCpuRows[] = {{kR0, 32, kHex64, 0xff}, {kLr, 4, kHex64, 0xff}, {kCr, 2, kHex32, 0xff}};
const DisplayRow kFpuRows[] = {{kF0, 32, kReal, 0xff}, {kFpscr, 1, kHex32, 0xff}};

const MadHostTextId kCpuToggles[] = {32, 33, 34, 35, 36, 37, 0, 0, 0};
const MadHostTextId kFpuToggles[] = {32, 33, 34, 0, 0, 0};
const char *const kLevels[] = {"601", "603", "604", "620"};
const ContextRange kContexts[] = {{96, 32, kR0}, {128, 32, kF0}, {160, 3, kLr}, {164, 2, kCr}, {166, 1, kFpscr}};

// Host text ids of the hexadecimal names: &Byte, &HWord, &Word, &DWord.
constexpr HexNames kHexNames = {1, 70, 2, 3};
// Two sets of 16 rows fill exactly the 32 that Types reserves and BuildMachine reports as
// typeCount; the three sizes have to change together.
void FillTypes(TypeRow *rows) {
    IntegerAndRealRows(rows, kHexNames, true);
    IntegerAndRealRows(rows + 16, kHexNames, false);
}
const TypeRow *Types() { return RowsOnce<32, FillTypes>(); }

MadTypeHandle ModifyType(const RiscRegInfo &reg) {
    return reg.info.type == kHex64 ? kHex64 : reg.info.type == kReal ? kReal : kHex32;
}

Machine BuildMachine() {
    Machine m = CommonMachine();
    SetTables(m, kRegs, kParms, kCpuRows, kFpuRows, kCpuToggles, kFpuToggles, kLevels, kContexts);
    m.blockSize = 560;
    m.pcIndex = kIar;
    m.r0Index = kR0;
    m.spIndex = kR1;
    m.fpIndex = kR31;
    m.linkIndex = kLr;
    m.returnIndex = kR3;
    m.switches = {kHex64, kHex32, kDec64, kDec32, kReal, kRealBits, 0, true};
    m.types = Types();
    m.typeCount = 32;
    m.symbolicToggle = false;
    m.initialCpu = kToggleHex;
    m.specialNames[0] = "iar";
    m.specialNames[2] = "r31";
    m.modifyType = ModifyType;
    return m;
}

// ------------------------------------------------------------ control flow

const DecodedOperand &Op(const DecodedIns &ins, unsigned i) { return ins.Operands[i < kMaxOperands ? i : 0]; }
// Reads the low half of a 64-bit slot, so the block must already be in host form, as SwapRegisters
// leaves it.
uint32_t Low(const uint8_t *block, unsigned index) { return Low32(block, kRegs[index]); }

// Both the "ignore ctr" bit 0x04 and the "ignore condition" bit 0x10 must be set. BO 0x14 passes;
// 0x0c of a beq leaves 0x04 and does not.
bool Always(unsigned bo) { return (bo & 0x14) == 0x14; }

// Whether the branch goes by BO and BI on ctr (decremented) and cr.
bool Taken(const DecodedIns &ins, const uint8_t *block) {
    unsigned bo = Op(ins, 0).Value, bi = Op(ins, 1).Value;
    // The decrement is worked out on a copy, since the block is const. For bdnz (BO 0x10) a ctr of
    // 5 gives 4 and branches, while 1 gives 0 and falls through. A ctr of 0 wraps to 0xffffffff
    // and branches.
    bool ctrOk = (bo & 0x04) || (((Low(block, kCtr) - 1) != 0) != ((bo & 0x02) != 0));
    // BI counts from the most significant bit of cr: BI 2, the eq bit of cr0, is shifted down by
    // 29 and so tests 0x20000000.
    bool crBit = (Low(block, kCr) >> (31 - bi)) & 1;
    bool condOk = (bo & 0x10) || (crBit == ((bo & 0x08) != 0));
    return ctrOk && condOk;
}

uint32_t TargetOf(uint32_t at, const DecodedIns &ins, const uint8_t *block) {
    if (ins.Index == R_bclr) return Low(block, kLr);
    if (ins.Index == R_bcctr) return Low(block, kCtr);
    // b carries its target as the first operand, bc as the third after BO and BI. A relative value
    // is added modulo 2^32, so -8 at 0x10000 gives 0xfff8.
    const DecodedOperand &op = Op(ins, ins.Index == R_b ? 0 : 2);
    return (op.Type & kOpKindMask) == kOpRelative ? at + op.Value : op.Value;
}

uint8_t Direction(const DisasmData &d, const DecodedIns &ins, const uint8_t *block) {
    // The comparison is unsigned and strict, so a branch to itself counts as forward.
    return TargetOf(d.Address.offset, ins, block) < d.Address.offset ? kDirBackward : kDirForward;
}

bool TrapHolds(const DecodedIns &ins, const uint8_t *block) {
    unsigned to = Op(ins, 0).Value;
    bool doubleword = ins.Index == R_td || ins.Index == R_tdi;
    const DecodedOperand &ra = Op(ins, 1), &rb = Op(ins, 2);
    auto value = [&](const DecodedOperand &o) -> int64_t {
        if ((o.Type & kOpKindMask) == kOpImmediate) return static_cast<int32_t>(o.Value);
        // General registers take 8 bytes each from the start of the block: r3 is at bit 192, byte
        // 24. The word forms read 32 bits there, which is the low half in host form.
        unsigned bit = 64u * (o.Base - kRegR0);
        return doubleword ? static_cast<int64_t>(Get64(block, bit)) : static_cast<int32_t>(Get32(block, bit));
    };
    int64_t a = value(ra), b = value(rb);
    uint64_t ua = doubleword ? static_cast<uint64_t>(a) : static_cast<uint32_t>(a);
    uint64_t ub = doubleword ? static_cast<uint64_t>(b) : static_cast<uint32_t>(b);
    // One true relation among those selected by TO is enough. With a = -1 and b = 1 the signed
    // "less" (0x10) and the unsigned "greater" (0x01) both hold. TO 31 holds for any pair of
    // values.
    return ((to & 0x10) && a < b) || ((to & 0x08) && a > b) || ((to & 0x04) && a == b) || ((to & 0x02) && ua < ub) ||
           ((to & 0x01) && ua > ub);
}

uint8_t Control(const DisasmData &d, const DecodedIns &ins, const uint8_t *block) {
    bool link = ins.Flags & kFlagLK;
    switch (ins.Index) {
    case R_sc: return kCtlInterrupt | kDirIndirect;
    case R_rfi: return 0x50 | kDirIndirect;
    case R_b: return static_cast<uint8_t>((link ? kCtlCall : kCtlJump) | Direction(d, ins, block));
    case R_bc: case R_bcctr: case R_bclr: {
        unsigned bo = Op(ins, 0).Value;
        if (Always(bo)) {
            // LK is tested before the return case, so blrl is classed as a call although it goes
            // through lr.
            uint8_t kind = link ? kCtlCall : ins.Index == R_bclr ? kCtlReturn : kCtlJump;
            return static_cast<uint8_t>(kind | Direction(d, ins, block));
        }
        uint8_t cls = link ? 0xa0 : ins.Index == R_bclr ? 0xc0 : 0x90;
        // The class says the branch is conditional and the low bits say what it will do now: a beq
        // backwards gives 0x91 when cr0 eq is set and 0x90 when it is clear. The answer therefore
        // holds for this register block alone.
        return static_cast<uint8_t>(cls | (Taken(ins, block) ? Direction(d, ins, block) : 0));
    }
    case R_td: case R_tdi: case R_tw: case R_twi:
        return TrapHolds(ins, block) ? 0xd3 : 0xd0;
    default:
        return kCtlOther;
    }
}

// The host single-steps taken transfers: the plug-in does not compute them.
bool Target(const DisasmData &, const DecodedIns &, const uint8_t *, uint32_t &) { return false; }

// Answers 2 for any instruction and leaves the output block unwritten.
MadStatus Simulate(const DisasmData &, const DecodedIns &, const uint8_t *, uint8_t *) { return 2; }
bool Undoable(const DecodedIns &) { return false; }

// Loads and stores are the instructions whose names begin with l or st and
// that address memory (the cache and external-control moves do not count).
uint16_t Access(const DecodedIns &ins) {
    char name[16];
    MnemonicText(kPool, kInstructions[ins.Index].Name, name, sizeof name, false);
    if (name[0] == 'l') return kRefRead;
    // Two letters are needed for stores because sc and subfic also begin with s.
    if (name[0] == 's' && name[1] == 't') return kRefWrite;
    return 0;
}

// The machine type and bytes of each access size (RefType).
const AccessSize kAccessSizes[] = {
    {0, 0, false}, {0, 1, false}, {1, 2, false}, {2, 4, false}, {3, 8, false}, {13, 4, false}, {14, 8, false},
};
// The table is indexed by RefType, with row 0 for an operand without a reference, so a new size
// needs a row at its own number.
static_assert(std::size(kAccessSizes) == kRefReal64 + 1);

// A multiple move reaches every register from its first up to r31; a string
// move its byte count, from NB (0 meaning 32) or from the low seven bits of
// xer.
uint32_t AccessBytes(const DecodedIns &ins, const uint8_t *block, uint32_t element) {
    constexpr uint32_t kXerByteCount = 0x7f;
    switch (ins.Index) {
    // lmw r29 moves r29, r30 and r31: 32 - 29 = 3 registers, 12 bytes with a 4-byte element.
    case R_lmw: case R_stmw: return element * (32u - (Op(ins, 0).Base - kRegR0));
    case R_lswi: case R_stswi: return Op(ins, 2).Value;
    case R_lswx: case R_stswx: case R_lscbx: return Low(block, kXer) & kXerByteCount;
    default: return element;
    }
}

// Register blocks: the target keeps every register big-endian.
void SwapRegisters(uint8_t *block) {
    for (const RiscRegInfo &r : kRegs) {
        // Reversing these bytes a second time would put r1 back in its old order. Another
        // description that overlaps an earlier one would need the same exception.
        if (&r == &kRegs[kSp]) continue;  // the same bytes as r1
        uint8_t *p = block + r.info.bit_start / 8;
        unsigned n = r.info.bit_size / 8;
        for (unsigned i = 0; i < n / 2; ++i) std::swap(p[i], p[n - 1 - i]);
    }
}

// ------------------------------------------------------------ stack walk

using UpStack = LevelUpStack;

constexpr uint32_t kPrologueBytes = 64;
constexpr uint32_t kSprLr = 8;

uint16_t UpStackLevel(uint8_t *state, const AddressRecord &start, AddressRecord *exec, AddressRecord *frame,
                      AddressRecord *stack) {
    UpStack s;
    // The walk works on a copy and stores it back after the last check, so a failed level leaves
    // the state as it was.
    std::memcpy(&s, state, sizeof s);
    if (s.ra == 0 || s.sp == 0 || start.offset == 0) return 1;
    int32_t frameSize = 0;
    uint32_t base = s.sp;
    // -1 means that no register is known to hold a copy of lr.
    int lrCopy = -1;
    bool haveLrSlot = false, haveR31Slot = false;
    int32_t lrSlot = 0, r31Slot = 0;
    // The scan stops at exec, so at the innermost level only prologue instructions before the
    // current one count. It covers at most 64 bytes, or 16 instructions.
    for (uint32_t at = start.offset; at < exec->offset && at < start.offset + kPrologueBytes; at += kInsSize) {
        DisasmData d;
        DecodedIns ins;
        if (!DecodeAt(at, d, ins)) return 1;
        const DecodedOperand *op = ins.Operands;
        if (at == start.offset) {
            // A routine that does not open with stwu ends the walk. stwu r1,-32(r1) gives a frame
            // size of 32.
            if (ins.Index != R_stwu) return 1;
            frameSize = -static_cast<int32_t>(op[1].Value);
            continue;
        }
        unsigned reg = op[0].Base - kRegR0;
        // After mflr r0 the return address is in r0, and the next store of r0 marks its slot. A
        // copy of r1 into r31 moves the base to the frame pointer, so later changes of r1 no
        // longer matter.
        if (ins.Index == R_mfspr && op[1].Value == kSprLr) lrCopy = static_cast<int>(reg);
        else if (ins.Index == R_or && op[0].Base == kRegR0 + 31 && op[1].Base == kRegR0 + 1 && op[2].Base == kRegR0 + 1)
            base = s.fp;
        else if ((ins.Index == R_stw || ins.Index == R_stwu) && reg == 31) {
            r31Slot = static_cast<int32_t>(op[1].Value);
            haveR31Slot = true;
        } else if ((ins.Index == R_stw || ins.Index == R_stwu) && static_cast<int>(reg) == lrCopy) {
            lrSlot = static_cast<int32_t>(op[1].Value);
            haveLrSlot = true;
            // The copy is spent, so a later store from the same register is not mistaken for the
            // lr slot.
            lrCopy = -1;
        }
    }
    // s.sp was checked above, so a zero here means the base was taken from a zero frame pointer.
    if (base == 0) return 1;
    uint32_t sp, fp = s.fp, ra = s.ra;
    // Stopped before the prologue set a frame up: the caller's stack pointer
    // is the current one and lr holds the return address.
    bool noFrameYet = s.firstLevel && frameSize == 0;
    if (s.firstLevel) {
        s.firstLevel = 0;
        // A base of 0x1000 with a frame of 0x20 puts the caller's stack pointer at 0x1020. If lr
        // has not been stored yet, ra keeps the value from the state.
        sp = fp = base + static_cast<uint32_t>(frameSize);
        if (haveLrSlot && !ReadWord(base + static_cast<uint32_t>(lrSlot), true, ra)) return 1;
    } else {
        // Further up the prologue has run, so the word that stwu stored at the base leads to the
        // caller's frame, and the return address is the word 4 bytes above that frame's start.
        if (!ReadWord(base, true, sp) || !ReadWord(sp + 4, true, ra)) return 1;
        if (haveR31Slot && !ReadWord(base + static_cast<uint32_t>(r31Slot), true, fp)) return 1;
    }
    // The stack pointer must rise at each level, or a damaged chain could keep the walk going in
    // circles. The one exception is a stop before stwu, where it stays equal to the base.
    if (ra == 0 || (sp <= base && !noFrameYet)) return 1;
    s.sp = sp;
    s.fp = fp;
    s.ra = ra;
    std::memcpy(state, &s, sizeof s);
    *stack = {sp, stack->segment, stack->section};
    // The return address becomes the next position, and the next call needs the start of the
    // routine that contains it.
    exec->offset = ra;
    *frame = {sp, frame->segment, frame->section};
    return 0;
}

Isa BuildIsa() {
    // Stepping into gives 2 for each class; stepping over gives 4 for a call such as bl.
    const uint8_t into[8] = {2, 2, 2, 2, 2, 2, 2, 2}, over[8] = {2, 2, 4, 4, 2, 4, 4, 4};
    Isa isa = IsaOf({Handle, DisasmStartup, Control, Target, Simulate, Undoable, Access}, into, over);
    isa.accessSizes = kAccessSizes;
    isa.accessSizeCount = std::size(kAccessSizes);
    isa.accessBytes = AccessBytes;
    isa.callToNextSteps = true;
    isa.stackBase = kRegR0 + 1;
    isa.zeroBase = kRegR0;  // rA 0 of an address reads 0; rB 0 is r0
    isa.firstIntegerReg = kRegR0;
    // One function serves both directions because reversing the bytes twice restores them.
    isa.registersHost = SwapRegisters;
    isa.registersTarget = SwapRegisters;
    // The break is a trap followed by b +0xc, which jumps over an 8-byte marker. With the trap at
    // 0x10000, the branch at 0x10004 lands on 0x10010.
    isa.breakWord = 0x7fe00008;
    isa.branchWord = 0x4800000c;
    isa.messageReg = kR3;
    isa.bigEndianWords = true;
    SetStackWalk<UpStack>(isa, LevelUpStackInit, UpStackLevel);
    return isa;
}

}  // namespace

namespace ppc {

const Machine &MachineDescription() { return BuiltOnce<Machine, BuildMachine>(); }
const Isa &InstructionSet() { return BuiltOnce<Isa, BuildIsa>(); }

}  // namespace ppc
