// The machine-architecture plug-in interface: status words, machine type
// records, the plug-in's routine table (68 slots, slot 45 empty) and the
// host's callback table. As with the reader interface, the tables are structs
// of typed function pointers in slot order and keep their logical sizes and
// slot offsets (slot n at 4 + 4n) whatever the host's pointer size.
#pragma once

#include <cstddef>
#include <cstdint>

#include "dig/address.h"
#include "dig/dip.h"
#include "dig/dip_records.h"
#include "dig/int64.h"
#include "dig/mad_host_texts.h"  // generated: MadHostTextId names and texts

// Same form as DipStatus: 0 success, bit 0x4000 an error, a code in the low byte.
using MadStatus = uint16_t;
// Lies outside the low byte, so it can be tested on its own whatever code comes with it.
inline constexpr MadStatus kMadErrorBit = 0x4000;
// The 8-bit underlying type keeps a code inside the low byte of a status, clear of kMadErrorBit.
enum MadStatusCode : uint8_t {
    kMadOk = 0,
    kMadFailed = 1,
    kMadUnknownArch = 5,
    kMadNoLoadEntry = 6,
    kMadInvalidVersion = 7,
    kMadUnknownState = 8,
    kMadFileOpenFailed = 9,
    kMadFileReadFailed = 10,
    kMadFileReadFailed2 = 11,
    kMadNoMemory = 12,
};
// MadError(kMadNoMemory) is 0x400c. Success is the plain value 0: MadError(kMadOk) would give
// 0x4000, which still reads as an error.
constexpr MadStatus MadError(MadStatusCode code) { return static_cast<MadStatus>(kMadErrorBit | code); }

enum MadArchCodeValue : MadArchCode {
    kMadArchNone = 0,
    kMadArchX86 = 1,
    kMadArchAxp = 2,
    kMadArchPpc = 3,
    kMadArchMips = 4,
    kMadArchJvm = 5,
};

using MadTypeHandle = uint16_t;
// The top of the 16-bit range marks "no type", so a handle has to be compared with this value; a
// test for 0 would not find it.
inline constexpr MadTypeHandle kMadNoType = 0xffff;
using MadHostTextId = uint16_t;
using MadWalkResult = uint16_t;

// Machine type classes (MadTypeInfoRecord::kind and the class arguments).
enum MadTypeKind : uint8_t {
    // Each kind has a bit of its own, so a set of kinds fits in one value: integer and address
    // together are 3.
    kMadTypeInteger = 1,
    kMadTypeAddress = 2,
    kMadTypeReal = 4,
    kMadTypeKind8 = 8,
    kMadTypeKind16 = 16,
};
// Numeric encodings (byte 6).
inline constexpr uint8_t kMadUnsigned = 0;
inline constexpr uint8_t kMadTwosComplement = 1;
inline constexpr uint8_t kMadIeeeReal = 3;
// Real flags (byte 11).
inline constexpr uint8_t kMadRealImplicitLeadingBit = 0x80;
// A different bit from kMadRealImplicitLeadingBit, so a flags byte can hold both, as 0x82.
inline constexpr uint8_t kMadRealHostFlag = 0x02;

// The 20-byte description of a machine type.
struct MadTypeInfoRecord {
    // Takes the first two bytes of the union, the same ones as exponent_bias in RealLayout.
    struct AddressLayout {
        uint8_t segment_pos;    // bit position of the segment field
        uint8_t segment_width;  // 0 = no segment
    };
    // Twelve bytes without padding, at bytes 8 to 19 of the record. The order of the fields puts
    // flags at byte 11 and exponent_width at byte 14; moving one breaks the layout shared with the
    // plug-ins.
    struct RealLayout {
        // For an IEEE double this is 1023, with an exponent 11 bits wide.
        uint16_t exponent_bias;
        uint8_t exponent_pos;
        uint8_t flags;
        uint16_t reserved;
        uint16_t exponent_width;
        uint16_t exponent_width_minus1;
        uint16_t zero;
    };

    uint8_t kind = 0;
    uint8_t plugin_only = 0;  // 1: only the plug-in may convert or format it
    uint16_t bits = 0;
    uint16_t top_bit = 0;     // integer: the sign bit; real: the sign bit
    uint8_t encoding = 0;     // kMadUnsigned, kMadTwosComplement, kMadIeeeReal
    uint8_t big_endian = 0;   // 0 little-endian, else big-endian
    // The union has no tag of its own: kind tells which member applies, address for
    // kMadTypeAddress and real for kMadTypeReal. Check kind before reading either.
    union {
        AddressLayout address;
        RealLayout real;
    };

    // Value-initializes the larger member, which zeroes all twelve union bytes. Without it they
    // would be indeterminate, as the union has no default of its own. A fresh record therefore
    // also reads as an address with segment_width 0.
    MadTypeInfoRecord() : real() {}
};
// The record holds no pointers, so its size and offsets can be the physical ones on every host,
// unlike those of the two tables below.
static_assert(sizeof(MadTypeInfoRecord) == 20);
static_assert(offsetof(MadTypeInfoRecord, address) == 8);
static_assert(offsetof(MadTypeInfoRecord, real) + offsetof(MadTypeInfoRecord::RealLayout, exponent_width) == 14);

// Layouts that each plug-in defines; the host allocates them at the sizes the
// plug-in states and never looks inside (the register block is a byte layout
// fixed per architecture).
using MadState = void;
using MadDisasmData = void;
using MadTraceData = void;
using MadCallUpStackData = void;
using MadRegSet = void;
using MadModifyList = void;

// One entry of the value list MIREGSETDISPLAYMODIFY gives: a named value
// (host text id, with the value it stands for), a bare value, or the
// machine type a new value is entered in (type kMadNoType otherwise).
struct MadModifyEntry {
    MadHostTextId name;
    // Compare this with kMadNoType first: any other handle means the entry asks for a new value of
    // that type instead of offering one.
    MadTypeHandle type;
    uint16_t value;
};
using MadAddrMapData = void;

// The plug-in's description of one register. Plug-ins extend it with fields of
// their own behind these; the host reads only these.
struct MadRegInfo {
    // A plug-in's own records may be longer than this struct, so sizeof(MadRegInfo) is not their
    // stride and a copy by value would drop the tail. Pass them by pointer; call_parm_reg_list
    // likewise yields an array of pointers, not of records.
    const char *name;
    uint16_t type;       // the plug-in's machine type of the value
    // Counted in bits, not bytes: a register that starts at byte 5 of the block has bit_start 40.
    uint16_t bit_start;  // first bit in the register block
    // Eight bits wide, so one record can describe at most 255 bits.
    uint8_t bit_size;
};

// Which special register.
enum MadSpecialReg : uint16_t { kMadRegIP = 0, kMadRegSP = 1, kMadRegFP = 2 };

// trace_one receives these as a plain uint16_t, so the numbers are part of the plug-in interface
// and cannot be reordered.
enum MadTraceType : uint16_t { kTraceInto = 0, kTraceOver = 1, kTraceOut = 2, kTraceNext = 3 };
using MadTraceAnswer = uint16_t;

using MadTypeWalkFn = MadWalkResult(MadTypeHandle type, void *data);
using MadRegSetWalkFn = MadWalkResult(const MadRegSet *set, void *data);
using MadRegWalkFn = MadWalkResult(const MadRegInfo *reg, void *data);
using MadMemRefWalkFn = MadWalkResult(AddressRecord addr, MadTypeHandle type, uint16_t ref_kind, void *data);

// Counts the empty slot too, which leaves 67 routines that can be called.
inline constexpr unsigned kMadRoutineCount = 68;
inline constexpr unsigned kMadEmptySlot = 45;
// The logical size with 4-byte slots, not sizeof: with 8-byte pointers the struct itself takes 552
// bytes.
inline constexpr uint16_t kMadRoutineTableSize = 276;
inline constexpr uint8_t kMadRoutineMajor = 1;
inline constexpr uint8_t kMadRoutineMinor = 1;
// Gives offsets in the logical layout: slot 0 at 4, slot 45 at 184, slot 67 at 272. Do not use it
// to index the struct in memory, where slots are as wide as the host's pointers.
constexpr unsigned MadRoutineSlotOffset(unsigned n) { return 4 + 4 * n; }

// A plug-in returns this table from its load entry. Data blocks that the plug-in defines follow
// one pattern: a size routine says how much to allocate, and the host then passes that block to
// the routines that fill or use it. Slots are matched by position, so an entry may not be
// inserted, removed or moved, and a changed signature breaks existing plug-ins.
struct MadRoutineTable {
    uint8_t major;
    uint8_t minor;
    // To be compared with kMadRoutineTableSize, not with sizeof(MadRoutineTable).
    uint16_t size;  // logical size: 276

    MadStatus (*init)();                                                                   // 0
    void (*fini)();                                                                        // 1
    uint16_t (*state_size)();                                                              // 2
    void (*state_init)(MadState *state);                                                   // 3
    // Apart from the three state routines, no slot takes a MadState, so a state can affect the
    // others just through what the plug-in itself keeps.
    void (*state_set)(MadState *state);                                                    // 4
    // Source first, destination second, the reverse of memcpy. Both are void pointers, so the
    // compiler will not catch every swap.
    void (*state_copy)(const MadState *src, MadState *dst);                                // 5
    // Changes the address in place; pass a copy when the starting address is still needed.
    void (*addr_add)(AddressRecord *addr, int32_t displacement, uint16_t mode);            // 6
    int16_t (*addr_comp)(const AddressRecord *a, const AddressRecord *b, uint16_t mode);   // 7
    int32_t (*addr_diff)(const AddressRecord *a, const AddressRecord *b, uint16_t mode);   // 8
    uint16_t (*addr_map)(AddressRecord *addr, const AddressRecord *first, const AddressRecord *second,
                         const MadAddrMapData *data);                                      // 9
    uint16_t (*addr_flat)(const MadRegisterBlock *regs);                                   // 10
    uint16_t (*addr_interrupt)(const AddressRecord *addr, uint16_t size, const MadRegisterBlock *regs);  // 11
    // The data pointer is handed on to fn as its last argument, which lets the caller's callback
    // collect results without globals. The other walk routines work the same way.
    MadWalkResult (*type_walk)(uint16_t type_class, MadTypeWalkFn *fn, void *data);        // 12
    MadHostTextId (*type_name)(MadTypeHandle type);                                        // 13
    uint16_t (*type_preferred_radix)(MadTypeHandle type);                                  // 14
    MadTypeHandle (*type_for_dip_type)(const TypeInfoRecord *type);                        // 15
    // Turns a handle into the full record. type_convert and type_to_string take records, not
    // handles, so this call comes before them.
    void (*type_info)(MadTypeHandle type, MadTypeInfoRecord *out);                         // 16
    MadTypeHandle (*type_default)(uint8_t type_class, uint8_t segmented, const MadRegisterBlock *regs,
                                  const AddressRecord *addr);                              // 17
    // Neither buffer comes with a length: the two type records are the sole statement of how many
    // bytes src holds and dst must have room for.
    MadStatus (*type_convert)(const MadTypeInfoRecord *src_type, const void *src, const MadTypeInfoRecord *dst_type,
                              void *dst, uint16_t segment);                                // 18
    MadStatus (*type_to_string)(uint16_t radix, const MadTypeInfoRecord *type, const void *value, uint16_t *length,
                                char *buf);                                                // 19
    uint16_t (*registers_size)();                                                          // 20
    MadStatus (*registers_host)(MadRegisterBlock *regs);                                   // 21
    MadStatus (*registers_target)(MadRegisterBlock *regs);                                 // 22
    MadWalkResult (*reg_set_walk)(uint16_t set_kind, MadRegSetWalkFn *fn, void *data);     // 23
    MadHostTextId (*reg_set_name)(const MadRegSet *set);                                   // 24
    uint16_t (*reg_set_level)(const MadRegSet *set, char *buf, uint16_t size);             // 25
    uint16_t (*reg_set_display_grouping)(const MadRegSet *set);                            // 26
    // A piece is asked for by number and described through the five out pointers, from description
    // to value_width. The caller supplies storage for the pointers and widths, not for the text or
    // the register record.
    uint16_t (*reg_set_display_get_piece)(const MadRegSet *set, const MadRegisterBlock *regs, uint16_t piece,
                                          const char **description, uint16_t *description_width,
                                          const MadRegInfo **reg, MadTypeHandle *type,
                                          uint16_t *value_width);                          // 27
    // MadModifyList is void, so the caller has to cast the list to MadModifyEntry before indexing
    // it; count gives the number of entries.
    MadStatus (*reg_set_display_modify)(const MadRegSet *set, const MadRegInfo *reg, const MadModifyList **list,
                                        uint16_t *count);                                  // 28
    const MadHostTextId *(*reg_set_display_toggle_list)(const MadRegSet *set);             // 29
    uint16_t (*reg_set_display_toggle)(const MadRegSet *set, uint16_t on, uint16_t off);   // 30
    // Works from two whole register blocks, so the host must still hold the earlier one when it
    // asks what changed.
    uint16_t (*reg_modified)(const MadRegSet *set, const MadRegInfo *reg, const MadRegisterBlock *old_regs,
                             const MadRegisterBlock *new_regs);                            // 31
    MadStatus (*reg_inspect_addr)(const MadRegInfo *reg, const MadRegisterBlock *regs, AddressRecord *out);  // 32
    MadWalkResult (*reg_walk)(const MadRegSet *set, const MadRegInfo *containing, MadRegWalkFn *fn,
                              void *data);                                                 // 33
    uint16_t (*reg_special_get)(uint16_t which, const MadRegisterBlock *regs, AddressRecord *out);  // 34
    // Writes into the block it is given, where reg_special_get takes the block as const. The which
    // argument of both is a MadSpecialReg value.
    void (*reg_special_set)(uint16_t which, MadRegisterBlock *regs, const AddressRecord *addr);     // 35
    uint16_t (*reg_special_name)(uint16_t which, const MadRegisterBlock *regs, uint16_t addr_form, char *buf,
                                 uint16_t size);                                           // 36
    const MadRegInfo *(*reg_from_context_item)(uint16_t item);                             // 37
    // Takes the same arguments as reg_update_end, with the range in bits as in MadRegInfo: a
    // register with bit_start 32 and bit_size 16 is passed as first_bit 32, bit_count 16.
    void (*reg_update_start)(MadRegisterBlock *regs, uint16_t flags, uint16_t first_bit, uint16_t bit_count);  // 38
    void (*reg_update_end)(MadRegisterBlock *regs, uint16_t flags, uint16_t first_bit, uint16_t bit_count);    // 39
    uint16_t (*call_stack_grows_up)();                                                     // 40
    const MadHostTextId *(*call_type_list)();                                              // 41
    // The registers for the call go to out while in is const, so the caller still has the old
    // values to go back to.
    MadStatus (*call_build_frame)(uint16_t call_kind, AddressRecord ret, AddressRecord routine,
                                  const MadRegisterBlock *in, MadRegisterBlock *out);      // 42
    const MadRegInfo *(*call_return_reg)(uint16_t call_kind, AddressRecord routine);       // 43
    const MadRegInfo *const *(*call_parm_reg_list)(uint16_t call_kind, AddressRecord routine);  // 44
    // Holds the place of a slot without a routine. Without it slot 46 would move from logical
    // offset 188 to 184, and each slot after it would shift too.
    void *slot45;                                                                          // 45: always null
    uint16_t (*disasm_data_size)();                                                        // 46
    uint16_t (*disasm_name_max)();                                                         // 47
    // Fills the block that the later routines taking dd work from, so it has to run before them.
    // There is no separate init routine for this data, unlike trace data. addr is not const and
    // may be changed by the call.
    MadStatus (*disasm)(MadDisasmData *dd, AddressRecord *addr, int16_t count);            // 48
    uint16_t (*disasm_format)(MadDisasmData *dd, uint16_t parts, uint16_t radix, char *buf, uint16_t size);  // 49
    uint16_t (*disasm_ins_size)(MadDisasmData *dd);                                        // 50
    MadStatus (*disasm_ins_undoable)(MadDisasmData *dd);                                   // 51
    uint16_t (*disasm_control)(MadDisasmData *dd, const MadRegisterBlock *regs);           // 52
    MadStatus (*disasm_inspect_addr)(const char *text, uint16_t length, uint16_t radix, const MadRegisterBlock *regs,
                                     AddressRecord *out);                                  // 53
    MadWalkResult (*disasm_mem_ref_walk)(MadDisasmData *dd, MadMemRefWalkFn *fn, const MadRegisterBlock *regs,
                                         void *data);                                      // 54
    const MadHostTextId *(*disasm_toggle_list)();                                          // 55
    uint16_t (*disasm_toggle)(uint16_t on, uint16_t off);                                  // 56
    uint16_t (*trace_size)();                                                              // 57
    // Comes before the other routines that take this trace block, with trace_fini as the last. The
    // block is allocated at the size trace_size gives.
    void (*trace_init)(MadTraceData *td, const MadRegisterBlock *regs);                    // 58
    MadTraceAnswer (*trace_one)(MadTraceData *td, MadDisasmData *dd, uint16_t trace_type, const MadRegisterBlock *regs,
                                AddressRecord *out);                                       // 59
    uint16_t (*trace_have_recursed)(AddressRecord stack, const MadRegisterBlock *regs);   // 60
    // Results go to out and in is const, so the registers before the instruction remain available
    // for comparison.
    MadStatus (*trace_simulate)(MadTraceData *td, MadDisasmData *dd, const MadRegisterBlock *in,
                                MadRegisterBlock *out);                                    // 61
    void (*trace_fini)(MadTraceData *td);                                                  // 62
    uint16_t (*unexpected_break)(MadRegisterBlock *regs, uint16_t *length, char *buf);     // 63
    // Needs the registers as well as the decoded instruction, since the target of a conditional or
    // indirect jump depends on their values.
    MadStatus (*disasm_ins_next)(MadDisasmData *dd, const MadRegisterBlock *regs, AddressRecord *out);  // 64
    uint16_t (*call_up_stack_size)();                                                      // 65
    MadStatus (*call_up_stack_init)(MadCallUpStackData *cd, const MadRegisterBlock *regs); // 66
    // Called with a block that call_up_stack_init has prepared. No register buffer is passed in:
    // out_regs receives a pointer to a block held elsewhere, which the caller may read but not
    // change.
    uint16_t (*call_up_stack_level)(MadCallUpStackData *cd, const AddressRecord *routine_start, uint16_t far_return,
                                    int32_t return_disp, const MadRegisterBlock *regs, AddressRecord *execution,
                                    AddressRecord *frame, AddressRecord *stack,
                                    const MadRegisterBlock **out_regs);                    // 67
};

// First and last slot must lie 67 pointers apart, which catches a missing or extra entry but not
// two that were swapped.
static_assert(offsetof(MadRoutineTable, call_up_stack_level) - offsetof(MadRoutineTable, init) ==
                  (kMadRoutineCount - 1) * sizeof(void *),
              "68 architecture routines in slot order");
// Pins the middle of the table: an entry dropped before slot 45 and another added after it would
// still pass the check above.
static_assert(offsetof(MadRoutineTable, slot45) - offsetof(MadRoutineTable, init) == kMadEmptySlot * sizeof(void *));
static_assert(kMadRoutineTableSize == MadRoutineSlotOffset(kMadRoutineCount));

// ---------------------------------------------------------------------------
// The host's callback table for architecture plug-ins (slot k at logical
// offset 4 + 4k; call the slot at offset k only when size > k).

inline constexpr uint16_t kMadHostTableSize = 92;

// Values 3 and 4 have no name here, so the numbers must stay written out; implicit counting would
// renumber the later kinds.
enum MadNotifyKind : uint8_t {
    // Because notify hands the status back, a plug-in can record an error and return it in one
    // statement.
    kMadNotifyStatus = 0,           // data: far u16 status; kept and returned
    kMadNotifyRegisters = 1,        // the registers changed
    kMadNotifyExecution = 2,        // the execution point changed
    kMadNotifyScreenTouched = 5,    // a traced instruction may touch screen memory
    kMadNotifyFreeRun = 6,          // a step ran freely to the next instruction
    kMadNotifyDisasmDisplay = 7,    // the disassembly display changed
    kMadNotifyRegisterDisplay = 8,  // the register display changed
};

// Passed to the plug-in's load entry. The size test uses the logical offsets noted beside the
// slots, not offsetof: a table of size 84 has type_info at 80 but no type_convert at 84.
struct MadHostTable {
    uint8_t major;
    uint8_t minor;
    uint16_t size;

    // Blocks from here must be resized and freed through the next two slots, since a plug-in's own
    // C library may manage a different heap.
    void *(*alloc)(uint32_t size);                                                  // offset 4
    void *(*realloc)(void *block, uint32_t size);                                   // 8
    void (*free)(void *block);                                                      // 12
    PluginFile (*open)(const char *name, PluginOpenMode mode);                      // 16
    uint32_t (*seek)(PluginFile file, uint32_t offset, uint8_t method);             // 20
    uint32_t (*read)(PluginFile file, void *buf, uint32_t length);                  // 24
    void (*close)(PluginFile file);                                                 // 28
    // The 16-bit length limits one call to 65535 bytes; longer ranges must be split. The same
    // holds for write_mem.
    uint16_t (*read_mem)(AddressRecord addr, uint16_t length, void *buf);           // 32
    uint16_t (*write_mem)(AddressRecord addr, uint16_t length, const void *buf);    // 36
    uint16_t (*string)(MadHostTextId id, uint16_t size, char *buf);                 // 40
    uint16_t (*add_string)(MadHostTextId id, const char *text);                     // 44
    uint16_t (*radix_prefix)(uint16_t radix, uint16_t size, char *buf);             // 48
    MadStatus (*notify)(uint8_t kind, void *data);                                  // 52
    uint16_t (*machine_data)(AddressRecord addr, uint16_t kind, uint16_t in_size, const void *in, uint16_t out_size,
                             void *out);                                            // 56
    uint16_t (*addr_to_string)(AddressRecord addr, MadTypeHandle addr_form, uint8_t symbolic, char *buf,
                               uint16_t size);                                      // 60
    // The length is passed separately, so text can be a stretch of a longer string.
    MadStatus (*eval_expr)(const char *text, uint16_t length, uint16_t radix, AddressRecord *out);  // 64
    void (*addr_section)(AddressRecord *addr);                                      // 68
    uint16_t (*addr_test)(AddressRecord *addr);                                     // 72
    const uint8_t *(*system_config)();                                              // 76: the 8-byte SystemConfig
    // Finds a description by class and size, where the plug-in's routine of the same name starts
    // from a type handle.
    uint16_t (*type_info)(uint8_t type_class, int16_t size, MadTypeInfoRecord *out);  // 80
    // Has the signature of the plug-in's slot 18, but a type whose plugin_only is 1 must go to the
    // plug-in's routine instead. The same goes for type_to_string and slot 19.
    MadStatus (*type_convert)(const MadTypeInfoRecord *src_type, const void *src, const MadTypeInfoRecord *dst_type,
                              void *dst, uint16_t segment);                         // 84
    MadStatus (*type_to_string)(uint16_t radix, const MadTypeInfoRecord *type, const void *value, uint16_t *length,
                                char *buf);                                         // 88
};

// Dividing by the pointer size gives the slot number, 21, and 21 * 4 + 4 is 88 on any host.
static_assert((offsetof(MadHostTable, type_to_string) - offsetof(MadHostTable, alloc)) / sizeof(void *) * 4 + 4 == 88,
              "architecture callbacks at their logical offsets");
// Four header bytes and 22 callbacks; the last slot, at 88, ends at 92. A new callback has to
// raise both this count and the size.
static_assert(kMadHostTableSize == 4 + 22 * 4);

// The load entry (MADLOAD) and unload entry (MADUNLOAD) an architecture
// plug-in publishes in the link block.
using MadLoadEntry = const MadRoutineTable *(MadStatus *status, const MadHostTable *host);
using MadUnloadEntry = void();
