// The debug-information reader manager: up to 32 reader plug-ins in slots
// 0-31 and the internal symbol table in slot 32, the per-program image table,
// the handles that clients allocate and readers fill, and every question
// about modules, types, symbols, scopes and source lines forwarded to the
// reader of the image concerned. The debugger and the profiler share it.
#pragma once

#include <cstdint>

#include "dig/dip.h"

// Client handles: buffers of DIPHandleBytes(kind) bytes. The host prefix comes
// first (a u16 image index; a type also a u16 of pointer levels), the reader's
// part behind it.
struct DipTypeHandle;
struct DipCueHandle;
struct DipSymHandle;
struct DipProcess;

inline constexpr int kDipReaderSlots = 33;
inline constexpr int kDipInternalSlot = 32;
inline constexpr uint16_t kDipNoPriority = 101;  // DIPModPriority of a handle that names no image

// What the program using the manager adds: the callback table handed to
// readers, and the program loader's hook called before an image is dropped.
struct DipManagerHost {
    const DipHostTable *table = nullptr;
    void (*image_unloading)(DipModHandle image) = nullptr;
};
void DIPSetManagerHost(const DipManagerHost &host);

// The last reader status (kept by the status callback and by the manager's
// own failures).
void DIPHostStatus(DipStatus status);
DipStatus DIPLastStatus();

// ---- registration and life
DipStatus LoadDipByName(const char *name);
// A reader linked into the host: the last free slot, no task, no unload entry.
DipStatus DIPRegisterBuiltIn(const DipRoutineTable *table);
DipStatus DIPRegisterInternal(const DipRoutineTable *table);
void DIPUnloadAll();
uint16_t DIPHandleBytes(uint16_t kind);
uint16_t DIPMoreMem(uint16_t amount);
void DIPCancel();
const DipRoutineTable *DIPReaderInSlot(int slot);

// ---- programs and images
DipProcess *DIPCreateProcess();
DipProcess *DIPSetProcess(DipProcess *process);
void DIPDestroyProcess(DipProcess *process);
uint16_t DIPNextPriority(uint16_t priority);
DipModHandle DIPLoadInfo(PluginFile file, uint16_t extra_size, uint16_t priority);
DipStatus DIPMapInfo(DipModHandle image, void *image_data);
void DIPUnloadInfo(DipModHandle image);
uint16_t DIPModPriority(DipModHandle mod);
void *DIPImageExtra(DipModHandle mod);
const char *DIPModReaderName(DipModHandle mod);

// ---- walks: the first nonzero result of the caller's routine, or 0
using DipModClientWalkFn = DipWalkResult(DipModHandle mod, void *data);
using DipTypeClientWalkFn = DipWalkResult(DipTypeHandle *type, void *data);
using DipSymClientWalkFn = DipWalkResult(uint8_t walk_info, DipSymHandle *sym, void *data);
using DipCueClientWalkFn = DipWalkResult(DipCueHandle *cue, void *data);

DipWalkResult DIPWalkImageList(DipModClientWalkFn *fn, void *data);
DipWalkResult DIPWalkModList(DipModHandle mod, DipModClientWalkFn *fn, void *data);
DipWalkResult DIPWalkTypeList(DipModHandle mod, DipTypeClientWalkFn *fn, void *data);
DipWalkResult DIPWalkSymList(uint8_t scope_kind, void *scope, DipSymClientWalkFn *fn, void *data);
DipWalkResult DIPWalkFileList(DipModHandle mod, DipCueClientWalkFn *fn, void *data);

// ---- searches
DipSearchResult DIPAddrMod(AddressRecord addr, DipModHandle *out);
DipSearchResult DIPAddrSym(DipModHandle mod, AddressRecord addr, DipSymHandle *out);
DipSearchResult DIPAddrCue(DipModHandle mod, AddressRecord addr, DipCueHandle *out);
DipSearchResult DIPAddrScope(DipModHandle mod, AddressRecord addr, DipScopeBlock *out);
DipSearchResult DIPScopeOuter(DipModHandle mod, DipScopeBlock *in, DipScopeBlock *out);
DipSearchResult DIPLineCue(DipModHandle mod, uint32_t file_id, uint32_t line, uint16_t column, DipCueHandle *out);

// A found symbol: one entry per match, linked newest first; the symbol
// handle lies behind the record.
struct SymLookupResultEntry {
    SymLookupResultEntry *next;
    LocationList location;
};
DipSymHandle *SymLookupResultHandle(SymLookupResultEntry *entry);
void DIPFreeLookupResults(SymLookupResultEntry **list);
// The new-symbol callback of the reader table: links a new entry at the head
// of *result_list (a SymLookupResultEntry **) and returns its reader part.
DipSymPart *DIPHostNewSymHandle(DipImagePart *image, void *result_list);
DipSearchResult DIPLookupSym(uint8_t scope_kind, void *scope, LookupItem *request, LocationContext *context,
                             SymLookupResultEntry **results);

// ---- modules
uint16_t DIPModName(DipModHandle mod, char *buf, uint16_t size);
const char *DIPModSrcLang(DipModHandle mod);
DipStatus DIPModInfo(DipModHandle mod, uint16_t kind);
DipStatus DIPModDefault(DipModHandle mod, uint16_t kind, TypeInfoRecord *out);
AddressRecord DIPModAddr(DipModHandle mod);

// ---- types
DipModHandle DIPTypeMod(DipTypeHandle *type);
DipStatus DIPTypeInfo(DipTypeHandle *type, LocationContext *context, TypeInfoRecord *out);
DipStatus DIPTypeBase(DipTypeHandle *type, DipTypeHandle *out, LocationContext *context, LocationList *location);
DipStatus DIPTypeArrayInfo(DipTypeHandle *type, LocationContext *context, DipArrayInfo *out, DipTypeHandle *index);
DipStatus DIPTypeProcInfo(DipTypeHandle *type, DipTypeHandle *out, uint16_t parm);
DipStatus DIPTypePtrAddrSpace(DipTypeHandle *type, LocationContext *context, AddressRecord *addr);
DipStatus DIPTypeThunkAdjust(DipTypeHandle *derived, DipTypeHandle *base, LocationContext *context,
                             AddressRecord *addr);
int16_t DIPTypeCmp(DipTypeHandle *a, DipTypeHandle *b);
uint16_t DIPTypeName(DipTypeHandle *type, uint16_t part, uint16_t *tag, char *buf, uint16_t size);
DipStatus DIPTypePointerTo(DipTypeHandle *type, uint8_t modifier, uint16_t size, DipTypeHandle *out);
void DIPTypeAddRef(DipTypeHandle *type);
void DIPTypeRelease(DipTypeHandle *type);
void DIPTypeFreeAll();

// ---- symbols
DipModHandle DIPSymMod(DipSymHandle *sym);
uint16_t DIPSymName(DipSymHandle *sym, LocationContext *context, uint8_t name_kind, char *buf, uint16_t size);
DipStatus DIPSymType(DipSymHandle *sym, DipTypeHandle *out);
DipStatus DIPSymLocation(DipSymHandle *sym, LocationContext *context, LocationList *out);
DipStatus DIPSymValue(DipSymHandle *sym, LocationContext *context, void *value);
DipStatus DIPSymInfo(DipSymHandle *sym, LocationContext *context, DipSymInfo *out);
DipStatus DIPSymParmLocation(DipSymHandle *sym, LocationContext *context, LocationList *out, uint16_t parm);
DipStatus DIPSymObjType(DipSymHandle *sym, DipTypeHandle *out, TypeInfoRecord *info);
DipStatus DIPSymObjLocation(DipSymHandle *sym, LocationContext *context, LocationList *out);
int16_t DIPSymCmp(DipSymHandle *a, DipSymHandle *b);
void DIPSymAddRef(DipSymHandle *sym);
void DIPSymRelease(DipSymHandle *sym);
void DIPSymFreeAll();

// ---- source lines
DipModHandle DIPCueMod(DipCueHandle *cue);
uint16_t DIPCueFile(DipCueHandle *cue, char *buf, uint16_t size);
uint32_t DIPCueFileId(DipCueHandle *cue);
DipStatus DIPCueAdjust(DipCueHandle *cue, int16_t adjust, DipCueHandle *out);
uint32_t DIPCueLine(DipCueHandle *cue);
uint16_t DIPCueColumn(DipCueHandle *cue);
AddressRecord DIPCueAddr(DipCueHandle *cue);
int16_t DIPCueCmp(DipCueHandle *a, DipCueHandle *b);

// The report text of a status (the error bit masked off; codes from 25 on
// count as 1); empty for codes without a text.
const char *DIPStatusText(DipStatus status);

// The image index in a handle's prefix, and a type's pointer levels.
uint16_t DipHandleImageIndex(const void *handle);
uint16_t DipTypePointerLevels(const DipTypeHandle *type);
