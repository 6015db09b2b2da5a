// The debug-information reader interface: status words, handle kinds, the
// reader's routine table and the host's callback table. The tables are
// structs of typed function pointers in slot order. Each slot also has a
// logical offset (4 + 4 x its number) that its table's size word counts in:
// callers test "offset k < size word" to see whether a slot exists, so a
// shorter table of an older reader or host simply lacks the later slots.
#pragma once

#include <cstddef>
#include <cstdint>

#include "dig/address.h"
#include "dig/dip_records.h"

// 0 success; an error has bit 0x4000 set and a code in the low byte. A status
// of 1 without the error bit is no error: "no information of that kind".
using DipStatus = uint16_t;
inline constexpr DipStatus kDipErrorBit = 0x4000;

enum DipStatusCode : uint8_t {
    kDipOk = 0,
    kDipFailed = 1,
    kDipTooManyReaders = 2,
    kDipInvalidVersion = 3,
    kDipNoMemory = 4,
    kDipNoProcess = 5,
    kDipTooManyImages = 6,
    kDipTooManyPointerTypes = 7,
    kDipWrongType = 8,
    kDipFileOpenFailed = 9,
    kDipFileReadFailed = 10,
    kDipFileWriteFailed = 11,
    kDipFileSeekFailed = 12,
    kDipInvalidReaderFile = 13,
    kDipBadParameter = 14,
    kDipWrapped = 15,
    kDipInvalidInfo = 16,
    kDipInfoVersion = 17,
    kDipNoParameter = 18,
    kDipBadLocation = 19,
    kDipNoContext = 20,
    kDipRegisterInvalid = 21,
    kDipMemoryReadFailed = 22,
    kDipMemoryWriteFailed = 23,
    kDipBadOperator = 24,
};

constexpr DipStatus DipError(DipStatusCode code) { return static_cast<DipStatus>(kDipErrorBit | code); }
constexpr bool DipIsError(DipStatus s) { return (s & kDipErrorBit) != 0; }

// A start-up that writes no load entry (the status of the task starter).
inline constexpr DipStatus kDipNoLoadEntry = 0x400d;
// LoadModule failed: the file is missing or cannot be loaded.
inline constexpr DipStatus kPluginStartFailed = 0x4009;

// Results of the address and line searches.
enum DipSearchResult : uint8_t {
    kSearchNone = 0,
    kSearchExact = 1,
    kSearchClosest = 2,
    kSearchFailed = 3,
};

using DipWalkResult = uint8_t;

enum DipHandleKind : uint16_t {
    kHandleImage = 0,
    kHandleType = 1,
    kHandleCue = 2,
    kHandleSymbol = 3,
    kHandleKinds = 4,
};

// Which scope a symbol walk or lookup is given.
enum DipScopeKind : uint8_t {
    kScopeModule = 0,   // the scope is a DipModHandle
    kScopeAddress = 1,  // an AddressRecord
    kScopeType = 2,     // a type handle (its members)
    kScopeBlock = 3,    // a DipScopeBlock
    kScopeSymbol = 4,   // a symbol handle (its members or parameters)
};

// High word the image number (image index + 1, 0 = none), low word the
// reader's module number (0 = the image itself).
using DipModHandle = uint32_t;
constexpr DipModHandle MakeDipModHandle(uint16_t image_index, uint16_t module) {
    return (static_cast<uint32_t>(image_index + 1) << 16) | module;
}
constexpr uint16_t DipModImageNumber(DipModHandle m) { return static_cast<uint16_t>(m >> 16); }
constexpr uint16_t DipModModule(DipModHandle m) { return static_cast<uint16_t>(m); }

// Host prefixes of the handles that clients allocate (the reader part starts
// right behind; it is not aligned, so readers move values in and out of their
// parts with memcpy, never by casting the part to a struct).
inline constexpr uint16_t kDipImagePrefixBytes = 14;
inline constexpr uint16_t kDipTypePrefixBytes = 4;   // u16 image index, u16 pointer levels
inline constexpr uint16_t kDipCuePrefixBytes = 2;    // u16 image index
inline constexpr uint16_t kDipSymbolPrefixBytes = 2; // u16 image index

// The reader's view of its parts: untyped memory that it alone interprets.
using DipImagePart = void;
using DipTypePart = void;
using DipCuePart = void;
using DipSymPart = void;
using PluginFile = int;  // a file opened through the host's callbacks; -1 none
inline constexpr PluginFile kPluginNoFile = -1;

using MadArchCode = uint16_t;

// Walk routines of the caller, as a reader calls them.
using DipModWalkFn = DipWalkResult(DipImagePart *image, uint16_t module, void *data);
using DipTypeWalkFn = DipWalkResult(DipImagePart *image, DipTypePart *type, void *data);
using DipSymWalkFn = DipWalkResult(DipImagePart *image, uint8_t walk_info, DipSymPart *sym, void *data);
using DipCueWalkFn = DipWalkResult(DipImagePart *image, DipCuePart *cue, void *data);

// Slot n of the reader table lies at logical offset 8 + 4n.
inline constexpr unsigned kDipRoutineCount = 59;
constexpr unsigned DipRoutineSlotOffset(unsigned n) { return 8 + 4 * n; }

struct DipRoutineTable {
    uint8_t major;
    uint8_t minor;
    uint16_t priority;
    const char *name;

    uint16_t (*query_handle_size)(uint16_t kind);                                      // 0
    uint16_t (*more_mem)(uint16_t amount);                                             // 1
    void (*shutdown)();                                                                // 2
    void (*cancel)();                                                                  // 3
    DipStatus (*load_info)(PluginFile file, DipImagePart *image);                       // 4
    DipStatus (*map_info)(DipImagePart *image, void *image_data);                      // 5
    void (*unload_info)(DipImagePart *image);                                          // 6
    DipWalkResult (*walk_mod_list)(DipImagePart *image, DipModWalkFn *fn, void *data); // 7
    uint16_t (*mod_name)(DipImagePart *image, uint16_t module, char *buf, uint16_t size);   // 8
    const char *(*mod_src_lang)(DipImagePart *image, uint16_t module);                      // 9
    DipStatus (*mod_info)(DipImagePart *image, uint16_t module, uint16_t kind);             // 10
    DipStatus (*mod_default)(DipImagePart *image, uint16_t module, uint16_t kind, TypeInfoRecord *out);  // 11
    DipSearchResult (*addr_mod)(DipImagePart *image, AddressRecord addr, uint16_t *module);  // 12
    AddressRecord (*mod_addr)(DipImagePart *image, uint16_t module);                          // 13
    DipWalkResult (*walk_type_list)(DipImagePart *image, uint16_t module, DipTypeWalkFn *fn, DipTypePart *scratch,
                                    void *data);                                              // 14
    uint16_t (*type_mod)(DipImagePart *image, DipTypePart *type);                             // 15
    DipStatus (*type_info)(DipImagePart *image, DipTypePart *type, LocationContext *context,
                           TypeInfoRecord *out);                                              // 16
    DipStatus (*old_type_base)(DipImagePart *image, DipTypePart *type, DipTypePart *out);     // 17
    DipStatus (*type_array_info)(DipImagePart *image, DipTypePart *type, LocationContext *context, DipArrayInfo *out,
                                 DipTypePart *index_type);                                    // 18
    DipStatus (*type_proc_info)(DipImagePart *image, DipTypePart *type, DipTypePart *out, uint16_t parm);  // 19
    DipStatus (*type_ptr_addr_space)(DipImagePart *image, DipTypePart *type, LocationContext *context,
                                     AddressRecord *addr);                                    // 20
    DipStatus (*type_thunk_adjust)(DipImagePart *image, DipTypePart *derived, DipTypePart *base,
                                   LocationContext *context, AddressRecord *addr);            // 21
    int16_t (*type_cmp)(DipImagePart *image, DipTypePart *a, DipTypePart *b);                 // 22
    uint16_t (*type_name)(DipImagePart *image, DipTypePart *type, uint16_t part, uint16_t *tag, char *buf,
                          uint16_t size);                                                     // 23
    DipWalkResult (*walk_sym_list)(DipImagePart *image, uint8_t scope_kind, void *scope, DipSymWalkFn *fn,
                                   DipSymPart *scratch, void *data);                          // 24
    uint16_t (*sym_mod)(DipImagePart *image, DipSymPart *sym);                                // 25
    uint16_t (*sym_name)(DipImagePart *image, DipSymPart *sym, LocationContext *context, uint8_t name_kind, char *buf,
                         uint16_t size);                                                      // 26
    DipStatus (*sym_type)(DipImagePart *image, DipSymPart *sym, DipTypePart *out);            // 27
    DipStatus (*sym_location)(DipImagePart *image, DipSymPart *sym, LocationContext *context, LocationList *out);  // 28
    DipStatus (*sym_value)(DipImagePart *image, DipSymPart *sym, LocationContext *context, void *value);          // 29
    DipStatus (*sym_info)(DipImagePart *image, DipSymPart *sym, LocationContext *context, DipSymInfo *out);       // 30
    DipStatus (*sym_parm_location)(DipImagePart *image, DipSymPart *sym, LocationContext *context, LocationList *out,
                                   uint16_t parm);                                            // 31
    DipStatus (*sym_obj_type)(DipImagePart *image, DipSymPart *sym, DipTypePart *out, TypeInfoRecord *info);  // 32
    DipStatus (*sym_obj_location)(DipImagePart *image, DipSymPart *sym, LocationContext *context,
                                  LocationList *out);                                         // 33
    DipSearchResult (*addr_sym)(DipImagePart *image, uint16_t module, AddressRecord addr, DipSymPart *out);  // 34
    DipSearchResult (*lookup_sym)(DipImagePart *image, uint8_t scope_kind, void *scope, LookupItem *request,
                                  void *data);                                                // 35
    DipSearchResult (*addr_scope)(DipImagePart *image, uint16_t module, AddressRecord addr, DipScopeBlock *out);  // 36
    DipSearchResult (*scope_outer)(DipImagePart *image, uint16_t module, DipScopeBlock *in, DipScopeBlock *out);  // 37
    int16_t (*sym_cmp)(DipImagePart *image, DipSymPart *a, DipSymPart *b);                    // 38
    DipWalkResult (*walk_file_list)(DipImagePart *image, uint16_t module, DipCueWalkFn *fn, DipCuePart *scratch,
                                    void *data);                                              // 39
    uint16_t (*cue_mod)(DipImagePart *image, DipCuePart *cue);                                // 40
    uint16_t (*cue_file)(DipImagePart *image, DipCuePart *cue, char *buf, uint16_t size);     // 41
    uint32_t (*cue_file_id)(DipImagePart *image, DipCuePart *cue);                            // 42
    DipStatus (*cue_adjust)(DipImagePart *image, DipCuePart *cue, int16_t adjust, DipCuePart *out);  // 43
    uint32_t (*cue_line)(DipImagePart *image, DipCuePart *cue);                               // 44
    uint16_t (*cue_column)(DipImagePart *image, DipCuePart *cue);                             // 45
    AddressRecord (*cue_addr)(DipImagePart *image, DipCuePart *cue);                          // 46
    DipSearchResult (*line_cue)(DipImagePart *image, uint16_t module, uint32_t file_id, uint32_t line,
                                uint16_t column, DipCuePart *out);                            // 47
    DipSearchResult (*addr_cue)(DipImagePart *image, uint16_t module, AddressRecord addr, DipCuePart *out);  // 48
    int16_t (*cue_cmp)(DipImagePart *image, DipCuePart *a, DipCuePart *b);                    // 49
    DipStatus (*type_base)(DipImagePart *image, DipTypePart *type, DipTypePart *out, LocationContext *context,
                           LocationList *location);                                           // 50
    void (*type_add_ref)(DipImagePart *image, DipTypePart *type);                             // 51
    void (*type_release)(DipImagePart *image, DipTypePart *type);                             // 52
    void (*type_free_all)(DipImagePart *image);                                               // 53
    void (*sym_add_ref)(DipImagePart *image, DipSymPart *sym);                                // 54
    void (*sym_release)(DipImagePart *image, DipSymPart *sym);                                // 55
    void (*sym_free_all)(DipImagePart *image);                                                // 56
    DipWalkResult (*walk_sym_list_ex)(DipImagePart *image, uint8_t scope_kind, void *scope, DipSymWalkFn *fn,
                                      DipSymPart *scratch, LocationContext *context, void *data);  // 57
    DipSearchResult (*lookup_sym_ex)(DipImagePart *image, uint8_t scope_kind, void *scope, LookupItem *request,
                                     LocationContext *context, void *data);                   // 58
};

inline constexpr uint8_t kDipReaderPriority = 50;
inline constexpr uint8_t kDipInternalPriority = 75;

// ---------------------------------------------------------------------------
// The host's callback table for readers. Slot k lies at logical offset
// 4 + 4k; a reader calls the slot at offset k only when size > k.

inline constexpr uint8_t kPluginHostMajor = 1;
inline constexpr uint8_t kPluginHostMinor = 0;
inline constexpr uint16_t kDipHostTableSize = 76;

// Open mode flags of PluginHostOpen (the host's file layer's modes).
using PluginOpenMode = uint8_t;
inline constexpr PluginOpenMode kPluginOpenRead = 0x01;
inline constexpr PluginOpenMode kPluginOpenWrite = 0x02;
inline constexpr PluginOpenMode kPluginOpenCreate = 0x04;  // create when missing
inline constexpr PluginOpenMode kPluginOpenEmpty = 0x08;   // with create: empty an existing file
inline constexpr PluginOpenMode kPluginOpenAppend = 0x10;  // start at the end
// Seek methods.
inline constexpr uint8_t kSeekFromStart = 0;
inline constexpr uint8_t kSeekFromCurrent = 1;
inline constexpr uint8_t kSeekFromEnd = 2;

struct DipHostTable {
    uint8_t major;
    uint8_t minor;
    uint16_t size;  // logical size in bytes, header included

    void *(*alloc)(uint32_t size);                                         // offset 4
    void *(*realloc)(void *block, uint32_t size);                          // 8
    void (*free)(void *block);                                             // 12
    void (*map_addr)(AddressRecord *addr, void *image_data);               // 16
    DipSymPart *(*new_sym_handle)(DipImagePart *image, void *result_list); // 20
    DipStatus (*item_location)(LocationContext *context, uint16_t item, LocationList *out);  // 24
    DipStatus (*assign_location)(LocationList *dst, LocationList *src, uint32_t length);     // 28
    uint16_t (*compare_addr_space)(AddressRecord a, AddressRecord b);      // 32
    void (*addr_section)(AddressRecord *addr);                             // 36
    PluginFile (*open)(const char *name, PluginOpenMode mode);             // 40
    uint32_t (*seek)(PluginFile file, uint32_t offset, uint8_t method);    // 44
    uint32_t (*read)(PluginFile file, void *buf, uint32_t length);         // 48
    uint32_t (*write)(PluginFile file, const void *buf, uint32_t length);  // 52
    void (*close)(PluginFile file);                                        // 56
    void (*remove)(const char *name, PluginOpenMode mode);                 // 60
    void (*status)(DipStatus status);                                      // 64
    MadArchCode (*current_mad)();                                          // 68
    uint16_t (*machine_data)(AddressRecord addr, uint16_t kind, uint16_t in_size, const void *in, uint16_t out_size,
                             void *out);                                   // 72
};

// Logical offsets of the reader callbacks, for the "size > offset" test.
inline constexpr uint16_t kDipHostCurrentMadOffset = 68;
inline constexpr uint16_t kDipHostMachineDataOffset = 72;
constexpr bool PluginHostHasSlot(uint16_t table_size, uint16_t offset) { return table_size > offset; }

static_assert(offsetof(DipRoutineTable, lookup_sym_ex) - offsetof(DipRoutineTable, query_handle_size) ==
                  (kDipRoutineCount - 1) * sizeof(void *),
              "59 reader routines in slot order");
static_assert((offsetof(DipHostTable, machine_data) - offsetof(DipHostTable, alloc)) / sizeof(void *) * 4 + 4 ==
                  kDipHostMachineDataOffset,
              "reader callbacks at their logical offsets");
static_assert(kDipHostTableSize == 4 + 18 * 4);

// The load entry (DIPLOAD) and unload entry (DIPUNLOAD) a reader publishes in
// the link block.
using DipLoadEntry = const DipRoutineTable *(DipStatus *status, const DipHostTable *host);
using DipUnloadEntry = void();
