/*
 * Finds the caller of a stopped routine and builds the stack frame for a call into the program.
 * UpStackLevel takes the return address from one of three sources: a displacement from the debug
 * information, a scan of the routine's prologue, or the 16-bit chain of saved frame pointers. For
 * the scan, ScanPrologue measures how far the stack and frame pointers have moved since entry, and
 * CheckReturn accepts a stack element only if a call instruction ends at the address it holds.
 * Stack memory is reached through the host seam. BuildCallFrame stands apart and works from a
 * register block.
 */
#include "madplugins/x86/stack_walk.h"

#include <cstring>

#include "madplugins/x86/disasm_ops.h"
#include "madplugins/x86/regs.h"
using namespace x86;
#include "madplugins/x86/x86_tables.h"

using namespace x86_tables;

namespace x86 {

namespace {

// The compilers' prologue support routines and the bytes each takes off the
// stack when it returns.
struct PrologueHelper {
    // Compared as a prefix, so a symbol with more characters after this text still matches.
    const char *name;
    uint32_t pops;
};
constexpr PrologueHelper kPrologueHelpers[] = {
    {"__GETDS", 0}, {"__PRO", 0}, {"__CHK", 4}, {"__GRO", 4}, {"__TNK", 12}, {"__TNC", 12}, {"__STK", 0},
};

// Reads stack elements and advances, as the walk's read address does.
struct StackReader {
    AddressRecord at;
    bool ok = true;
    // A short read clears ok but still advances and leaves the missing bytes zero, so callers can
    // chain reads and test ok once at the end. The buffer limits bytes to 4.
    uint32_t read(unsigned bytes) {
        uint8_t b[4] = {0, 0, 0, 0};
        const HostSeam &s = GetHostSeam();
        if (s.ReadMem(s.Context, at, bytes, b) != bytes) ok = false;
        at.offset += bytes;
        return b[0] | b[1] << 8 | static_cast<uint32_t>(b[2]) << 16 | static_cast<uint32_t>(b[3]) << 24;
    }
};

// Success needs both a zero result from DecodeAt and a nonzero instruction index.
bool Decode(const AddressRecord &at, bool code32, DisasmData *d) {
    d->AddrKind = code32 ? 1 : 0;
    d->Address = at;
    InvalidateReadCache();
    return DecodeAt(d, code32) == 0 && d->Ins.Index != 0;
}

bool IsStackPointer(unsigned r) { return r == kRegSp || r == kRegEsp; }
bool IsFramePointer(unsigned r) { return r == kRegBp || r == kRegEbp; }

// The instruction before `at`, decoded; false when no instruction ends there.
bool Previous(const AddressRecord &at, bool code32, DisasmData *d) {
    // Stepping back works on a copy, so the caller's address survives for a second attempt.
    AddressRecord a = at;
    if (!StepBack(&a)) return false;
    return Decode(a, code32, d);
}

bool IsNearCall(const DisasmData &d) { return NameOf(d.Ins) == N_call && (d.Ins.Operands[0].Type & kOpKindMask) == kOpRelative; }
bool IsFarCall(const DisasmData &d) {
    return NameOf(d.Ins) == N_call && (d.Ins.Operands[0].Type & kOpKindMask) == kOpAbsolute &&
           (d.Ins.Operands[0].Type & kOpFar);
}
bool IsPushCs(const DisasmData &d) {
    return NameOf(d.Ins) == N_push && d.Ins.Operands[1].Type == kOpRegister && d.Ins.Operands[1].Base == kRegCs;
}

// Whether the element at `loc` is a return address: the instruction before
// it must be a call. On success *ret is the return address and *after the
// read address past it.
bool CheckReturn(const AddressRecord &loc, const AddressRecord &exec, bool code32, AddressRecord *ret,
                 AddressRecord *after) {
    unsigned elem = code32 ? 4 : 2;
    StackReader r{loc};
    // The element is first tried as a near return address, in the segment of the executing code.
    AddressRecord nearRet{r.read(elem), exec.segment, 0};
    if (!r.ok) return false;
    DisasmData d{};
    if (!Previous(nearRet, code32, &d)) return false;
    if (IsNearCall(d)) {
        DisasmData before{};
        AddressRecord callAt = d.Address;
        // A push cs just before a near call leaves a far return address on the stack, so the
        // selector is read as well.
        if (Previous(callAt, code32, &before) && IsPushCs(before)) {
            uint16_t seg = static_cast<uint16_t>(r.read(2));
            if (!r.ok) return false;
            *ret = {nearRet.offset, seg, 0};
        } else {
            *ret = nearRet;
        }
        *after = r.at;
        return true;
    }
    // The element is read again, now as offset and selector, because a far caller may lie in
    // another segment where the near attempt could not find its call.
    StackReader f{loc};
    uint32_t off = f.read(elem);
    uint16_t seg = static_cast<uint16_t>(f.read(2));
    if (!f.ok) return false;
    AddressRecord farRet{off, seg, 0};
    DisasmData fd{};
    if (!Previous(farRet, code32, &fd)) return false;
    bool far = IsFarCall(fd);
    // In the other segment, a near call counts only with push cs before it; otherwise no selector
    // would be on the stack.
    if (!far && IsNearCall(fd)) {
        DisasmData before{};
        far = Previous(fd.Address, code32, &before) && IsPushCs(before);
    }
    if (!far) return false;
    *ret = farRet;
    *after = f.at;
    return true;
}

// How many bytes a call to a prologue helper takes off the stack, or -1
// when the call is to something else.
int HelperPops(const DisasmData &d, bool code32) {
    const HostSeam &s = GetHostSeam();
    if (!s.SymbolText) return -1;
    const DecodedOperand &op = d.Ins.Operands[0];
    AddressRecord target;
    unsigned type;
    if ((op.Type & kOpKindMask) == kOpRelative) {
        // The operand value is added to the address of the call itself, without the instruction
        // size. In 16-bit code the sum wraps at 64K, so 0xFFF0 plus 0x20 gives 0x0010.
        target = {d.Address.offset + op.Value, d.Address.segment, 0};
        if (!code32) target.offset &= 0xffff;
        type = code32 ? 20 : 18;
    } else {
        target = {op.Value, op.Segment, 0};
        type = code32 ? 21 : 19;
    }
    char name[64];
    s.SymbolText(s.Context, type, target, name, sizeof name);
    for (const PrologueHelper &h : kPrologueHelpers)
        if (std::strncmp(name, h.name, std::strlen(h.name)) == 0) return static_cast<int>(h.pops);
    // Distinct from 0, which means a known helper that takes nothing off the stack.
    return -1;
}

// Byte counts relative to the stack pointer at routine entry, where the return address lies. With
// 32-bit push ebp; mov ebp,esp; sub esp,16 the result is bpPushedAt 4, frameSetAt 4 and depth 20,
// so the return address is at ebp+4 and also at esp+20. The value -1 means the event was not seen;
// 0 is a valid position. frameAdjust sums what was later added to the frame pointer.
struct Prologue {
    int32_t depth = 0, frameAdjust = 0;
    int32_t bpPushedAt = -1, frameSetAt = -1;
};

// Scans the routine from its start to the execution address; false when an
// instruction there cannot be decoded.
bool ScanPrologue(const AddressRecord &start, const AddressRecord &exec, bool code32, Prologue &p) {
    unsigned elem = code32 ? 4 : 2;
    AddressRecord at = start;
    DisasmData d{};
    // Stops at the execution address, since instructions from there on have not yet moved the
    // stack. An instruction that is not recognised ends the prologue and still returns true with
    // the counts so far.
    while (at.offset < exec.offset) {
        if (!Decode(at, code32, &d)) return false;
        const DecodedIns &ins = d.Ins;
        uint16_t n = NameOf(ins);
        // Operand 0 of push forms is the hidden stack slot; the pushed value follows.
        if (n == N_push || n == N_pushw || n == N_pushd) {
            p.depth += static_cast<int32_t>(elem);
            const DecodedOperand &v = ins.Operands[1];
            if (v.Type == kOpRegister && IsFramePointer(v.Base)) p.bpPushedAt = p.depth;
        } else if (n == N_pop) {
            p.depth -= static_cast<int32_t>(elem);
        } else if (n == N_enter) {
            p.depth += static_cast<int32_t>(elem);
            // Recorded between the two additions: enter pushes the old frame pointer, points the
            // frame at it, and only then reserves the locals.
            p.frameSetAt = p.depth;
            p.depth += static_cast<int32_t>(ins.Operands[0].Value & 0xffff);
            return true;
        } else if (n == N_mov && (ins.Word & 0xfc) == 0x88) {
            const DecodedOperand &dst = ins.Operands[0], &src = ins.Operands[1];
            if (dst.Type == kOpRegister && IsFramePointer(dst.Base) && src.Type == kOpRegister &&
                IsStackPointer(src.Base))
                p.frameSetAt = p.depth;
        } else if ((n == N_add || n == N_sub) && ins.Operands[0].Type == kOpRegister &&
                   (ins.Operands[1].Type & kOpKindMask) == kOpImmediate) {
            int32_t imm = static_cast<int32_t>(ins.Operands[1].Value);
            // A 16-bit immediate is sign-extended so that add sp,0xFFF0 counts as -16 and raises
            // depth by 16.
            if (!code32) imm = static_cast<int16_t>(imm);
            if (n == N_sub) imm = -imm;
            if (IsStackPointer(ins.Operands[0].Base)) p.depth -= imm;
            else if (IsFramePointer(ins.Operands[0].Base)) p.frameAdjust += imm;
            else return true;
        } else if (n == N_inc && ins.Operands[0].Type == kOpRegister && IsFramePointer(ins.Operands[0].Base)) {
        } else if (n == N_nop) {
        } else if (n == N_call && (IsNearCall(d) || IsFarCall(d))) {
            int pops = HelperPops(d, code32);
            // A call to anything but a known helper belongs to the routine's body, so the scan
            // ends there.
            if (pops < 0) return true;
            p.depth -= pops;
        } else {
            return true;
        }
        at.offset += ins.Size;
    }
    return true;
}

uint16_t PrologueWalk(const AddressRecord &start, bool code32, AddressRecord *exec, AddressRecord *frame,
                      AddressRecord *stack) {
    unsigned elem = code32 ? 4 : 2;
    DisasmData d{};
    AddressRecord sp = *stack;
    if (Decode(*exec, code32, &d)) {
        uint16_t n = NameOf(d.Ins);
        // At a return instruction the return address is already on top of the stack, so no scan is
        // needed, and *frame is left as it is.
        if (n == N_ret || n == N_retf) {
            StackReader r{sp};
            uint32_t off = r.read(elem);
            uint16_t seg = exec->segment;
            if (n == N_retf) {
                seg = static_cast<uint16_t>(r.read(2));
                // A 32-bit far return takes a full 4-byte element for the selector, of which only
                // 2 bytes were read.
                if (code32) r.at.offset += 2;
            }
            if (!r.ok) return 1;
            *exec = {off, seg, 0};
            *stack = r.at;
            return 0;
        }
        // Execution stands before an add to the stack pointer, so the search starts from where
        // that add will leave it.
        if (n == N_add && d.Ins.Operands[0].Type == kOpRegister && IsStackPointer(d.Ins.Operands[0].Base) &&
            (d.Ins.Operands[1].Type & kOpKindMask) == kOpImmediate)
            sp.offset += d.Ins.Operands[1].Value;
    }
    Prologue p;
    if (!ScanPrologue(start, *exec, code32, p)) return 1;
    AddressRecord callerFrame = *frame;
    AddressRecord first = sp;
    AddressRecord ret, after;
    bool found = false;
    if (p.frameSetAt >= 0) {
        AddressRecord a = *frame;
        // Undoing later adjustments gives the stack position at which the frame pointer was set,
        // where the caller's frame pointer is read.
        a.offset -= static_cast<uint32_t>(p.frameAdjust);
        StackReader r{a};
        uint32_t saved = r.read(elem);
        // Bit 0 is only the far-frame mark and is not part of the address.
        if (r.ok) callerFrame.offset = saved & ~1u;
        first = a;
        first.offset += static_cast<uint32_t>(p.frameSetAt);
        // If the frame pointer does not lead to a return address, the candidate is worked out from
        // the stack pointer and the depth instead.
        if (!(r.ok && CheckReturn(first, *exec, code32, &ret, &after))) {
            first = sp;
            first.offset += static_cast<uint32_t>(p.depth);
        } else {
            found = true;
        }
    } else {
        if (p.bpPushedAt >= 0) {
            AddressRecord a = sp;
            // The frame pointer was pushed but not yet set. After 32-bit push ebp; push esi, depth
            // is 8 and bpPushedAt 4, so the saved value is at esp+4 and the return address at
            // esp+8.
            a.offset += static_cast<uint32_t>(p.depth - p.bpPushedAt);
            StackReader r{a};
            uint32_t saved = r.read(elem);
            if (r.ok) callerFrame.offset = saved & ~1u;
        }
        first.offset += static_cast<uint32_t>(p.depth);
    }
    if (!found) {
        // The first candidate, then lower ones down to the stack pointer
        // (at most 512), then ten above the first.
        AddressRecord c = first;
        for (int k = 0; k <= 512 && !found; ++k) {
            if (CheckReturn(c, *exec, code32, &ret, &after)) {
                found = true;
                break;
            }
            // Keeps the next candidate from falling below the stack pointer, and the unsigned
            // offset from wrapping.
            if (c.offset < sp.offset + elem) break;
            c.offset -= elem;
        }
        for (unsigned k = 1; k <= 10 && !found; ++k) {
            c = first;
            c.offset += k * elem;
            found = CheckReturn(c, *exec, code32, &ret, &after);
        }
    }
    // Nothing has been written to the caller's addresses yet, so a failed search leaves them
    // unchanged.
    if (!found) return 1;
    *exec = ret;
    *frame = callerFrame;
    *stack = after;
    return 0;
}

}  // namespace

uint16_t UpStackLevel(const AddressRecord *routineStart, bool farReturn, int32_t returnDisp,
                      AddressRecord *execution, AddressRecord *frame, AddressRecord *stack) {
    bool code32 = AddrClassOf(*execution) & kClass32;
    unsigned elem = code32 ? 4 : 2;
    if (routineStart && SystemConfigByte(4) == 8 && !code32) routineStart = nullptr;
    // An address of 0:0 is treated like a null pointer, meaning no known routine.
    if (routineStart && routineStart->offset == 0 && routineStart->segment == 0) routineStart = nullptr;
    // Kept because *stack is overwritten before the final check, which compares old and new.
    AddressRecord oldStack = *stack;
    if (routineStart && returnDisp != -1) {
        StackReader r{*stack};
        AddressRecord callerFrame = *frame;
        // At the routine's first instruction nothing has been pushed, so the return address is on
        // top of the stack and the frame pointer is still the caller's. Later, both are found from
        // the frame address.
        if (!(execution->offset == routineStart->offset && execution->segment == routineStart->segment)) {
            StackReader f{*frame};
            callerFrame.offset = f.read(elem);
            if (!f.ok) return 1;
            r.at = *frame;
            r.at.offset += static_cast<uint32_t>(returnDisp);
        }
        uint32_t off = r.read(elem);
        uint16_t seg = farReturn ? static_cast<uint16_t>(r.read(2)) : execution->segment;
        if (!r.ok) return 1;
        *execution = {off, seg, 0};
        *frame = callerFrame;
        *stack = r.at;
    } else if (routineStart) {
        if (PrologueWalk(*routineStart, code32, execution, frame, stack) != 0) return 1;
    } else {
        // Without a routine start, only 16-bit code can be walked by its frame chain.
        if (code32) return 1;
        // 16-bit frame chain: an odd saved bp marks a far frame.
        StackReader r{*frame};
        uint32_t saved = r.read(2);
        // A saved bp of zero ends the chain.
        if (!r.ok || saved == 0) return 1;
        uint32_t off = r.read(2);
        uint16_t seg = (saved & 1) ? static_cast<uint16_t>(r.read(2)) : execution->segment;
        if (!r.ok) return 1;
        *execution = {off, seg, 0};
        // A saved bp of 0x1235 means a far frame at 0x1234.
        frame->offset = saved & ~1u;
        *stack = r.at;
    }
    // A caller whose stack is not above ours would walk forever.
    if (stack->segment == oldStack.segment && stack->offset <= oldStack.offset) return 1;
    return 0;
}

uint16_t BuildCallFrame(unsigned kind, const AddressRecord &ret, const AddressRecord &routine, const uint8_t *in,
                        uint8_t *out) {
    // Registers not set below pass through unchanged, and on a failed push out still equals in.
    std::memcpy(out, in, kRegisterBlockSize);
    bool code32 = AddrClassOf(routine) & kClass32;
    unsigned elem = code32 ? 4 : 2;
    // The default is a near call in 32-bit code and a far call in 16-bit code.
    if (kind == 0) kind = code32 ? 1 : 2;
    uint32_t values[3];
    unsigned count = 0;
    // Values are queued in push order, flags, selector, offset, so the offset ends up lowest,
    // where a return instruction expects it.
    if (kind == 3) values[count++] = GetU32(in, kOffEflags);
    if (kind == 2 || kind == 3) values[count++] = ret.segment;
    values[count++] = ret.offset;
    AddressRecord sp = StackAddress(in);
    const HostSeam &s = GetHostSeam();
    for (unsigned i = 0; i < count; ++i) {
        // A 16-bit far call from sp 0x0100 puts the selector at 0x00FE and the offset at 0x00FC,
        // which becomes the new sp.
        sp.offset -= elem;
        uint8_t b[4] = {uint8_t(values[i]), uint8_t(values[i] >> 8), uint8_t(values[i] >> 16), uint8_t(values[i] >> 24)};
        // Elements pushed before a failing write stay in the program's memory.
        if (!s.WriteMem || s.WriteMem(s.Context, sp, elem, b) != elem) return 1;
    }
    // 16-bit code uses only sp, so the upper half of esp is preserved.
    PutU32(out, kOffEsp, code32 ? sp.offset : ((GetU32(in, kOffEsp) & 0xffff0000u) | (sp.offset & 0xffff)));
    PutU32(out, kOffEip, routine.offset);
    PutU16(out, kOffCs, routine.segment);
    return 0;
}

}  // namespace x86
