/*
 * Decodes, formats, traces and analyses instructions for the debugger host, leaving each
 * architecture's decisions to the routines and tables of the current Isa. Disassemble decodes one
 * instruction and stores it in DisasmData; FormatText, ControlClass, NextAddress, MemRefWalk and
 * TraceOne load it back from there, so it has to run before them. Register values come from the
 * caller's block at the positions the current Machine describes. Both SetIsa and SetMachine must
 * therefore have been called.
 */
#include "madplugins/risc/ops.h"

#include <cstring>

#include "dig/plugin_frame.h"

namespace risc {

namespace {

const Isa *gIsa = nullptr;

constexpr MadStatus kStatusUnreadable = 0x4001;
constexpr unsigned kBreakBytes = 16;
const uint8_t kBreakMarker[8] = {'O', 's', 't', 'a', 'v', 'i', 0, 0};

const RiscRegInfo &Reg(unsigned index) { return CurrentMachine().regs[index]; }

DecodedIns Loaded(const DisasmData &d) {
    DecodedIns ins;
    Load(d.Ins, ins);
    return ins;
}

// The bytes 12 34 56 78 (hexadecimal) give 0x12345678 in big-endian order and 0x78563412
// otherwise.
uint32_t WordAt(const uint8_t *b, bool bigEndian) {
    return bigEndian ? (uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | b[3])
                     : (uint32_t(b[3]) << 24 | uint32_t(b[2]) << 16 | uint32_t(b[1]) << 8 | b[0]);
}

}  // namespace

const Isa &CurrentIsa() { return *gIsa; }
void SetIsa(const Isa *isa) { gIsa = isa; }

// Fields not assigned here keep their value-initialised state, so the caller fills in the rest,
// such as register numbers and access sizes.
Isa IsaOf(const IsaRoutines &r, const uint8_t (&into)[8], const uint8_t (&over)[8]) {
    Isa isa{};
    isa.handle = r.handle;
    isa.disasmStartup = r.disasmStartup;
    isa.control = r.control;
    isa.target = r.target;
    isa.simulate = r.simulate;
    isa.undoable = r.undoable;
    isa.access = r.access;
    std::memcpy(isa.into, into, sizeof isa.into);
    std::memcpy(isa.over, over, sizeof isa.over);
    return isa;
}

FrameRegisters FrameRegistersOf(const uint8_t *block) {
    if (!block) return {};
    const Machine &m = CurrentMachine();
    return {Low32(block, Reg(m.spIndex)), Low32(block, Reg(m.fpIndex)), Low32(block, Reg(m.linkIndex))};
}

MadStatus LevelUpStackInit(uint8_t *state, const uint8_t *block) {
    FrameRegisters r = FrameRegistersOf(block);
    LevelUpStack s{r.sp, r.fp, r.ra, 1};
    // Copied as bytes because state is a plain byte buffer with no promised alignment.
    std::memcpy(state, &s, sizeof s);
    return 0;
}

uint32_t ProgramCounter(const uint8_t *block) { return Low32(block, Reg(CurrentMachine().pcIndex)); }

// Yields 0 for no register, for the zero register and for numbers outside the 32 integer
// registers. With firstIntegerReg 1 and r0Index 34, engine register 4 reads description 37.
uint32_t RegisterValue(const uint8_t *block, uint8_t engineReg) {
    if (!engineReg || engineReg == gIsa->zeroReg || engineReg < gIsa->firstIntegerReg ||
        engineReg >= gIsa->firstIntegerReg + 32)
        return 0;
    // Each machine says where its rn lies among its descriptions: on
    // PowerPC the floating registers and fpscr come first.
    return Low32(block, Reg(CurrentMachine().r0Index + engineReg - gIsa->firstIntegerReg));
}

uint16_t Disassemble(DisasmData *data, AddressRecord *address, int adjust) {
    // adjust counts instructions, not bytes. The 64-bit sum exposes a result outside the 32-bit
    // range instead of wrapping: offset 0 with adjust -1 is refused.
    int64_t at = static_cast<int64_t>(address->offset) + static_cast<int64_t>(adjust) * kInsSize;
    if (at < 0 || at > 0xffffffffLL) return 1;
    data->Address = *address;
    data->Address.offset = static_cast<uint32_t>(at);
    const DisasmHandle *h = gIsa->handle();
    DecodedIns ins;
    DecodeClear(h, &ins);
    if (DecodeIns(h, data, &ins) != 0) return kStatusUnreadable;
    Store(ins, data->Ins);
    // The caller's address moves on only after a successful decode, so repeated calls step through
    // the code and a failure leaves it in place.
    address->offset = data->Address.offset + kInsSize;
    return 0;
}

size_t FormatText(DisasmData *data, unsigned parts, char *buffer, size_t size) {
    DecodedIns ins = Loaded(*data);
    char name[32];
    char operands[160];
    size_t n = FormatIns(gIsa->handle(), data, &ins, FormatFlags(), (parts & 1) ? name : nullptr, sizeof name,
                         (parts & 2) ? operands : nullptr, sizeof operands);
    size_t nameLen = (parts & 1) ? std::strlen(name) : 0;
    while (n && operands[n - 1] == ' ') --n;  // the engine ends the list with a blank
    // One byte is held back for the terminator; with a size of 0 no terminator is written.
    TextOut t{buffer, size ? size - 1 : 0, 0};
    t.write(name, nameLen);
    if (nameLen && n) t.put(' ');
    t.write(operands, n);
    if (size) t.end();
    return t.len;
}

uint8_t ControlClass(DisasmData *data, const uint8_t *block) {
    DecodedIns ins = Loaded(*data);
    return gIsa->control(*data, ins, block);
}

MadStatus NextAddress(DisasmData *data, const uint8_t *block, AddressRecord *out) {
    DecodedIns ins = Loaded(*data);
    *out = {ProgramCounter(block) + kInsSize, 0, 0};
    uint8_t cls = gIsa->control(*data, ins, block);
    uint8_t kind = cls & kCtlKindMask;
    // The address of the following instruction, already in out, stands unless the control class
    // has a direction and is a jump, call or return. If the target cannot be worked out, the
    // result is 2 and out still holds that address.
    if (!(cls & kCtlDirMask) || (kind != kCtlJump && kind != kCtlCall && kind != kCtlReturn)) return 0;
    uint32_t target;
    if (!gIsa->target(*data, ins, block, target)) return 2;
    out->offset = target;
    return 0;
}

const DecodedOperand *MemoryOperand(const DecodedIns &ins) {
    for (unsigned i = 0; i < ins.OperandCount && i < kMaxOperands; ++i) {
        uint8_t kind = ins.Operands[i].Type & kOpKindMask;
        if (kind == kOpBaseDisp || kind == kOpBaseIndex) return &ins.Operands[i];
    }
    return nullptr;
}

// The sum wraps at 32 bits. Value 8, a base holding 0x1000 and an index holding 3 with scale 4
// give 0x1014; a scale of 0 counts as 1.
uint32_t OperandAddress(const DecodedOperand &op, const uint8_t *block) {
    uint32_t address = op.Value;
    if (op.Base != gIsa->zeroBase) address += RegisterValue(block, op.Base);
    if (op.IndexReg) address += RegisterValue(block, op.IndexReg) * (op.Scale ? op.Scale : 1u);
    return address;
}

bool DecodeAt(uint32_t offset, DisasmData &data, DecodedIns &ins) {
    data = DisasmData{};
    data.Address = {offset, 0, 0};
    data.Radix = 16;
    const DisasmHandle *h = gIsa->handle();
    DecodeClear(h, &ins);
    return DecodeIns(h, &data, &ins) == 0;
}

// Each element an instruction moves is one reference: a multiple load or
// store names every word, and the bytes a string move ends with after its
// last whole word each on their own.
MadWalkResult MemRefWalk(DisasmData *data, MadMemRefWalkFn *fn, const uint8_t *block, void *context) {
    DecodedIns ins = Loaded(*data);
    const DecodedOperand *op = MemoryOperand(ins);
    uint16_t kind = op ? gIsa->access(ins) : 0;
    // A missing memory operand makes kind 0, so this test returns before op is dereferenced.
    if (!kind || op->RefType == 0 || op->RefType >= gIsa->accessSizeCount) return 0;
    const AccessSize &size = gIsa->accessSizes[op->RefType];
    if (!size.bytes) return 0;
    uint32_t address = OperandAddress(*op, block);
    // Rounds down to the element size, which must be a power of two: with 4 bytes, 0x1003 becomes
    // 0x1000.
    if (size.aligned) address &= ~(size.bytes - 1u);
    if (op->Base == gIsa->stackBase) kind |= kRefStack;
    uint32_t left = gIsa->accessBytes ? gIsa->accessBytes(ins, block, size.bytes) : size.bytes;
    while (left) {
        // With 10 bytes left and 4-byte elements, this reports words at +0 and +4, then single
        // bytes at +8 and +9.
        bool whole = left >= size.bytes;
        MadTypeHandle type = whole ? size.type : kByteType;
        MadWalkResult r = fn({address, data->Address.segment, 0}, type, kind, context);
        // Only the low byte decides whether to stop, but the whole result is passed back.
        if (r & 0xff) return r;
        uint32_t step = whole ? size.bytes : 1;
        address += step;
        left -= step;
    }
    return 0;
}

MadStatus InspectAddress(const char *text, uint16_t length, uint16_t radix, AddressRecord *out) {
    // A displacement and its parenthesised base register add up.
    char expr[512];
    size_t n = 0;
    for (uint16_t i = 0; i < length && text[i]; ++i) {
        // The parenthesis itself is still copied below, so 8(sp) becomes 8+(sp).
        if (text[i] == '(' && n + 1 < sizeof expr) expr[n++] = '+';
        if (n + 1 < sizeof expr) expr[n++] = text[i];
    }
    expr[n] = 0;
    if (!HostHas(64) || !Host()->eval_expr) return 0x4001;
    return Host()->eval_expr(expr, static_cast<uint16_t>(n), radix, out);
}

MadTraceAnswer TraceOne(TraceData *trace, DisasmData *data, uint16_t type, const uint8_t *block, AddressRecord *out) {
    // Saved before Next is overwritten, because kTraceOut answers with the address stored by the
    // preceding step.
    uint32_t previous = trace->Next;
    trace->Next = ProgramCounter(block) + kInsSize;
    DecodedIns ins = Loaded(*data);
    // The shift turns the class's kind bits into an index for the into and over tables.
    unsigned kind = (gIsa->control(*data, ins, block) & kCtlKindMask) >> 4;
    if (type == kTraceOut) {
        *out = {previous, 0, 0};
        return 4;
    }
    if (type > kTraceOut) {
        *out = {trace->Next, 0, 0};
        return 4;
    }
    MadTraceAnswer answer = type == kTraceInto ? gIsa->into[kind] : gIsa->over[kind];
    if (type == kTraceOver && kind == (kCtlCall >> 4)) {
        if (gIsa->callToNextSteps && ins.OperandCount && ins.Operands[0].Value == kInsSize) answer = 2;
        // Execution resumes after the delay slot, so the address to stop at lies one instruction
        // further on.
        if (gIsa->callSkipsDelaySlot) trace->Next += kInsSize;
    }
    if (answer == 3 || answer == 4) *out = {trace->Next, 0, 0};
    return answer;
}

uint16_t TraceHaveRecursed(AddressRecord stack, const uint8_t *block) {
    return Low32(block, Reg(CurrentMachine().spIndex)) < stack.offset ? 0 : 1;
}

// length is the buffer size on entry and the message length on return. A result of 1 means no
// break instruction was found and leaves the block unchanged; 0 means the program counter was
// moved past one, with or without a message.
uint16_t UnexpectedBreak(uint8_t *block, uint16_t *length, char *buffer) {
    uint16_t size = *length;
    *length = 0;
    if (size) buffer[0] = 0;
    const RiscRegInfo &pc = Reg(CurrentMachine().pcIndex);
    uint32_t at = Low32(block, pc);
    // Zeroed first, so bytes that a short read does not deliver compare as zero.
    uint8_t bytes[kBreakBytes] = {};
    ReadMemory({at, 0, 0}, kBreakBytes, bytes);
    if (WordAt(bytes, gIsa->bigEndianWords) != gIsa->breakWord) return 1;
    Put32(block, pc.info.bit_start, at + kInsSize);
    if (WordAt(bytes + 4, gIsa->bigEndianWords) != gIsa->branchWord ||
        std::memcmp(bytes + 8, kBreakMarker, sizeof kBreakMarker) != 0)
        return 0;
    uint32_t text = Low32(block, Reg(gIsa->messageReg));
    size_t n = 0;
    for (;; ++n) {
        uint8_t c;
        if (ReadMemory({text + static_cast<uint32_t>(n), 0, 0}, 1, &c) != 1 || c == 0) break;
        if (size && n + 1 < size) buffer[n] = static_cast<char>(c);
        // Caps an unterminated message so that its length fits in 16 bits.
        if (n == 0xfffe) break;
    }
    // n may exceed what was stored: with size 4 and n 10 the null goes to index 3, with n 2 to
    // index 2.
    if (size) buffer[n + 1 < size ? n : size - 1u] = 0;
    *length = static_cast<uint16_t>(n);
    return 0;
}

MadStatus BuildCallFrame(AddressRecord ret, AddressRecord routine, const uint8_t *in, uint8_t *out) {
    const Machine &m = CurrentMachine();
    // The copy comes first, or it would overwrite the two registers set below; memmove also allows
    // in and out to be the same block.
    std::memmove(out, in, m.blockSize);
    Put32(out, Reg(m.linkIndex).info.bit_start, ret.offset);
    Put32(out, Reg(m.pcIndex).info.bit_start, routine.offset);
    return 0;
}

}  // namespace risc
