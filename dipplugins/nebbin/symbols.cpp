// Symbols: handles over symbol records (references followed), names, types,
// locations, symbol information, and the symbol at an address.
#include "dipplugins/nebbin/internal.h"

namespace nebbin {

namespace {

// Where a record's name and type index lie; 0 when it has none.
struct RecordLayout {
    uint16_t kind;
    uint8_t name;
    uint8_t type;
};
constexpr RecordLayout kLayouts[] = {
    {cv::kSRegister, 8, 4},  {cv::kSUdt, 6, 4},       {cv::kSCobolUdt, 6, 4},  {cv::kSBpRel16, 8, 6},
    {cv::kSLData16, 10, 8},  {cv::kSGData16, 10, 8},  {cv::kSPub16, 10, 8},    {cv::kSLProc16, 29, 26},
    {cv::kSGProc16, 29, 26}, {cv::kSBlock16, 18, 0},  {cv::kSLabel16, 9, 0},   {cv::kSRegRel16, 10, 0},
    {cv::kSBpRel32, 10, 8},  {cv::kSLData32, 12, 10}, {cv::kSGData32, 12, 10}, {cv::kSPub32, 12, 10},
    {cv::kSLProc32, 37, 34}, {cv::kSGProc32, 37, 34}, {cv::kSBlock32, 22, 0},  {cv::kSLabel32, 11, 0},
    {cv::kSRegRel32, 12, 10}, {cv::kSLThread32, 12, 10}, {cv::kSGThread32, 12, 10},
};

const RecordLayout *LayoutOf(uint16_t kind) {
    for (const RecordLayout &l : kLayouts)
        if (l.kind == kind) return &l;
    return nullptr;
}

constexpr uint16_t kData16Default = 0x0F09, kData32Default = 0x0F0A, kCode16Default = 0x0F01,
                   kCode32Default = 0x0F02;

bool Is32(uint16_t kind) { return (kind & 0xFF00) == 0x0200; }
bool IsProcedure(uint16_t kind) {
    return kind == cv::kSLProc16 || kind == cv::kSGProc16 || kind == cv::kSLProc32 || kind == cv::kSGProc32;
}
bool IsGlobal(uint16_t kind) {
    return kind == cv::kSGData16 || kind == cv::kSPub16 || kind == cv::kSGProc16 || kind == cv::kSGData32 ||
           kind == cv::kSPub32 || kind == cv::kSGProc32 || kind == cv::kSGThread32;
}
bool IsCode(uint16_t kind) {
    return IsProcedure(kind) || kind == cv::kSLabel16 || kind == cv::kSLabel32;
}

// The record's address fields {offset, segment}; false when it has none.
bool RecordAddress(const Record &r, uint32_t *offset, uint16_t *segment) {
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

} // namespace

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

bool SameName(const uint8_t *a, const char *b, size_t n, bool with_case) {
    if (with_case) return std::memcmp(a, b, n) == 0;
    for (size_t i = 0; i < n; ++i) {
        auto up = [](uint8_t c) { return (c >= 'a' && c <= 'z') ? static_cast<uint8_t>(c - 32) : c; };
        if (up(a[i]) != up(static_cast<uint8_t>(b[i]))) return false;
    }
    return true;
}

bool Reader::Impl::MakeSymbol(Image &im, uint32_t offset, uint16_t module, NbSym *out) {
    *out = NbSym{};
    Record r;
    if (!MapRecord(im, offset, &r, 16)) return false;
    if (r.kind() == cv::kSProcRef || r.kind() == cv::kSDataRef) {
        module = get16(r.p + cv::kRefModule);
        const SubsectionEntry *s = FindSubsection(im, cv::kSstAlignSym, module);
        uint32_t at = get32(r.p + cv::kRefOffset);
        if (!s || at >= s->size) return false;
        offset = s->offset + at;
        if (!MapRecord(im, offset, &r)) return false;
    }
    out->record = offset;
    out->size = static_cast<uint16_t>(r.size);
    out->module = module;
    return true;
}

bool Reader::Impl::SymbolName(Image &im, const NbSym &s, const uint8_t **name, uint8_t *length) {
    *length = 0;
    if (IsMember(s)) return MemberName(im, s, name, length);
    Record r;
    if (s.field_list == kTagSymbol) {
        if (!MapRecord(im, s.record, &r, 24)) return false;
        uint32_t at = 2 + TypeNamePosition(r.p + 2);
        if (at == 2 || at >= r.size) return true;
        const uint8_t *p = MapRange(im, s.record + at, 256);
        if (!p) return false;
        if (at + 1u + p[0] > r.size) return true;
        *name = p + 1;
        *length = p[0];
        return true;
    }
    if (!MapRecord(im, s.record, &r, kRecordLeast)) return false;
    uint32_t base = s.record;
    if (r.kind() == cv::kSEntryThis) {
        base += 4;
        if (!MapRecord(im, base, &r, kRecordLeast)) return false;
    }
    const RecordLayout *l = LayoutOf(r.kind());
    uint32_t at = 0;
    if (l) at = l->name;
    else if (r.kind() == cv::kSManyReg) at = 7u + r.p[6];
    else return true;
    if (at >= r.size) return true;
    uint8_t n = r.p[at];
    if (at + 1u + n > r.size) return true;
    const uint8_t *p = MapRange(im, base + at, 1u + n);
    if (!p) return false;
    *name = p + 1;
    *length = n;
    return true;
}

uint16_t Reader::SymMod(const uint8_t *sym) { return GetSym(sym).module; }

uint16_t Reader::SymName(const uint8_t *image, const uint8_t *sym, const void *, uint8_t kind, char *buf,
                         uint16_t size) {
    constexpr uint8_t kOwnName = 1, kObjectName = 2;
    Image *im = impl_->ImageOf(image);
    const uint8_t *name = nullptr;
    uint8_t length = 0;
    // The names this information carries are not mangled: the object name is
    // the own name and there is no demangled form.
    if (!im || (kind != kOwnName && kind != kObjectName) || !impl_->SymbolName(*im, GetSym(sym), &name, &length))
        return CopyName(nullptr, 0, buf, size);
    return CopyName(name, length, buf, size);
}

uint16_t Reader::SymType(const uint8_t *image, const uint8_t *sym, uint8_t *type) {
    Image *im = impl_->ImageOf(image);
    return im ? impl_->SymbolType(*im, GetSym(sym), type) : kErr | 1;
}

uint16_t Reader::Impl::SymbolType(Image &im, const NbSym &s, uint8_t *type) {
    if (IsMember(s)) return MemberType(im, s, type);
    if (s.field_list == kTagSymbol) {
        std::memset(type, 0, kTypePartSize);
        bytes::put16(type, static_cast<uint16_t>(s.vbase));
        bytes::put32(type + 2, s.record);
        return kOk;
    }
    Record r;
    if (!MapRecord(im, s.record, &r, kRecordLeast)) return kErr | 1;
    uint16_t kind = r.kind();
    const RecordLayout *l = LayoutOf(kind);
    uint16_t index;
    if (kind == cv::kSConstant || kind == cv::kSManyReg) index = get16(r.p + 4);
    else if (l && l->type) index = get16(r.p + l->type);
    else if (kind == cv::kSLabel16 || kind == cv::kSLabel32) index = 0;
    else return 1;
    if (index == 0) {
        if (kind == cv::kSPub16 || kind == cv::kSPub32) {
            uint32_t offset;
            uint16_t segment;
            RecordAddress(r, &offset, &segment);
            bool data = SegmentIsData(im, segment);
            index = Is32(kind) ? (data ? kData32Default : kCode32Default) : (data ? kData16Default : kCode16Default);
        } else if (IsCode(kind)) {
            index = Is32(kind) ? kCode32Default : kCode16Default;
        } else {
            index = Is32(kind) ? kData32Default : kData16Default;
        }
    }
    std::memset(type, 0, kTypePartSize);
    bytes::put16(type, index);
    bytes::put32(type + 2, TypeRecordOffset(im, index));
    return kOk;
}

namespace {

// CodeView x86 register numbers to host items: (first number, items...).
struct RegisterRange {
    uint16_t first, last;
    uint8_t items[8];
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

} // namespace

uint16_t Reader::Impl::SymbolLocation(Image &im, const NbSym &s, const void *context, LocationList *out) {
    if (IsMember(s)) return MemberLocation(im, s, context, out);
    if (s.field_list == kTagSymbol) return 3;
    Record r;
    if (!MapRecord(im, s.record, &r, kRecordLeast)) return kErr | 1;
    uint16_t kind = r.kind();
    uint32_t offset;
    uint16_t segment;
    if (RecordAddress(r, &offset, &segment)) {
        LocationMake(out, false, MapSegmentAddress(im, offset, segment));
        return kOk;
    }
    if (kind == cv::kSConstant || kind == cv::kSUdt || kind == cv::kSCobolUdt) return 3;
    if (kind == cv::kSBpRel32 || kind == cv::kSBpRel16) {
        if (!host.item_location) return kErr | 1;
        uint16_t st = host.item_location(host.ctx, context, 0, out);
        if (st != kOk) {
            Status(st);
            return st;
        }
        int64_t by = kind == cv::kSBpRel32 ? static_cast<int32_t>(get32(r.p + 4))
                                           : static_cast<int16_t>(get16(r.p + 4));
        // An offset whose bits do not fit the location's arithmetic is
        // no frame offset a program has.
        if (by * 8 > INT32_MAX || by * 8 < INT32_MIN) return kErr | 1;
        LocationAddBits(out, static_cast<int32_t>(by * 8));
        return kOk;
    }
    if (kind == cv::kSRegister) return RegisterLocation(im, get16(r.p + cv::kRegisterNumber), context, out);
    if (kind == cv::kSRegRel32) {
        // The register holds an address; the variable lies at an offset from it.
        if (r.size < cv::kRegRel32Name) return kErr | 1;
        LocationList in_register;
        uint16_t st = RegisterLocation(im, get16(r.p + cv::kRegRel32Register), context, &in_register);
        if (st != kOk) return st;
        if (in_register.piece[0].bit_length != 32) return kErr | 1;
        st = Dereference(context, in_register, 4, out);
        if (st != kOk) {
            Status(st);
            return st;
        }
        int64_t by = static_cast<int32_t>(get32(r.p + cv::kRegRel32Offset));
        if (by * 8 > INT32_MAX || by * 8 < INT32_MIN) return kErr | 1;
        LocationAddBits(out, static_cast<int32_t>(by * 8));
        return kOk;
    }
    return 1;
}

uint16_t Reader::Impl::RegisterLocation(Image &im, uint16_t reg, const void *context, LocationList *out) {
    if (im.family == 1)
        for (const RegisterRange &range : kX86Registers) {
            if (reg < range.first || reg > range.last || !host.item_location) continue;
            uint16_t st = host.item_location(host.ctx, context, range.items[reg - range.first], out);
            if (st != kOk) {
                Status(st);
                return st;
            }
            SetBitOffset(out->piece[0], static_cast<uint16_t>(BitOffset(out->piece[0]) + 8 * range.byte_offset));
            out->piece[0].bit_length = static_cast<uint16_t>(8 * range.size);
            return kOk;
        }
    Status(kErr | 1);
    return kErr | 1;
}

uint16_t Reader::SymLocation(const uint8_t *image, const uint8_t *sym, const void *context, LocationList *out) {
    Image *im = impl_->ImageOf(image);
    return im ? impl_->SymbolLocation(*im, GetSym(sym), context, out) : kErr | 1;
}

uint16_t Reader::SymInfoOf(const uint8_t *image, const uint8_t *sym, const void *, uint8_t *info) {
    constexpr uint8_t kKindCode = 1, kKindData = 2, kKindConstant = 3, kKindType = 4, kKindFunction = 5;
    constexpr uint8_t kGlobalBit = 0x01, kFarBit = 0x40, kProcFar = 0x04;
    std::memset(info, 0, 21);
    Image *im = impl_->ImageOf(image);
    NbSym s = GetSym(sym);
    if (im && IsMember(s)) return impl_->MemberInfo(*im, s, info);
    if (im && s.field_list == kTagSymbol) {
        info[0] = kKindType;
        return kOk;
    }
    Record r;
    if (!im || !impl_->MapRecord(*im, s.record, &r, kRecordLeast)) return 1;
    uint16_t kind = r.kind();
    if (IsProcedure(kind)) {
        info[0] = kKindFunction;
        bool is32 = Is32(kind);
        uint8_t flags = is32 ? r.p[cv::kProc32Flags] : r.p[28];
        if (flags & kProcFar) info[1] |= kFarBit;
        uint32_t length = is32 ? get32(r.p + cv::kProc32Length) : get16(r.p + 16);
        uint32_t start = is32 ? get32(r.p + cv::kProc32DebugStart) : get16(r.p + 18);
        uint32_t end = is32 ? get32(r.p + cv::kProc32DebugEnd) : get16(r.p + 20);
        bytes::put32(info + 5, length);
        bytes::put32(info + 9, start);
        bytes::put32(info + 13, length - end);
        bytes::put32(info + 17, is32 ? (im->family == 2 ? 0 : 4) : 2);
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
        info[0] = impl_->SegmentIsData(*im, segment) ? kKindData : kKindCode;
    } else {
        info[0] = kKindData;
    }
    if (IsGlobal(kind)) info[1] |= kGlobalBit;
    return kOk;
}

uint8_t Reader::Impl::AddrSym(Image &im, Address a, NbSym *out, uint16_t table) {
    const SubsectionEntry *t = FindSubsection(im, table, cv::kNoModule);
    if (!t || t->size < cv::kGlobalHeaderSize) return kNotFound;
    const uint8_t *h = MapRange(im, t->offset, cv::kGlobalHeaderSize);
    if (!h) return kSearchFailed;
    if (get16(h + 2) != cv::kAddrHashKind) return kNotFound;
    uint64_t hash = uint64_t{t->offset} + cv::kGlobalHeaderSize + get32(h + 4) + get32(h + 8);
    uint32_t hash_size = get32(h + 12);
    uint64_t symbols = uint64_t{t->offset} + cv::kGlobalHeaderSize;
    if (hash + hash_size > uint64_t{t->offset} + t->size || hash_size < 4) return kNotFound;
    const uint8_t *p = MapRange(im, static_cast<uint32_t>(hash), 4);
    if (!p) return kSearchFailed;
    uint16_t segments = get16(p);
    uint64_t entries = hash + 4 + 8ull * segments;
    if (entries > hash + hash_size) return kNotFound;
    for (uint16_t seg = 1; seg <= segments; ++seg) {
        Address base = MapSegmentAddress(im, 0, seg);
        const SegmentDescriptor &d = im.segments.size() >= seg ? im.segments[seg - 1u] : SegmentDescriptor{};
        if (seg > im.segments.size() || base.segment != a.segment || a.offset < d.offset ||
            a.offset - d.offset >= d.length)
            continue;
        const uint8_t *q = MapRange(im, static_cast<uint32_t>(hash + 4 + 4u * (seg - 1u)), 4);
        const uint8_t *c = MapRange(im, static_cast<uint32_t>(hash + 4 + 4u * segments + 4u * (seg - 1u)), 4);
        if (!q || !c) return kSearchFailed;
        uint64_t first = entries + get32(q);
        uint32_t count = get32(c);
        if (first + 8ull * count > hash + hash_size) return kNotFound;
        uint32_t want = a.offset - d.offset;
        // The last entry whose offset is not above the address.
        uint32_t lo = 0, hi = count;
        while (lo < hi) {
            uint32_t mid = lo + (hi - lo) / 2;
            const uint8_t *e = MapRange(im, static_cast<uint32_t>(first + 8ull * mid), 8);
            if (!e) return kSearchFailed;
            if (get32(e + 4) <= want) lo = mid + 1;
            else hi = mid;
        }
        if (lo == 0) return kNotFound;
        const uint8_t *e = MapRange(im, static_cast<uint32_t>(first + 8ull * (lo - 1)), 8);
        if (!e || get32(e) >= get32(h + 4) || !MakeSymbol(im, static_cast<uint32_t>(symbols + get32(e)), kGlobalModule, out))
            return kSearchFailed;
        return get32(e + 4) == want ? kExact : kBelow;
    }
    return kNotFound;
}

uint8_t Reader::AddrSym(const uint8_t *image, uint16_t, Address a, uint8_t *sym) {
    Image *im = impl_->ImageOf(image);
    NbSym s;
    uint8_t r = im ? impl_->AddrSym(*im, a, &s) : kNotFound;
    if (r == kExact || r == kBelow) PutSym(s, sym);
    return r;
}

uint16_t Reader::SymValue(const uint8_t *image, const uint8_t *sym, void *buf) {
    Image *im = impl_->ImageOf(image);
    NbSym s = GetSym(sym);
    if (!im) return kErr | 1;
    if (IsMember(s)) return impl_->MemberValue(*im, s, buf) ? kOk : kErr | 1;
    Record r;
    if (s.field_list != 0 || !impl_->MapRecord(*im, s.record, &r, 16) || r.kind() != cv::kSConstant) return kErr | 1;
    uint32_t v, n;
    if (!ReadNumeric(r.p + 6, &v, &n)) return kErr | 1;
    std::memcpy(buf, &v, 4);
    return kOk;
}

uint16_t Reader::SymParmLocation(const uint8_t *image, const uint8_t *sym, const void *context, LocationList *out,
                                 uint16_t n) {
    constexpr uint16_t kNoValue = 0x0013;
    constexpr uint8_t kKindVoid = 4, kKindReal = 9;
    constexpr uint16_t kEax = 17, kAx = 9, kAl = 1, kSt0 = 128;
    Image *im = impl_->ImageOf(image);
    NbSym s = GetSym(sym);
    Record r;
    if (!im || s.field_list != 0 || !impl_->MapRecord(*im, s.record, &r, kRecordLeast) || !IsProcedure(r.kind()))
        return kErr | 1;
    bool is32 = Is32(r.kind());
    uint16_t type = get16(r.p + (is32 ? cv::kProc32Type : 26));
    uint8_t convention = 0;
    uint16_t count = 0;
    uint32_t at = impl_->TypeRecordOffset(*im, type);
    Record t;
    if (at == 0 || !impl_->MapRecord(*im, at, &t, 16)) return kErr | 1;
    if (t.kind() == cv::kLfProcedure) convention = t.p[6], count = get16(t.p + 8);
    else if (t.kind() == cv::kLfMFunction) convention = t.p[10], count = get16(t.p + 12);
    else return 1;
    if (n > count) return kNoParameter;
    if (n >= 1) return convention <= 1 ? kNoParameter : static_cast<uint16_t>(kErr | kNoParameter);
    uint8_t part[kTypePartSize] = {};
    bytes::put16(part, get16(t.p + 4));
    TypeInfo ti;
    if (uint16_t st = TypeInfoOf(image, part, &ti)) return st;
    if (im->family != 1) return kErr | 1;
    uint16_t reg;
    if (ti.kind == kKindVoid) return kNoValue;
    if (ti.kind == kKindReal) reg = kSt0;
    else if (ti.kind >= 5 && ti.kind <= 8 && ti.size <= 4) reg = ti.size == 1 ? kAl : ti.size == 2 ? kAx : kEax;
    else if (ti.kind == 12 && ti.size == 4) reg = kEax;
    else return kErr | 1;
    return impl_->RegisterLocation(*im, reg, context, out);
}

int16_t Reader::SymCmp(const uint8_t *a, const uint8_t *b) {
    uint32_t x = GetSym(a).record, y = GetSym(b).record;
    return x < y ? -1 : x > y ? 1 : 0;
}

} // namespace nebbin
