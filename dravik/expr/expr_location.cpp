// Location lists and the bit-exact location copier.
#include "dravik/h/expr_location.h"

#include <cstring>

#include "dravik/h/address_ops.h"
#include "dravik/h/memory.h"
#include "dravik/h/mstate.h"
#include "dravik/h/trap_requests.h"
#include "dravik/h/ui_services.h"

namespace {

// Writes into the program are undoable, and announced.
size_t WriteProgram(const AddressRecord &address, const void *buffer, size_t length) {
    // The notice goes out before the write is tried, so it is sent even when the write falls
    // short, and once for each step of a long copy.
    NotifyUpdate(kUpdMemoryWritten);
    return WriteMemoryUndoable(address, buffer, length);
}

// The copier reaches the program's memory only through this pair; pieces in the debugger's own
// memory bypass it.
LocationMemoryHooks g_memory{ReadProgramMemory, WriteProgram};

// A piece's bits in order, as the copier walks them.
struct Cursor {
    // Borrowed, not copied: the list must outlive the cursor and keep its pieces unchanged during
    // the walk.
    const LocationList *list;
    int piece = 0;
    uint64_t used = 0;  // bits already taken from the current piece

    bool Exhausted() const { return piece >= list->count; }
    // Valid only while Exhausted() is false; Available and Advance rely on it too.
    const LocationEntry &Piece() const { return list->piece[piece]; }
    // Bits the current piece still offers (unbounded: up to `want`).
    uint64_t Available(uint64_t want) const {
        const LocationEntry &p = Piece();
        // A bit length of zero means the piece has no end, so it grants whatever is asked and
        // Advance never leaves it.
        if (p.bit_length == 0) return want;
        uint64_t left = p.bit_length - used;
        return left < want ? left : want;
    }
    void Advance(uint64_t bits) {
        used += bits;
        // Callers advance by no more than Available granted, so a bounded piece is left exactly at
        // its end and nothing carries over into the next one.
        if (Piece().bit_length != 0 && used >= Piece().bit_length) {
            piece++;
            used = 0;
        }
    }
};

// Bits count from the low end of each byte: bit 10 is byte 1, mask 0x04.
bool GetBit(const uint8_t *bytes, uint64_t bit) { return (bytes[bit >> 3] >> (bit & 7)) & 1; }
void SetBit(uint8_t *bytes, uint64_t bit, bool on) {
    if (on) bytes[bit >> 3] = static_cast<uint8_t>(bytes[bit >> 3] | (1u << (bit & 7)));
    else bytes[bit >> 3] = static_cast<uint8_t>(bytes[bit >> 3] & ~(1u << (bit & 7)));
}

// Reads the bytes that cover bits [start, start + n) of a piece into out.
bool ReadPieceBytes(const LocationEntry &p, uint64_t start, uint64_t n, uint8_t *out, uint64_t *first_bit) {
    uint64_t bit = LocationBitOffset(p) + start;
    uint64_t byte = bit >> 3;
    // Rounds up to whole bytes, counting the bits skipped in the first one: 6 bits from bit 5 give
    // (5 + 6 + 7) >> 3 = 2 bytes, with first_bit 5.
    size_t bytes = static_cast<size_t>(((bit & 7) + n + 7) >> 3);
    *first_bit = bit & 7;
    if (LocationInDebugger(p)) {
        if (p.memory == nullptr) return false;
        std::memcpy(out, static_cast<const uint8_t *>(p.memory) + byte, bytes);
        return true;
    }
    AddressRecord a = p.address;
    a.offset += static_cast<uint32_t>(byte);
    // A short read counts as a failure, though out may already be partly filled.
    return g_memory.Read(a, out, bytes) == bytes;
}

bool WritePieceBytes(const LocationEntry &p, uint64_t start, uint64_t n, const uint8_t *in) {
    // Must compute the same byte span as ReadPieceBytes, because LocationCopy writes back the
    // buffer which that function filled for the same start and n.
    uint64_t bit = LocationBitOffset(p) + start;
    uint64_t byte = bit >> 3;
    size_t bytes = static_cast<size_t>(((bit & 7) + n + 7) >> 3);
    if (LocationInDebugger(p)) {
        if (p.memory == nullptr) return false;
        std::memcpy(static_cast<uint8_t *>(p.memory) + byte, in, bytes);
        return true;
    }
    AddressRecord a = p.address;
    a.offset += static_cast<uint32_t>(byte);
    return g_memory.Write(a, in, bytes) == bytes;
}

// The sign of a source: the bit at the end of its last bounded piece.
bool SourceSign(const LocationList &source) {
    if (source.count == 0) return false;
    const LocationEntry &last = source.piece[source.count - 1];
    // An unbounded source never runs out, so its sign is never needed for filling.
    if (last.bit_length == 0) return false;
    uint8_t bytes[2];
    uint64_t first = 0;
    if (!ReadPieceBytes(last, last.bit_length - 1, 1, bytes, &first)) return false;
    return GetBit(bytes, first);
}

// Bits are moved in steps of at most this many, through a fixed buffer.
constexpr uint64_t kStepBits = 1024;

}  // namespace

// The reference is to the shared hooks themselves, so a change made through it affects all later
// copies.
LocationMemoryHooks &LocationMemory() { return g_memory; }

void LocationCreate(LocationList *list, const AddressRecord &address) {
    *list = LocationList();
    list->count = 1;
    list->piece[0].address = address;
}

// Only the pointer is stored; the buffer must live as long as the list is used.
void LocationCreateDebugger(LocationList *list, void *memory) {
    *list = LocationList();
    list->count = 1;
    list->piece[0].kind_offset = kLocationDebuggerMemory;
    list->piece[0].memory = memory;
}

void LocationAppend(LocationList *list, const LocationList &other) {
    // Appended pieces follow the existing ones and so hold the higher bits of the value; pieces
    // beyond kLocationMaxPieces are not added.
    for (int i = 0; i < other.count && list->count < kLocationMaxPieces; i++) list->piece[list->count++] = other.piece[i];
    list->flags |= other.flags;
}

void LocationSetField(LocationList *list, uint16_t bit_offset, uint16_t bit_length) {
    LocationEntry &p = list->piece[0];
    // The offset sits one bit up, beside the debugger-memory flag, which is kept: a bit offset of
    // 3 is stored as 6.
    p.kind_offset = static_cast<uint16_t>((p.kind_offset & kLocationDebuggerMemory) | (bit_offset << 1));
    p.bit_length = bit_length;
}

namespace {

void MovePieceBytes(LocationEntry &p, int32_t bytes) {
    if (LocationInDebugger(p)) p.memory = static_cast<uint8_t *>(p.memory) + bytes;
    else p.address = AddrAdd(p.address, bytes);
}

}  // namespace

void LocationAdd(LocationList *list, int32_t bits) {
    if (list->count == 0) return;
    // A backward move becomes whole bytes back and a remainder forward: -3 bits is one byte back,
    // then 5 bits on. The code below then handles only forward distances.
    if (bits < 0) {
        int32_t magnitude = -bits;
        int32_t bytes = (magnitude + 7) / 8;
        MovePieceBytes(list->piece[0], -bytes);
        bits = bytes * 8 - magnitude;
    }
    int drop = 0;
    // Pieces skipped entirely are removed. Moving 20 bits into two 16-bit pieces drops the first
    // and leaves 4 bits to skip in the second, whose length becomes 12. An unbounded piece, or the
    // last one, is never dropped.
    while (drop < list->count - 1 && list->piece[drop].bit_length != 0 && bits >= list->piece[drop].bit_length) {
        bits -= list->piece[drop].bit_length;
        drop++;
    }
    if (drop > 0) {
        for (int i = drop; i < list->count; i++) list->piece[i - drop] = list->piece[i];
        list->count = static_cast<uint8_t>(list->count - drop);
    }
    LocationEntry &p = list->piece[0];
    // The piece's existing bit offset joins the distance, so whole bytes move the address and the
    // offset stays within 0 to 7.
    uint32_t total = LocationBitOffset(p) + static_cast<uint32_t>(bits);
    MovePieceBytes(p, static_cast<int32_t>(total / 8));
    p.kind_offset = static_cast<uint16_t>((p.kind_offset & kLocationDebuggerMemory) | ((total % 8) << 1));
    if (p.bit_length != 0) p.bit_length = static_cast<uint16_t>(p.bit_length > bits ? p.bit_length - bits : 0);
}

uint16_t LocationCopy(const LocationList &destination, const LocationList &source, size_t count, bool sign_extend) {
    uint64_t remaining = static_cast<uint64_t>(count) * 8;
    // The count is cut to the destination's room only when every piece is bounded; one unbounded
    // piece makes the sum meaningless.
    if (destination.count > 0) {
        const LocationEntry &last = destination.piece[destination.count - 1];
        if (last.bit_length != 0) {
            uint64_t room = 0;
            for (int i = 0; i < destination.count; i++) room += destination.piece[i].bit_length;
            bool bounded = true;
            for (int i = 0; i < destination.count; i++) bounded = bounded && destination.piece[i].bit_length != 0;
            if (bounded && room < remaining) remaining = room;
        }
    }
    // Taken before anything is written, since the copy may change the bits the sign is read from.
    bool fill = sign_extend && SourceSign(source);
    Cursor src{&source};
    Cursor dst{&destination};
    // The two spare bytes cover a step that starts inside a byte: 1024 bits from bit 7 touch 129
    // bytes.
    uint8_t in[kStepBits / 8 + 2];
    uint8_t out[kStepBits / 8 + 2];
    while (remaining > 0 && !dst.Exhausted()) {
        // A step ends at the nearest piece boundary of either side, so it always lies within one
        // source piece and one destination piece.
        uint64_t n = dst.Available(remaining < kStepBits ? remaining : kStepBits);
        if (!src.Exhausted()) n = src.Available(n);
        uint64_t src_first = 0;
        if (src.Exhausted()) {
            // Past the source's end, the value is extended with copies of its sign bit or with
            // zeros; an empty source gives zeros.
            std::memset(in, fill ? 0xFF : 0, sizeof in);
        } else if (!ReadPieceBytes(src.Piece(), src.used, n, in, &src_first)) {
            return kLocationReadFailed;
        }
        uint64_t dst_first = 0;
        // The destination's bytes are read first so that the bits around the
        // copied ones keep their values.
        if (!ReadPieceBytes(dst.Piece(), dst.used, n, out, &dst_first)) return kLocationReadFailed;
        for (uint64_t i = 0; i < n; i++) SetBit(out, dst_first + i, GetBit(in, src_first + i));
        // Steps already written stay written when a later one fails.
        if (!WritePieceBytes(dst.Piece(), dst.used, n, out)) return kLocationWriteFailed;
        if (!src.Exhausted()) src.Advance(n);
        dst.Advance(n);
        remaining -= n;
    }
    return 0;
}

uint16_t LocationAssign(const LocationList &destination, const LocationList &source, size_t count, bool sign_extend) {
    return LocationCopy(destination, source, count, sign_extend);
}
