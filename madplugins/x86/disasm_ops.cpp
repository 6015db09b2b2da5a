/*
 * Derives what an x86 instruction does to control flow and memory, and steps through code one
 * instruction at a time. Disassemble fills a DisasmData by way of DecodeAt; later calls read that
 * record together with the register block as it stands before the instruction runs. NextAddress
 * builds on ControlClass and EffectiveAddress, and MemRefWalk also gets its operand addresses from
 * EffectiveAddress. Memory comes through the host seam: StepBack loads its window into the shared
 * read cache, while jump targets and stack slots are read directly.
 */
#include "madplugins/x86/disasm_ops.h"

#include <cstring>

#include "madplugins/x86/regs.h"
using namespace x86;
#include "madplugins/x86/x86_tables.h"

using namespace x86_tables;

namespace x86 {

namespace {

bool Code32(const AddressRecord &a) { return AddrClassOf(a) & kClass32; }

// Decodes as 32-bit code when bit 0 of AddrKind is set, else as 16-bit. Failure shows only as Size
// 0, so a loop that runs until it reaches an offset must test for it, as StepBack does, or it
// never advances.
void DecodeHere(DisasmData *data, const AddressRecord &at) {
    data->Address = at;
    if (DecodeAt(data, data->AddrKind & 1) != 0) {
        // Nothing readable: the invalid instruction of size 0.
        data->Ins.Index = 0;
        data->Ins.Size = 0;
        data->Ins.OperandCount = 0;
    }
}

uint16_t Name(const DisasmData *d) { return NameOf(d->Ins); }

// Reads a little-endian value of 2 or 4 bytes. The buffer starts at zero, so a 2-byte read is
// zero-extended. A short read fails and leaves *value alone.
bool ReadTarget(const AddressRecord &at, unsigned bytes, uint32_t *value) {
    uint8_t b[4] = {0, 0, 0, 0};
    if (GetHostSeam().ReadMem(GetHostSeam().Context, at, bytes, b) != bytes) return false;
    *value = b[0] | b[1] << 8 | static_cast<uint32_t>(b[2]) << 16 | static_cast<uint32_t>(b[3]) << 24;
    return true;
}

}  // namespace

// x86 code cannot be decoded backwards, so this decodes forwards from each offset in a window
// before the end and takes the first run that lands exactly on it. The farthest start goes first,
// which gives a misaligned run the most instructions to fall into step. The result is a plausible
// boundary, not a proven one. *address changes only on success; at offset 0 the window is empty
// and the answer is false.
bool StepBack(AddressRecord *address) {
    bool code32 = Code32(*address);
    uint32_t window = code32 ? 64 : 32;
    uint32_t end = address->offset;
    uint32_t first = end >= window ? end - window : 0;
    AddressRecord from = *address;
    from.offset = first;
    FillReadCache(from, end - first);
    DisasmData d{};
    d.AddrKind = code32 ? 1 : 0;
    for (uint32_t candidate = first; candidate < end; ++candidate) {
        AddressRecord at = *address;
        at.offset = candidate;
        while (at.offset < end) {
            DecodeHere(&d, at);
            if (d.Ins.Size == 0) break;
            uint32_t next = at.offset + d.Ins.Size;
            if (next == end) {
                address->offset = at.offset;
                return true;
            }
            if (next > end) break;
            at.offset = next;
        }
    }
    return false;
}

// The first loop counts a negative adjust up to 0, so the second then runs once: -2 steps back
// twice and decodes one instruction, while 2 decodes three in a row. When a step back fails,
// *address keeps the steps that succeeded and data->Ins is left as it was.
uint16_t Disassemble(DisasmData *data, AddressRecord *address, int adjust) {
    InvalidateReadCache();
    data->AddrKind = Code32(*address) ? 1 : 0;
    for (; adjust < 0; ++adjust)
        if (!StepBack(address)) return 1;
    for (int i = 0; i <= adjust; ++i) {
        DecodeHere(data, *address);
        address->offset += data->Ins.Size;
    }
    return 0;
}

namespace {

// Direction of a transfer by its first operand.
uint8_t Direction(const DisasmData *d) {
    const DecodedOperand &op = d->Ins.Operands[0];
    uint32_t target;
    switch (op.Type & kOpKindMask) {
    case kOpImmediate: target = op.Value; break;
    // op.Value counts from the first byte of the instruction, so no size is added. A jump to
    // itself has a target equal to Address.offset and counts as forward.
    case kOpRelative: target = d->Address.offset + op.Value; break;
    default: return kDirIndirect;
    }
    return target < d->Address.offset ? kDirBackward : kDirForward;
}

bool ConditionHolds(uint16_t name, uint32_t fl) {
    bool cf = fl & kFlagCarry, zf = fl & kFlagZero, sf = fl & kFlagSign, of = fl & kFlagOverflow,
         pf = fl & kFlagParity;
    switch (name) {
    case N_jo: return of;
    case N_jno: return !of;
    case N_jb: return cf;
    case N_jae: return !cf;
    case N_je: return zf;
    case N_jne: return !zf;
    case N_jbe: return cf || zf;
    case N_ja: return !cf && !zf;
    case N_js: return sf;
    case N_jns: return !sf;
    case N_jp: return pf;
    case N_jpo: return !pf;
    // Signed order compares SF with OF because overflow inverts the sign: comparing the bytes -128
    // and 1 gives 127, SF 0 and OF 1, so jl is taken.
    case N_jl: return sf != of;
    case N_jge: return sf == of;
    case N_jle: return zf || sf != of;
    case N_jg: return !zf && sf == of;
    default: return false;
    }
}

}  // namespace

// regs must hold the state before the instruction runs, since flags and counter decide whether a
// branch is taken. For je with ZF set and a lower target the result is 0x80 | 0x10 | 1 = 0x91;
// with ZF clear it is 0x90.
uint8_t ControlClass(const DisasmData *d, const uint8_t *regs) {
    uint16_t n = Name(d);
    uint32_t fl = GetU32(regs, kOffEflags);
    bool addr32 = d->Ins.Flags & kAddr32;
    uint32_t counter = addr32 ? GetU32(regs, kOffEcx) : GetU16(regs, kOffEcx);
    auto conditional = [&](bool taken) -> uint8_t {
        return static_cast<uint8_t>(kCtlConditional | kCtlJump | (taken ? Direction(d) : static_cast<uint8_t>(kDirNotTaken)));
    };
    switch (n) {
    case N_int: return kCtlSoftInt | kDirIndirect;
    case N_into: return (fl & kFlagOverflow) ? 0xb3 : 0xb0;
    case N_call: return kCtlCall | kDirIndirect;
    case N_jmp: return static_cast<uint8_t>(kCtlJump | ((d->Ins.Operands[0].Type & kOpKindMask) == kOpRelative ? Direction(d) : static_cast<uint8_t>(kDirIndirect)));
    case N_ret: case N_retf: return kCtlReturn | kDirIndirect;
    case N_iret: case N_iretd: return kCtlIntReturn | kDirIndirect;
    // The loop instructions decrement the counter before testing it, so here, ahead of the
    // decrement, 1 is the value that ends the loop. A counter of 0 wraps round and the jump is
    // taken.
    case N_loop: case N_loopw: case N_loopd: return conditional(counter != 1);
    case N_loopz: case N_loopzw: case N_loopzd: return conditional((fl & kFlagZero) && counter != 1);
    case N_loopnz: case N_loopnzw: case N_loopnzd: return conditional(!(fl & kFlagZero) && counter != 1);
    case N_jcxz: case N_jecxz: return conditional(counter == 0);
    default:
        // The names are checked first because ConditionHolds answers false for an unknown name,
        // which would turn ordinary instructions into conditional jumps not taken.
        if (n == N_jo || n == N_jno || n == N_jb || n == N_jae || n == N_je || n == N_jne || n == N_jbe ||
            n == N_ja || n == N_js || n == N_jns || n == N_jp || n == N_jpo || n == N_jl || n == N_jge ||
            n == N_jle || n == N_jg)
            return conditional(ConditionHolds(n, fl));
        return kCtlNone;
    }
}

AddressRecord EffectiveAddress(const DisasmData *d, unsigned i, const uint8_t *regs) {
    const DecodedOperand &op = d->Ins.Operands[i];
    uint32_t a = op.Value;
    if (op.Base) a += RegisterValue(regs, op.Base);
    if (op.IndexReg) a += RegisterValue(regs, op.IndexReg) * op.Scale;
    if (!(d->Ins.Flags & kAddr32)) a &= 0xffff;
    unsigned seg = kRegDs;
    uint16_t f = d->Ins.Flags;
    // The order sets the precedence: an operand tied to es ignores overrides, as a string
    // destination does on the processor; then a prefix wins; only then does a bp or sp base choose
    // ss over ds.
    if (op.Type & kOpEsOnly) seg = kRegEs;
    else if (f & kPfxCs) seg = kRegCs;
    else if (f & kPfxDs) seg = kRegDs;
    else if (f & kPfxEs) seg = kRegEs;
    else if (f & kPfxFs) seg = kRegFs;
    else if (f & kPfxGs) seg = kRegGs;
    else if (f & kPfxSs) seg = kRegSs;
    else if (op.Base == kRegBp || op.Base == kRegSp || op.Base == kRegEbp || op.Base == kRegEsp) seg = kRegSs;
    return {a, static_cast<uint16_t>(RegisterValue(regs, seg)), 0};
}

uint16_t NextAddress(const DisasmData *d, const uint8_t *regs, AddressRecord *next) {
    *next = ExecutionAddress(regs);
    next->offset += d->Ins.Size;
    uint8_t ctl = ControlClass(d, regs);
    if ((ctl & 0x0f) == kDirNotTaken) return 0;
    // The mask drops the condition bit, so a taken je, 0x91, is handled as kCtlJump and a taken
    // into, 0xb3, as kCtlSoftInt.
    uint8_t kind = ctl & 0x70;
    bool op32 = d->Ins.Flags & kOp32;
    if (kind == kCtlSoftInt) return 1;
    if (kind == kCtlJump || kind == kCtlCall) {
        const DecodedOperand &op = d->Ins.Operands[0];
        switch (op.Type & kOpKindMask) {
        case kOpRegister: {
            uint32_t v = RegisterValue(regs, op.Base);
            next->offset = v;
            return 0;
        }
        case kOpRelative:
            next->offset = d->Address.offset + op.Value;
            if (!op32) next->offset &= 0xffff;
            return 0;
        case kOpAbsolute:
            if (op.Type & kOpFar) {
                next->offset = op.Value;
                next->segment = op.Segment;
                return 0;
            }
            [[fallthrough]];
        default: {
            // The operand is a memory slot holding the target. A far slot keeps the segment word
            // right after the offset, 4 bytes on with 32-bit operands and 2 otherwise; a near one
            // leaves the current segment in place.
            AddressRecord ea = EffectiveAddress(d, 0, regs);
            uint32_t off = 0, seg = 0;
            if (!ReadTarget(ea, op32 ? 4 : 2, &off)) return 1;
            next->offset = off;
            if (op.RefType == kRefFar32 || op.RefType == kRefFar16) {
                ea.offset += op32 ? 4 : 2;
                if (!ReadTarget(ea, 2, &seg)) return 1;
                next->segment = static_cast<uint16_t>(seg);
            }
            return 0;
        }
        }
    }
    if (kind == kCtlReturn || kind == kCtlIntReturn) {
        AddressRecord sp = StackAddress(regs);
        if (!(Code32(ExecutionAddress(regs)))) sp.offset &= 0xffff;
        uint32_t off = 0, seg = 0;
        if (!ReadTarget(sp, op32 ? 4 : 2, &off)) return 1;
        next->offset = off;
        uint16_t n = Name(d);
        if (n == N_retf || n == N_iret || n == N_iretd) {
            sp.offset += op32 ? 4 : 2;
            if (!ReadTarget(sp, 2, &seg)) return 1;
            next->segment = static_cast<uint16_t>(seg);
        }
        return 0;
    }
    return 0;
}

uint16_t InsUndoable(const DisasmData *d) {
    switch (Name(d)) {
    case N_bound: case N_in: case N_ins: case N_int: case N_into: case N_lgdt: case N_lidt: case N_lldt:
    case N_lmsw: case N_out: case N_outs:
        return 1;
    default:
        return 0;
    }
}

namespace {

uint16_t MachineTypeOf(uint8_t ref) {
    switch (ref) {
    case kRefWord: return 1;
    case kRefDword: return 2;
    case kRefQword: return 3;
    case kRefReal80: return 24;
    case kRefReal32: return 22;
    case kRefReal64: return 23;
    case kRefFar32: return 21;
    case kRefFar16: return 19;
    default: return 0;
    }
}

bool IsMemoryKind(const DecodedOperand &op) {
    unsigned k = op.Type & kOpKindMask;
    return k == kOpBaseDisp || k == kOpBaseIndex;
}

}  // namespace

// The implicit stack read is reported first, in one call whose type number depends on the operand
// size, then the explicit memory operands in order. Only the low byte of the callback's result is
// tested: 0x0001 stops the walk, 0x0100 does not and is dropped.
uint16_t MemRefWalk(const DisasmData *d, const uint8_t *regs, MemRefFn fn, void *context) {
    uint16_t n = Name(d);
    bool op32 = d->Ins.Flags & kOp32;
    int stackType = -1;
    if (n == N_iret || n == N_iretd) stackType = op32 ? 29 : 28;
    else if (n == N_leave || n == N_pop || n == N_popf || n == N_popfd) stackType = op32 ? 2 : 1;
    else if (n == N_popa || n == N_popad) stackType = op32 ? 31 : 30;
    else if (n == N_ret) stackType = op32 ? 20 : 18;
    else if (n == N_retf) stackType = op32 ? 21 : 19;
    if (stackType >= 0) {
        uint16_t r = fn(context, 13, static_cast<uint16_t>(stackType), StackAddress(regs));
        if (r & 0xff) return r;
    }
    for (unsigned i = 0; i < d->Ins.OperandCount && i < kMaxOperands; ++i) {
        const DecodedOperand &op = d->Ins.Operands[i];
        if (!IsMemoryKind(op)) continue;
        uint16_t kind;
        // The last branch takes the first of several operands as read and written and the rest as
        // read: add [bx],ax gives 3, add ax,[bx] gives 1. For the mov group, a hidden first
        // operand makes the second one count as the destination.
        if (n == N_inc || n == N_dec || n == N_xchg) kind = 3;
        else if (n == N_mov || n == N_movs || n == N_movsx || n == N_movzx) kind = (i == 0 || (i == 1 && (d->Ins.Operands[0].Type & kOpHidden))) ? 2 : 1;
        else if (n == N_ins || n == N_pop || n == N_popf || n == N_popfd || n == N_popa || n == N_popad || n == N_stos) kind = 2;
        else if (n == N_cmps || n == N_lods || n == N_outs || n == N_scas) kind = 1;
        else kind = (i == 0 && d->Ins.OperandCount > 1) ? 3 : 1;
        uint16_t r = fn(context, kind, MachineTypeOf(op.RefType), EffectiveAddress(d, i, regs));
        if (r & 0xff) return r;
    }
    return 0;
}

// For example, es:[bx+4] gives (es):(+((bx+4))) and [ebp-8] gives +(ss:(ebp-8)). The result counts
// the whole text even when it did not fit, so a value of size or more means out was cut.
size_t InspectText(const char *text, size_t length, char *out, size_t size) {
    // Each segment override "s:" becomes "(s):(" ... ")", so the override
    // applies to the rest of the text; a bracket names its default segment
    // (ss for bp and sp, else ds) only when no override precedes it. The
    // text stays balanced whatever the operand looks like.
    unsigned overrides = 0;
    for (size_t i = 0; i < length; ++i)
        if (text[i] == ':') ++overrides;
    TextOut t{out, size ? size - 1 : 0, 0};
    for (unsigned i = 0; i < overrides; ++i) t.put('(');
    unsigned seen = 0;
    for (size_t i = 0; i < length; ++i) {
        char c = text[i];
        if (c == ':') {
            t.puts("):(");
            ++seen;
        } else if (c == '[') {
            size_t j = i + 1;
            if (j < length && (text[j] == 'e' || text[j] == 'E')) ++j;
            bool stack = j + 1 < length && ((text[j] == 'b' || text[j] == 'B' || text[j] == 's' || text[j] == 'S') &&
                                            (text[j + 1] == 'p' || text[j + 1] == 'P'));
            t.puts(seen ? "+((" : stack ? "+(ss:(" : "+(ds:(");
        } else if (c == ']') {
            t.puts("))");
        } else {
            t.put(c);
        }
    }
    for (unsigned i = 0; i < overrides; ++i) t.put(')');
    if (size) t.end();
    return t.len;
}

// With options 5, on 3 and off 6, bit 1 is in both masks and flips to give 7, bit 0 is already
// set, and bit 2 is cleared, which leaves 3.
uint16_t ToggleOptions(uint16_t options, uint16_t on, uint16_t off) {
    uint16_t both = on & off;
    options ^= both;
    options |= on & ~both;
    options &= static_cast<uint16_t>(~(off & ~both));
    return options;
}

unsigned FormatFlagsFor(uint16_t options) {
    unsigned f = kFormatSizes;
    if (options & 1) f |= kFormatUpperName | kFormatUpperRegs;
    if (options & 2) f |= kFormatInside;
    return f;
}

}  // namespace x86
