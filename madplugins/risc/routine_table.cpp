// The routine table of a RISC plug-in: every slot over the shared routines,
// which work from the machine and instruction set the plug-in selected.
#include <cstring>

#include "madplugins/risc/ops.h"

namespace risc {

namespace {

// Each slot takes the host's opaque pointers, casts them to byte blocks or the plug-in's own
// structures, and passes them to a shared routine. The slots capture nothing: whatever depends on
// the processor is looked up through CurrentMachine and CurrentIsa at call time, so one table
// serves whichever pair was selected last. Selection therefore comes first, then init, and the
// state slots must have set a current state before the disassembly toggle uses it. The undo and
// simulate slots work on the instruction already held in the disassembly data, so a decode has to
// precede them.
const uint8_t *Bytes(const MadRegisterBlock *r) { return reinterpret_cast<const uint8_t *>(r); }
uint8_t *Bytes(MadRegisterBlock *r) { return reinterpret_cast<uint8_t *>(r); }
DisasmData *Data(MadDisasmData *d) { return static_cast<DisasmData *>(d); }
const Machine &M() { return CurrentMachine(); }
const RiscRegInfo &Reg(unsigned i) { return M().regs[i]; }

const MadHostTextId kNoCallTypes[] = {0};
const MadHostTextId kDisasmToggles[] = {63, 64, 65, 19, 21, 22, 0, 0, 0};

// Any selector other than the instruction and stack pointers falls through to the frame register,
// so callers check the range first. Only the frame case looks at the block, because FrameIndex
// chooses the register from it.
unsigned SpecialIndex(uint16_t which, const uint8_t *block) {
    return which == kMadRegIP ? M().pcIndex : which == kMadRegSP ? M().spIndex : FrameIndex(block);
}

// The list is static and refilled on each call, so an earlier result changes when another machine
// is selected. One of the 12 slots is kept for the closing null, which limits the list to 11
// registers; with a parmCount of 8, entries 0 to 7 are filled and entry 8 is null.
const MadRegInfo *const *ParmList() {
    static const MadRegInfo *list[12];
    unsigned n = 0;
    for (; n < M().parmCount && n + 1 < std::size(list); ++n) list[n] = &Reg(M().parmIndexes[n]).info;
    list[n] = nullptr;
    return list;
}

// A nonzero status means failure and is returned unchanged. When the register side fails, the
// disassembler that has just started is closed again here, so a caller that gets an error has no
// need to call fini.
MadStatus Init() {
    if (MadStatus s = CurrentIsa().disasmStartup()) return s;
    if (MadStatus s = RegisterStartup()) {
        DisasmFini(const_cast<DisasmHandle *>(CurrentIsa().handle()));
        return s;
    }
    return 0;
}

MadRoutineTable Build() {
    // Value initialisation leaves any slot not assigned below null.
    MadRoutineTable t{};
    t.major = kMadRoutineMajor;
    t.minor = kMadRoutineMinor;
    t.size = kMadRoutineTableSize;
    t.init = Init;
    // Teardown runs in the reverse order of Init.
    t.fini = [] {
        RegisterShutdown();
        DisasmFini(const_cast<DisasmHandle *>(CurrentIsa().handle()));
    };
    t.state_size = []() -> uint16_t { return kStateSize; };
    t.state_init = [](MadState *s) { StateInit(static_cast<State *>(s)); };
    t.state_set = [](MadState *s) { SetCurrentState(static_cast<State *>(s)); };
    t.state_copy = [](const MadState *a, MadState *b) { std::memcpy(b, a, kStateSize); };
    // The signed step is added modulo 2^32, so -4 becomes 0xFFFFFFFC and 0x1000 turns into 0xFFC.
    // The segment is left alone.
    t.addr_add = [](AddressRecord *a, int32_t d, uint16_t) { a->offset += static_cast<uint32_t>(d); };
    // Offsets compare as unsigned numbers and segments are ignored, so 0x80000000 sorts above
    // 0x7FFFFFFF.
    t.addr_comp = [](const AddressRecord *a, const AddressRecord *b, uint16_t) -> int16_t {
        return a->offset == b->offset ? 0 : a->offset > b->offset ? 1 : -1;
    };
    // The subtraction wraps and is then read as signed: 0x1000 less 0x1004 gives -4. Distances of
    // 2^31 or more change sign, so ordering belongs to addr_comp and not to the sign of this
    // result.
    t.addr_diff = [](const AddressRecord *a, const AddressRecord *b, uint16_t) -> int32_t {
        return static_cast<int32_t>(a->offset - b->offset);
    };
    t.addr_map = [](AddressRecord *, const AddressRecord *, const AddressRecord *, const MadAddrMapData *) -> uint16_t {
        return 1;
    };
    t.addr_flat = [](const MadRegisterBlock *) -> uint16_t { return 1; };
    t.addr_interrupt = [](const AddressRecord *, uint16_t, const MadRegisterBlock *) -> uint16_t { return 1; };
    t.type_walk = TypeWalk;
    t.type_name = TypeName;
    t.type_preferred_radix = TypePreferredRadix;
    t.type_for_dip_type = [](const TypeInfoRecord *ti) { return TypeForDipType(*ti); };
    t.type_info = TypeInfo;
    t.type_default = [](uint8_t c, uint8_t, const MadRegisterBlock *, const AddressRecord *) { return TypeDefault(c); };
    // Without a hook of its own the instruction set answers 2, which leaves the conversion to the
    // host; type_to_string below follows the same rule.
    t.type_convert = [](const MadTypeInfoRecord *st, const void *src, const MadTypeInfoRecord *dt, void *dst,
                        uint16_t segment) -> MadStatus {
        return CurrentIsa().typeConvert ? CurrentIsa().typeConvert(st, src, dt, dst, segment) : 2;
    };
    t.type_to_string = [](uint16_t radix, const MadTypeInfoRecord *type, const void *value, uint16_t *length,
                          char *buf) -> MadStatus {
        return CurrentIsa().typeToString ? CurrentIsa().typeToString(radix, type, value, length, buf) : 2;
    };
    t.registers_size = []() -> uint16_t { return M().blockSize; };
    // The block is converted in place. An instruction set with no hook leaves it untouched, and
    // that still counts as success.
    t.registers_host = [](MadRegisterBlock *r) -> MadStatus {
        if (CurrentIsa().registersHost) CurrentIsa().registersHost(Bytes(r));
        return 0;
    };
    t.registers_target = [](MadRegisterBlock *r) -> MadStatus {
        if (CurrentIsa().registersTarget) CurrentIsa().registersTarget(Bytes(r));
        return 0;
    };
    t.reg_set_walk = RegSetWalk;
    t.reg_set_name = RegSetName;
    t.reg_set_level = RegSetLevel;
    t.reg_set_display_grouping = [](const MadRegSet *) -> uint16_t { return 0; };
    t.reg_set_display_get_piece = [](const MadRegSet *set, const MadRegisterBlock *, uint16_t piece,
                                     const char **label, uint16_t *labelWidth, const MadRegInfo **reg,
                                     MadTypeHandle *type, uint16_t *valueWidth) -> uint16_t {
        return RegSetPiece(set, piece, label, labelWidth, reg, type, valueWidth);
    };
    t.reg_set_display_modify = RegSetModify;
    t.reg_set_display_toggle_list = RegSetToggleList;
    t.reg_set_display_toggle = RegSetToggle;
    t.reg_modified = [](const MadRegSet *, const MadRegInfo *reg, const MadRegisterBlock *o,
                        const MadRegisterBlock *n) -> uint16_t { return RegModified(reg, Bytes(o), Bytes(n)); };
    t.reg_inspect_addr = [](const MadRegInfo *reg, const MadRegisterBlock *r, AddressRecord *out) -> MadStatus {
        return RegInspectAddr(reg, Bytes(r), out);
    };
    t.reg_walk = RegWalk;
    t.reg_special_get = [](uint16_t which, const MadRegisterBlock *r, AddressRecord *out) -> uint16_t {
        // An unknown selector is returned inside the error value, and `out` is not written.
        if (which > kMadRegFP) return static_cast<uint16_t>(0x1000 | which);
        *out = {Low32(Bytes(r), Reg(SpecialIndex(which, Bytes(r)))), 0, 0};
        return 0;
    };
    // An out-of-range selector is dropped silently, since this slot has no status to return. For
    // the frame pointer, the register written is the one the block's present contents select.
    t.reg_special_set = [](uint16_t which, MadRegisterBlock *r, const AddressRecord *a) {
        if (which <= kMadRegFP) Put32(Bytes(r), Reg(SpecialIndex(which, Bytes(r))).info.bit_start, a->offset);
    };
    t.reg_special_name = [](uint16_t which, const MadRegisterBlock *r, uint16_t, char *buf, uint16_t size) -> uint16_t {
        // The range test comes first because `which` indexes specialNames. With a block, the frame
        // pointer is named after the register actually serving as one; without a block, the
        // machine's general name is used.
        const char *name = which > kMadRegFP ? ""
                         : which == kMadRegFP && r ? Reg(SpecialIndex(which, Bytes(r))).info.name
                                                   : M().specialNames[which];
        size_t n = std::strlen(name);
        // The full length is returned even when the copy is cut, so a caller can detect
        // truncation: a 5-character name with size 4 stores 3 characters and a zero, and returns
        // 5. A size of 0 must skip this step, as size - 1u would wrap to a huge count and the
        // terminator would land outside the buffer.
        if (size) {
            size_t k = n < size - 1u ? n : size - 1u;
            std::memcpy(buf, name, k);
            buf[k] = 0;
        }
        return static_cast<uint16_t>(n);
    };
    t.reg_from_context_item = RegFromContextItem;
    // Nothing is prepared before an update; the work is done in reg_update_end, once the changed
    // bit range is known.
    t.reg_update_start = [](MadRegisterBlock *, uint16_t, uint16_t, uint16_t) {};
    t.reg_update_end = [](MadRegisterBlock *r, uint16_t, uint16_t firstBit, uint16_t bits) {
        RegUpdateEnd(Bytes(r), firstBit, bits);
    };
    t.call_stack_grows_up = []() -> uint16_t { return 1; };
    t.call_type_list = []() -> const MadHostTextId * { return kNoCallTypes; };
    t.call_build_frame = [](uint16_t, AddressRecord ret, AddressRecord routine, const MadRegisterBlock *in,
                            MadRegisterBlock *out) -> MadStatus {
        return BuildCallFrame(ret, routine, Bytes(in), Bytes(out));
    };
    t.call_return_reg = [](uint16_t, AddressRecord) -> const MadRegInfo * { return &Reg(M().returnIndex).info; };
    t.call_parm_reg_list = [](uint16_t, AddressRecord) -> const MadRegInfo *const * { return ParmList(); };
    t.slot45 = nullptr;
    t.disasm_data_size = []() -> uint16_t { return sizeof(DisasmData); };
    t.disasm_name_max = []() -> uint16_t { return DisasmNameMax(CurrentIsa().handle()); };
    t.disasm = [](MadDisasmData *dd, AddressRecord *a, int16_t count) -> MadStatus {
        return Disassemble(Data(dd), a, count);
    };
    t.disasm_format = [](MadDisasmData *dd, uint16_t parts, uint16_t radix, char *buf, uint16_t size) -> uint16_t {
        // FormatText has no radix parameter, so the radix travels in the disassembly data and must
        // be stored before the call. It stays there until the next format replaces it.
        Data(dd)->Radix = radix;
        size_t n = FormatText(Data(dd), parts, buf, size);
        // The length is clamped before narrowing; a plain cast would turn 0x10000 into 0.
        return static_cast<uint16_t>(n > 0xffff ? 0xffff : n);
    };
    t.disasm_ins_size = [](MadDisasmData *) -> uint16_t { return kInsSize; };
    t.disasm_ins_undoable = [](MadDisasmData *dd) -> MadStatus {
        DecodedIns ins;
        // The disassembly data keeps the instruction in its packed 68-byte form, while the
        // instruction set's routines take a DecodedIns, so it is expanded into a local first.
        Load(Data(dd)->Ins, ins);
        return CurrentIsa().undoable(ins) ? 1 : 0;
    };
    t.disasm_control = [](MadDisasmData *dd, const MadRegisterBlock *r) -> uint16_t {
        return ControlClass(Data(dd), Bytes(r));
    };
    t.disasm_inspect_addr = [](const char *text, uint16_t length, uint16_t radix, const MadRegisterBlock *,
                               AddressRecord *out) -> MadStatus { return InspectAddress(text, length, radix, out); };
    t.disasm_mem_ref_walk = [](MadDisasmData *dd, MadMemRefWalkFn *fn, const MadRegisterBlock *r,
                               void *data) -> MadWalkResult { return MemRefWalk(Data(dd), fn, Bytes(r), data); };
    t.disasm_toggle_list = []() -> const MadHostTextId * { return kDisasmToggles; };
    // The options live in the current state, not in the table, so switching states with state_set
    // also switches the toggles in effect. The return value is the updated option set.
    t.disasm_toggle = [](uint16_t on, uint16_t off) -> uint16_t {
        State *s = CurrentState();
        s->disasm = ToggleOptions(s->disasm, on, off);
        return s->disasm;
    };
    t.trace_size = []() -> uint16_t { return sizeof(TraceData); };
    t.trace_init = [](MadTraceData *, const MadRegisterBlock *) {};
    t.trace_one = [](MadTraceData *td, MadDisasmData *dd, uint16_t type, const MadRegisterBlock *r,
                     AddressRecord *out) -> MadTraceAnswer {
        return TraceOne(static_cast<TraceData *>(td), Data(dd), type, Bytes(r), out);
    };
    t.trace_have_recursed = [](AddressRecord stack, const MadRegisterBlock *r) -> uint16_t {
        return TraceHaveRecursed(stack, Bytes(r));
    };
    t.trace_simulate = [](MadTraceData *, MadDisasmData *dd, const MadRegisterBlock *in,
                          MadRegisterBlock *out) -> MadStatus {
        DecodedIns ins;
        Load(Data(dd)->Ins, ins);
        return CurrentIsa().simulate(*Data(dd), ins, Bytes(in), Bytes(out));
    };
    t.trace_fini = [](MadTraceData *) {};
    t.unexpected_break = [](MadRegisterBlock *r, uint16_t *length, char *buf) -> uint16_t {
        return UnexpectedBreak(Bytes(r), length, buf);
    };
    t.disasm_ins_next = [](MadDisasmData *dd, const MadRegisterBlock *r, AddressRecord *out) -> MadStatus {
        return NextAddress(Data(dd), Bytes(r), out);
    };
    t.call_up_stack_size = []() -> uint16_t { return CurrentIsa().callUpStackSize; };
    // A missing register block is passed on as null, so an init hook has to accept that. The state
    // buffer must hold at least callUpStackSize bytes, the size SetStackWalk records together with
    // both walk hooks.
    t.call_up_stack_init = [](MadCallUpStackData *s, const MadRegisterBlock *r) -> MadStatus {
        return CurrentIsa().upStackInit(static_cast<uint8_t *>(s), r ? Bytes(r) : nullptr);
    };
    t.call_up_stack_level = [](MadCallUpStackData *s, const AddressRecord *start, uint16_t, int32_t,
                               const MadRegisterBlock *, AddressRecord *exec, AddressRecord *frame,
                               AddressRecord *stack, const MadRegisterBlock **out) -> uint16_t {
        *out = nullptr;
        return CurrentIsa().upStackLevel(static_cast<uint8_t *>(s), *start, exec, frame, stack);
    };
    return t;
}

}  // namespace

// The selection is replaced on every call, but the table is built only on the first, so all
// callers receive the same pointer. Asking for a second machine redirects a table obtained
// earlier, which is why one plug-in's init-to-fini cycle should end before another is selected;
// otherwise fini would close the wrong instruction set's handle.
const MadRoutineTable *RoutineTable(const Machine *machine, const Isa *isa) {
    SetMachine(machine);
    SetIsa(isa);
    static const MadRoutineTable table = Build();
    return &table;
}

}  // namespace risc
