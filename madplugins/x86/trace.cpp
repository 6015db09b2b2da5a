/*
 * Decides how a debugger gets past one decoded instruction: by a single step, a run to an address,
 * a free run or a simulated interrupt. A caller prepares a TraceData with TraceInit and hands the
 * same one to TraceOne for each instruction, because the previous instruction tells how the return
 * address lies on the stack. When the answer is to simulate, TraceSimulate builds the new register
 * block. Two further entry points compare stack depths and pick up the message of an int 3 in the
 * program. Memory, configuration and notifications go through the host seam.
 */
#include "madplugins/x86/trace.h"

#include <cstring>

#include "madplugins/x86/disasm_ops.h"
#include "madplugins/x86/regs.h"
using namespace x86;
#include "madplugins/x86/x86_tables.h"

using namespace x86_tables;

namespace x86 {

namespace {

uint16_t Name(const DecodedIns &ins) { return NameOf(ins); }
uint16_t NameOfIndex(uint16_t index) { return index < kInstructionCount ? kInstructions[index].Name : 0; }

// A call is far when its operand is a far pointer, in the instruction (Ap) or in memory (Mp); such
// a call pushes cs as well as the offset.
bool IsFarCallIndex(uint16_t index) {
    if (index >= kInstructionCount || NameOfIndex(index) != N_call) return false;
    return kForms[index].Ops[0] == OP_Ap || kForms[index].Ops[0] == OP_Mp;
}

bool IsStringName(uint16_t n) {
    return n == N_cmps || n == N_ins || n == N_lods || n == N_movs || n == N_outs || n == N_scas || n == N_stos;
}

void Notify(uint8_t kind) {
    const HostSeam &s = GetHostSeam();
    if (s.Notify) s.Notify(s.Context, kind);
}

// The buffer is cleared first, so callers that ignore the result see zeros where the host
// delivered nothing.
bool Read(const AddressRecord &a, unsigned n, void *out) {
    const HostSeam &s = GetHostSeam();
    std::memset(out, 0, n);
    return s.ReadMem(s.Context, a, n, out) == n;
}

// The return address on top of the stack; its segment depends on the
// instruction the previous step recorded.
void ReturnAddress(TraceData *td, const DisasmData *dd, const uint8_t *regs) {
    AddressRecord sp = StackAddress(regs);
    uint8_t b[4];
    // Bit 1 of AddrKind selects a four-byte offset. sp then moves past the offset, to where a far
    // return keeps its segment.
    if (dd->AddrKind & 1) {
        Read(sp, 4, b);
        td->Target.offset = b[0] | b[1] << 8 | static_cast<uint32_t>(b[2]) << 16 | static_cast<uint32_t>(b[3]) << 24;
        sp.offset += 4;
    } else {
        Read(sp, 2, b);
        td->Target.offset = static_cast<uint32_t>(b[0] | b[1] << 8);
        sp.offset += 2;
    }
    uint16_t last = td->LastIndex;
    uint16_t n = NameOfIndex(last);
    if (last == 0xffff) return;
    if ((n == N_call && !IsFarCallIndex(last)) || n == N_ret) {
        td->Target.segment = GetU16(regs, kOffCs);
    } else if (n == N_call || n == N_int || n == N_into || n == N_iret || n == N_iretd || n == N_retf) {
        Read(sp, 2, b);
        td->Target.segment = static_cast<uint16_t>(b[0] | b[1] << 8);
    }
}

struct ScreenCheck {
    uint8_t os;
    uint16_t cs, ds;
    bool hit = false;
};

// Sets hit when a reference may touch the screen. System 1 goes by real-mode segments, 3, 4 and 11
// by a segment other than cs and ds, 7 by offsets 0xa0000 to 0xbffff within cs or ds; for other
// numbers each explicit reference counts.
uint16_t JudgeReference(void *ctx, uint16_t kind, uint16_t, const AddressRecord &a) {
    auto *c = static_cast<ScreenCheck *>(ctx);
    if (kind & 0x4) return 0;  // the implicit stack reference
    bool touches;
    switch (c->os) {
    case 1: touches = a.segment >= 0xa000 && a.segment <= 0xbfff; break;
    case 3: case 4: case 11: touches = a.segment != c->cs && a.segment != c->ds; break;
    case 7: touches = (a.segment == c->cs || a.segment == c->ds) && ((a.offset >> 16) == 0xa || (a.offset >> 16) == 0xb); break;
    default: touches = true; break;
    }
    if (!touches) return 0;
    c->hit = true;
    return 1;
}

}  // namespace

// 0xffff means that no step is recorded yet; ReturnAddress then sets the offset and leaves the
// segment as it was.
void TraceInit(TraceData *td) {
    td->LastIndex = 0xffff;
    td->LastFlags = 0;
}

// The trace type gives a first answer, and a plain step is then refined by instruction and
// configuration. td records the instruction last, since ReturnAddress needs the previous one. An
// unknown type leaves td and out as they were.
uint16_t TraceOne(TraceData *td, const DisasmData *dd, uint16_t type, const uint8_t *regs, AddressRecord *out) {
    const DecodedIns &ins = dd->Ins;
    uint16_t n = Name(ins);
    AddressRecord next = dd->Address;
    next.offset += ins.Size;
    bool callForm = n == N_call;
    bool intForm = n == N_int || n == N_into;
    bool realMode = dd->AddrKind & 2;
    uint8_t fpu = SystemConfigByte(1);
    uint16_t answer;
    switch (type) {
    case kTraceIntoStep:
        answer = kTraceStep;
        break;
    case kTraceOverStep:
        answer = kTraceStep;
        if (callForm || intForm) {
            // The value counts from the start of the instruction: for e8 00 00 it is 3, the size,
            // so a step already lands on the next instruction.
            bool toNext = callForm && (ins.Operands[0].Type & kOpKindMask) == kOpRelative && ins.Operands[0].Value == ins.Size;
            if (!toNext) {
                td->Target = next;
                answer = kTraceFreeRun;
            }
        } else if (IsStringName(n) && (ins.Flags & 0x0380)) {
            // A repeated string instruction would take one step per round: f3 a4 at 0x100 runs to
            // 0x102, while a4 alone is stepped.
            td->Target = next;
            answer = kTraceFreeRun;
        }
        break;
    case kTraceOutStep:
        ReturnAddress(td, dd, regs);
        answer = kTraceFreeRun;
        break;
    case kTraceNextStep:
        td->Target = next;
        answer = kTraceFreeRun;
        break;
    default:
        return kTraceDone;
    }
    if (answer == kTraceStep) {
        bool emulator = ins.Flags & kEmulatorInt;
        const DecodedOperand &first = ins.Operands[0];
        bool segDest = first.Type == kOpRegister && (first.Base == kRegEs || first.Base == kRegDs);
        // The first match decides. An interrupt that encodes a coprocessor instruction is passed
        // as one unit: cd 35 07 at 0x100 runs to 0x103.
        if (n == N_fwait) answer = fpu == 0xff ? kTraceRun : kTraceStep;
        else if (n == N_int) answer = emulator ? kTraceRun : realMode ? kTraceSimulate : kTraceRun;
        else if (n == N_into) answer = realMode ? kTraceSimulate : kTraceRun;
        else if (n == N_iret || n == N_iretd) answer = kTraceRun;
        else if ((n == N_mov || n == N_pop) && segDest && (SystemConfigByte(0) & 15) < 3) answer = kTraceRun;
        else if (n == N_popf || n == N_popfd || n == N_pushf || n == N_pushfd) answer = kTraceRun;
        else if (emulator) answer = kTraceRun;
        else if (ins.Flags & kFloat) answer = ((ins.Flags & kWaitFolded) || fpu == 0xff) ? kTraceRun : kTraceStep;
        if (answer == kTraceRun) {
            if (n == N_iret || n == N_iretd) ReturnAddress(td, dd, regs);
            else td->Target = next;
        }
    }
    uint8_t os = SystemConfigByte(4);
    if (!(os == 2 || os == 5 || os == 6 || os == 8 || os == 10)) {
        ScreenCheck c{os, GetU16(regs, kOffCs), GetU16(regs, kOffDs)};
        // The walk leaves the answer alone, and several screen references still give one note.
        MemRefWalk(dd, regs, JudgeReference, &c);
        if (c.hit) Notify(5);
    }
    td->LastIndex = ins.Index;
    td->LastFlags = ins.Flags;
    if (answer == kTraceFreeRun && (callForm || intForm)) Notify(6);
    if (answer == kTraceRun || answer == kTraceFreeRun) *out = td->Target;
    return answer;
}

// Returns 0 while esp is below the given offset, which means deeper in calls as the stack grows
// down. An equal or higher esp gives 1, and so does another stack segment, where offsets cannot be
// compared.
uint16_t TraceHaveRecursed(const AddressRecord &stack, const uint8_t *regs) {
    if (stack.segment != GetU16(regs, kOffSs)) return 1;
    return GetU32(regs, kOffEsp) < stack.offset ? 0 : 1;
}

// Returns 0 with out filled, or 2 with out untouched when it cannot simulate. The two blocks must
// not overlap, because of memcpy.
uint16_t TraceSimulate(const DisasmData *dd, const uint8_t *in, uint8_t *out) {
    uint16_t n = Name(dd->Ins);
    uint32_t fl = GetU32(in, kOffEflags);
    bool taken = n == N_int || (n == N_into && (fl & kFlagOverflow));
    // An into with the overflow flag clear has no effect, so it is just skipped, outside real mode
    // too.
    if (n == N_into && !taken) {
        std::memcpy(out, in, kRegisterBlockSize);
        PutU32(out, kOffEip, GetU32(in, kOffEip) + dd->Ins.Size);
        return 0;
    }
    if (!taken || !(dd->AddrKind & 2) || (dd->Ins.Flags & kEmulatorInt)) return 2;
    // A real-mode interrupt entry, whole: flags, cs and the return ip pushed,
    // sp lowered by 6, IF and TF cleared, cs:ip from the vector table.
    unsigned vector = n == N_into ? 4 : (dd->Ins.Operands[0].Value & 0xff);
    uint8_t entry[4];
    if (!Read({vector * 4, 0, 0}, 4, entry)) return 2;
    // Sixteen-bit arithmetic makes sp wrap within its segment: 2 - 6 gives 0xfffc. The frame is
    // listed from the lowest address up, so from sp 0x80 ip goes to 0x7a, cs to 0x7c and flags to
    // 0x7e.
    uint16_t sp = static_cast<uint16_t>(GetU32(in, kOffEsp));
    uint16_t frame[3] = {static_cast<uint16_t>(GetU32(in, kOffEip) + dd->Ins.Size), GetU16(in, kOffCs),
                         static_cast<uint16_t>(fl)};
    const HostSeam &s = GetHostSeam();
    uint16_t ss = GetU16(in, kOffSs);
    for (unsigned i = 0; i < 3; ++i) {
        uint8_t w[2] = {static_cast<uint8_t>(frame[i]), static_cast<uint8_t>(frame[i] >> 8)};
        AddressRecord at{static_cast<uint16_t>(sp - 6 + 2 * i), ss, 0};
        if (!s.WriteMem || s.WriteMem(s.Context, at, 2, w) != 2) return 2;
    }
    std::memcpy(out, in, kRegisterBlockSize);
    // Real-mode pushes change sp alone, so the upper half of esp is kept.
    PutU32(out, kOffEsp, (GetU32(in, kOffEsp) & 0xffff0000u) | static_cast<uint16_t>(sp - 6));
    PutU32(out, kOffEflags, fl & ~(kFlagInterrupt | kFlagTrap));
    PutU32(out, kOffEip, static_cast<uint32_t>(entry[0] | entry[1] << 8));
    PutU16(out, kOffCs, static_cast<uint16_t>(entry[2] | entry[3] << 8));
    return 0;
}

// On entry length is the size of buf, on return the length of the text, which may be more than
// fitted. Returns 1 if eip is not at an int 3, otherwise 0, with or without a text.
uint16_t UnexpectedBreak(uint8_t *regs, uint16_t *length, char *buf) {
    uint16_t size = *length;
    *length = 0;
    if (size) buf[0] = 0;
    uint8_t b[9];
    Read(ExecutionAddress(regs), sizeof b, b);
    if (b[0] != 0xcc) return 1;
    // Eip moves on before the marker is looked for, so a lone int 3 is passed too.
    PutU32(regs, kOffEip, GetU32(regs, kOffEip) + 1);
    if (b[1] != 0xeb || std::memcmp(b + 3, "Ostavi", 6) != 0) return 0;
    AddressRecord sp = StackAddress(regs);
    uint8_t p[6];
    AddressRecord text;
    if (AddrClassOf(sp) & kClass32) {
        Read(sp, 6, p);
        text = {p[0] | p[1] << 8 | static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24,
                static_cast<uint16_t>(p[4] | p[5] << 8), 0};
    } else {
        Read(sp, 4, p);
        text = {static_cast<uint32_t>(p[0] | p[1] << 8), static_cast<uint16_t>(p[2] | p[3] << 8), 0};
    }
    // The text comes from the program: read it in chunks, and no further
    // than the limit, so a missing terminator cannot run on.
    const HostSeam &s = GetHostSeam();
    unsigned total = 0;
    bool ended = false;
    while (!ended && total < kMaxBreakText) {
        uint8_t chunk[64];
        unsigned want = std::min<unsigned>(sizeof chunk, kMaxBreakText - total);
        unsigned got = s.ReadMem(s.Context, text, want, chunk);
        for (unsigned i = 0; i < got; ++i) {
            if (chunk[i] == 0) {
                ended = true;
                break;
            }
            // One place is kept for the terminator: with size 10, indexes 0 to 8 are stored.
            // Counting goes on past that, so a text of 30 characters reports 30.
            if (size && total + 1 < size) buf[total] = static_cast<char>(chunk[i]);
            ++total;
        }
        // A short read ends the text early, and what was read so far is kept.
        if (got < want) break;
        text.offset += got;
    }
    if (size) buf[total + 1 < size ? total : size - 1] = 0;
    *length = static_cast<uint16_t>(total);
    return 0;
}

}  // namespace x86
