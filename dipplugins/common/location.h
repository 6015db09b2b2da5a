// Location lists (where a value lives: pieces of target memory, registers or
// the debugger's own memory) and the evaluator of the own debug format's
// location expressions, a byte-coded stack program.
#pragma once

#include <cstddef>
#include <cstdint>

#include "dig/dip_records.h"

namespace dip {

using Address = AddressRecord;
using LocationList = ::LocationList;
using LocationPiece = ::LocationEntry;
constexpr int kMaxPieces = kLocationMaxPieces;

inline bool InDebugger(const LocationPiece &p) { return (p.kind_offset & kLocationDebuggerMemory) != 0; }
inline uint16_t BitOffset(const LocationPiece &p) { return static_cast<uint16_t>(p.kind_offset >> 1); }
inline void SetBitOffset(LocationPiece &p, uint16_t b) {
    p.kind_offset = static_cast<uint16_t>((p.kind_offset & 1) | (b << 1));
}

// Status words as the readers return them.
constexpr uint16_t kOk = 0;
constexpr uint16_t kErr = 0x4000;
constexpr uint16_t kOutOfMemory = 0x4004;
constexpr uint16_t kFileOpenFailed = 0x4009;
constexpr uint16_t kFileReadFailed = 0x400a;
constexpr uint16_t kFileSeekFailed = 0x400c;
constexpr uint16_t kBadParameter = 0x400e;
constexpr uint16_t kInvalidInfo = 0x4010;
constexpr uint16_t kBadVersion = 0x4011;
constexpr uint16_t kNoParameter = 18;
constexpr uint16_t kBadLocation = 0x4013;
constexpr uint16_t kBadOperator = 0x4018;

// What the evaluator needs of the machine and of the image.
struct LocationHost {
    void *ctx = nullptr;
    // The location of a host item (0 frame, 1 stack, 2 execution, 3 object,
    // 4 the default address space, 5 and up registers).
    uint16_t (*item_location)(void *ctx, const void *context, uint16_t item, LocationList *out) = nullptr;
    // Copies `bytes` bytes from src to dst (reading the program as needed).
    uint16_t (*assign_location)(void *ctx, LocationList *dst, const LocationList *src, uint32_t bytes) = nullptr;
    // Completes an address's section word.
    uint16_t (*addr_section)(void *ctx, Address *a) = nullptr;
    void (*status)(void *ctx, uint16_t status) = nullptr;
    // Turns a link-time address of the image into its load address.
    void (*translate)(void *ctx, Address *a) = nullptr;
};

void LocationMake(LocationList *list, bool debugger_memory, const Address &addr, const void *pointer = nullptr);
uint16_t LocationAddBits(LocationList *list, int32_t bits);
// Moves a location by a byte count that may not fit a bit count (a member
// far into a large object).
void LocationAddBytes(LocationList *list, int64_t bytes);
uint16_t LocationTruncate(LocationList *list, uint16_t bits);

// The length of one operation, or of a length-prefixed expression, within the
// `available` bytes; 0 when it does not fit.
size_t ExprLength(const uint8_t *expr, size_t available);

// Property bits: 0 needs the machine state; 1 needs a pushed value; 2 leaves
// the pushed value as its result.
uint8_t ExprProperties(const uint8_t *expr, size_t available);

// Evaluates the expression into `out`. `pushed` (may be null) is a starting
// location placed on the stack before the expression runs.
uint16_t EvalLocationExpr(const LocationHost &host, const void *context, const uint8_t *expr, size_t available,
                          const LocationList *pushed, LocationList *out);

// Register size class used by the symbol information of procedures.
uint8_t RegisterSizeClass(uint8_t reg);

} // namespace dip
