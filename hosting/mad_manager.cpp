/*
 * Keeps the registered architecture plug-ins in a linked list and sends each machine operation to
 * the routine table of the active one. Registering only records a code and a file name;
 * LoadMadByType starts the plug-in and gives it a first state, and MADSelectArch chooses the entry
 * that the forwarders and the state calls work on. Loading and selecting are separate steps, and a
 * selected entry that is not loaded answers through the fallback table. The host table has to be
 * set before the first load, because it is handed to the plug-in when it starts.
 */
#include "hosting/mad_manager.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>

#include "hosting/mad_types.h"
#include "hosting/plugin_start.h"

// The link at the front of a state block. Callers hold a pointer to this header, while the plug-in
// is given only the part behind it; both sit in one allocation and are freed together.
struct MadStateHandle {
    MadStateHandle *next;
    // the plug-in's state follows, at an aligned offset
};

// One registered architecture. The entry owns its states and outlives the plug-in's code: an
// unload clears the table and the unload hook but keeps the entry, its names and its states for a
// later load.
struct MadEntry {
    MadEntry *next;
    // Serves twice: it is the name given to the starter, and the text MADArchName returns.
    std::string file;
    std::string description;
    // Null while the plug-in is not loaded; this is the test for "loaded" throughout. It is handed
    // over by the plug-in's starter, so it must not be used after the unload hook has run.
    const MadRoutineTable *table;
    MadStateHandle *states;  // the head is the current state
    MadArchCode code;
    // Filled by the starter and used once to end the plug-in, then cleared.
    MadUnloadEntry *unload;
};

namespace {

// The header size rounded up to a multiple of 16, so the plug-in's part keeps the alignment of the
// block. With 8-byte pointers the header is 8 bytes: 8 + 15 = 23, and clearing the low four bits
// gives 16.
constexpr size_t kStatePartOffset = (sizeof(MadStateHandle) + 15) & ~size_t(15);

struct KnownArch {
    MadArchCode code;
    const char *file;
    const char *description;
};
// MADInit registers these from top to bottom and new entries go to the end of the list, so this is
// also the order in which MADWalkArchs first reports them.
const KnownArch kKnown[] = {
    {kMadArchX86, "kivvet", "Intel Architecture [80(x)86]"},
    {kMadArchAxp, "greddle", "Alpha Architecture"},
    {kMadArchPpc, "tolmar", "PowerPC Architecture"},
    {kMadArchMips, "yastin", "MIPS Architecture"},
    {kMadArchJvm, "vosk", "Java Virtual Machine (Microsoft)"},
};

// Stands in when no architecture is selected. It is not in the list, so Find does not return it
// and Remove does not delete it; its table stays null, which leads Active to the fallback. States
// made while it is active hang on it.
MadEntry builtin{nullptr, "", "Unknown Architecture", nullptr, nullptr, kMadArchNone, nullptr};

// The active pointer is never null: it starts at the built-in entry, and removing the active entry
// sets it back there. Code in this file relies on that and does not test it.
struct Manager {
    const MadHostTable *host = nullptr;
    MadEntry *entries = nullptr;
    MadEntry *active = &builtin;
    MadStatus last_status = 0;
};
Manager m;

// Looked up on each use, because a load, an unload or a new selection can change the answer
// between two calls.
const MadRoutineTable *Active() { return m.active->table ? m.active->table : MADFallbackTable(); }
MadState *StatePart(MadStateHandle *s) { return reinterpret_cast<uint8_t *>(s) + kStatePartOffset; }

// MADRegister removes an old entry before it adds one with the same code, so a code is in the list
// at most once and the first match is the only one.
MadEntry *Find(MadArchCode code) {
    for (MadEntry *e = m.entries; e != nullptr; e = e->next)
        if (e->code == code) return e;
    return nullptr;
}

// Reports and returns in one step, so an error path can be a single return statement and the host
// still hears of it.
MadStatus Fail(MadStatusCode code) { return MADReportStatus(MadError(code)); }

// The order matters: fini is plug-in code and must run before the unload hook ends the plug-in.
// The table is cleared in between, so from then on the forwarders use the fallback. The hook is
// detached before it is called, so a second unload does not run it again.
void UnloadEntry(MadEntry *e) {
    if (e->table != nullptr) {
        if (e->table->fini) e->table->fini();
        e->table = nullptr;
    }
    MadUnloadEntry *unload = e->unload;
    e->unload = nullptr;
    CallMadUnload(unload);
}

// MADStateDestroy searches only the active entry's list, so the entry is made active for the
// length of the loop. Without this the states would not be found, the head would never move and
// the loop would not end.
void FreeStates(MadEntry *e) {
    MadEntry *was = m.active;
    m.active = e;
    while (e->states != nullptr) MADStateDestroy(e->states);
    m.active = was;
}

void Remove(MadEntry *e) {
    // Walks the links rather than the entries, so the head of the list needs no case of its own.
    for (MadEntry **link = &m.entries; *link != nullptr; link = &(*link)->next) {
        if (*link == e) {
            *link = e->next;
            break;
        }
    }
    FreeStates(e);
    // Has to come after FreeStates, which puts the earlier active pointer back, and before the
    // delete, so that the pointer does not outlive the entry.
    if (m.active == e) m.active = &builtin;
    UnloadEntry(e);
    delete e;
}

// Walk wrappers: the plug-in calls these with the caller's record.
struct WalkRecord {
    // The caller's function with its type erased. The thunk casts it back, so each forwarder must
    // pass the thunk whose callback type matches its own.
    void *fn;
    void *data;
};
// The plug-in hands back the record as its data; the thunk swaps in the caller's function and
// data. The callback's result goes to the plug-in unchanged, so a request to stop reaches the
// walk. The other thunks work alike.
MadWalkResult TypeThunk(MadTypeHandle t, void *d) {
    auto *w = static_cast<WalkRecord *>(d);
    return reinterpret_cast<MadTypeWalkFn *>(w->fn)(t, w->data);
}
MadWalkResult RegSetThunk(const MadRegSet *s, void *d) {
    auto *w = static_cast<WalkRecord *>(d);
    return reinterpret_cast<MadRegSetWalkFn *>(w->fn)(s, w->data);
}
MadWalkResult RegThunk(const MadRegInfo *r, void *d) {
    auto *w = static_cast<WalkRecord *>(d);
    return reinterpret_cast<MadRegWalkFn *>(w->fn)(r, w->data);
}
MadWalkResult MemRefThunk(AddressRecord a, MadTypeHandle t, uint16_t kind, void *d) {
    auto *w = static_cast<WalkRecord *>(d);
    return reinterpret_cast<MadMemRefWalkFn *>(w->fn)(a, t, kind, w->data);
}

// Given to the host's formatter as a callback. It reads the host table at the time of the call and
// answers 0, with the buffer untouched, when there is no host or no such slot.
uint16_t RadixPrefix(uint16_t radix, uint16_t size, char *buf) {
    return m.host && m.host->radix_prefix ? m.host->radix_prefix(radix, size, buf) : 0;
}

}  // namespace

// Only the pointer is kept, so the table must stay valid for as long as the manager may use it.
void MADSetManagerHost(const MadHostTable *host) { m.host = host; }

MadStatus MADReportStatus(MadStatus status) {
    m.last_status = status;
    // The status is stored before the host is told. The host gets the address of this call's own
    // copy, which ends with the call, so it must not keep the pointer.
    if (m.host && m.host->notify) m.host->notify(kMadNotifyStatus, &status);
    return status;
}

MadStatus MADInit() {
    // Stops at the first failure; the entries made until then stay registered. A second run
    // replaces each known entry, which also unloads its plug-in and frees its states.
    for (const KnownArch &k : kKnown)
        if (MadStatus s = MADRegister(k.code, k.file, k.description)) return s;
    return 0;
}

MadStatus MADRegister(MadArchCode code, const char *file, const char *description) {
    // Goes first, so a null file is the way to take an architecture out. Removing a code that was
    // not registered is not an error.
    if (MadEntry *old = Find(code)) Remove(old);
    if (file == nullptr) return 0;
    auto *e = new (std::nothrow) MadEntry{nullptr, file, description ? description : "", nullptr, nullptr, code,
                                          nullptr};
    if (e == nullptr) return Fail(kMadNoMemory);
    // Appends at the tail, which keeps the list in order of registration. Registering a code again
    // moves it to the end.
    MadEntry **tail = &m.entries;
    while (*tail != nullptr) tail = &(*tail)->next;
    *tail = e;
    return 0;
}

void MADFiniAll() {
    while (m.entries != nullptr) Remove(m.entries);
    m.active = &builtin;
}

MadEntry *MADFind(MadArchCode code) { return code == kMadArchNone ? nullptr : Find(code); }

// Loads without selecting. A plug-in that is already loaded returns 0 at once, with no second init
// and no new state.
MadStatus LoadMadByType(MadArchCode code) {
    MadEntry *e = MADFind(code);
    if (e == nullptr) return Fail(kMadUnknownArch);
    if (e->table != nullptr) return 0;
    const MadRoutineTable *table = nullptr;
    // On success the starter has filled both the table and the entry's unload hook.
    MadStatus s = StartMadTask(e->file.c_str(), m.host, &table, &e->unload);
    if (s != 0) {
        e->table = nullptr;
        e->unload = nullptr;  // the starter has ended the task
        return MADReportStatus(s);
    }
    e->table = table;
    // The major version must be equal and the minor at least the host's. If the host were at 1.1,
    // plug-ins of 1.1 and 1.2 would pass, while 1.0 and 2.1 would be refused.
    if (table->major != kPluginHostMajor || table->minor < kPluginHostMinor) {
        MADUnloadArch(code);
        return Fail(kMadInvalidVersion);
    }
    // A plug-in without an init routine counts as started.
    if (MadStatus init = table->init ? table->init() : 0) {
        e->table = nullptr;  // MIINIT failed: no MIFINI
        CallMadUnload(e->unload);
        e->unload = nullptr;
        return MADReportStatus(init);
    }
    // States survive an unload, so only an entry that has none gets a first one here. The block is
    // zeroed, so state_init starts from cleared memory.
    if (e->states == nullptr) {
        uint16_t size = table->state_size ? table->state_size() : 0;
        auto *state = static_cast<MadStateHandle *>(std::calloc(1, kStatePartOffset + size));
        if (state == nullptr) {
            // Init has succeeded by now, so this path takes the full unload with fini, unlike the
            // failed init above.
            MADUnloadArch(code);
            return Fail(kMadNoMemory);
        }
        if (table->state_init) table->state_init(StatePart(state));
        e->states = state;
    }
    // Sets the current state of the active entry again, which need not be the entry just loaded.
    // When it is, this call is what hands the plug-in its current state.
    const MadRoutineTable *active = Active();
    if (m.active->states && active->state_set) active->state_set(StatePart(m.active->states));
    return 0;
}

// The entry stays registered, and stays active if it was; its operations go to the fallback table
// until it is loaded again. An unknown code is ignored without a report.
void MADUnloadArch(MadArchCode code) {
    if (MadEntry *e = MADFind(code)) UnloadEntry(e);
}

MadStatus MADCheckLoaded(MadArchCode code) {
    MadEntry *e = MADFind(code);
    if (e == nullptr) return Fail(kMadUnknownArch);
    // Not being loaded is a plain answer and is not reported to the host, unlike an unknown code.
    return e->table ? 0 : 1;
}

// An unregistered code leaves the selection as it was, without a report. Neither the plug-in nor
// its state is touched here: this does not load and does not call state_set.
MadArchCode MADSelectArch(MadArchCode code) {
    MadArchCode old = m.active->code;
    if (code == kMadArchNone)
        m.active = &builtin;
    else if (MadEntry *e = Find(code))
        m.active = e;
    return old;
}

MadArchCode MADActiveArch() { return m.active->code; }

MadWalkResult MADWalkArchs(MadArchWalkFn *fn, void *data) {
    // The next link is read after the callback returns, so the callback must not register or
    // remove the code it was given. A nonzero result ends the walk and is returned.
    for (MadEntry *e = m.entries; e != nullptr; e = e->next)
        if (MadWalkResult w = fn(e->code, data)) return w;
    return 0;
}

uint16_t MADArchName(MadArchCode code, uint16_t size, char *buf) {
    MadEntry *e = MADFind(code);
    if (e == nullptr) {
        Fail(kMadUnknownArch);
        return 0;
    }
    // The text is the registered file name, not the readable description that MADArchDescription
    // gives.
    return CopyPluginText(e->file.c_str(), static_cast<uint16_t>(e->file.size()), buf, size);
}

uint16_t MADArchDescription(MadArchCode code, uint16_t size, char *buf) {
    MadEntry *e = MADFind(code);
    if (e == nullptr) {
        Fail(kMadUnknownArch);
        return 0;
    }
    return CopyPluginText(e->description.c_str(), static_cast<uint16_t>(e->description.size()), buf, size);
}

const MadRoutineTable *MADActiveTable() { return Active(); }

// ---- states

MadStateHandle *MADStateCreate() {
    // While the fallback answers, the state size is 0 and the block is the header part alone.
    const MadRoutineTable *t = Active();
    uint16_t size = t->state_size ? t->state_size() : 0;
    auto *s = static_cast<MadStateHandle *>(std::calloc(1, kStatePartOffset + size));
    if (s == nullptr) {
        Fail(kMadNoMemory);
        return nullptr;
    }
    // A new state goes to the front and so becomes the current one. Only state_init is called for
    // it; state_set is not.
    s->next = m.active->states;
    m.active->states = s;
    if (t->state_init) t->state_init(StatePart(s));
    return s;
}

MadStateHandle *MADStateSet(MadStateHandle *state) {
    MadStateHandle *current = m.active->states;
    // Null only asks for the current state. Passing the current state itself sets it in the
    // plug-in again without changing the list.
    if (state == nullptr || state == current) {
        if (state && Active()->state_set) Active()->state_set(StatePart(state));
        return current;
    }
    MadStateHandle **link = &m.active->states;
    while (*link != nullptr && *link != state) link = &(*link)->next;
    if (*link == nullptr) {
        Fail(kMadNoMemory);  // 0x400c: a state this plug-in does not have
        return current;
    }
    *link = state->next;
    // The state was unlinked by the line above, which still needed the old next pointer, so this
    // overwrite must follow it. Setting C in the list A, B, C gives C, A, B, and the result is A.
    state->next = m.active->states;
    m.active->states = state;
    if (Active()->state_set) Active()->state_set(StatePart(state));
    return current;
}

// Both states should belong to the active entry, since its routine does the copying; this is not
// checked. The list and the current state do not change.
void MADStateCopy(MadStateHandle *from, MadStateHandle *to) {
    if (from && to && Active()->state_copy) Active()->state_copy(StatePart(from), StatePart(to));
}

void MADStateDestroy(MadStateHandle *state) {
    // Only the active entry's list is searched, so a state of another architecture is reported and
    // left alone. Destroying the current state makes the next one current without a call to
    // state_set.
    MadStateHandle **link = &m.active->states;
    while (*link != nullptr && *link != state) link = &(*link)->next;
    if (*link == nullptr) {
        Fail(kMadUnknownState);
        return;
    }
    *link = state->next;
    std::free(state);
}

// ---- forwarders

#define T Active()

// The forwarders look the table up on each call, so a new selection counts from the next call on.
// They do not test their slots, unlike the init, fini and state calls above, so a plug-in must
// fill them.
void MADAddrAdd(AddressRecord *a, int32_t d, uint16_t mode) { T->addr_add(a, d, mode); }
int16_t MADAddrComp(const AddressRecord *a, const AddressRecord *b, uint16_t mode) { return T->addr_comp(a, b, mode); }
int32_t MADAddrDiff(const AddressRecord *a, const AddressRecord *b, uint16_t mode) { return T->addr_diff(a, b, mode); }
uint16_t MADAddrMap(AddressRecord *a, const AddressRecord *f, const AddressRecord *s, const MadAddrMapData *d) {
    return T->addr_map(a, f, s, d);
}
uint16_t MADAddrFlat(const MadRegisterBlock *r) { return T->addr_flat(r); }
uint16_t MADAddrInterrupt(const AddressRecord *a, uint16_t size, const MadRegisterBlock *r) {
    return T->addr_interrupt(a, size, r);
}
MadWalkResult MADTypeWalk(uint16_t type_class, MadTypeWalkFn *fn, void *data) {
    // The record is on this function's stack: the plug-in may use it during the walk but must not
    // keep it.
    WalkRecord w{reinterpret_cast<void *>(fn), data};
    return T->type_walk(type_class, TypeThunk, &w);
}
MadHostTextId MADTypeName(MadTypeHandle t) { return T->type_name(t); }
uint16_t MADTypePreferredRadix(MadTypeHandle t) { return T->type_preferred_radix(t); }
MadTypeHandle MADTypeForDipType(const TypeInfoRecord *t) { return T->type_for_dip_type(t); }
void MADTypeInfo(MadTypeHandle t, MadTypeInfoRecord *out) { T->type_info(t, out); }
MadTypeHandle MADTypeDefault(uint8_t c, uint8_t seg, const MadRegisterBlock *r, const AddressRecord *a) {
    return T->type_default(c, seg, r, a);
}
MadStatus MADTypeConvert(const MadTypeInfoRecord *st, const void *s, const MadTypeInfoRecord *dt, void *d,
                         uint16_t segment) {
    // The host converts what it can, and the plug-in is asked only for the rest. Both type records
    // are dereferenced here, so they must not be null.
    if (HostTypeConvert(*st, s, *dt, d, segment)) return 0;
    return T->type_convert(st, s, dt, d, segment);
}
MadStatus MADTypeToString(uint16_t radix, const MadTypeInfoRecord *t, const void *v, uint16_t *len, char *buf) {
    // Here 0 means the host has done the work, whereas HostTypeConvert above answers with true.
    if (HostTypeToString(radix, *t, v, len, buf, RadixPrefix) == 0) return 0;
    return T->type_to_string(radix, t, v, len, buf);
}
MadStatus MADTypeHandleToString(uint16_t radix, MadTypeHandle type, const void *v, uint16_t *len, char *buf) {
    MadTypeInfoRecord info;
    // The handle means something only to the active table, so that table describes it first; the
    // text then takes the same host-first way as above.
    T->type_info(type, &info);
    return MADTypeToString(radix, &info, v, len, buf);
}
uint16_t MADRegistersSize() { return T->registers_size(); }
MadStatus MADRegistersHost(MadRegisterBlock *r) { return T->registers_host(r); }
MadStatus MADRegistersTarget(MadRegisterBlock *r) { return T->registers_target(r); }
MadWalkResult MADRegSetWalk(uint16_t kind, MadRegSetWalkFn *fn, void *data) {
    WalkRecord w{reinterpret_cast<void *>(fn), data};
    return T->reg_set_walk(kind, RegSetThunk, &w);
}
MadHostTextId MADRegSetName(const MadRegSet *s) { return T->reg_set_name(s); }
uint16_t MADRegSetLevel(const MadRegSet *s, char *buf, uint16_t size) { return T->reg_set_level(s, buf, size); }
uint16_t MADRegSetDisplayGrouping(const MadRegSet *s) { return T->reg_set_display_grouping(s); }
uint16_t MADRegSetDisplayGetPiece(const MadRegSet *s, const MadRegisterBlock *r, uint16_t piece, const char **d,
                                  uint16_t *dw, const MadRegInfo **reg, MadTypeHandle *t, uint16_t *vw) {
    return T->reg_set_display_get_piece(s, r, piece, d, dw, reg, t, vw);
}
MadStatus MADRegSetDisplayModify(const MadRegSet *s, const MadRegInfo *r, const MadModifyList **l, uint16_t *c) {
    return T->reg_set_display_modify(s, r, l, c);
}
const MadHostTextId *MADRegSetDisplayToggleList(const MadRegSet *s) { return T->reg_set_display_toggle_list(s); }
uint16_t MADRegSetDisplayToggle(const MadRegSet *s, uint16_t on, uint16_t off) {
    return T->reg_set_display_toggle(s, on, off);
}
uint16_t MADRegModified(const MadRegSet *s, const MadRegInfo *r, const MadRegisterBlock *o,
                        const MadRegisterBlock *n) {
    return T->reg_modified(s, r, o, n);
}
MadStatus MADRegInspectAddr(const MadRegInfo *r, const MadRegisterBlock *b, AddressRecord *out) {
    return T->reg_inspect_addr(r, b, out);
}
// A null container asks for the registers at the top of the set; otherwise the walk covers those
// inside the given one. The name search below uses both forms.
MadWalkResult MADRegWalk(const MadRegSet *s, const MadRegInfo *c, MadRegWalkFn *fn, void *data) {
    WalkRecord w{reinterpret_cast<void *>(fn), data};
    return T->reg_walk(s, c, RegThunk, &w);
}
uint16_t MADRegSpecialGet(uint16_t which, const MadRegisterBlock *r, AddressRecord *out) {
    return T->reg_special_get(which, r, out);
}
void MADRegSpecialSet(uint16_t which, MadRegisterBlock *r, const AddressRecord *a) { T->reg_special_set(which, r, a); }
uint16_t MADRegSpecialName(uint16_t which, const MadRegisterBlock *r, uint16_t form, char *buf, uint16_t size) {
    return T->reg_special_name(which, r, form, buf, size);
}
const MadRegInfo *MADRegFromContextItem(uint16_t item) { return T->reg_from_context_item(item); }
void MADRegUpdateStart(MadRegisterBlock *r, uint16_t f, uint16_t b, uint16_t n) { T->reg_update_start(r, f, b, n); }
void MADRegUpdateEnd(MadRegisterBlock *r, uint16_t f, uint16_t b, uint16_t n) { T->reg_update_end(r, f, b, n); }
uint16_t MADCallStackGrowsUp() { return T->call_stack_grows_up(); }
const MadHostTextId *MADCallTypeList() { return T->call_type_list(); }
MadStatus MADCallBuildFrame(uint16_t k, AddressRecord ret, AddressRecord routine, const MadRegisterBlock *in,
                            MadRegisterBlock *out) {
    return T->call_build_frame(k, ret, routine, in, out);
}
const MadRegInfo *MADCallReturnReg(uint16_t k, AddressRecord routine) { return T->call_return_reg(k, routine); }
const MadRegInfo *const *MADCallParmRegList(uint16_t k, AddressRecord routine) {
    return T->call_parm_reg_list(k, routine);
}
uint16_t MADDisasmDataSize() { return T->disasm_data_size(); }
uint16_t MADDisasmNameMax() { return T->disasm_name_max(); }
MadStatus MADDisasm(MadDisasmData *dd, AddressRecord *a, int16_t count) { return T->disasm(dd, a, count); }
uint16_t MADDisasmFormat(MadDisasmData *dd, uint16_t parts, uint16_t radix, char *buf, uint16_t size) {
    return T->disasm_format(dd, parts, radix, buf, size);
}
uint16_t MADDisasmInsSize(MadDisasmData *dd) { return T->disasm_ins_size(dd); }
MadStatus MADDisasmInsUndoable(MadDisasmData *dd) { return T->disasm_ins_undoable(dd); }
uint16_t MADDisasmControl(MadDisasmData *dd, const MadRegisterBlock *r) { return T->disasm_control(dd, r); }
MadStatus MADDisasmInspectAddr(const char *text, uint16_t len, uint16_t radix, const MadRegisterBlock *r,
                               AddressRecord *out) {
    return T->disasm_inspect_addr(text, len, radix, r, out);
}
MadWalkResult MADDisasmMemRefWalk(MadDisasmData *dd, MadMemRefWalkFn *fn, const MadRegisterBlock *r, void *data) {
    WalkRecord w{reinterpret_cast<void *>(fn), data};
    return T->disasm_mem_ref_walk(dd, MemRefThunk, r, &w);
}
const MadHostTextId *MADDisasmToggleList() { return T->disasm_toggle_list(); }
uint16_t MADDisasmToggle(uint16_t on, uint16_t off) { return T->disasm_toggle(on, off); }
uint16_t MADTraceSize() { return T->trace_size(); }
void MADTraceInit(MadTraceData *td, const MadRegisterBlock *r) { T->trace_init(td, r); }
MadTraceAnswer MADTraceOne(MadTraceData *td, MadDisasmData *dd, uint16_t type, const MadRegisterBlock *r,
                           AddressRecord *out) {
    return T->trace_one(td, dd, type, r, out);
}
uint16_t MADTraceHaveRecursed(AddressRecord stack, const MadRegisterBlock *r) {
    return T->trace_have_recursed(stack, r);
}
MadStatus MADTraceSimulate(MadTraceData *td, MadDisasmData *dd, const MadRegisterBlock *in, MadRegisterBlock *out) {
    return T->trace_simulate(td, dd, in, out);
}
void MADTraceFini(MadTraceData *td) { T->trace_fini(td); }
uint16_t MADUnexpectedBreak(MadRegisterBlock *r, uint16_t *len, char *buf) { return T->unexpected_break(r, len, buf); }
MadStatus MADDisasmInsNext(MadDisasmData *dd, const MadRegisterBlock *r, AddressRecord *out) {
    return T->disasm_ins_next(dd, r, out);
}
uint16_t MADCallUpStackSize() { return T->call_up_stack_size(); }
MadStatus MADCallUpStackInit(MadCallUpStackData *cd, const MadRegisterBlock *r) { return T->call_up_stack_init(cd, r); }
uint16_t MADCallUpStackLevel(MadCallUpStackData *cd, const AddressRecord *start, uint16_t far_return,
                             int32_t return_disp, const MadRegisterBlock *r, AddressRecord *execution,
                             AddressRecord *frame, AddressRecord *stack, const MadRegisterBlock **out_regs) {
    return T->call_up_stack_level(cd, start, far_return, return_disp, r, execution, frame, stack, out_regs);
}

#undef T

// ---- qualified register names

namespace {

constexpr uint16_t kEveryRegisterClass = 0xFFFF;

// State of a depth-first search through one register set after another. The chain is a stack of
// the registers being descended through, with depth as its fill level.
struct FullNameSearch {
    const MadRegInfo *target;
    const MadRegSet *set;
    const MadRegInfo *chain[16];  // the registers that contain the current one
    int depth;
    // Saved at the hit, because depth is counted down again as the recursion returns. It stays 0
    // for a top-level register and also when nothing was found.
    int found_depth;
    const MadRegInfo *found_chain[16];
};

// Declared ahead because it and WalkUnder call each other.
MadWalkResult FindInRegisters(const MadRegInfo *reg, void *data);

MadWalkResult WalkUnder(FullNameSearch *s, const MadRegInfo *containing) {
    return MADRegWalk(s->set, containing, FindInRegisters, s);
}

MadWalkResult FindInRegisters(const MadRegInfo *reg, void *data) {
    auto *s = static_cast<FullNameSearch *>(data);
    // Compares pointers, not names, so the target must be the record the plug-in itself hands out.
    // The result 1 asks the enclosing walks to stop.
    if (reg == s->target) {
        s->found_depth = s->depth;
        memcpy(s->found_chain, s->chain, sizeof s->chain);
        return 1;
    }
    // The chain is full. The test comes after the comparison, so a register with 16 containers is
    // still found; only what lies inside it is skipped, and 0 lets the walk go on to its
    // neighbours.
    if (s->depth == 16) return 0;
    // Pushed for the walk of its parts and popped afterwards, whatever the result, so the next
    // register at this level sees the same depth.
    s->chain[s->depth++] = reg;
    MadWalkResult w = WalkUnder(s, reg);
    --s->depth;
    return w;
}

// Each set starts with an empty chain. A hit returns nonzero, which asks the set walk to stop as
// well.
MadWalkResult FindInSet(const MadRegSet *set, void *data) {
    auto *s = static_cast<FullNameSearch *>(data);
    s->set = set;
    s->depth = 0;
    return WalkUnder(s, nullptr);
}

}  // namespace

// Joins the names of the containers, outermost first, with dots. For a register al inside ax
// inside eax the chain is eax, ax with depth 2, and the text is "eax.ax.al". A register that is
// not found gets its own name alone, and a null one with no hit an empty text.
uint16_t MADRegFullName(const MadRegInfo *reg, uint16_t size, char *buf) {
    FullNameSearch s{};
    s.target = reg;
    s.found_depth = 0;
    // The set walk takes a mask of register classes: every bit, every set.
    MADRegSetWalk(kEveryRegisterClass, FindInSet, &s);
    std::string name;
    for (int i = 0; i < s.found_depth; ++i) {
        // A container without a name still adds its dot, so the levels stay countable.
        name += s.found_chain[i]->name ? s.found_chain[i]->name : "";
        name += '.';
    }
    name += reg && reg->name ? reg->name : "";
    return CopyPluginText(name.c_str(), static_cast<uint16_t>(name.size()), buf, size);
}
