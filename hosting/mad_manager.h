// The architecture plug-in manager: the registered plug-ins (loaded on first
// use), their states, the active plug-in, and every machine operation
// forwarded to it; a built-in fallback table answers while none is active.
// The debugger and the profiler share it.
#pragma once

#include <cstdint>

#include "dig/mad.h"

// Opaque to callers. An entry pointer ends when its code is registered again or removed, and the
// handles of its states end with it.
struct MadEntry;
struct MadStateHandle;

// The callback table handed to architecture plug-ins (the program fills it).
void MADSetManagerHost(const MadHostTable *host);

// Reports a status the way the manager does: through the host's notification
// kind 0 (the last architecture status), and returns it.
MadStatus MADReportStatus(MadStatus status);

// Registers the known architectures but loads none. Returns 0 or the status of the first
// registration that failed.
MadStatus MADInit();
// The strings are copied, so the caller may free them. An entry with the same code is replaced,
// along with its plug-in and states; a null file only removes it.
MadStatus MADRegister(MadArchCode code, const char *file, const char *description);
// Runs the fini of each loaded plug-in, so call it while the host table and its callbacks still
// work.
void MADFiniAll();
// Gives null for kMadArchNone and for codes that are not registered, and reports neither to the
// host.
MadEntry *MADFind(MadArchCode code);
// Returns 0 when the plug-in is loaded, now or before. To work with it the caller must also select
// it with MADSelectArch.
MadStatus LoadMadByType(MadArchCode code);
void MADUnloadArch(MadArchCode code);
// Returns 0 if loaded, 1 if registered but not loaded, and an error status for an unknown code.
MadStatus MADCheckLoaded(MadArchCode code);
// Returns the code that was active, so a caller can switch, work, and switch back by passing the
// result in again. The result does not show whether the new code was accepted; MADActiveArch does.
MadArchCode MADSelectArch(MadArchCode code);
// The selected code even if its plug-in is not loaded, and kMadArchNone while the built-in entry
// is active.
MadArchCode MADActiveArch();
using MadArchWalkFn = MadWalkResult(MadArchCode code, void *data);
// Visits the registered architectures, loaded or not, and leaves out the built-in entry. Returns
// the callback's first nonzero result, or 0 at the end.
MadWalkResult MADWalkArchs(MadArchWalkFn *fn, void *data);
uint16_t MADArchName(MadArchCode code, uint16_t size, char *buf);
uint16_t MADArchDescription(MadArchCode code, uint16_t size, char *buf);

// The routine table of the active entry (the fallback table when none).
const MadRoutineTable *MADActiveTable();
// Gives the fallback whatever is active, where MADActiveTable gives it only when the active entry
// has no table.
const MadRoutineTable *MADFallbackTable();

// The new state belongs to the active entry and becomes its current one. Null means there was no
// memory, which has been reported.
MadStateHandle *MADStateCreate();
// Returns the state that was current before, so it can be set again later. On a state the active
// entry does not have, the current one stays and is returned.
MadStateHandle *MADStateSet(MadStateHandle *state);
void MADStateCopy(MadStateHandle *from, MadStateHandle *to);
// The state's own architecture must be active. The handle is invalid afterwards.
void MADStateDestroy(MadStateHandle *state);

// ---- forwarders to the active plug-in
void MADAddrAdd(AddressRecord *addr, int32_t displacement, uint16_t mode);
int16_t MADAddrComp(const AddressRecord *a, const AddressRecord *b, uint16_t mode);
int32_t MADAddrDiff(const AddressRecord *a, const AddressRecord *b, uint16_t mode);
uint16_t MADAddrMap(AddressRecord *addr, const AddressRecord *first, const AddressRecord *second,
                    const MadAddrMapData *data);
uint16_t MADAddrFlat(const MadRegisterBlock *regs);
uint16_t MADAddrInterrupt(const AddressRecord *addr, uint16_t size, const MadRegisterBlock *regs);
MadWalkResult MADTypeWalk(uint16_t type_class, MadTypeWalkFn *fn, void *data);
MadHostTextId MADTypeName(MadTypeHandle type);
uint16_t MADTypePreferredRadix(MadTypeHandle type);
MadTypeHandle MADTypeForDipType(const TypeInfoRecord *type);
void MADTypeInfo(MadTypeHandle type, MadTypeInfoRecord *out);
MadTypeHandle MADTypeDefault(uint8_t type_class, uint8_t segmented, const MadRegisterBlock *regs,
                             const AddressRecord *addr);
// The type records must not be null. The plug-in is asked only when the host cannot do the
// conversion.
MadStatus MADTypeConvert(const MadTypeInfoRecord *src_type, const void *src, const MadTypeInfoRecord *dst_type,
                         void *dst, uint16_t segment);
MadStatus MADTypeToString(uint16_t radix, const MadTypeInfoRecord *type, const void *value, uint16_t *length,
                          char *buf);
// For callers that hold a handle and not a type record; the result is that of MADTypeToString.
MadStatus MADTypeHandleToString(uint16_t radix, MadTypeHandle type, const void *value, uint16_t *length, char *buf);
uint16_t MADRegistersSize();
MadStatus MADRegistersHost(MadRegisterBlock *regs);
MadStatus MADRegistersTarget(MadRegisterBlock *regs);
MadWalkResult MADRegSetWalk(uint16_t set_kind, MadRegSetWalkFn *fn, void *data);
MadHostTextId MADRegSetName(const MadRegSet *set);
uint16_t MADRegSetLevel(const MadRegSet *set, char *buf, uint16_t size);
uint16_t MADRegSetDisplayGrouping(const MadRegSet *set);
uint16_t MADRegSetDisplayGetPiece(const MadRegSet *set, const MadRegisterBlock *regs, uint16_t piece,
                                  const char **description, uint16_t *description_width, const MadRegInfo **reg,
                                  MadTypeHandle *type, uint16_t *value_width);
MadStatus MADRegSetDisplayModify(const MadRegSet *set, const MadRegInfo *reg, const MadModifyList **list,
                                 uint16_t *count);
const MadHostTextId *MADRegSetDisplayToggleList(const MadRegSet *set);
uint16_t MADRegSetDisplayToggle(const MadRegSet *set, uint16_t on, uint16_t off);
uint16_t MADRegModified(const MadRegSet *set, const MadRegInfo *reg, const MadRegisterBlock *old_regs,
                        const MadRegisterBlock *new_regs);
MadStatus MADRegInspectAddr(const MadRegInfo *reg, const MadRegisterBlock *regs, AddressRecord *out);
// Pass null as the container to begin at the top of the set, or a register to visit the ones
// inside it.
MadWalkResult MADRegWalk(const MadRegSet *set, const MadRegInfo *containing, MadRegWalkFn *fn, void *data);
uint16_t MADRegSpecialGet(uint16_t which, const MadRegisterBlock *regs, AddressRecord *out);
void MADRegSpecialSet(uint16_t which, MadRegisterBlock *regs, const AddressRecord *addr);
uint16_t MADRegSpecialName(uint16_t which, const MadRegisterBlock *regs, uint16_t addr_form, char *buf,
                           uint16_t size);
const MadRegInfo *MADRegFromContextItem(uint16_t item);
void MADRegUpdateStart(MadRegisterBlock *regs, uint16_t flags, uint16_t first_bit, uint16_t bit_count);
void MADRegUpdateEnd(MadRegisterBlock *regs, uint16_t flags, uint16_t first_bit, uint16_t bit_count);
// The name is qualified by its containers, as in "eax.ax.al". The search covers the register sets
// of the active architecture, so the register must come from there.
uint16_t MADRegFullName(const MadRegInfo *reg, uint16_t size, char *buf);
uint16_t MADCallStackGrowsUp();
const MadHostTextId *MADCallTypeList();
MadStatus MADCallBuildFrame(uint16_t call_kind, AddressRecord ret, AddressRecord routine, const MadRegisterBlock *in,
                            MadRegisterBlock *out);
const MadRegInfo *MADCallReturnReg(uint16_t call_kind, AddressRecord routine);
// With no plug-in active the result is a list whose first element is null, not a null pointer,
// whereas MADCallReturnReg gives null itself.
const MadRegInfo *const *MADCallParmRegList(uint16_t call_kind, AddressRecord routine);
uint16_t MADDisasmDataSize();
uint16_t MADDisasmNameMax();
// The address is both input and output: the fallback, for one, moves it by count bytes, so keep a
// copy if the start is needed later.
MadStatus MADDisasm(MadDisasmData *dd, AddressRecord *addr, int16_t count);
uint16_t MADDisasmFormat(MadDisasmData *dd, uint16_t parts, uint16_t radix, char *buf, uint16_t size);
uint16_t MADDisasmInsSize(MadDisasmData *dd);
MadStatus MADDisasmInsUndoable(MadDisasmData *dd);
uint16_t MADDisasmControl(MadDisasmData *dd, const MadRegisterBlock *regs);
MadStatus MADDisasmInspectAddr(const char *text, uint16_t length, uint16_t radix, const MadRegisterBlock *regs,
                               AddressRecord *out);
MadWalkResult MADDisasmMemRefWalk(MadDisasmData *dd, MadMemRefWalkFn *fn, const MadRegisterBlock *regs, void *data);
const MadHostTextId *MADDisasmToggleList();
uint16_t MADDisasmToggle(uint16_t on, uint16_t off);
uint16_t MADTraceSize();
void MADTraceInit(MadTraceData *td, const MadRegisterBlock *regs);
MadTraceAnswer MADTraceOne(MadTraceData *td, MadDisasmData *dd, uint16_t trace_type, const MadRegisterBlock *regs,
                           AddressRecord *out);
uint16_t MADTraceHaveRecursed(AddressRecord stack, const MadRegisterBlock *regs);
MadStatus MADTraceSimulate(MadTraceData *td, MadDisasmData *dd, const MadRegisterBlock *in, MadRegisterBlock *out);
void MADTraceFini(MadTraceData *td);
// With the fallback, length is the room in the buffer on entry and the length of the text on
// return, so it must be set before each call.
uint16_t MADUnexpectedBreak(MadRegisterBlock *regs, uint16_t *length, char *buf);
MadStatus MADDisasmInsNext(MadDisasmData *dd, const MadRegisterBlock *regs, AddressRecord *out);
uint16_t MADCallUpStackSize();
MadStatus MADCallUpStackInit(MadCallUpStackData *cd, const MadRegisterBlock *regs);
uint16_t MADCallUpStackLevel(MadCallUpStackData *cd, const AddressRecord *routine_start, uint16_t far_return,
                             int32_t return_disp, const MadRegisterBlock *regs, AddressRecord *execution,
                             AddressRecord *frame, AddressRecord *stack, const MadRegisterBlock **out_regs);
