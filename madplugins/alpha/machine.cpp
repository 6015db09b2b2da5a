// greddle's machine: the Alpha AXP register block and descriptions,
// register sets and types, the control-flow decisions and the stack walk
// over the routine records the host keeps.
#include "madplugins/alpha/alpha_machine.h"

#include <cstring>
#include <iterator>

#include "dig/bytes.h"
#include "madplugins/alpha/alpha_decode.h"
#include "madplugins/risc/types_table.h"
using namespace alpha;
#include "madplugins/alpha/alpha_tables.h"

using namespace risc;
using namespace alpha_tables;

namespace {

// Rows of the .def file become table entries in order, so that order fixes the description indexes
// below; a row inserted in the middle shifts them.
#define REG(name, type, bit, size, set, parts, mode) {{name, type, bit, size}, 1, set, parts, mode},
const RiscRegInfo kRegs[] = {
#include "madplugins/alpha/alpha_registers.def"
};
#undef REG
#define FPCR(name, bit, size) {{name, 0, bit, size}, 1, kSetFpu, 0, 0},
#define PSR(name, bit, size)
const RiscRegInfo kFpcrFields[] = {
#include "madplugins/alpha/alpha_fields.def"
};
#undef FPCR
#undef PSR
// The field list is read a second time with the other macro empty, which splits one .def into two
// tables.
#define FPCR(name, bit, size)
#define PSR(name, bit, size) {{name, 0, bit, size}, 1, kSetCpu, 0, 0},
const RiscRegInfo kPsrFields[] = {
#include "madplugins/alpha/alpha_fields.def"
};
#undef FPCR
#undef PSR
const FieldList kFieldLists[] = {{3, kFpcrFields, std::size(kFpcrFields)}, {5, kPsrFields, std::size(kPsrFields)}};

// Description indexes.
constexpr uint8_t kF0 = 0, kR0 = 32, kFpcr = 64, kSymbolic = 65, kFir = 96, kSoftFpcr = 97, kPsr = 98;
// Description indexes run one below the engine's register numbers: r15 is 47 here and 48 in a
// decoded operand. Code that takes a register from an operand has to convert it.
constexpr uint8_t kV0 = kR0, kFpReg = kR0 + 15, kRaReg = kR0 + 26, kSpReg = kR0 + 30, kZeroReg = kR0 + 31;
constexpr uint8_t kSymbolicFp = kSymbolic + 15, kSymbolicSp = kSymbolic + 30;
constexpr uint8_t kParms[] = {kR0 + 16, kR0 + 17, kR0 + 18, kR0 + 19, kR0 + 20, kR0 + 21, 0xff};

constexpr MadTypeHandle kHex32 = 2, kHex64 = 3, kDec32 = 10, kDec64 = 11, kReal = 14, kRealBits = 15, kGFloat = 19;

// The count is 31 rather than 32 because r31, like f31 in the next table, reads as zero and is
// left out.
const DisplayRow kCpuRows[] = {{kR0, 31, kHex64, kSymbolic}, {kFir, 1, kHex64, 0xff}, {kPsr, 1, kHex32, 0xff}};
const DisplayRow kFpuRows[] = {{kF0, 31, kReal, 0xff}, {kFpcr, 1, kHex64, 0xff}, {kSoftFpcr, 1, kHex64, 0xff}};

const MadHostTextId kCpuToggles[] = {32, 33, 34, 35, 36, 37, 58, 59, 60, 0, 0, 0};
const MadHostTextId kFpuToggles[] = {32, 33, 34, 55, 56, 57, 0, 0, 0};
const char *const kLevels[] = {"21064", "21164"};
const ContextRange kContexts[] = {{31, 32, kR0}, {63, 32, kF0}, {95, 1, kFir}};

// Host text ids: &Byte, &HWord, LWo&rd, &QWord; the VAX reals' names.
constexpr HexNames kHexNames = {1, 70, 4, 5};
constexpr MadHostTextId kFFloating = 52, kGFloating = 53, kDFloating = 54;

// The code in plugin_only is what VaxLayoutOf goes by; it equals the type's row, 16 to 18.
MadTypeInfoRecord Vax(uint16_t bits, uint8_t code) {
    MadTypeInfoRecord r;
    r.kind = kMadTypeReal;
    r.plugin_only = code;
    r.bits = bits;
    return r;
}

// The VAX layouts as ordinary reals with their biases, for conversions.
MadTypeInfoRecord VaxLayout(uint16_t bits, uint16_t bias, uint8_t expPos, uint16_t expWidth) {
    // The exponent has to end just below the sign in the top bit: 52 + 11 is 63 for G, 55 + 8 is
    // 63 for D and 23 + 8 is 31 for F.
    MadTypeInfoRecord r;
    r.kind = kMadTypeReal;
    r.bits = bits;
    r.top_bit = static_cast<uint16_t>(bits - 1);
    r.encoding = kMadIeeeReal;
    r.real.exponent_bias = bias;
    r.real.exponent_pos = expPos;
    r.real.flags = kMadRealImplicitLeadingBit;
    r.real.exponent_width = expWidth;
    r.real.exponent_width_minus1 = static_cast<uint16_t>(expWidth - 1);
    return r;
}

void FillTypes(TypeRow *rows) {
    IntegerAndRealRows(rows, kHexNames, false);
    // Rows 16 to 18 are the named VAX types. Rows 19 to 21 have no name and hold the layouts of G,
    // D and F, in that order, for VaxLayoutOf.
    rows[16] = {kFFloating, false, Vax(32, 16)};
    rows[17] = {kGFloating, false, Vax(64, 17)};
    rows[18] = {kDFloating, false, Vax(64, 18)};
    // A VAX real is 0.1f x 2^(e - 128) (G: 1024), which is 1.f x
    // 2^(e - 129): as an ordinary real with a hidden bit its bias is one
    // more than the VAX excess.
    rows[19] = {0, false, VaxLayout(64, 1025, 52, 11)};
    rows[20] = {0, false, VaxLayout(64, 129, 55, 8)};
    rows[21] = {0, false, VaxLayout(32, 129, 23, 8)};
}
// The 22 has to cover row 21 and agree with typeCount in BuildMachine.
const TypeRow *Types() { return RowsOnce<22, FillTypes>(); }

// r31 and f31 always read zero: they take no new value.
MadTypeHandle ModifyType(const RiscRegInfo &reg) {
    // Comparing the place in the register block rather than the description index also covers a
    // second description of the same bits.
    if (reg.info.bit_start == kRegs[kZeroReg].info.bit_start || reg.info.bit_start == kRegs[kF0 + 31].info.bit_start)
        return kMadNoType;
    return reg.info.type == kReal ? kReal : kHex64;
}

// The routine holding the pc decides: fp when its prologue copies sp there, otherwise sp, also
// when no routine record is found.
unsigned FramePointerAt(const uint8_t *block) {
    return UsesFramePointer(Low32(block, kRegs[kFir])) ? kSymbolicFp : kSymbolicSp;
}

Machine BuildMachine() {
    Machine m = CommonMachine();
    SetTables(m, kRegs, kParms, kCpuRows, kFpuRows, kCpuToggles, kFpuToggles, kLevels, kContexts);
    // The last byte, 540, holds the mode that KeepMode passes on.
    m.blockSize = 541;
    m.fieldLists = kFieldLists;
    m.fieldListCount = std::size(kFieldLists);
    m.pcIndex = kFir;
    m.r0Index = kR0;
    m.spIndex = kSpReg;
    m.fpIndex = kFpReg;
    m.linkIndex = kRaReg;
    m.returnIndex = kV0;
    m.switches = {kHex64, kHex32, kDec64, kDec32, kReal, kRealBits, kGFloat, false};
    m.types = Types();
    m.typeCount = 22;
    m.symbolicToggle = true;
    m.initialCpu = kToggleHex | kToggleSymbolic;
    m.specialNames[0] = "fir";
    m.specialNames[2] = "fp";
    m.modifyType = ModifyType;
    m.alphaPartNames = true;
    m.zeroIndexes[0] = kZeroReg;
    m.zeroIndexes[1] = kF0 + 31;
    m.inspectFirst = 2048;
    m.inspectEnd = 4160;
    m.frameIndex = FramePointerAt;
    return m;
}

// ------------------------------------------------------------ control flow

const DecodedOperand &Op(const DecodedIns &ins, unsigned i) { return ins.Operands[i < kMaxOperands ? i : 0]; }

// r31 and numbers outside the integer registers read as 0, so beq on r31 tests true.
int64_t Integer(const uint8_t *block, uint8_t engineReg) {
    if (engineReg < kRegR0 || engineReg >= kRegZero) return 0;
    return static_cast<int64_t>(Get64(block, kRegs[kR0 + engineReg - kRegR0].info.bit_start));
}
// These are the raw 64 register bits, not a converted number; FloatingTest works on them as they
// are.
uint64_t Floating(const uint8_t *block, uint8_t engineReg) {
    if (engineReg < kRegF0 || engineReg >= kRegFZero) return 0;
    return Get64(block, kRegs[kF0 + engineReg - kRegF0].info.bit_start);
}

// Operand 1 is the destination. A branch at 0x1000 with a field of 3 has the value 16 and the
// target 0x1010; a register jump has the value 0 and gets its address from the base. Base 0 means
// no register, as engine numbers start at 1.
uint32_t TargetOf(uint32_t at, const DecodedIns &ins, const uint8_t *block) {
    const DecodedOperand &op = Op(ins, 1);
    uint32_t t = op.Value;
    if ((op.Type & kOpKindMask) == kOpRelative) t += at;
    if (op.Base) t += RegisterValue(block, op.Base) & ~3u;  // jumps ignore the low two bits
    return t;
}

// The comparison is strict, so a branch to its own address counts as forward.
uint8_t Direction(const DisasmData &d, const DecodedIns &ins, const uint8_t *block) {
    return TargetOf(d.Address.offset, ins, block) < d.Address.offset ? kDirBackward : kDirForward;
}

// Integer tests on sign, zero and the low bit; floating tests on the sign
// and value (either zero is zero).
bool IntegerTest(unsigned index, int64_t v) {
    // A branch and its conditional move share a test on the full signed 64 bits. The default
    // answers for the two low-bit-set forms, so callers must pass no other index.
    switch (index) {
    case R_beq: case R_cmoveq: return v == 0;
    case R_bne: case R_cmovne: return v != 0;
    case R_blt: case R_cmovlt: return v < 0;
    case R_ble: case R_cmovle: return v <= 0;
    case R_bgt: case R_cmovgt: return v > 0;
    case R_bge: case R_cmovge: return v >= 0;
    case R_blbc: case R_cmovlbc: return !(v & 1);
    default: return v & 1;  // blbs, cmovlbs
    }
}

bool FloatingTest(unsigned index, uint64_t bits) {
    // Shifting out the sign makes 0x8000000000000000 zero as well, and negative then excludes it:
    // minus zero passes fbge and fails fblt.
    bool zero = (bits << 1) == 0, negative = (bits >> 63) && !zero;
    switch (index) {
    case R_fbeq: case R_fcmoveq: return zero;
    case R_fbne: case R_fcmovne: return !zero;
    case R_fblt: case R_fcmovlt: return negative;
    case R_fble: case R_fcmovle: return negative || zero;
    case R_fbgt: case R_fcmovgt: return !negative && !zero;
    default: return !negative;  // fbge, fcmovge
    }
}

// Joins a kind with a direction. A conditional branch without direction bits is not taken, which
// Simulate relies on. The block must hold the registers from before the instruction.
uint8_t Control(const DisasmData &d, const DecodedIns &ins, const uint8_t *block) {
    switch (ins.Index) {
    case R_call_pal: return kCtlInterrupt | kDirIndirect;
    case R_br: return static_cast<uint8_t>(kCtlJump | Direction(d, ins, block));
    case R_jmp: return kCtlJump | kDirIndirect;
    case R_jsr: case R_jsr_coroutine: case R_bsr: return kCtlCall | kDirIndirect;
    case R_ret: return kCtlReturn | kDirIndirect;
    case R_beq: case R_bne: case R_blt: case R_ble: case R_bgt: case R_bge: case R_blbc: case R_blbs:
        return static_cast<uint8_t>(kCtlConditional | kCtlJump |
                                    (IntegerTest(ins.Index, Integer(block, Op(ins, 0).Base)) ? Direction(d, ins, block) : 0));
    case R_fbeq: case R_fbne: case R_fblt: case R_fble: case R_fbgt: case R_fbge:
        return static_cast<uint8_t>(kCtlConditional | kCtlJump |
                                    (FloatingTest(ins.Index, Floating(block, Op(ins, 0).Base)) ? Direction(d, ins, block) : 0));
    case R_cmoveq: case R_cmovne: case R_cmovlt: case R_cmovle: case R_cmovgt: case R_cmovge: case R_cmovlbc: case R_cmovlbs:
        // Operand 0 is tested as for a branch: 0x83 when the move takes place, 0x80 when it does
        // not.
        return IntegerTest(ins.Index, Integer(block, Op(ins, 0).Base)) ? 0x83 : 0x80;
    case R_fcmoveq: case R_fcmovne: case R_fcmovlt: case R_fcmovle: case R_fcmovgt: case R_fcmovge:
        return FloatingTest(ins.Index, Floating(block, Op(ins, 0).Base)) ? 0x83 : 0x80;
    default:
        return kCtlOther;
    }
}

bool Target(const DisasmData &, const DecodedIns &ins, const uint8_t *block, uint32_t &target) {
    // The address comes from the pc in the block, while Control takes it from d, so both must
    // describe the same instruction.
    target = TargetOf(ProgramCounter(block), ins, block);
    return true;
}

MadStatus Simulate(const DisasmData &d, const DecodedIns &ins, const uint8_t *in, uint8_t *out) {
    const Machine &m = CurrentMachine();
    uint8_t cls = Control(d, ins, in);
    unsigned pc = kRegs[kFir].info.bit_start;
    uint32_t at = Get32(in, pc);
    if (cls & kCtlDirMask) {
        uint8_t kind = cls & kCtlKindMask;
        // call_pal ends here: it is classed as an interrupt with a direction, and nothing has been
        // written to out yet.
        if (kind != kCtlJump && kind != kCtlCall && kind != kCtlReturn) return 2;
    }
    // memmove lets in and out be the same block. The order below allows it too: the target and the
    // return address are read before the link register and the pc are replaced.
    std::memmove(out, in, m.blockSize);
    if (!(cls & kCtlDirMask)) {
        Put32(out, pc, at + kInsSize);
        return 0;
    }
    uint32_t target = TargetOf(at, ins, in);
    uint8_t link = Op(ins, 0).Base;
    // In a conditional branch operand 0 is the tested register and must stay as it is. Otherwise
    // it receives the address of the next instruction, unless it is r31, which discards it.
    if (!(cls & kCtlConditional) && link >= kRegR0 && link < kRegZero)
        Put64(out, kRegs[kR0 + link - kRegR0].info.bit_start, (Get64(in, pc) + kInsSize));
    Put32(out, pc, target);
    return 0;
}

// Lists the PAL instructions, and the locked loads and conditional stores that work through the
// processor's lock flag.
bool Undoable(const DecodedIns &ins) {
    switch (ins.Index) {
    case R_call_pal: case R_pal19: case R_pal1b: case R_pal1d: case R_pal1e: case R_pal1f:
    case R_ldl_l: case R_ldq_l: case R_stl_c: case R_stq_c:
        return true;
    default:
        return false;
    }
}

// lda and the register jumps also have a base and displacement operand but touch no data there, so
// they give 0.
uint16_t Access(const DecodedIns &ins) {
    switch (ins.Index) {
    case R_ldl: case R_ldl_l: case R_ldq: case R_ldq_l: case R_ldq_u: case R_lds: case R_ldt: case R_ldf: case R_ldg:
        return kRefRead;
    case R_stl: case R_stl_c: case R_stq: case R_stq_c: case R_stq_u: case R_sts: case R_stt: case R_stf: case R_stg:
        return kRefWrite;
    default:
        return 0;
    }
}

// The machine type and bytes of each access size (RefType); the VAX G
// loads and stores also move D values, which the walk names as G.
const AccessSize kAccessSizes[] = {
    {0, 0, false}, {2, 4, false}, {3, 8, false}, {13, 4, false}, {14, 8, false}, {3, 8, true}, {16, 4, false},
    {17, 8, false},
};
// The table is indexed by RefType, row 0 standing for operands without a size. Row 5 has the type
// and length of row 2 and differs in its flag. A new RefType needs its row in the same place.
static_assert(std::size(kAccessSizes) == kRefVaxG + 1);

void KeepMode(uint8_t *block) { SetCurrentMode(block[540]); }

// ------------------------------------------------------------ VAX reals

constexpr uint8_t kVaxF = 16, kVaxG = 17, kVaxD = 18;

// The ordinary-real description of a VAX type (null for other types).
const MadTypeInfoRecord *VaxLayoutOf(const MadTypeInfoRecord *type) {
    // A null type counts as code 0 and gives null. The layouts are not in the order of the codes,
    // so these indexes must follow FillTypes.
    switch (type ? type->plugin_only : 0) {
    case kVaxF: return &Types()[21].info;
    case kVaxG: return &Types()[19].info;
    case kVaxD: return &Types()[20].info;
    default: return nullptr;
    }
}

// VAX keeps the 16-bit word with sign and exponent first: the words of an F
// value are swapped, those of a G or D value reversed, to read as one
// little-endian number. The same exchange goes back.
void ExchangeWords(const void *from, void *to, unsigned bits) {
    // Bytes inside a word keep their order. The F value 1.0 is stored as 80 40 00 00 and becomes
    // 00 00 80 40, or 0x40800000, whose exponent 129 less the bias 129 is 0. The buffers must not
    // overlap, because output is written while input is still to be read.
    const uint8_t *f = static_cast<const uint8_t *>(from);
    uint8_t *t = static_cast<uint8_t *>(to);
    unsigned words = bits / 16;
    for (unsigned i = 0; i < words; ++i) {
        t[2 * i] = f[2 * (words - 1 - i)];
        t[2 * i + 1] = f[2 * (words - 1 - i) + 1];
    }
}

MadStatus VaxToString(uint16_t radix, const MadTypeInfoRecord *type, const void *value, uint16_t *length, char *buf) {
    const MadTypeInfoRecord *layout = VaxLayoutOf(type);
    const MadHostTable *h = Host();
    // HostHas is asked before the entry is read, since a shorter host table would not contain it.
    if (!layout || !HostHas(88) || !h->type_to_string) return 2;
    uint8_t ordered[8];
    ExchangeWords(value, ordered, layout->bits);
    return h->type_to_string(radix, layout, ordered, length, buf);
}

MadStatus VaxConvert(const MadTypeInfoRecord *st, const void *src, const MadTypeInfoRecord *dt, void *dst,
                     uint16_t segment) {
    const MadTypeInfoRecord *from = VaxLayoutOf(st), *to = VaxLayoutOf(dt);
    const MadHostTable *h = Host();
    // One side at least has to be a VAX type; a side that is not goes to the host as it came.
    if ((!from && !to) || !HostHas(84) || !h->type_convert) return 2;
    uint8_t in[8], out[8];
    if (from) ExchangeWords(src, in, from->bits);
    MadStatus s = h->type_convert(from ? from : st, from ? in : src, to ? to : dt, to ? out : dst, segment);
    // A VAX result reaches dst after the host has succeeded, so a failed conversion leaves dst as
    // it was.
    if (s == 0 && to) ExchangeWords(out, dst, to->bits);
    return s;
}

// ------------------------------------------------------------ stack walk

using UpStack = FrameRegisters;

MadStatus UpStackInit(uint8_t *state, const uint8_t *block) {
    UpStack s = FrameRegistersOf(block);
    std::memcpy(state, &s, sizeof s);
    return 0;
}

constexpr uint32_t kCopySpToFp = 0x47fe040f;  // bis zero, sp, fp

// Goes up one frame by replaying the prologue of the routine at exec: it gathers the frame size
// and save slots, then reads the caller's sp, fp and ra. 0 means the records now describe the
// caller; 1 ends the walk.
uint16_t UpStackLevel(uint8_t *state, const AddressRecord &, AddressRecord *exec, AddressRecord *frame,
                      AddressRecord *stack) {
    UpStack s;
    std::memcpy(&s, state, sizeof s);
    if (s.ra == 0 || s.sp == 0) return 1;
    RoutineRecord r;
    if (!RoutineAt(exec->offset, r)) return 1;
    // A prologueEnd outside [begin, end) is taken as an address in another routine record, which
    // then replaces this one.
    if (!(r.prologueEnd >= r.begin && r.prologueEnd < r.end) && !RoutineAt(r.prologueEnd, r)) return 1;
    if (r.begin == 0) return 1;
    int32_t frameSize = 0;
    uint32_t base = s.sp;
    bool haveSp = false, haveFp = false, haveRa = false;
    int32_t spSlot = 0, fpSlot = 0, raSlot = 0;
    // Stopping at exec leaves out saves that have not run yet: with the pc at begin nothing is
    // replayed, and the live sp and ra already are the caller's.
    for (uint32_t at = r.begin; at < exec->offset && at < r.prologueEnd; at += kInsSize) {
        DisasmData d;
        DecodedIns ins;
        if (!DecodeAt(at, d, ins)) return 1;
        const DecodedOperand *op = ins.Operands;
        if (at == r.begin) {
            if (ins.Index != R_lda) return 1;
            // The routine must open by lowering sp: lda sp, -32(sp) carries 0xffffffe0 and gives a
            // frame size of 32.
            frameSize = -static_cast<int32_t>(op[1].Value);
            continue;
        }
        if (ins.Index == R_stq) {
            // Slots are noted now and read after the loop, because base may still change from sp
            // to fp.
            int32_t slot = static_cast<int32_t>(op[1].Value);
            if (op[0].Base == kRegR0 + 15) haveFp = true, fpSlot = slot;
            if (op[0].Base == kRegR0 + 26) haveRa = true, raSlot = slot;
            if (op[0].Base == kRegR0 + 30) haveSp = true, spSlot = slot;
        } else if (ins.Word == kCopySpToFp) {
            // Once sp has been copied, the body may move sp again, while fp still marks the frame.
            base = s.fp;
        }
    }
    if (base == 0) return 1;
    // Registers without a save slot keep these values. With base 0x1000 and a frame of 32 the
    // caller's sp is 0x1020; an ra slot of 8 is read from 0x1008.
    uint32_t sp = base + static_cast<uint32_t>(frameSize), fp = s.fp, ra = s.ra;
    if ((haveSp && !ReadWord(base + static_cast<uint32_t>(spSlot), false, sp)) ||
        (haveFp && !ReadWord(base + static_cast<uint32_t>(fpSlot), false, fp)) ||
        (haveRa && !ReadWord(base + static_cast<uint32_t>(raSlot), false, ra)))
        return 1;
    // State and address records change after the last read has succeeded, so a level that fails
    // leaves them alone.
    s = {sp, fp, ra};
    std::memcpy(state, &s, sizeof s);
    *stack = {sp, stack->segment, stack->section};
    // The return address is the caller's pc, and the frame below is chosen by the caller's
    // routine, not the one just left.
    exec->offset = ra;
    *frame = {UsesFramePointer(ra) ? fp : sp, frame->segment, frame->section};
    return 0;
}

Isa BuildIsa() {
    const uint8_t into[8] = {2, 1, 1, 2, 1, 2, 2, 2}, over[8] = {2, 1, 4, 4, 1, 4, 4, 4};
    Isa isa = IsaOf({Handle, DisasmStartup, Control, Target, Simulate, Undoable, Access}, into, over);
    isa.accessSizes = kAccessSizes;
    isa.accessSizeCount = std::size(kAccessSizes);
    // These are engine numbers as operands carry them, while messageReg below is a description
    // index: r16 is 48 there and 49 here.
    isa.stackBase = kRegR0 + 30;
    isa.zeroReg = kRegZero;
    isa.zeroBase = kRegZero;
    isa.firstIntegerReg = kRegR0;
    isa.registersHost = KeepMode;
    isa.breakWord = 0x00000080;
    // A br with r31 as link and a field of 2, which leads (2 + 1) * 4 = 12 bytes past itself.
    isa.branchWord = 0xc3e00002;
    isa.messageReg = kR0 + 16;
    isa.typeToString = VaxToString;
    isa.typeConvert = VaxConvert;
    SetStackWalk<UpStack>(isa, UpStackInit, UpStackLevel);
    return isa;
}

}  // namespace

namespace alpha {

bool RoutineAt(uint32_t address, RoutineRecord &out) {
    const MadHostTable *h = Host();
    if (!HostHas(56) || !h->machine_data) return false;
    uint8_t record[40] = {};
    // A result of 0 is failure, and out is then left unset. The fields are eight bytes wide, so
    // the first, second and fifth start at 0, 8 and 32.
    if (h->machine_data({address, 0, 0}, 0, 0, nullptr, sizeof record, record) == 0) return false;
    out.begin = bytes::get32(record);
    out.end = bytes::get32(record + 8);
    out.prologueEnd = bytes::get32(record + 32);
    return true;
}

bool UsesFramePointer(uint32_t address) {
    RoutineRecord r;
    // With an empty prologue the word before prologueEnd would lie outside the routine, so it is
    // not looked at.
    if (!RoutineAt(address, r) || r.prologueEnd == r.begin) return false;
    uint32_t word;
    // The copy is recognised as the last prologue instruction; an unreadable word counts as no
    // frame pointer.
    return ReadWord(r.prologueEnd - kInsSize, false, word) && word == kCopySpToFp;
}

const Machine &MachineDescription() { return BuiltOnce<Machine, BuildMachine>(); }
const Isa &InstructionSet() { return BuiltOnce<Isa, BuildIsa>(); }

}  // namespace alpha
