// Symbols: handles over symbol records (references followed), names, types,
// locations, symbol information, and the symbol at an address.
#include <tuple>

#include "dipplugins/common/demangle.h"
#include "dipplugins/nebbin/internal.h"

namespace nebbin {

namespace {

// Where a record's name and type index lie (0: none), and the bytes its
// fixed fields take: a shorter record is damaged and refused.
struct RecordLayout {
    // Byte positions count from the start of the record, so the fields begin at 4, after the
    // length and kind words.
    uint16_t kind;
    // Zero also marks constants and multi-register records. Their names follow a field of variable
    // length, so NamePosition works the position out from the record itself.
    uint8_t name;
    uint8_t type;
    // Where a name position is given, this is that position plus one, so the name's length byte is
    // inside the record. A 32-bit data record has its name at 12 and needs 13 bytes.
    uint8_t least;
};
constexpr RecordLayout kLayouts[] = {
    {cv::kSRegister, 8, 4, 9},    {cv::kSConstant, 0, 4, 8},    {cv::kSUdt, 6, 4, 7},
    {cv::kSCobolUdt, 6, 4, 7},    {cv::kSManyReg, 0, 4, 8},     {cv::kSBpRel16, 8, 6, 9},
    {cv::kSLData16, 10, 8, 11},   {cv::kSGData16, 10, 8, 11},   {cv::kSPub16, 10, 8, 11},
    {cv::kSLProc16, 29, 26, 30},  {cv::kSGProc16, 29, 26, 30},  {cv::kSBlock16, 18, 0, 19},
    {cv::kSLabel16, 9, 0, 10},    {cv::kSRegRel16, 10, 8, 11},  {cv::kSBpRel32, 10, 8, 11},
    {cv::kSLData32, 12, 10, 13},  {cv::kSGData32, 12, 10, 13},  {cv::kSPub32, 12, 10, 13},
    {cv::kSLProc32, 37, 34, 38},  {cv::kSGProc32, 37, 34, 38},  {cv::kSBlock32, 22, 0, 23},
    {cv::kSLabel32, 11, 0, 12},   {cv::kSRegRel32, 12, 10, 13}, {cv::kSLThread32, 12, 10, 13},
    {cv::kSGThread32, 12, 10, 13}, {cv::kSReturn, 0, 0, 7},     {cv::kSEntryThis, 0, 0, 8},
};

// Returns null for a kind outside the table. Callers then treat the record as one with no known
// name or type field.
const RecordLayout *LayoutOf(uint16_t kind) {
    for (const RecordLayout &l : kLayouts)
        if (l.kind == kind) return &l;
    return nullptr;
}

// Type indexes that SymbolType hands out when a record's own index is 0, one for data and one for
// code in each width.
constexpr uint16_t kData16Default = 0x0F09, kData32Default = 0x0F0A, kCode16Default = 0x0F01,
                   kCode32Default = 0x0F02;

// The width is read from the high byte of the kind, so it applies to address-bearing and
// frame-relative records alike.
bool Is32(uint16_t kind) { return (kind & 0xFF00) == 0x0200; }
bool IsProcedure(uint16_t kind) { return IsProcedureKind(kind); }
bool IsGlobal(uint16_t kind) {
    return kind == cv::kSGData16 || kind == cv::kSPub16 || kind == cv::kSGProc16 || kind == cv::kSGData32 ||
           kind == cv::kSPub32 || kind == cv::kSGProc32 || kind == cv::kSGThread32;
}
// Publics are left out because their kind does not tell code from data; for them the callers look
// at the segment.
bool IsCode(uint16_t kind) {
    return IsProcedure(kind) || kind == cv::kSLabel16 || kind == cv::kSLabel32;
}

// The record's address fields {offset, segment}; false when it has none.
bool RecordAddress(const Record &r, uint32_t *offset, uint16_t *segment) {
    // Nothing here checks the record's length, so the record must have come through MapSymbol,
    // which refuses one shorter than its layout. On false both outputs stay unset.
    switch (r.kind()) {
    case cv::kSLData16: case cv::kSGData16: case cv::kSPub16: case cv::kSLabel16:
        *offset = get16(r.p + 4), *segment = get16(r.p + 6); return true;
    case cv::kSLProc16: case cv::kSGProc16: *offset = get16(r.p + 22), *segment = get16(r.p + 24); return true;
    case cv::kSBlock16: *offset = get16(r.p + 14), *segment = get16(r.p + 16); return true;
    case cv::kSLData32: case cv::kSGData32: case cv::kSPub32: case cv::kSLabel32: case cv::kSLThread32:
    case cv::kSGThread32: *offset = get32(r.p + 4), *segment = get16(r.p + 8); return true;
    case cv::kSLProc32: case cv::kSGProc32:
        *offset = get32(r.p + cv::kProc32Offset), *segment = get16(r.p + cv::kProc32Segment); return true;
    case cv::kSBlock32:
        *offset = get32(r.p + cv::kBlock32Offset), *segment = get16(r.p + cv::kBlock32Segment); return true;
    default: return false;
    }
}

// Fixed part every record kind may need (the longest: a 32-bit procedure).
constexpr uint32_t kRecordLeast = 40;

// The symbol information's routine flags (the 16-bit word at byte 1).
constexpr uint16_t kInfoGlobal = 0x0001, kInfoFar = 0x0040, kInfoHiddenReturn = 0x0080;
// For a 32-bit procedure that returns a structure, the pointer size 4 shifted by 11 gives 0x2000
// in the flags word.
constexpr unsigned kInfoPointerModifierShift = 8, kInfoPointerSizeShift = 11;
constexpr uint8_t kProcFar = 0x04;

} // namespace

// Packs the handle into 22 bytes: two 32-bit and 16-bit groups without padding, ending with the
// method at byte 20. GetSym reads the same positions, so the two must change together.
void PutSym(const NbSym &s, uint8_t *part) {
    bytes::put32(part, s.record);
    bytes::put16(part + 4, s.size);
    bytes::put16(part + 6, s.module);
    bytes::put32(part + 8, s.field_list);
    bytes::put32(part + 12, s.vbase);
    bytes::put32(part + 16, s.displacement);
    bytes::put16(part + 20, s.method);
}
NbSym GetSym(const uint8_t *part) {
    return {get32(part), get16(part + 4), get16(part + 6), get32(part + 8), get32(part + 12), get32(part + 16),
            get16(part + 20)};
}

// Both buffers must hold n bytes. Without case, just the ASCII letters a to z are folded, so bytes
// above 0x7F have to match exactly.
bool SameName(const uint8_t *a, const char *b, size_t n, bool with_case) {
    if (with_case) return std::memcmp(a, b, n) == 0;
    for (size_t i = 0; i < n; ++i) {
        auto up = [](uint8_t c) { return (c >= 'a' && c <= 'z') ? static_cast<uint8_t>(c - 32) : c; };
        if (up(a[i]) != up(static_cast<uint8_t>(b[i]))) return false;
    }
    return true;
}

// Accepts the full name, or a template's bare name for one of its instances. A wanted name that
// already contains '<' matches in full or not at all.
bool NameMatches(const uint8_t *name, size_t n, const char *want, size_t wn, bool with_case) {
    // For "twice<int>" and "twice", n is 10 and wn is 5: byte 5 is '<' and byte 9 is '>', so the
    // first five bytes are compared. The length test comes first because it keeps name[wn] inside
    // the name.
    if (n == wn) return SameName(name, want, n, with_case);
    // The instance's arguments follow the template's name: "twice<int>".
    if (n < wn + 2 || name[wn] != '<' || name[n - 1] != '>' || std::memchr(want, '<', wn) != nullptr) return false;
    return SameName(name, want, wn, with_case);
}

// Maps a record and checks it against its layout, so that callers may read the fixed fields
// directly. A kind without a layout passes unchecked; a known kind that is too short sets the
// status and fails.
bool Reader::Impl::MapSymbol(Image &im, uint32_t offset, Record *r) {
    if (!MapRecord(im, offset, r, kRecordLeast)) return false;
    const RecordLayout *l = LayoutOf(r->kind());
    if (!l || r->Has(l->least)) return true;
    Status(kInvalidInfo);
    return false;
}

// Builds the handle that the other methods take. A reference is replaced by the record it points
// to, so the handle carries the target's position, size and module. If it fails, the handle is
// left zeroed.
bool Reader::Impl::MakeSymbol(Image &im, uint32_t offset, uint16_t module, NbSym *out) {
    *out = NbSym{};
    Record r;
    if (!MapRecord(im, offset, &r, 16)) return false;
    if (r.kind() == cv::kSProcRef || r.kind() == cv::kSDataRef) {
        if (!r.Has(cv::kRefModule + 2)) return false;
        // The reference names the module that owns the target, which replaces the one passed in;
        // for a global lookup that was kGlobalModule.
        module = r.U16(cv::kRefModule);
        uint32_t at = r.U32(cv::kRefOffset);
        // The reference's offset counts from the start of that module's aligned symbols, so it is
        // bounded by the subsection's size before it is turned into an image offset.
        const SubsectionEntry *s = FindSubsection(im, cv::kSstAlignSym, module);
        if (!s || at >= s->size) return false;
        offset = s->offset + at;
        if (!MapRecord(im, offset, &r)) return false;
    }
    out->record = offset;
    out->size = static_cast<uint16_t>(r.size);
    out->module = module;
    return true;
}

namespace {

// Where a record's name starts; 0 when it has none.
uint32_t NamePosition(const Record &r) {
    switch (r.kind()) {
    // The name follows the constant's value, whose encoded length varies: a value field of 2 bytes
    // puts the name at 8. An unreadable value gives 0, meaning no name.
    case cv::kSConstant: {
        Numeric n;
        return ReadNumeric(r.p + 6, r.size - 6, &n) ? 6 + n.field : 0;
    }
    // The register count is at byte 6 and the registers take one byte apiece from byte 7, so three
    // registers put the name at 10.
    case cv::kSManyReg: return 7u + r.U8(6);
    default: {
        const RecordLayout *l = LayoutOf(r.kind());
        return l ? l->name : 0;
    }
    }
}

} // namespace

// True with a length of 0 means the symbol has no usable name, and the name pointer is then not
// set. False means the bytes could not be mapped.
bool Reader::Impl::SymbolName(Image &im, const NbSym &s, const uint8_t **name, uint8_t *length) {
    *length = 0;
    if (IsMember(s)) return MemberName(im, s, name, length);
    Record r;
    if (s.field_list == kTagSymbol) {
        if (!MapRecord(im, s.record, &r, 24)) return false;
        // A tag symbol points at a type record, and the position is found within the part after
        // the 2-byte length. Adding 2 makes it relative to the record, so a result of 2 means no
        // name was found.
        uint32_t at = 2 + TypeNamePosition(r.p + 2, r.size - 2);
        uint32_t size = r.size;
        if (at == 2 || at >= size) return true;
        // 256 bytes cover the length byte and the longest name it can describe, 255 characters.
        const uint8_t *p = MapRange(im, s.record + at, 256);
        if (!p) return false;
        // A name that would run past the end of its record is reported as no name instead of
        // reading into the next record.
        if (at + 1u + p[0] > size) return true;
        *name = p + 1;
        *length = p[0];
        return true;
    }
    uint32_t base = s.record;
    if (!MapSymbol(im, base, &r)) return false;
    // This record wraps another that starts at byte 4. The base moves with it, because the name is
    // mapped below relative to the inner record.
    if (r.kind() == cv::kSEntryThis) {
        base += 4;
        if (!MapSymbol(im, base, &r)) return false;
    }
    uint32_t at = NamePosition(r);
    if (at == 0 || at >= r.size) return true;
    uint8_t n = r.p[at];
    if (at + 1u + n > r.size) return true;
    // MapSymbol asks for kRecordLeast bytes, which may end inside the name, so the length byte and
    // text are mapped again as one range.
    const uint8_t *p = MapRange(im, base + at, 1u + n);
    if (!p) return false;
    *name = p + 1;
    *length = n;
    return true;
}

uint16_t Reader::SymMod(const uint8_t *sym) { return GetSym(sym).module; }

uint16_t Reader::SymName(const uint8_t *image, const uint8_t *sym, const void *context, uint8_t kind, char *buf,
                         uint16_t size) {
    constexpr uint8_t kOwnName = 1, kObjectName = 2, kDemangledName = 3;
    Image *im = impl_->ImageOf(image);
    NbSym s = GetSym(sym);
    const uint8_t *name = nullptr;
    uint8_t length = 0;
    // A bad image or an unknown kind of name is answered with an empty name rather than an error.
    if (!im || kind < kOwnName || kind > kDemangledName) return CopyName(nullptr, 0, buf, size);
    // Members and tag symbols have no address of their own to look up, so they skip the search
    // among the publics.
    if (kind != kOwnName && !IsMember(s) && s.field_list != kTagSymbol) {
        // The linker's name: the public at exactly the symbol's address.
        LocationList where;
        NbSym pub;
        // The match must be exact: a public below the address may belong to another symbol. The
        // location must also be one piece in the program's memory, since a register or a value
        // held by the debugger has no public.
        if (impl_->SymbolLocation(*im, s, context, &where) == kOk && where.count == 1 &&
            !InDebugger(where.piece[0]) &&
            impl_->AddrSym(*im, where.piece[0].address, &pub) == kExact && impl_->SymbolName(*im, pub, &name, &length)) {
            if (kind == kObjectName) return CopyName(name, length, buf, size);
            // The name's bytes stay mapped: nothing else is read meanwhile.
            const char *linker = reinterpret_cast<const char *>(name);
            // (A length of 0 would make the demangler look for a zero byte.)
            if (length == 0 || !demangle::IsMangledName(linker, length)) return CopyName(nullptr, 0, buf, size);
            char text[512];
            uint16_t n = demangle::DemangleName(linker, length, text, sizeof text);
            return CopyName(reinterpret_cast<const uint8_t *>(text), n, buf, size);
        }
        // Without a public there is nothing to demangle, so the name is empty. A request for the
        // object name goes on to the symbol's own name instead.
        if (kind == kDemangledName) return CopyName(nullptr, 0, buf, size);
    }
    if (kind == kDemangledName || !impl_->SymbolName(*im, s, &name, &length)) return CopyName(nullptr, 0, buf, size);
    return CopyName(name, length, buf, size);
}

uint16_t Reader::SymType(const uint8_t *image, const uint8_t *sym, uint8_t *type) {
    Image *im = impl_->ImageOf(image);
    return im ? impl_->SymbolType(*im, GetSym(sym), type) : kErr | 1;
}

// Returns kOk with a type, 1 when the kind of record carries none, and an error when the record
// can't be mapped. Type indexes are paired with the offset of their type record.
uint16_t Reader::Impl::SymbolType(Image &im, const NbSym &s, uint8_t *type) {
    if (IsMember(s)) return MemberType(im, s, type);
    std::memset(type, 0, kTypePartSize);
    // In a tag symbol the vbase field holds the type index and the record field the type record's
    // offset, so no record is read.
    if (s.field_list == kTagSymbol) {
        PutType({static_cast<uint16_t>(s.vbase), s.record, 0}, type);
        return kOk;
    }
    Record r;
    if (!MapSymbol(im, s.record, &r)) return kErr | 1;
    uint16_t kind = r.kind();
    const RecordLayout *l = LayoutOf(kind);
    uint16_t index;
    // Labels have no type field but are code, so they take index 0 and get a default below. Other
    // kinds without the field, such as blocks, are answered with 1.
    if (l && l->type) index = r.U16(l->type);
    else if (kind == cv::kSLabel16 || kind == cv::kSLabel32) index = 0;
    else return 1;
    // Index 0 means the record states no type. A 32-bit public in a data segment then gets 0x0F0A,
    // and one in a code segment 0x0F02.
    if (index == 0) {
        if (kind == cv::kSPub16 || kind == cv::kSPub32) {
            uint32_t offset = 0;
            uint16_t segment = 0;
            RecordAddress(r, &offset, &segment);
            bool data = SegmentIsData(im, segment);
            index = Is32(kind) ? (data ? kData32Default : kCode32Default) : (data ? kData16Default : kCode16Default);
        } else if (IsCode(kind)) {
            index = Is32(kind) ? kCode32Default : kCode16Default;
        } else {
            index = Is32(kind) ? kData32Default : kData16Default;
        }
    }
    PutType({index, TypeRecordOffset(im, index), 0}, type);
    return kOk;
}

namespace {

// CodeView x86 register numbers to host items: (first number, items...).
struct RegisterRange {
    // Both ends are included, and the item is picked by reg minus first, so a range can span at
    // most the eight items of the array.
    uint16_t first, last;
    uint8_t items[8];
    // These place a part of a register within its host item. Register 6 is item 7, byte 1, size 1;
    // register 2 is byte 0 of the same item.
    uint8_t byte_offset, size;
};
constexpr RegisterRange kX86Registers[] = {
    {1, 4, {5, 7, 8, 6}, 0, 1},
    {5, 8, {5, 7, 8, 6}, 1, 1},
    {9, 16, {5, 7, 8, 6, 12, 11, 9, 10}, 0, 2},
    {17, 24, {5, 7, 8, 6, 12, 11, 9, 10}, 0, 4},
    {25, 30, {16, 18, 17, 15, 19, 20}, 0, 2},
    {31, 32, {14, 13}, 0, 2},
    {33, 34, {14, 13}, 0, 4},
    {128, 135, {21, 22, 23, 24, 25, 26, 27, 28}, 0, 10},
    {136, 137, {29, 30}, 0, 2},
};
// Alpha: floating registers f0-f31, integer registers r0-r31, and 75.
constexpr uint16_t kAlphaFloatFirst = 10, kAlphaIntegerFirst = 42, kAlphaIntegerLast = 73, kAlphaFpcr = 75;
// Integer registers map to items 31 to 62 and floating registers to 63 to 94, next to 95. Floating
// register number 12 gives 63 + 12 - 10 = 65.
constexpr uint8_t kAlphaFloatItem = 63, kAlphaIntegerItem = 31, kAlphaFpcrItem = 95, kAlphaSize = 8;

// The host item, byte offset and size of a register; false when unknown.
bool RegisterItem(uint16_t family, uint16_t reg, uint16_t *item, uint8_t *byte_offset, uint8_t *size) {
    // Register numbers overlap between processors, so the image's family chooses the table before
    // the number is looked at.
    if (family == 1) {
        for (const RegisterRange &range : kX86Registers)
            if (reg >= range.first && reg <= range.last) {
                *item = range.items[reg - range.first];
                *byte_offset = range.byte_offset;
                *size = range.size;
                return true;
            }
        return false;
    }
    if (family != 2) return false;
    *byte_offset = 0;
    *size = kAlphaSize;
    if (reg >= kAlphaFloatFirst && reg < kAlphaIntegerFirst) *item = static_cast<uint16_t>(kAlphaFloatItem + reg - kAlphaFloatFirst);
    else if (reg >= kAlphaIntegerFirst && reg <= kAlphaIntegerLast) *item = static_cast<uint16_t>(kAlphaIntegerItem + reg - kAlphaIntegerFirst);
    else if (reg == kAlphaFpcr) *item = kAlphaFpcrItem;
    else return false;
    return true;
}

} // namespace

// Asks the host where the whole item lies, then narrows the first piece to the part the register
// number means.
uint16_t Reader::Impl::RegisterLocation(Image &im, uint16_t reg, const void *context, LocationList *out) {
    uint16_t item = 0;
    uint8_t byte_offset = 0, size = 0;
    if (!RegisterItem(im.family, reg, &item, &byte_offset, &size) || !host.item_location) {
        Status(kErr | 1);
        return kErr | 1;
    }
    uint16_t st = host.item_location(host.ctx, context, item, out);
    if (st != kOk) {
        Status(st);
        return st;
    }
    // The host may report success with no pieces, and the lines below change the first one.
    if (out->count == 0) return kErr | 1;
    // The shift is added to the host's own bit offset. For register 5, byte offset 1 moves the
    // piece by 8 bits, and its length becomes 8.
    SetBitOffset(out->piece[0], static_cast<uint16_t>(BitOffset(out->piece[0]) + 8 * byte_offset));
    out->piece[0].bit_length = static_cast<uint16_t>(8 * size);
    return kOk;
}

namespace {

// An offset in bytes as the bits a location moves by; false when it does
// not fit.
bool Bits(int64_t bytes, int32_t *bits) {
    // The product is formed in 64 bits so the test sees the true value. 0x0FFFFFFF bytes fit,
    // 0x10000000 bytes give 2147483648 bits and do not, while minus 0x10000000 just fits.
    if (bytes * 8 > INT32_MAX || bytes * 8 < INT32_MIN) return false;
    *bits = static_cast<int32_t>(bytes * 8);
    return true;
}

} // namespace

// Gives a memory address, a frame-relative place or registers, depending on the record. A result
// of 3 is for constants and types, 1 is for other kinds with no location, and an error means a
// lookup failed.
uint16_t Reader::Impl::SymbolLocation(Image &im, const NbSym &s, const void *context, LocationList *out) {
    if (IsMember(s)) return MemberLocation(im, s, context, out);
    if (s.field_list == kTagSymbol) return 3;
    Record r;
    if (!MapSymbol(im, s.record, &r)) return kErr | 1;
    uint16_t kind = r.kind();
    uint32_t offset;
    uint16_t segment;
    int32_t bits;
    // Records with a fixed segment and offset need no context; the segment is mapped to where it
    // lies in memory.
    if (RecordAddress(r, &offset, &segment)) {
        LocationMake(out, false, MapSegmentAddress(im, offset, segment));
        return kOk;
    }
    switch (kind) {
    case cv::kSConstant: case cv::kSUdt: case cv::kSCobolUdt: return 3;
    case cv::kSBpRel16: case cv::kSBpRel32: {
        // The offset is signed: a 16-bit field of 0xFFFC means -4, which moves the location by -32
        // bits.
        int64_t by = kind == cv::kSBpRel32 ? static_cast<int32_t>(r.U32(4)) : static_cast<int16_t>(r.U16(4));
        // An offset whose bits do not fit the location's arithmetic is no
        // frame offset a program has.
        if (!Bits(by, &bits) || !host.item_location) return kErr | 1;
        // Item 0 is the host's base for frame-relative variables, and it depends on the context
        // passed in.
        uint16_t st = host.item_location(host.ctx, context, 0, out);
        if (st != kOk) {
            Status(st);
            return st;
        }
        LocationAddBits(out, bits);
        return kOk;
    }
    case cv::kSRegister: return RegisterLocation(im, r.U16(cv::kRegisterNumber), context, out);
    case cv::kSManyReg: {
        uint8_t count = r.U8(6);
        // The count is checked against kMaxPieces before the fixed array is filled, and against
        // the record's length before the register bytes are read.
        if (count == 0 || count > kMaxPieces || !r.Has(7u + count)) return kErr | 1;
        uint16_t regs[kMaxPieces];
        for (uint8_t i = 0; i < count; ++i) regs[i] = r.U8(7u + i);
        return RegisterList(im, regs, count, context, out);
    }
    case cv::kSRegRel16: case cv::kSRegRel32: {
        // The register holds an offset in the default data space; the
        // variable lies at an offset from it.
        bool wide = kind == cv::kSRegRel32;
        int64_t by = wide ? static_cast<int32_t>(r.U32(cv::kRegRel32Offset)) : static_cast<int16_t>(r.U16(4));
        uint16_t reg = wide ? r.U16(cv::kRegRel32Register) : r.U16(6);
        LocationList in_register;
        uint16_t st = RegisterLocation(im, reg, context, &in_register);
        if (st != kOk) return st;
        TypeInfo pointer{wide ? 4u : 2u, kind::kPointer, kind::kNear};
        // The register must be as wide as the pointer it is read as: 32 bits for the 32-bit
        // record, 16 for the other.
        if (in_register.piece[0].bit_length != 8 * pointer.size) return kErr | 1;
        // The location still names the register at this point. Dereferencing reads the pointer
        // there and puts the memory it points to in out, to which the offset is then applied.
        if ((st = Dereference(context, in_register, pointer, out)) != kOk) {
            Status(st);
            return st;
        }
        Address &a = out->piece[0].address;
        // 16-bit offsets wrap within their segment.
        if (wide) {
            if (!Bits(by, &bits)) return kErr | 1;
            LocationAddBits(out, bits);
        } else {
            // With 0xFFF0 in the register and an offset of 0x20, the sum 0x10010 becomes 0x0010.
            a.offset = static_cast<uint16_t>(a.offset + by);
        }
        return kOk;
    }
    default: return 1;
    }
}

uint16_t Reader::SymLocation(const uint8_t *image, const uint8_t *sym, const void *context, LocationList *out) {
    Image *im = impl_->ImageOf(image);
    return im ? impl_->SymbolLocation(*im, GetSym(sym), context, out) : kErr | 1;
}

// Fills 21 bytes: the kind at byte 0, the flags at 1 and, for procedures, four 32-bit values from
// byte 5. They are cleared first, so fields that do not apply read as 0.
uint16_t Reader::SymInfoOf(const uint8_t *image, const uint8_t *sym, const void *context, uint8_t *info) {
    constexpr uint8_t kKindCode = 1, kKindData = 2, kKindConstant = 3, kKindType = 4, kKindFunction = 5;
    std::memset(info, 0, 21);
    Image *im = impl_->ImageOf(image);
    NbSym s = GetSym(sym);
    if (im && IsMember(s)) return impl_->MemberInfo(*im, s, info);
    if (im && s.field_list == kTagSymbol) {
        info[0] = kKindType;
        return kOk;
    }
    Record r;
    if (!im || !impl_->MapSymbol(*im, s.record, &r)) return 1;
    uint16_t kind = r.kind();
    uint16_t flags = 0;
    if (IsProcedure(kind)) {
        info[0] = kKindFunction;
        bool is32 = Is32(kind);
        if ((is32 ? r.U8(cv::kProc32Flags) : r.U8(28)) & kProcFar) flags |= kInfoFar;
        uint32_t length = is32 ? r.U32(cv::kProc32Length) : r.U16(16);
        uint32_t start = is32 ? r.U32(cv::kProc32DebugStart) : r.U16(18);
        uint32_t end = is32 ? r.U32(cv::kProc32DebugEnd) : r.U16(20);
        uint16_t type = r.U16(is32 ? cv::kProc32Type : 26);
        bytes::put32(info + 5, length);
        bytes::put32(info + 9, start);
        // The record's debug end counts from the procedure's start, while this field counts back
        // from its end. A length of 100 and a debug end of 96 give 4.
        bytes::put32(info + 13, length - end);
        bytes::put32(info + 17, is32 ? (im->family == 2 ? 0 : 4) : 2);
        // A structure result comes back in memory whose address the caller
        // passes first (a near pointer of the procedure's width).
        TypePart result;
        TypeInfo ti;
        // TypeBase turns the procedure's type into its result type, and the flag is set when that
        // is a structure. If either lookup fails the flag stays clear and the call still succeeds.
        if (im->family == 1 && impl_->TypeBase(*im, {type, 0, 0}, &result) == kOk &&
            impl_->TypeInfoOf(*im, result, context, &ti) == kOk && ti.kind == kind::kStruct)
            flags |= kInfoHiddenReturn | (kind::kNear << kInfoPointerModifierShift) |
                     ((is32 ? 4u : 2u) << kInfoPointerSizeShift);
    } else if (kind == cv::kSLabel16 || kind == cv::kSLabel32) {
        info[0] = kKindCode;
    } else if (kind == cv::kSConstant) {
        info[0] = kKindConstant;
    } else if (kind == cv::kSUdt || kind == cv::kSCobolUdt) {
        info[0] = kKindType;
    } else if (kind == cv::kSPub16 || kind == cv::kSPub32) {
        uint32_t offset;
        uint16_t segment;
        RecordAddress(r, &offset, &segment);
        // A public's kind does not say what it names, so its segment decides between data and
        // code.
        info[0] = impl_->SegmentIsData(*im, segment) ? kKindData : kKindCode;
    } else {
        info[0] = kKindData;
    }
    if (IsGlobal(kind)) flags |= kInfoGlobal;
    bytes::put16(info + 1, flags);
    return kOk;
}

// Finds the nearest symbol at or below an address through the table's address hash. kNotFound
// covers a missing or unsuitable table and an address before the first entry; kSearchFailed means
// bytes could not be read or a record was unusable.
uint8_t Reader::Impl::AddrSym(Image &im, Address a, NbSym *out, uint16_t table) {
    const SubsectionEntry *t = FindSubsection(im, table, cv::kNoModule);
    if (!t || t->size < cv::kGlobalHeaderSize) return kNotFound;
    const uint8_t *h = MapRange(im, t->offset, cv::kGlobalHeaderSize);
    if (!h) return kSearchFailed;
    if (get16(h + 2) != cv::kAddrHashKind) return kNotFound;
    uint32_t symbols_size = get32(h + 4);
    // The header is followed by the symbols, then by another hash whose size is at h + 8, then by
    // this one. The sums are kept in 64 bits so damaged sizes can't wrap past the bounds test.
    uint64_t hash = uint64_t{t->offset} + cv::kGlobalHeaderSize + symbols_size + get32(h + 8);
    uint32_t hash_size = get32(h + 12);
    uint64_t symbols = uint64_t{t->offset} + cv::kGlobalHeaderSize;
    if (hash + hash_size > uint64_t{t->offset} + t->size || hash_size < 4) return kNotFound;
    const uint8_t *p = MapRange(im, static_cast<uint32_t>(hash), 4);
    if (!p) return kSearchFailed;
    uint16_t segments = get16(p);
    // After a 4-byte head come one 4-byte offset and one 4-byte count per segment, then the
    // entries. Three segments put the entries 28 bytes into the hash.
    uint64_t entries = hash + 4 + 8ull * segments;
    if (entries > hash + hash_size) return kNotFound;
    for (uint16_t seg = 1; seg <= segments; ++seg) {
        // The table may list more segments than the image has, and the descriptor is indexed
        // below.
        if (seg > im.segments.size()) break;
        Address base = MapSegmentAddress(im, 0, seg);
        const SegmentDescriptor &d = im.segments[seg - 1u];
        // Several segments can share one mapped segment value, so the address must also lie within
        // the descriptor's range. The test for an offset below the start comes first because the
        // subtraction is unsigned.
        if (base.segment != a.segment || a.offset < d.offset || a.offset - d.offset >= d.length) continue;
        const uint8_t *q = MapRange(im, static_cast<uint32_t>(hash + 4 + 4u * (seg - 1u)), 4);
        if (!q) return kSearchFailed;
        uint64_t first = entries + get32(q);
        const uint8_t *c = MapRange(im, static_cast<uint32_t>(hash + 4 + 4u * segments + 4u * (seg - 1u)), 4);
        if (!c) return kSearchFailed;
        uint32_t count = get32(c);
        // The whole run of entries must fit in the hash, so the search needs no further bounds
        // test.
        if (first + 8ull * count > hash + hash_size) return kNotFound;
        uint32_t want = a.offset - d.offset;
        // The last entry whose offset is not above the address.
        uint32_t lo = 0, hi = count;
        // Entries before lo are at or below the wanted offset, and those from hi on are above it.
        // With offsets 0x10, 0x20 and 0x30 and a wanted 0x25, lo ends at 2, so the entry at 0x20
        // is taken. This relies on ascending order.
        while (lo < hi) {
            uint32_t mid = lo + (hi - lo) / 2;
            const uint8_t *e = MapRange(im, static_cast<uint32_t>(first + 8ull * mid), 8);
            if (!e) return kSearchFailed;
            if (get32(e + 4) <= want) lo = mid + 1;
            else hi = mid;
        }
        if (lo == 0) return kNotFound;
        // The last entry the search looked at need not be this one, so it is mapped again.
        const uint8_t *e = MapRange(im, static_cast<uint32_t>(first + 8ull * (lo - 1)), 8);
        if (!e) return kSearchFailed;
        // Both values are copied out before MakeSymbol maps further records.
        uint32_t record = get32(e), at = get32(e + 4);
        if (record >= symbols_size || !MakeSymbol(im, static_cast<uint32_t>(symbols + record), kGlobalModule, out))
            return kSearchFailed;
        return at == want ? kExact : kBelow;
    }
    return kNotFound;
}

// Finds the module, then the innermost scope at the address, and climbs to the procedure around
// it. An address with no module or no enclosing procedure gives kNotFound, which lets the caller
// try the publics.
uint8_t Reader::Impl::AddrProcedure(Image &im, Address a, NbSym *out) {
    uint16_t module;
    Scope s;
    if (AddrMod(im, a, &module) == kNotFound || module == kGlobalModule || FindScope(im, module, a, &s) != kOk)
        return kNotFound;
    // The innermost procedure among the scopes that hold the address.
    for (int depth = 0; !IsProcedure(s.kind); ++depth)
        if (depth > 64 || s.parent == 0 || LoadScope(im, &s, s.parent) != kOk) return kNotFound;
    if (!MakeSymbol(im, s.record, module, out)) return kSearchFailed;
    // Exact means the address is the procedure's first byte; elsewhere inside it the answer is
    // kBelow.
    return s.start.offset == a.offset ? kExact : kBelow;
}

uint8_t Reader::AddrSym(const uint8_t *image, uint16_t, Address a, uint8_t *sym) {
    Image *im = impl_->ImageOf(image);
    if (!im) return kNotFound;
    // A routine answers for its code: the procedure, which has a type and
    // the routine's information; other addresses get the public.
    NbSym s;
    uint8_t r = impl_->AddrProcedure(*im, a, &s);
    // The publics are tried just when no procedure was found. A failed search is returned as it
    // is, and the handle is written for kExact and kBelow alone.
    if (r == kNotFound) r = impl_->AddrSym(*im, a, &s);
    if (r == kExact || r == kBelow) PutSym(s, sym);
    return r;
}

uint16_t Reader::SymValue(const uint8_t *image, const uint8_t *sym, void *buf) {
    constexpr uint32_t kValueRoom = 20; // the host's buffer for a constant
    Image *im = impl_->ImageOf(image);
    NbSym s = GetSym(sym);
    if (!im) return kErr | 1;
    if (IsMember(s)) return impl_->MemberValue(*im, s, buf) ? kOk : kErr | 1;
    Record r;
    // A field list of 0 rules out tag symbols, whose record field points at a type record rather
    // than a symbol.
    if (s.field_list != 0 || !impl_->MapSymbol(*im, s.record, &r) || r.kind() != cv::kSConstant) return kErr | 1;
    Numeric n;
    // The size is tested here because the value is copied into an array of kValueRoom bytes below;
    // strings are refused.
    if (!ReadNumeric(r.p + 6, r.size - 6, &n) || n.size > kValueRoom || n.kind == kind::kString) return kErr | 1;
    uint8_t value[kValueRoom];
    uint32_t size = n.size;
    // Integers are taken at the full width of n.value, not as stored in the record. A small number
    // encoded in 2 bytes can so fill a 4-byte type.
    if (n.kind == kind::kInteger) {
        std::memcpy(value, &n.value, sizeof n.value);
        size = sizeof n.value;
    } else {
        std::memcpy(value, n.bytes, n.size);
    }
    // As many bytes as the constant's type takes (its value's when it says none).
    uint8_t type[kTypePartSize];
    TypeInfo t;
    // The type's size can just shorten the copy. A type larger than the value at hand leaves the
    // size alone, so no bytes beyond the value are read.
    if (impl_->SymbolType(*im, s, type) == kOk && impl_->TypeInfoOf(*im, GetType(type), nullptr, &t) == kOk &&
        t.size != 0 && t.size <= size)
        size = t.size;
    std::memcpy(buf, value, size);
    return kOk;
}

// Orders handles by record first, then by method, displacement and vbase, and returns -1, 0 or 1.
int16_t Reader::SymCmp(const uint8_t *a, const uint8_t *b) {
    NbSym x = GetSym(a), y = GetSym(b);
    // The overloads of one method share their subfield: the entry and the
    // base they were reached through tell them apart.
    auto key = [](const NbSym &s) { return std::make_tuple(s.record, s.method, s.displacement, s.vbase); };
    // Size, module and field list take no part, so two handles that differ in nothing else compare
    // as equal.
    return key(x) < key(y) ? -1 : key(y) < key(x) ? 1 : 0;
}

} // namespace nebbin
