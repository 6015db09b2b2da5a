// kivvet.so: the x86 architecture plug-in's routine table over the decoder,
// the disassembly operations, the register block, the machine types, the
// address arithmetic and the stack walk. Host callbacks reach the rest of
// the plug-in through its host seam.
#include <iterator>
#include <cstring>

#include "dig/plugin_frame.h"
#include "madplugins/x86/addr.h"
#include "madplugins/x86/disasm_ops.h"
#include "madplugins/x86/regs.h"
#include "madplugins/x86/regsets.h"
#include "madplugins/x86/stack_walk.h"
#include "madplugins/x86/trace.h"
#include "madplugins/x86/types.h"
#include "madplugins/x86/x86_decode.h"

namespace {

PluginFrame frame;
// Null until Load stores the host's table; Has answers false meanwhile, so each callback below
// takes its fallback.
const MadHostTable *host = nullptr;
// The plug-in's own hexadecimal texts, for when the host gives none.
x86::HostSeam plainTexts = x86::GetHostSeam();

// Tells by the table's own size whether the host's table reaches the member at this offset. It has
// to be asked before the member is read, because a host with a shorter table has no such member
// and the read would run past its end.
bool Has(uint16_t offset) { return host && HostTableHas(host->size, offset); }

// ---------------------------------------------------------------- host seam

unsigned HostRead(void *, const AddressRecord &a, unsigned length, void *buf) {
    if (!Has(32) || !host->read_mem) return 0;
    // The host takes a 16-bit length, so longer requests are capped; a plain cast would turn
    // 0x10000 into 0. The result is the number of bytes read, and a short count is how callers
    // learn of unreadable memory.
    return host->read_mem(a, static_cast<uint16_t>(length > 0xffff ? 0xffff : length), buf);
}
unsigned HostWrite(void *, const AddressRecord &a, unsigned length, const void *buf) {
    if (!Has(36) || !host->write_mem) return 0;
    return host->write_mem(a, static_cast<uint16_t>(length), buf);
}
// Asks the host to describe an integer of this many bytes and then to print it. The value is laid
// out lowest byte first, as x86 memory holds it. If either step is missing or reports a nonzero
// status, the plug-in's own hexadecimal text is used instead.
size_t HostNumber(void *, uint32_t value, unsigned bytes, unsigned radix, char *out, size_t room) {
    MadTypeInfoRecord rec;
    if (Has(88) && host->type_info && host->type_to_string &&
        host->type_info(kMadTypeInteger, static_cast<int16_t>(bytes), &rec) == 0) {
        uint8_t v[4] = {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16), uint8_t(value >> 24)};
        char text[41];
        // Passes the space without the terminator, which is then placed by hand at the returned
        // length, capped so that it stays inside text.
        uint16_t len = sizeof text - 1;
        if (host->type_to_string(static_cast<uint16_t>(radix), &rec, v, &len, text) == 0) {
            text[len < sizeof text ? len : sizeof text - 1] = 0;
            TextOut t{out, room ? room - 1 : 0, 0};
            t.puts(text);
            if (room) t.end();
            return t.len < room ? t.len : (room ? room - 1 : 0);
        }
    }
    return plainTexts.NumberText(nullptr, value, bytes, radix, out, room);
}
size_t HostAddress(void *, unsigned type, uint16_t segment, uint32_t offset, unsigned radix, char *out, size_t room) {
    if (Has(60) && host->addr_to_string && room) {
        host->addr_to_string({offset, segment, 0}, static_cast<MadTypeHandle>(type), 1, out,
                             static_cast<uint16_t>(room > 0xffff ? 0xffff : room));
        out[room - 1] = 0;
        // An empty text counts as no answer and falls through to the plain form.
        // FormatOperandValue empties its buffer beforehand, so a host that leaves it untouched is
        // treated the same way.
        if (out[0]) return std::strlen(out);
    }
    return plainTexts.AddressText(nullptr, type, segment, offset, radix, out, room);
}
uint8_t HostClass(void *, const AddressRecord &a) {
    if (!Has(56) || !host->machine_data) return x86::kClass32;
    uint8_t cls = 0;
    host->machine_data(a, 0, 0, nullptr, 1, &cls);
    return cls;
}
uint16_t HostEval(void *, const char *text, unsigned length, unsigned radix, AddressRecord *out) {
    if (!Has(64) || !host->eval_expr) return MadError(kMadFailed);
    return host->eval_expr(text, static_cast<uint16_t>(length), static_cast<uint16_t>(radix), out);
}
// Works like HostAddress but has no fallback: a length of 0 tells the caller that there is no
// text.
size_t HostSymbol(void *, unsigned type, const AddressRecord &a, char *out, size_t room) {
    if (!Has(60) || !host->addr_to_string || room == 0) return 0;
    host->addr_to_string(a, static_cast<MadTypeHandle>(type), 1, out, static_cast<uint16_t>(room));
    out[room - 1] = 0;
    return std::strlen(out);
}
void HostNotify(void *, uint8_t kind) {
    if (Has(52) && host->notify) host->notify(kind, nullptr);
}
size_t HostText(void *, uint16_t id, char *out, size_t room) {
    if (!Has(40) || !host->string || room == 0) return 0;
    host->string(id, static_cast<uint16_t>(room > 0xffff ? 0xffff : room), out);
    out[room - 1] = 0;
    return std::strlen(out);
}
const uint8_t *HostConfig(void *) { return Has(76) && host->system_config ? host->system_config() : nullptr; }

// Starts from the current seam and replaces members, so NumberText and AddressText stay on the
// plug-in's own texts when the host offers none. plainTexts was copied before any binding; were it
// taken afterwards, the fallbacks in HostNumber and HostAddress would call themselves. Running it
// twice, from Load and again from Init, gives the same seam.
void BindSeam() {
    x86::HostSeam s = x86::GetHostSeam();
    s.ReadMem = HostRead;
    s.WriteMem = HostWrite;
    if (Has(88) && host->type_info && host->type_to_string) s.NumberText = HostNumber;
    if (Has(60) && host->addr_to_string) s.AddressText = HostAddress;
    s.AddrClass = HostClass;
    s.EvalExpr = HostEval;
    s.SymbolText = HostSymbol;
    s.SystemConfig = HostConfig;
    s.Notify = HostNotify;
    s.HostText = HostText;
    s.Context = nullptr;
    x86::SetHostSeam(s);
}

// The x86 code treats the register block as raw bytes read at the kOff offsets, so the table's
// typed pointers are converted at this boundary.
const uint8_t *Bytes(const MadRegisterBlock *r) { return reinterpret_cast<const uint8_t *>(r); }
uint8_t *Bytes(MadRegisterBlock *r) { return reinterpret_cast<uint8_t *>(r); }
DisasmData *Data(MadDisasmData *d) { return static_cast<DisasmData *>(d); }

// ------------------------------------------------------- register descriptions

const MadRegInfo *Reg(const char *name) { return &x86::FindRegister(name)->info; }
// Null ends each list. The first entry also serves as the result register in call_return_reg,
// which is why kParms32 exists although 32-bit code passes no parameters in registers.
const MadRegInfo *const kParms32[] = {Reg("eax"), nullptr};
const MadRegInfo *const kNoParms[] = {nullptr};
const MadRegInfo *const kParms16[] = {Reg("ax"), Reg("dx"), Reg("bx"), Reg("cx"), nullptr};

bool Code32(const AddressRecord &a) { return x86::AddrClassOf(a) & x86::kClass32; }

// Text ids for the host to look up, ended by 0.
const MadHostTextId kCallTypes[] = {26, 25, 27, 0};
const MadHostTextId kDisasmToggles[] = {19, 21, 22, 20, 23, 24, 0};

// Carries the host's callback and its data through MemRefWalk's single context pointer.
struct WalkContext {
    MadMemRefWalkFn *fn;
    void *data;
};

// ------------------------------------------------------------------ table

MadStatus Init() {
    BindSeam();
    return x86::DisasmStartup();
}

// Built once when the library is loaded and constant afterwards; Load hands out its address, so it
// must outlive every use by the host. Lambdas stored here cannot capture, because the members are
// plain function pointers, so shared state lives in the namespace variables or in blocks the host
// passes in.
const MadRoutineTable kTable = [] {
    MadRoutineTable t{};
    t.major = kMadRoutineMajor;
    t.minor = kMadRoutineMinor;
    t.size = kMadRoutineTableSize;
    t.init = Init;
    t.fini = [] { x86::DisasmShutdown(); };
    t.state_size = []() -> uint16_t { return x86::kStateSize; };
    t.state_init = [](MadState *s) { x86::StateInit(static_cast<x86::State *>(s)); };
    t.state_set = [](MadState *s) { x86::SetCurrentState(static_cast<x86::State *>(s)); };
    // A byte copy of kStateSize, so State has to stay free of members that need a copy constructor
    // or that own memory.
    t.state_copy = [](const MadState *a, MadState *b) { std::memcpy(b, a, x86::kStateSize); };
    t.addr_add = [](AddressRecord *a, int32_t d, uint16_t mode) { x86::AddrAdd(a, d, mode); };
    t.addr_comp = [](const AddressRecord *a, const AddressRecord *b, uint16_t mode) { return x86::AddrComp(*a, *b, mode); };
    t.addr_diff = [](const AddressRecord *a, const AddressRecord *b, uint16_t) { return x86::AddrDiff(*a, *b); };
    t.addr_map = [](AddressRecord *a, const AddressRecord *lo, const AddressRecord *hi, const MadAddrMapData *) {
        return x86::AddrMap(a, *lo, *hi);
    };
    t.addr_flat = [](const MadRegisterBlock *r) -> uint16_t {
        return (x86::AddrClassOf(x86::ExecutionAddress(Bytes(r))) & x86::kClassReal) ? 1 : 0;
    };
    t.addr_interrupt = [](const AddressRecord *a, uint16_t size, const MadRegisterBlock *) {
        return x86::AddrInterrupt(*a, size);
    };
    t.type_walk = [](uint16_t mask, MadTypeWalkFn *fn, void *d) { return x86::TypeWalk(mask, fn, d); };
    t.type_name = x86::TypeName;
    t.type_preferred_radix = x86::TypePreferredRadix;
    t.type_for_dip_type = [](const TypeInfoRecord *ti) { return x86::TypeForDipType(*ti); };
    t.type_info = x86::TypeInfo;
    t.type_default = [](uint8_t c, uint8_t seg, const MadRegisterBlock *r, const AddressRecord *a) {
        return x86::TypeDefault(c, seg, r ? Bytes(r) : nullptr, a);
    };
    // Answers 2 for every pair of types and writes no result.
    t.type_convert = [](const MadTypeInfoRecord *, const void *, const MadTypeInfoRecord *, void *, uint16_t) -> MadStatus {
        return 2;
    };
    t.type_to_string = x86::TypeToString;
    t.registers_size = []() -> uint16_t { return x86::kRegisterBlockSize; };
    // The conversion is done in place on the caller's block; registers_target calls its
    // counterpart on the same block.
    t.registers_host = [](MadRegisterBlock *r) -> MadStatus {
        x86::TagsToHost(Bytes(r));
        return 3;
    };
    t.registers_target = [](MadRegisterBlock *r) -> MadStatus {
        x86::TagsToTarget(Bytes(r));
        return 3;
    };
    t.reg_set_walk = x86::RegSetWalk;
    t.reg_set_name = x86::RegSetName;
    t.reg_set_level = x86::RegSetLevel;
    t.reg_set_display_grouping = x86::RegSetGrouping;
    t.reg_set_display_get_piece = [](const MadRegSet *set, const MadRegisterBlock *r, uint16_t piece,
                                     const char **label, uint16_t *labelWidth, const MadRegInfo **reg,
                                     MadTypeHandle *type, uint16_t *valueWidth) -> uint16_t {
        return x86::RegSetPiece(set, r ? Bytes(r) : nullptr, piece, label, labelWidth, reg, type, valueWidth);
    };
    t.reg_set_display_modify = [](const MadRegSet *, const MadRegInfo *reg, const MadModifyList **list,
                                  uint16_t *count) -> MadStatus {
        // Starts as null so that *list is defined even when RegSetModify fills in nothing.
        const MadModifyEntry *entries = nullptr;
        MadStatus st = x86::RegSetModify(reg, &entries, count);
        *list = entries;
        return st;
    };
    t.reg_set_display_toggle_list = x86::RegSetToggleList;
    t.reg_set_display_toggle = x86::RegSetToggle;
    t.reg_modified = [](const MadRegSet *, const MadRegInfo *reg, const MadRegisterBlock *o,
                        const MadRegisterBlock *n) -> uint16_t { return x86::RegModified(reg, Bytes(o), Bytes(n)); };
    // Turns a register's content into an address to inspect. eip, esp and ebp are paired with
    // their own segments, a segment register gives its start at offset 0, and what remains below
    // eflags is taken as an offset in ds. The named registers must be tested first, because the
    // last range test would otherwise claim any that lie below kOffEflags. Registers outside these
    // ranges answer 1 and leave *out alone.
    t.reg_inspect_addr = [](const MadRegInfo *reg, const MadRegisterBlock *r, AddressRecord *out) -> MadStatus {
        const uint8_t *b = Bytes(r);
        unsigned off = reg->bit_start / 8;
        if (off == x86::kOffEip) *out = x86::ExecutionAddress(b);
        else if (off == x86::kOffEsp) *out = x86::StackAddress(b);
        else if (off == x86::kOffEbp) *out = x86::FrameAddress(b);
        else if (off >= x86::kOffDs && off <= x86::kOffGs) *out = {0, x86::GetU16(b, off), 0};
        else if (off < x86::kOffEflags) {
            uint32_t v = reg->bit_size == 16 ? x86::GetU16(b, off) : x86::GetU32(b, off);
            *out = {v, x86::GetU16(b, x86::kOffDs), 0};
        } else return 1;
        return 0;
    };
    t.reg_walk = x86::RegWalk;
    // An unknown number comes back with 0x1000 set and leaves *out alone; success is 0.
    t.reg_special_get = [](uint16_t which, const MadRegisterBlock *r, AddressRecord *out) -> uint16_t {
        const uint8_t *b = Bytes(r);
        if (which == kMadRegIP) *out = x86::ExecutionAddress(b);
        else if (which == kMadRegSP) *out = x86::StackAddress(b);
        else if (which == kMadRegFP) *out = x86::FrameAddress(b);
        else return static_cast<uint16_t>(0x1000 | which);
        return 0;
    };
    // Offset 0 stands for an unknown register and ends the call without a change, so none of the
    // three may sit at offset 0 of the block. The instruction pointer also writes cs, while both
    // the stack and the frame pointer write ss, so setting the frame pointer replaces the stack
    // segment too.
    t.reg_special_set = [](uint16_t which, MadRegisterBlock *r, const AddressRecord *a) {
        uint8_t *b = Bytes(r);
        unsigned off = which == kMadRegIP ? x86::kOffEip : which == kMadRegSP ? x86::kOffEsp : which == kMadRegFP ? x86::kOffEbp : 0;
        unsigned seg = which == kMadRegIP ? x86::kOffCs : x86::kOffSs;
        if (!off) return;
        x86::PutU32(b, off, a->offset);
        x86::PutU16(b, seg, a->segment);
    };
    // The code size at the current execution address picks the name: with a segment, the frame
    // pointer reads ss:ebp in 32-bit code and ss:bp in 16-bit code. A number that is neither IP
    // nor SP is taken as the frame pointer.
    t.reg_special_name = [](uint16_t which, const MadRegisterBlock *r, uint16_t withSegment, char *buf,
                            uint16_t size) -> uint16_t {
        bool code32 = Code32(x86::ExecutionAddress(Bytes(r)));
        const char *reg = which == kMadRegIP ? (code32 ? "eip" : "ip") : which == kMadRegSP ? (code32 ? "esp" : "sp")
                                                                                            : (code32 ? "ebp" : "bp");
        TextOut o{buf, size ? size - 1u : 0u, 0};
        if (withSegment) o.puts(which == kMadRegIP ? "cs:" : "ss:");
        o.puts(reg);
        if (size) o.end();
        return static_cast<uint16_t>(o.len);
    };
    t.reg_from_context_item = x86::RegFromContextItem;
    // Nothing is prepared at the start of an update; the work is done at its end, once the changed
    // sets are known.
    t.reg_update_start = [](MadRegisterBlock *, uint16_t, uint16_t, uint16_t) {};
    t.reg_update_end = [](MadRegisterBlock *, uint16_t sets, uint16_t firstBit, uint16_t) {
        x86::RegUpdateEnd(sets, firstBit);
    };
    // The stack grows towards lower addresses.
    t.call_stack_grows_up = []() -> uint16_t { return 0; };
    t.call_type_list = []() -> const MadHostTextId * { return kCallTypes; };
    // BuildCallFrame reports failure as nonzero, which becomes a host error code here.
    t.call_build_frame = [](uint16_t kind, AddressRecord ret, AddressRecord routine, const MadRegisterBlock *in,
                            MadRegisterBlock *out) -> MadStatus {
        return x86::BuildCallFrame(kind, ret, routine, Bytes(in), Bytes(out)) ? MadError(kMadFailed) : 0;
    };
    // The routine's address decides, not the current execution address, since the two may have
    // different code sizes.
    t.call_return_reg = [](uint16_t, AddressRecord routine) -> const MadRegInfo * {
        return Code32(routine) ? kParms32[0] : kParms16[0];
    };
    // 32-bit code on this system follows the i386 System V convention,
    // which passes every argument on the stack (the result still comes
    // back in eax).
    t.call_parm_reg_list = [](uint16_t, AddressRecord routine) -> const MadRegInfo *const * {
        return Code32(routine) ? kNoParms : kParms16;
    };
    t.slot45 = nullptr;
    // Tells the host how large a block to provide; the entries below cast that block back to
    // DisasmData, so this must remain the size of that very type.
    t.disasm_data_size = []() -> uint16_t { return sizeof(DisasmData); };
    t.disasm_name_max = []() -> uint16_t { return DisasmNameMax(x86::Handle()); };
    t.disasm = [](MadDisasmData *dd, AddressRecord *a, int16_t count) -> MadStatus {
        return x86::Disassemble(Data(dd), a, count);
    };
    // The radix is stored in the record on each call because the operand formatting reads it from
    // there, with 0 taken as 16. Name case and displacement style come from the current state,
    // which disasm_toggle changes. The length is capped to fit the 16-bit result.
    t.disasm_format = [](MadDisasmData *dd, uint16_t parts, uint16_t radix, char *buf, uint16_t size) -> uint16_t {
        DisasmData *d = Data(dd);
        d->Radix = radix;
        size_t n = x86::FormatText(d, parts, x86::FormatFlagsFor(x86::CurrentState()->disasm), buf, size);
        return static_cast<uint16_t>(n > 0xffff ? 0xffff : n);
    };
    t.disasm_ins_size = [](MadDisasmData *dd) -> uint16_t { return Data(dd)->Ins.Size; };
    t.disasm_ins_undoable = [](MadDisasmData *dd) -> MadStatus { return x86::InsUndoable(Data(dd)); };
    t.disasm_control = [](MadDisasmData *dd, const MadRegisterBlock *r) -> uint16_t {
        return x86::ControlClass(Data(dd), Bytes(r));
    };
    t.disasm_inspect_addr = [](const char *text, uint16_t length, uint16_t radix, const MadRegisterBlock *,
                               AddressRecord *out) -> MadStatus {
        char expr[512];
        size_t n = x86::InspectText(text, length, expr, sizeof expr);
        // InspectText returns the full length, so 512 or more means the expression was cut; it is
        // refused, because a shortened expression could evaluate to a different address.
        if (n >= sizeof expr) return MadError(kMadFailed);
        return HostEval(nullptr, expr, static_cast<unsigned>(n), radix, out);
    };
    // The inner callback only changes the argument order, from kind, type, address to address,
    // type, kind. The context can live on the stack because MemRefWalk makes its calls before it
    // returns.
    t.disasm_mem_ref_walk = [](MadDisasmData *dd, MadMemRefWalkFn *fn, const MadRegisterBlock *r,
                               void *data) -> MadWalkResult {
        WalkContext c{fn, data};
        return x86::MemRefWalk(Data(dd), Bytes(r), [](void *ctx, uint16_t kind, uint16_t type, const AddressRecord &a) -> uint16_t {
            auto *w = static_cast<WalkContext *>(ctx);
            return w->fn(a, type, kind, w->data);
        }, &c);
    };
    t.disasm_toggle_list = []() -> const MadHostTextId * { return kDisasmToggles; };
    // The new word is stored in the current state, so it applies from the next disasm_format on,
    // and is also returned.
    t.disasm_toggle = [](uint16_t on, uint16_t off) -> uint16_t {
        x86::State *s = x86::CurrentState();
        s->disasm = x86::ToggleOptions(s->disasm, on, off);
        return s->disasm;
    };
    t.trace_size = []() -> uint16_t { return sizeof(x86::TraceData); };
    t.trace_init = [](MadTraceData *td, const MadRegisterBlock *) { x86::TraceInit(static_cast<x86::TraceData *>(td)); };
    t.trace_one = [](MadTraceData *td, MadDisasmData *dd, uint16_t type, const MadRegisterBlock *r,
                     AddressRecord *out) -> MadTraceAnswer {
        return x86::TraceOne(static_cast<x86::TraceData *>(td), Data(dd), type, Bytes(r), out);
    };
    t.trace_have_recursed = [](AddressRecord stack, const MadRegisterBlock *r) -> uint16_t {
        return x86::TraceHaveRecursed(stack, Bytes(r));
    };
    t.trace_simulate = [](MadTraceData *, MadDisasmData *dd, const MadRegisterBlock *in,
                          MadRegisterBlock *out) -> MadStatus { return x86::TraceSimulate(Data(dd), Bytes(in), Bytes(out)); };
    t.trace_fini = [](MadTraceData *) {};
    t.unexpected_break = [](MadRegisterBlock *r, uint16_t *length, char *buf) -> uint16_t {
        return x86::UnexpectedBreak(Bytes(r), length, buf);
    };
    t.disasm_ins_next = [](MadDisasmData *dd, const MadRegisterBlock *r, AddressRecord *out) -> MadStatus {
        return x86::NextAddress(Data(dd), Bytes(r), out);
    };
    // The walk keeps nothing between levels: init does nothing and the data block is ignored.
    // UpStackLevel works from the start address and the exec, frame and stack addresses that the
    // host passes back in, and a null *out means no register block is supplied for the level.
    t.call_up_stack_size = []() -> uint16_t { return 1; };
    t.call_up_stack_init = [](MadCallUpStackData *, const MadRegisterBlock *) -> MadStatus { return 0; };
    t.call_up_stack_level = [](MadCallUpStackData *, const AddressRecord *start, uint16_t far, int32_t disp,
                               const MadRegisterBlock *, AddressRecord *exec, AddressRecord *frame,
                               AddressRecord *stack, const MadRegisterBlock **out) -> uint16_t {
        *out = nullptr;
        return x86::UpStackLevel(start, far != 0, disp, exec, frame, stack);
    };
    return t;
}();

// host has to be stored before BindSeam, which uses Has to choose the callbacks. With the seam
// bound here, entries called ahead of init already reach the host's memory.
const MadRoutineTable *Load(MadStatus *status, const MadHostTable *h) {
    host = h;
    BindSeam();
    return MadFrameLoad(&kTable, status);
}

// Unloading is posted to the same frame that PluginTaskMain runs on.
void Unload() { PostPluginQuit(frame); }

}  // namespace

// Entry point of the plug-in task. It runs on the shared frame and passes Load and Unload as
// untyped pointers, so the compiler does not check their signatures against what the frame
// expects; change them only together with it.
PLUGIN_START_EXPORT int PluginTaskMain(const char *tail, const TaskServices *services) {
    return RunPluginTask(frame, tail, services, reinterpret_cast<void *>(Load), reinterpret_cast<void *>(Unload));
}
