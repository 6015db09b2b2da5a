// Location lists and the own format's location-expression evaluator. The
// expressions come from files, so every operand read, every stack access and
// every register number is bounded: a hostile expression gets a status.
#include "dipplugins/common/location.h"

#include <cstring>

#include "dig/bytes.h"

namespace dip {
namespace {

// Register number -> host item, bit offset and bit length.
struct RegisterSlot {
    // bit_offset and bit_length place the register inside the host item; size is its width in
    // bytes, which RegisterSizeClass hands out.
    uint8_t item, bit_offset, bit_length, size;
};
// The register number is the index, so the order of the rows is part of the expression format.
// Registers 1, 8 and 28 all lie in item 5: bits 8 to 15, the low 16 bits and the low 32 bits.
constexpr RegisterSlot kRegisters[] = {
    {5, 0, 8, 1},   {5, 8, 8, 1},   {6, 0, 8, 1},   {6, 8, 8, 1},   {7, 0, 8, 1},   {7, 8, 8, 1},
    {8, 0, 8, 1},   {8, 8, 8, 1},   {5, 0, 16, 2},  {6, 0, 16, 2},  {7, 0, 16, 2},  {8, 0, 16, 2},
    {9, 0, 16, 2},  {10, 0, 16, 2}, {11, 0, 16, 2}, {12, 0, 16, 2}, {18, 0, 16, 2}, {17, 0, 16, 2},
    {15, 0, 16, 2}, {16, 0, 16, 2}, {21, 0, 80, 10}, {22, 0, 80, 10}, {23, 0, 80, 10}, {24, 0, 80, 10},
    {25, 0, 80, 10}, {26, 0, 80, 10}, {27, 0, 80, 10}, {28, 0, 80, 10}, {5, 0, 32, 4}, {6, 0, 32, 4},
    {7, 0, 32, 4},  {8, 0, 32, 4},  {9, 0, 32, 4},  {10, 0, 32, 4}, {11, 0, 32, 4}, {12, 0, 32, 4},
    {19, 0, 16, 2}, {20, 0, 16, 2},
};
constexpr int kRegisterCount = sizeof kRegisters / sizeof kRegisters[0];

constexpr int kStackCapacity = 16;

// A stack entry is either a location list or a plain 32-bit number; is_location tells which of the
// two fields counts.
struct Entry {
    LocationList list;
    bool is_location = false;
    uint32_t value = 0;
};

// Length of an operation with its opcode byte. It must agree with what Step consumes, because
// ExpressionSpan and ExprProperties walk by it.
size_t OperationLength(uint8_t op) {
    switch (op) {
    case 0x10: case 0x22: case 0x50: case 0x52: case 0x68: return 2;
    case 0x11: case 0x23: case 0x51: case 0x53: return 3;
    case 0x12: case 0x20: case 0x24: return 5;
    case 0x21: return 7;
    default: break;
    }
    // The low four bits hold the register count less one, so 0x32 is the opcode and three register
    // bytes, 4 in all.
    if (op >= 0x30 && op <= 0x3F) return static_cast<size_t>((op & 0x0F) + 2);
    return 1;
}

// The bounds of the operations of an expression: [begin, end) within expr.
bool ExpressionSpan(const uint8_t *expr, size_t available, size_t *begin, size_t *end) {
    if (available == 0) return false;
    // With the top bit set, the low seven bits give the total length, this byte included: 0x85
    // means operations in bytes 1 to 4. 0x81 is accepted and holds no operations.
    if (expr[0] & 0x80) {
        size_t n = expr[0] & 0x7F;
        if (n == 0 || n > available) return false;
        *begin = 1;
        *end = n;
        return true;
    }
    // Without a length byte the expression is just one operation.
    size_t n = OperationLength(expr[0]);
    if (n > available) return false;
    *begin = 0;
    *end = n;
    return true;
}


// A stack machine for one evaluation: Step runs one operation against stack_, and the top entry at
// the end is the result. The stack is not reset by Run, so a new expression needs a new object.
class Evaluator {
public:
    Evaluator(const LocationHost &host, const void *context) : host_(host), context_(context) {}

    uint16_t Run(const uint8_t *expr, size_t available, const LocationList *pushed, LocationList *out) {
        // The caller's location becomes the bottom entry, where the expression's operations find
        // it as if they had pushed it. The stack is still empty here, so there is room.
        if (pushed != nullptr) {
            Entry &e = stack_[depth_++];
            e.list = *pushed;
            e.is_location = true;
        }
        size_t begin, end;
        if (!ExpressionSpan(expr, available, &begin, &end)) return kInvalidInfo;
        bytes::ByteReader r(expr + begin, end - begin);
        // The first failing operation ends the run. The helpers rely on this: they may leave a
        // half-built entry on the stack when they fail.
        while (!r.at_end()) {
            uint16_t st = Step(r);
            if (st != kOk) return st;
        }
        // Nothing was pushed, or everything was popped again. Entries below the top are otherwise
        // ignored.
        if (depth_ == 0) return kBadLocation;
        Entry &top = stack_[depth_ - 1];
        if (top.is_location) {
            *out = top.list;
            return kOk;
        }
        return ValueAsLocation(top.value, out);
    }

private:
    // Passes a status through and reports a failure to the host on the way. The evaluator's own
    // kInvalidInfo results are returned without coming through here.
    uint16_t Host(uint16_t st) {
        if (st != kOk && host_.status) host_.status(host_.ctx, st);
        return st;
    }
    uint16_t ItemLocation(uint16_t item, LocationList *out) {
        if (host_.item_location == nullptr) return Host(kBadLocation);
        *out = LocationList{};
        return Host(host_.item_location(host_.ctx, context_, item, out));
    }
    // Turns a number into a location by taking the host's item 4 and replacing the offset, so the
    // rest of the address comes from the host.
    uint16_t ValueAsLocation(uint32_t value, LocationList *out) {
        uint16_t st = ItemLocation(4, out);
        if (st != kOk) return st;
        // The host may succeed with an empty list; the offset set below would then belong to no
        // counted piece.
        if (out->count == 0) out->count = 1;
        out->piece[0].address.offset = value;
        return kOk;
    }
    // Gives a null pointer when the stack is full, which the callers turn into kInvalidInfo.
    Entry *Push() {
        if (depth_ >= kStackCapacity) return nullptr;
        Entry &e = stack_[depth_++];
        // Popping only lowers depth_, so the slot may still hold an old entry.
        e = Entry{};
        return &e;
    }
    uint16_t PushValue(uint32_t v) {
        Entry *e = Push();
        if (!e) return kInvalidInfo;
        e->value = v;
        return kOk;
    }
    // Pushes the host's item 0 location moved by a signed byte offset.
    uint16_t PushFrame(int32_t offset) {
        Entry *e = Push();
        if (!e) return kInvalidInfo;
        uint16_t st = ItemLocation(0, &e->list);
        if (st != kOk) return st;
        e->is_location = true;
        LocationAddBytes(&e->list, offset);
        return kOk;
    }
    uint16_t PushAddress(Address a) {
        Entry *e = Push();
        if (!e) return kInvalidInfo;
        // The section lookup works on the address as translate leaves it, so the order matters.
        // Either callback may be absent.
        if (host_.translate) host_.translate(host_.ctx, &a);
        if (host_.addr_section) {
            uint16_t st = Host(host_.addr_section(host_.ctx, &a));
            if (st != kOk) return st;
        }
        LocationMake(&e->list, false, a);
        e->is_location = true;
        return kOk;
    }
    // Joins the registers, in operand order, into one location. Registers 8 and 10 give 16 bits of
    // item 5 followed by 16 bits of item 7.
    uint16_t PushRegisters(const uint8_t *regs, int n) {
        Entry *e = Push();
        if (!e) return kInvalidInfo;
        e->is_location = true;
        for (int i = 0; i < n; ++i) {
            // Register numbers come straight from the expression and must be checked before they
            // index the table.
            if (regs[i] >= kRegisterCount) return kInvalidInfo;
            const RegisterSlot &slot = kRegisters[regs[i]];
            LocationList part;
            uint16_t st = ItemLocation(slot.item, &part);
            if (st != kOk) return st;
            if (part.count == 0) continue;
            // The host may answer with several pieces for one register, so the room is checked for
            // the whole part before it is copied.
            if (e->list.count + part.count > kMaxPieces) return kInvalidInfo;
            // The slot's offset is added to the one the host gave: register 1 lies 8 bits further
            // into item 5 than register 0. Only the first piece is narrowed to the register.
            dip::SetBitOffset(part.piece[0], static_cast<uint16_t>(dip::BitOffset(part.piece[0]) + slot.bit_offset));
            part.piece[0].bit_length = slot.bit_length;
            for (int k = 0; k < part.count; ++k) e->list.piece[e->list.count++] = part.piece[k];
            e->list.flags |= part.flags;
        }
        return kOk;
    }
    // Makes the top entry a location (a value is an offset in the default space).
    uint16_t TopAsLocation() {
        // The caller must have checked that the stack is not empty.
        Entry &top = stack_[depth_ - 1];
        if (top.is_location) return kOk;
        uint16_t st = ValueAsLocation(top.value, &top.list);
        if (st != kOk) return st;
        top.is_location = true;
        return kOk;
    }
    // Replaces the top location by what is stored there: a number for 0x60 and 0x61, an address
    // for 0x62 and 0x63.
    uint16_t ReadThroughTop(uint8_t op) {
        if (depth_ < 1) return kBadLocation;
        uint16_t st = TopAsLocation();
        if (st != kOk) return st;
        // Bytes to read for 0x60 to 0x63: a 16-bit number, a 32-bit number, a 16-bit offset with a
        // segment, a 32-bit offset with a segment.
        static const uint8_t sizes[] = {2, 4, 4, 6};
        uint8_t n = sizes[op - 0x60];
        uint8_t raw[8] = {};
        LocationList dst;
        // The destination is the local buffer, described as debugger memory, so the host's
        // assignment copies n bytes into it. The largest n is 6.
        LocationMake(&dst, true, Address{}, raw);
        if (host_.assign_location == nullptr) return Host(kBadLocation);
        Entry &top = stack_[depth_ - 1];
        st = Host(host_.assign_location(host_.ctx, &dst, &top.list, n));
        if (st != kOk) return st;
        bytes::ByteReader v(raw, n);
        if (op == 0x60 || op == 0x61) {
            uint32_t value = op == 0x60 ? v.u16() : v.u32();
            top = Entry{};
            top.value = value;
            return kOk;
        }
        Address a;
        // The offset is stored before the segment, so the two reads cannot be swapped.
        a.offset = op == 0x62 ? v.u16() : v.u32();
        a.segment = v.u16();
        if (host_.addr_section) {
            st = Host(host_.addr_section(host_.ctx, &a));
            if (st != kOk) return st;
        }
        top = Entry{};
        LocationMake(&top.list, false, a);
        top.is_location = true;
        return kOk;
    }
    // Only a single piece outside the debugger's own memory has an address that can be taken
    // apart; a debugger piece holds a pointer instead.
    static bool SingleProgramPiece(const Entry &e) {
        return e.is_location && e.list.count == 1 && !dip::InDebugger(e.list.piece[0]);
    }
    // Combines two entries into one address: the top gives the offset, the one below the segment.
    // Each may be a number or a location.
    uint16_t MakeAddress() {
        if (depth_ < 2) return kBadLocation;
        Entry &off = stack_[depth_ - 1];
        Entry &seg = stack_[depth_ - 2];
        Address a;
        bool from_value = false;
        if (seg.is_location) {
            if (!SingleProgramPiece(seg)) return kBadParameter;
            a = seg.list.piece[0].address;
        } else {
            LocationList def;
            uint16_t st = ItemLocation(4, &def);
            if (st != kOk) return st;
            a = def.piece[0].address;
            // The address of item 4 serves as the base, and only the low 16 bits of the number
            // become the segment: 0x12345 gives 0x2345.
            a.segment = static_cast<uint16_t>(seg.value);
            from_value = true;
        }
        if (off.is_location) {
            if (!SingleProgramPiece(off)) return kBadLocation;
            a.offset = off.list.piece[0].address.offset;
        } else {
            a.offset = off.value;
        }
        // Only an address built from a segment number is looked up; one taken from a location
        // keeps the section it has.
        if (from_value && host_.addr_section) {
            uint16_t st = Host(host_.addr_section(host_.ctx, &a));
            if (st != kOk) return st;
        }
        // The result takes the segment's slot. Both operands have been copied into a by now, so
        // the slot can be cleared.
        --depth_;
        Entry &r = stack_[depth_ - 1];
        r = Entry{};
        LocationMake(&r.list, false, a);
        r.is_location = true;
        return kOk;
    }
    uint16_t Add() {
        if (depth_ < 2) return kBadLocation;
        Entry popped = stack_[depth_ - 1];
        Entry below = stack_[depth_ - 2];
        // Leaves the location, if there is one, in below and the addend in popped. With two
        // locations the former top is the base, and the other's first offset is added to it.
        if (popped.is_location) std::swap(popped, below);
        --depth_;
        Entry &r = stack_[depth_ - 1];
        uint32_t addend = popped.is_location ? popped.list.piece[0].address.offset : popped.value;
        if (!below.is_location) {
            r = Entry{};
            // Unsigned addition, so the sum of two numbers wraps at 32 bits.
            r.value = below.value + addend;
            return kOk;
        }
        r = below;
        // The addend is taken as signed: 0xFFFFFFFC moves the location back 4 bytes.
        LocationAddBytes(&r.list, static_cast<int32_t>(addend));
        return kOk;
    }

    uint16_t Step(bytes::ByteReader &r) {
        uint8_t op = r.u8();
        if (op >= 0x30 && op <= 0x3F) {
            // At most 16 registers, which is what regs holds.
            int n = (op & 0x0F) + 1;
            uint8_t regs[16];
            if (!r.copy(regs, static_cast<size_t>(n))) return kInvalidInfo;
            return PushRegisters(regs, n);
        }
        if (op >= 0x40 && op <= 0x4F) {
            // The register number is in the opcode itself, so this form reaches registers 0 to 15
            // only.
            uint8_t reg = op & 0x0F;
            return PushRegisters(&reg, 1);
        }
        switch (op) {
        // The operand is checked before the push, so a truncated one leaves the stack as it was.
        case 0x10: { int32_t v = r.s8(); return r.ok() ? PushFrame(v) : kInvalidInfo; }
        case 0x11: { int32_t v = r.s16(); return r.ok() ? PushFrame(v) : kInvalidInfo; }
        case 0x12: { int32_t v = r.s32(); return r.ok() ? PushFrame(v) : kInvalidInfo; }
        case 0x20:
        case 0x21: {
            Address a;
            a.offset = op == 0x20 ? r.u16() : r.u32();
            a.segment = r.u16();
            return r.ok() ? PushAddress(a) : kInvalidInfo;
        }
        // Numbers are sign-extended to 32 bits: the operand byte 0xFF pushes 0xFFFFFFFF.
        case 0x22: { int32_t v = r.s8(); return r.ok() ? PushValue(static_cast<uint32_t>(v)) : kInvalidInfo; }
        case 0x23: { int32_t v = r.s16(); return r.ok() ? PushValue(static_cast<uint32_t>(v)) : kInvalidInfo; }
        case 0x24: { int32_t v = r.s32(); return r.ok() ? PushValue(static_cast<uint32_t>(v)) : kInvalidInfo; }
        case 0x60: case 0x61: case 0x62: case 0x63: return ReadThroughTop(op);
        case 0x64:
        case 0x65: {
            if (depth_ < 1) return kBadLocation;
            Entry &top = stack_[depth_ - 1];
            // Masking to 8 or 16 bits has a meaning for numbers only.
            if (top.is_location) return kBadLocation;
            top.value &= op == 0x64 ? 0xFFu : 0xFFFFu;
            return kOk;
        }
        case 0x66: return MakeAddress();
        case 0x67:
            if (depth_ < 1) return kBadLocation;
            --depth_;
            return kOk;
        case 0x68: {
            uint8_t n = r.u8();
            if (!r.ok()) return kInvalidInfo;
            // n counts down from the top, so 0 swaps the top with itself and depth_ - 1 reaches
            // the bottom entry.
            if (n >= depth_) return kInvalidInfo;
            std::swap(stack_[depth_ - 1], stack_[depth_ - 1 - n]);
            return kOk;
        }
        case 0x69: return Add();
        case 0x6A: {
            if (depth_ < 1) return kBadLocation;
            if (depth_ >= kStackCapacity) return kInvalidInfo;
            stack_[depth_] = stack_[depth_ - 1];
            ++depth_;
            return kOk;
        }
        default: {
            // 0x50-0x5F carry operands that change nothing; unknown bytes are skipped.
            size_t n = OperationLength(op);
            // The opcode byte has been read already, so only the operands are left to skip.
            if (n > 1 && !r.skip(n - 1)) return kInvalidInfo;
            return kOk;
        }
        }
    }

    // Held by reference: the host table must outlive the evaluator.
    const LocationHost &host_;
    const void *context_;
    Entry stack_[kStackCapacity];
    int depth_ = 0;
};

} // namespace

// Makes a list of one piece. For debugger memory only the pointer is kept, so the buffer must
// outlive the list, and addr is ignored.
void LocationMake(LocationList *list, bool debugger_memory, const Address &addr, const void *pointer) {
    *list = LocationList{};
    list->count = 1;
    list->piece[0].kind_offset = debugger_memory ? 1 : 0;
    if (debugger_memory) list->piece[0].memory = const_cast<void *>(pointer);
    else list->piece[0].address = addr;
}

void LocationAddBytes(LocationList *list, int64_t bytes) {
    // Within this range the count times 8 still fits in 32 signed bits. A larger move shifts the
    // first piece by whole bytes and drops no pieces.
    if (bytes >= -(1 << 27) && bytes < (1 << 27)) {
        LocationAddBits(list, static_cast<int32_t>(bytes * 8));
        return;
    }
    if (list->count == 0) return;
    LocationPiece &p = list->piece[0];
    if (InDebugger(p)) p.memory = static_cast<uint8_t *>(p.memory) + bytes;
    else p.address.offset += static_cast<uint32_t>(bytes);
}

// Moves the start of the list by a number of bits. The result is the whole bytes the first
// remaining piece moved forward; dropped pieces and the step back for a negative move are not
// counted.
uint16_t LocationAddBits(LocationList *list, int32_t bits) {
    if (list->count == 0) return 0;
    uint16_t moved = 0;
    if (bits < 0) {
        // A negative move steps back by whole bytes, rounded up, and then goes forward by the
        // rest: -3 becomes one byte back and 5 bits forward.
        int32_t back_bytes = (-bits + 7) / 8;
        LocationPiece &p = list->piece[0];
        if (dip::InDebugger(p)) p.memory = static_cast<uint8_t *>(p.memory) - back_bytes;
        else p.address.offset -= static_cast<uint32_t>(back_bytes);
        bits += back_bytes * 8;
    }
    uint32_t remaining = static_cast<uint32_t>(bits);
    int drop = 0;
    // Drops pieces that the move passes completely. A piece of length 0 has no known end and stops
    // the search, and the last piece is always kept. With two 16-bit pieces, a move of 20 drops
    // the first and enters the second by 4 bits.
    while (drop < list->count - 1 && list->piece[drop].bit_length != 0 && list->piece[drop].bit_length <= remaining) {
        remaining -= list->piece[drop].bit_length;
        ++drop;
    }
    if (drop > 0) {
        for (int i = drop; i < list->count; ++i) list->piece[i - drop] = list->piece[i];
        list->count = static_cast<uint8_t>(list->count - drop);
    }
    LocationPiece &p = list->piece[0];
    uint32_t total = dip::BitOffset(p) + remaining;
    // Whole bytes go into the address and the rest stays as bit offset: offset 5 plus 12 bits
    // makes 17, that is 2 bytes and bit 1.
    dip::SetBitOffset(p, static_cast<uint16_t>(total % 8));
    uint32_t bytes_moved = total / 8;
    if (dip::InDebugger(p)) p.memory = static_cast<uint8_t *>(p.memory) + bytes_moved;
    else p.address.offset += bytes_moved;
    if (p.bit_length != 0) p.bit_length = static_cast<uint16_t>(p.bit_length > remaining ? p.bit_length - remaining : 0);
    moved = static_cast<uint16_t>(bytes_moved);
    return moved;
}

// Limits the list to a number of bits and gives the bits it could not cover: one 8-bit piece cut
// to 20 returns 12. A request for 0 bits changes nothing.
uint16_t LocationTruncate(LocationList *list, uint16_t bits) {
    if (bits == 0) return 0;
    uint32_t remaining = bits;
    for (int i = 0; i < list->count; ++i) {
        LocationPiece &p = list->piece[i];
        // A piece without a length takes all the bits that remain, so the request is covered here.
        if (p.bit_length == 0 || p.bit_length > remaining) {
            p.bit_length = static_cast<uint16_t>(remaining);
            return 0;
        }
        remaining -= p.bit_length;
    }
    return static_cast<uint16_t>(remaining);
}

size_t ExprLength(const uint8_t *expr, size_t available) {
    size_t begin, end;
    if (!ExpressionSpan(expr, available, &begin, &end)) return 0;
    // end counts from the start of expr, so a length byte is included.
    return end;
}

// Scans an expression without running it. 0x01: it uses the frame or registers; 0x02: it takes
// more entries than it pushed and so needs a pushed location; 0x04: none of the known operations
// was met, which is also the answer for a malformed expression.
uint8_t ExprProperties(const uint8_t *expr, size_t available) {
    size_t begin, end;
    uint8_t props = 0x04;
    if (!ExpressionSpan(expr, available, &begin, &end)) return props;
    int depth = 0;
    for (size_t i = begin; i < end;) {
        uint8_t op = expr[i];
        size_t n = OperationLength(op);
        if ((op >= 0x10 && op <= 0x12) || (op >= 0x30 && op <= 0x5F)) {
            props |= 0x01;
            ++depth;
            props &= static_cast<uint8_t>(~0x04);
        } else if ((op >= 0x20 && op <= 0x24)) {
            ++depth;
            props &= static_cast<uint8_t>(~0x04);
        } else if (op >= 0x60 && op <= 0x6A) {
            // 0x66 and 0x69 combine two entries. A lone 0x69 finds depth 0 and sets 0x02.
            int need = (op == 0x66 || op == 0x69) ? 2 : 1;
            if (depth < need) props |= 0x02;
            if (op == 0x66 || op == 0x67 || op == 0x69) --depth;
            if (op == 0x6A) ++depth;
            props &= static_cast<uint8_t>(~0x04);
        }
        // The last operation may claim more bytes than remain; the loop then just ends, as only
        // opcode bytes are read here.
        i += n;
    }
    return props;
}

// Evaluates with a fresh stack on each call; pushed may be null when the expression needs no
// starting location.
uint16_t EvalLocationExpr(const LocationHost &host, const void *context, const uint8_t *expr, size_t available,
                          const LocationList *pushed, LocationList *out) {
    Evaluator ev(host, context);
    return ev.Run(expr, available, pushed, out);
}

// Register size in bytes (1, 2, 4 or 10), or 0 for a number beyond the table.
uint8_t RegisterSizeClass(uint8_t reg) { return reg < kRegisterCount ? kRegisters[reg].size : 0; }

} // namespace dip
