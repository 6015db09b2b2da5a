// The built-in table that answers while no architecture plug-in is active:
// address arithmetic on 32-bit offsets, "????" for every instruction, and
// fixed answers for everything else.
#include <cstring>

#include "hosting/mad_manager.h"
#include "hosting/mad_types.h"

namespace {

// Its first element is already the empty text id, so the toggle-list and call-type routines below
// can return a real pointer to a list with nothing in it instead of null.
const MadHostTextId kEmptyList[] = {kMadTextEmpty};
// The register counterpart of the list above: a valid pointer whose first element is null, which
// lets a caller look at the first element without testing the list itself.
const MadRegInfo *const kNoRegisters[] = {nullptr};

MadStatus Init() { return 0; }
void Fini() {}
uint16_t StateSize() { return 0; }
void StateInit(MadState *) {}
void StateSet(MadState *) {}
void StateCopy(const MadState *, MadState *) {}
// Only the offset changes. The displacement is turned into an unsigned value first, so a negative
// one wraps modulo 2^32: offset 0x10 plus -0x20 becomes 0xFFFFFFF0.
void AddrAdd(AddressRecord *a, int32_t d, uint16_t) { a->offset += static_cast<uint32_t>(d); }
// The order rests on the offset alone, so two addresses that differ in another part but share an
// offset compare as equal.
int16_t AddrComp(const AddressRecord *a, const AddressRecord *b, uint16_t) {
    return a->offset == b->offset ? 0 : a->offset > b->offset ? 1 : -1;
}
// The subtraction is done on the offsets and then read as signed: 0x1000 minus 0x1010 gives -16.
// This matches AddrAdd, since adding the difference to b leads back to the offset of a.
int32_t AddrDiff(const AddressRecord *a, const AddressRecord *b, uint16_t) {
    return static_cast<int32_t>(a->offset - b->offset);
}
uint16_t AddrMap(AddressRecord *, const AddressRecord *, const AddressRecord *, const MadAddrMapData *) { return 1; }
uint16_t AddrFlat(const MadRegisterBlock *) { return 1; }
uint16_t AddrInterrupt(const AddressRecord *, uint16_t, const MadRegisterBlock *) { return 1; }
MadWalkResult TypeWalk(uint16_t, MadTypeWalkFn *, void *) { return 0; }
MadHostTextId TypeName(MadTypeHandle) { return 0; }
uint16_t TypePreferredRadix(MadTypeHandle) { return 0; }
MadTypeHandle TypeForDipType(const TypeInfoRecord *) { return kMadNoType; }
// The whole record is reset before the kind is set, so the caller's memory holds no leftovers. The
// handle is ignored: every type gets the same description.
void TypeInfo(MadTypeHandle, MadTypeInfoRecord *out) {
    *out = MadTypeInfoRecord();
    out->kind = kMadTypeKind8;
}
MadTypeHandle TypeDefault(uint8_t, uint8_t, const MadRegisterBlock *, const AddressRecord *) { return 0; }
// MADTypeConvert asks the host's own converter first, so through the manager this answer is
// reached only for conversions the host could not do. The destination is left untouched.
MadStatus TypeConvert(const MadTypeInfoRecord *, const void *, const MadTypeInfoRecord *, void *, uint16_t) {
    return 2;
}
// Reached through MADTypeToString only after the host's formatter has failed. Neither the length
// nor the buffer is written.
MadStatus TypeToString(uint16_t, const MadTypeInfoRecord *, const void *, uint16_t *, char *) { return 2; }
// One rather than zero, so a caller that allocates a register block by this size still asks for a
// nonzero amount.
uint16_t RegistersSize() { return 1; }
MadStatus RegistersConvert(MadRegisterBlock *) { return 0; }
MadWalkResult RegSetWalk(uint16_t, MadRegSetWalkFn *, void *) { return 0; }
MadHostTextId RegSetName(const MadRegSet *) { return 0; }
// An empty text goes through the shared copier, so the buffer and size are treated here as they
// are for real names.
uint16_t RegSetLevel(const MadRegSet *, char *buf, uint16_t size) { return CopyPluginText("", 0, buf, size); }
uint16_t RegSetDisplayGrouping(const MadRegSet *) { return 0; }
uint16_t RegSetDisplayGetPiece(const MadRegSet *, const MadRegisterBlock *, uint16_t, const char **, uint16_t *,
                               const MadRegInfo **, MadTypeHandle *, uint16_t *) {
    return 1;
}
// Both outputs are set although the result is not 0, so a caller that loops over the count without
// looking at the status does nothing.
MadStatus RegSetDisplayModify(const MadRegSet *, const MadRegInfo *, const MadModifyList **list, uint16_t *count) {
    *list = nullptr;
    *count = 0;
    return 1;
}
const MadHostTextId *RegSetDisplayToggleList(const MadRegSet *) { return kEmptyList; }
uint16_t RegSetDisplayToggle(const MadRegSet *, uint16_t, uint16_t) { return 0; }
uint16_t RegModified(const MadRegSet *, const MadRegInfo *, const MadRegisterBlock *, const MadRegisterBlock *) {
    return 0;
}
MadStatus RegInspectAddr(const MadRegInfo *, const MadRegisterBlock *, AddressRecord *) { return 1; }
MadWalkResult RegWalk(const MadRegSet *, const MadRegInfo *, MadRegWalkFn *, void *) { return 0; }
// The address is always written, so the caller never reads an unset record even though the result
// is 0.
uint16_t RegSpecialGet(uint16_t, const MadRegisterBlock *, AddressRecord *out) {
    *out = NullAddress;
    return 0;
}
void RegSpecialSet(uint16_t, MadRegisterBlock *, const AddressRecord *) {}
uint16_t RegSpecialName(uint16_t, const MadRegisterBlock *, uint16_t, char *, uint16_t) { return 0; }
const MadRegInfo *RegFromContextItem(uint16_t) { return nullptr; }
void RegUpdate(MadRegisterBlock *, uint16_t, uint16_t, uint16_t) {}
uint16_t CallStackGrowsUp() { return 1; }
const MadHostTextId *CallTypeList() { return kEmptyList; }
MadStatus CallBuildFrame(uint16_t, AddressRecord, AddressRecord, const MadRegisterBlock *, MadRegisterBlock *) {
    return 2;
}
const MadRegInfo *CallReturnReg(uint16_t, AddressRecord) { return nullptr; }
const MadRegInfo *const *CallParmRegList(uint16_t, AddressRecord) { return kNoRegisters; }
uint16_t DisasmDataSize() { return 1; }
uint16_t DisasmNameMax() { return 4; }
// Each instruction counts as one byte here, in step with DisasmInsSize, so moving by count
// instructions moves the offset by count. The value is widened with its sign first: a count of -1
// adds 0xFFFFFFFF, which steps back by one. The data record is not filled, and DisasmFormat does
// not read it.
MadStatus Disasm(MadDisasmData *, AddressRecord *addr, int16_t count) {
    addr->offset += static_cast<uint32_t>(static_cast<int32_t>(count));
    return 0;
}
// Bit 0 of parts decides whether there is any text; without it the buffer is not touched.
// Otherwise the result is 4, the length of the full text, whatever the size of the buffer, and
// equal to DisasmNameMax.
uint16_t DisasmFormat(MadDisasmData *, uint16_t parts, uint16_t, char *buf, uint16_t size) {
    if ((parts & 1) == 0) return 0;
    CopyPluginText("????", 4, buf, size);
    return 4;
}
uint16_t DisasmInsSize(MadDisasmData *) { return 1; }
MadStatus DisasmInsUndoable(MadDisasmData *) { return 1; }
uint16_t DisasmControl(MadDisasmData *, const MadRegisterBlock *) { return 3; }
MadStatus DisasmInspectAddr(const char *, uint16_t, uint16_t, const MadRegisterBlock *, AddressRecord *) { return 1; }
MadWalkResult DisasmMemRefWalk(MadDisasmData *, MadMemRefWalkFn *, const MadRegisterBlock *, void *) { return 0; }
const MadHostTextId *DisasmToggleList() { return kEmptyList; }
uint16_t DisasmToggle(uint16_t, uint16_t) { return 0; }
uint16_t TraceSize() { return 1; }
void TraceInit(MadTraceData *, const MadRegisterBlock *) {}
MadTraceAnswer TraceOne(MadTraceData *, MadDisasmData *, uint16_t, const MadRegisterBlock *, AddressRecord *) {
    return 0;
}
uint16_t TraceHaveRecursed(AddressRecord, const MadRegisterBlock *) { return 1; }
MadStatus TraceSimulate(MadTraceData *, MadDisasmData *, const MadRegisterBlock *, MadRegisterBlock *) { return 0; }
void TraceFini(MadTraceData *) {}
uint16_t UnexpectedBreak(MadRegisterBlock *, uint16_t *length, char *buf) {
    // On entry the length is the room in the buffer, on return the length of the text. The room
    // must therefore be tested before the length is set to zero.
    if (*length != 0 && buf != nullptr) buf[0] = '\0';
    *length = 0;
    return 1;
}
MadStatus DisasmInsNext(MadDisasmData *, const MadRegisterBlock *, AddressRecord *) { return 1; }
uint16_t CallUpStackSize() { return 1; }
MadStatus CallUpStackInit(MadCallUpStackData *, const MadRegisterBlock *) { return 0; }
uint16_t CallUpStackLevel(MadCallUpStackData *, const AddressRecord *, uint16_t, int32_t, const MadRegisterBlock *,
                          AddressRecord *, AddressRecord *, AddressRecord *, const MadRegisterBlock **out_regs) {
    // The caller may pass null when it does not want the registers. The three address outputs are
    // not written.
    if (out_regs) *out_regs = nullptr;
    return 1;
}

// The slots are filled by position, so the order must follow the fields of MadRoutineTable
// exactly; two neighbours of the same signature could be swapped without a compile error.
// RegistersConvert serves both directions of conversion, and RegUpdate both the start and the end
// of an update. The manager's forwarders call their slots without testing them, so a slot they use
// must not be null; none of them uses slot 45.
const MadRoutineTable kFallback = {
    kMadRoutineMajor, kMadRoutineMinor, kMadRoutineTableSize,
    Init, Fini, StateSize, StateInit, StateSet, StateCopy, AddrAdd, AddrComp, AddrDiff, AddrMap, AddrFlat,
    AddrInterrupt, TypeWalk, TypeName, TypePreferredRadix, TypeForDipType, TypeInfo, TypeDefault, TypeConvert,
    TypeToString, RegistersSize, RegistersConvert, RegistersConvert, RegSetWalk, RegSetName, RegSetLevel,
    RegSetDisplayGrouping, RegSetDisplayGetPiece, RegSetDisplayModify, RegSetDisplayToggleList, RegSetDisplayToggle,
    RegModified, RegInspectAddr, RegWalk, RegSpecialGet, RegSpecialSet, RegSpecialName, RegFromContextItem, RegUpdate,
    RegUpdate, CallStackGrowsUp, CallTypeList, CallBuildFrame, CallReturnReg, CallParmRegList,
    nullptr,  // slot 45
    DisasmDataSize, DisasmNameMax, Disasm, DisasmFormat, DisasmInsSize, DisasmInsUndoable, DisasmControl,
    DisasmInspectAddr, DisasmMemRefWalk, DisasmToggleList, DisasmToggle, TraceSize, TraceInit, TraceOne,
    TraceHaveRecursed, TraceSimulate, TraceFini, UnexpectedBreak, DisasmInsNext, CallUpStackSize, CallUpStackInit,
    CallUpStackLevel,
};

}  // namespace

// The table is constant and lives as long as the program, so the pointer may be kept. The manager
// does not load or unload it, and so does not call its Init or Fini.
const MadRoutineTable *MADFallbackTable() { return &kFallback; }
