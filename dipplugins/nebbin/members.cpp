// Members of structures, classes, unions and enumerations: the field-list
// walk, member walks and lookups, and what a member symbol answers (name,
// type, location, value, information); type names and tag lookups.
#include <algorithm>

#include "dipplugins/nebbin/internal.h"

namespace nebbin {

namespace {

constexpr uint32_t kSubfieldRead = 300; // the fixed part and a whole name
constexpr uint8_t kWalkFailed = 2;
constexpr uint8_t kEventMember = 0, kEventEnterBase = 1, kEventLeaveBase = 2;
constexpr int kBaseDepth = 32; // bases nested at most (bad information can loop)
constexpr uint8_t kTagClass = 5, kTagStruct = 4, kTagUnion = 6, kTagEnum = 7;

uint32_t NumericSize(const uint8_t *p) {
    uint32_t v, n;
    return ReadNumeric(p, &v, &n) ? n : 0;
}

} // namespace

uint32_t TypeNamePosition(const uint8_t *leaf) {
    switch (get16(leaf)) {
    case cv::kLfArray: return 6 + NumericSize(leaf + 6);
    case cv::kLfClass: case cv::kLfStructure: return 12 + NumericSize(leaf + 12);
    case cv::kLfUnion: return 8 + NumericSize(leaf + 8);
    case cv::kLfEnum: return 10;
    case cv::kLfEnumerate: return 4 + NumericSize(leaf + 4);
    case cv::kLfFriendFcn: case cv::kLfNestType: return 4;
    case cv::kLfMember: return 6 + NumericSize(leaf + 6);
    case cv::kLfStMember: case cv::kLfMethod: return 6;
    case cv::kLfOneMethod: {
        uint16_t property = (get16(leaf + 2) >> 2) & 7;
        return (property == 1 || property >= 4) && property <= 6 ? 10 : 6;
    }
    default: return 0;
    }
}

namespace {

// The length of the subfield at `leaf` (within `room` bytes); 0 when the
// walk cannot step over it.
uint32_t SubfieldLength(const uint8_t *leaf, uint32_t room) {
    auto named = [&](uint32_t at) -> uint32_t { return at < room ? at + 1 + leaf[at] : 0; };
    switch (get16(leaf)) {
    case cv::kLfBClass: return 6 + NumericSize(leaf + 6);
    case cv::kLfVBClass: case cv::kLfIVBClass: {
        uint32_t first = NumericSize(leaf + 8);
        return first ? 8 + first + NumericSize(leaf + 8 + first) : 0;
    }
    case cv::kLfEnumerate: return named(4 + NumericSize(leaf + 4));
    case cv::kLfFriendFcn: case cv::kLfNestType: return named(4);
    case cv::kLfMember: return named(6 + NumericSize(leaf + 6));
    case cv::kLfStMember: case cv::kLfMethod: return named(6);
    case cv::kLfVFuncTab: case cv::kLfFriendCls: return 4;
    case cv::kLfOneMethod: return named(TypeNamePosition(leaf));
    case cv::kLfVFuncOff: return 8;
    default: return 0;
    }
}

bool IsAggregate(uint16_t leaf) {
    return leaf == cv::kLfClass || leaf == cv::kLfStructure || leaf == cv::kLfUnion || leaf == cv::kLfEnum;
}

// The field list index of an aggregate's record.
uint16_t FieldListOf(const uint8_t *leaf) {
    return get16(leaf) == cv::kLfEnum ? get16(leaf + 6) : get16(leaf + 4);
}

struct FieldVisit {
    uint32_t holder = 0;       // the type record whose list holds the subfield
    uint32_t displacement = 0; // of the base class the subfield was reached through
    uint32_t vbase = 0;
};

using FieldRoutine = int (*)(void *data, uint8_t event, uint32_t subfield, uint32_t length, const FieldVisit &v);

// Walks the field list of the aggregate record at `holder`: members with
// event 0, base classes entered (1) and left (2).
int WalkFieldList(Reader::Impl &m, Image &im, uint32_t holder, FieldVisit visit, FieldRoutine routine, void *data,
                  int depth) {
    Record h;
    if (depth > kBaseDepth || !m.MapRecord(im, holder, &h, 16)) return kWalkFailed;
    visit.holder = holder;
    uint16_t list_index = FieldListOf(h.p + 2);
    for (int lists = 0; list_index != 0; ++lists) {
        uint32_t list = m.TypeRecordOffset(im, list_index);
        Record r;
        if (lists > kBaseDepth || list == 0 || !m.MapRecord(im, list, &r) || r.kind() != cv::kLfFieldList)
            return kWalkFailed;
        list_index = 0;
        uint32_t end = list + r.size;
        for (uint32_t at = list + 4; at < end;) {
            const uint8_t *p = m.MapRange(im, at, 1);
            if (!p) return kWalkFailed;
            if (*p >= 0xF1) {
                at += std::max<uint32_t>(*p & 0x0F, 1);
                continue;
            }
            uint32_t room = std::min(end - at, kSubfieldRead);
            p = m.MapRange(im, at, std::max<uint32_t>(room, 24));
            if (!p) return kWalkFailed;
            uint16_t leaf = get16(p);
            if (leaf == cv::kLfIndex) {
                list_index = get16(p + 2);
                break;
            }
            uint32_t length = SubfieldLength(p, room);
            if (length == 0 || length > end - at) return kWalkFailed;
            if (leaf == cv::kLfBClass) {
                int r1 = routine(data, kEventEnterBase, at, length, visit);
                if (r1 != 1) {
                    uint32_t base = m.TypeRecordOffset(im, get16(p + 2));
                    Record b;
                    if (base == 0 || !m.MapRecord(im, base, &b) ||
                        (b.kind() != cv::kLfClass && b.kind() != cv::kLfStructure))
                        return kWalkFailed;
                    uint32_t offset = 0, size;
                    ReadNumeric(p + 6, &offset, &size);
                    FieldVisit inner = visit;
                    inner.displacement += offset;
                    if (int r2 = WalkFieldList(m, im, base, inner, routine, data, depth + 1)) return r2;
                    if (int r3 = routine(data, kEventLeaveBase, at, length, visit)) return r3;
                }
            } else if (leaf == cv::kLfVBClass || leaf == cv::kLfIVBClass) {
                // Virtual bases are reached through the object's table; the
                // members of this list are the class's own.
            } else if (int r4 = routine(data, kEventMember, at, length, visit)) {
                return r4;
            }
            at += length;
        }
    }
    return 0;
}

// Subfields that are members of the host's symbol interface.
bool IsMemberLeaf(uint16_t leaf) {
    return leaf == cv::kLfMember || leaf == cv::kLfStMember || leaf == cv::kLfEnumerate || leaf == cv::kLfOneMethod;
}

// Method properties (attribute bits 2-4) whose function lives in a global
// symbol of its own; the others are reached through the virtual table.
bool StaticStorage(uint16_t attr) {
    uint16_t property = (attr >> 2) & 7;
    return property == 0 || property == 2 || property == 3 || property == 7;
}

// The aggregate record of a type handle (modifiers skipped); 0 when the
// type is no aggregate.
uint32_t AggregateOf(Reader::Impl &m, Image &im, const uint8_t *type) {
    uint16_t index = get16(type);
    uint32_t at = get32(type + 2);
    for (int i = 0; i < kBaseDepth; ++i) {
        if (at == 0) at = m.TypeRecordOffset(im, index);
        Record r;
        if (at == 0 || !m.MapRecord(im, at, &r, 8)) return 0;
        if (IsAggregate(r.kind())) return at;
        if (r.kind() != cv::kLfModifier) return 0;
        index = get16(r.p + 6);
        at = 0;
    }
    return 0;
}

NbSym MemberSymbol(uint32_t subfield, uint32_t length, const FieldVisit &v) {
    NbSym s;
    s.record = subfield;
    s.size = static_cast<uint16_t>(length);
    s.module = kGlobalModule;
    s.field_list = v.holder;
    s.vbase = v.vbase;
    s.displacement = v.displacement;
    return s;
}

struct MemberWalk {
    Reader::Impl *m;
    Image *im;
    SymWalk walk;
    void *data;
    uint8_t *scratch;
};

int MemberWalkRoutine(void *data, uint8_t event, uint32_t subfield, uint32_t length, const FieldVisit &v) {
    auto *w = static_cast<MemberWalk *>(data);
    if (event != kEventMember) return w->walk(w->data, event, nullptr);
    const uint8_t *p = w->m->MapRange(*w->im, subfield, 2);
    if (!p) return kWalkFailed;
    if (!IsMemberLeaf(get16(p))) return 0;
    PutSym(MemberSymbol(subfield, length, v), w->scratch);
    return w->walk(w->data, 0, w->scratch);
}

} // namespace

bool Reader::Impl::MemberName(Image &im, const NbSym &s, const uint8_t **name, uint8_t *length) {
    *length = 0;
    const uint8_t *p = MapRange(im, s.record, std::max<uint32_t>(s.size, 24));
    if (!p) return false;
    uint32_t at = TypeNamePosition(p);
    if (at == 0 || at >= s.size || at + 1u + p[at] > s.size) return true;
    *name = p + at + 1;
    *length = p[at];
    return true;
}

int Reader::Impl::WalkTypeMembers(Image &im, const uint8_t *type, SymWalk walk, uint8_t *scratch, void *data) {
    uint32_t holder = AggregateOf(*this, im, type);
    if (holder == 0) return 0;
    MemberWalk w{this, &im, walk, data, scratch};
    return WalkFieldList(*this, im, holder, FieldVisit{}, MemberWalkRoutine, &w, 0);
}

uint8_t Reader::Impl::LookupTypeMembers(Image &im, const uint8_t *type, const LookupRequest &req, void *results) {
    uint32_t holder = AggregateOf(*this, im, type);
    if (holder == 0) return kNotFound;
    struct Find {
        Reader::Impl *m;
        Image *im;
        const LookupRequest *req;
        void *results;
        bool found, failed;
    } f{this, &im, &req, results, false, false};
    int r = WalkFieldList(*this, im, holder, FieldVisit{}, [](void *d, uint8_t event, uint32_t subfield,
                                                              uint32_t length, const FieldVisit &v) -> int {
        auto *x = static_cast<Find *>(d);
        if (event != kEventMember) return 0;
        NbSym s = MemberSymbol(subfield, length, v);
        const uint8_t *name = nullptr;
        uint8_t n = 0;
        if (!x->m->MemberName(*x->im, s, &name, &n)) return kWalkFailed;
        if (n != x->req->name_length || !SameName(name, x->req->name, n, (x->req->flags & 2) != 0)) return 0;
        uint8_t *part = x->m->host.new_sym ? x->m->host.new_sym(x->m->host.ctx, x->results) : nullptr;
        if (!part) {
            x->failed = true;
            return kWalkFailed;
        }
        PutSym(s, part);
        x->found = true;
        return 0;
    }, &f, 0);
    if (r || f.failed) return kSearchFailed;
    return f.found ? kExact : kNotFound;
}

uint16_t Reader::Impl::MemberType(Image &im, const NbSym &s, uint8_t *type) {
    const uint8_t *p = MapRange(im, s.record, 8);
    if (!p) return kErr | 1;
    std::memset(type, 0, kTypePartSize);
    switch (get16(p)) {
    case cv::kLfEnumerate:
        bytes::put16(type, 0xFFFF);
        bytes::put32(type + 2, s.field_list);
        return kOk;
    case cv::kLfMember: case cv::kLfStMember:
        bytes::put16(type, get16(p + 2));
        bytes::put32(type + 2, TypeRecordOffset(im, get16(p + 2)));
        return kOk;
    case cv::kLfOneMethod:
        bytes::put16(type, get16(p + 4));
        bytes::put32(type + 2, TypeRecordOffset(im, get16(p + 4)));
        return kOk;
    default: return 1;
    }
}

uint16_t Reader::Impl::FindStaticMember(Image &im, const NbSym &s, uint16_t type, const void *context,
                                        LocationList *out) {
    // Class::member: the name of the type whose list holds the member first.
    Record holder;
    if (!MapRecord(im, s.field_list, &holder, 24)) return kErr | 1;
    uint32_t at = 2 + TypeNamePosition(holder.p + 2);
    const uint8_t *class_name = at > 2 && at < holder.size ? MapRange(im, s.field_list + at, 256) : nullptr;
    const uint8_t *member = nullptr;
    uint8_t member_length = 0;
    if (!class_name || !MemberName(im, s, &member, &member_length)) return kErr | 1;
    std::string name(reinterpret_cast<const char *>(class_name + 1), class_name[0]);
    name.append("::").append(reinterpret_cast<const char *>(member), member_length);
    struct Accept {
        Reader::Impl *m;
        Image *im;
        uint16_t type;
        NbSym found;
        bool have;
    } accept{this, &im, type, {}, false};
    uint32_t hash = cv::NameHash(name.data(), name.size());
    for (uint16_t table : {cv::kSstStaticSym, cv::kSstGlobalSym}) {
        uint8_t r = SearchTable(im, table, name.data(), name.size(), hash, true, [](void *d, const NbSym &sym) -> int {
            auto *a = static_cast<Accept *>(d);
            uint8_t t[kTypePartSize];
            if (a->m->SymbolType(*a->im, sym, t) != kOk || get16(t) != a->type) return 0;
            a->found = sym;
            a->have = true;
            return 1;
        }, &accept);
        if (r == kSearchFailed) return kErr | 1;
        if (accept.have) return SymbolLocation(im, accept.found, context, out);
    }
    return 1;
}

uint16_t Reader::Impl::MemberLocation(Image &im, const NbSym &s, const void *context, LocationList *out) {
    const uint8_t *p = MapRange(im, s.record, std::max<uint32_t>(s.size, 24));
    if (!p) return kErr | 1;
    if (get16(p) == cv::kLfStMember) return FindStaticMember(im, s, get16(p + 2), context, out);
    if (get16(p) == cv::kLfOneMethod)
        return StaticStorage(get16(p + 2)) ? FindStaticMember(im, s, get16(p + 4), context, out) : 1;
    if (get16(p) != cv::kLfMember) return 1;
    if (!host.item_location) return kErr | 1;
    uint16_t st = host.item_location(host.ctx, context, 3, out);
    if (st != kOk) return st;
    uint32_t offset = 0, size;
    if (!ReadNumeric(p + 6, &offset, &size)) return kErr | 1;
    uint64_t bytes = uint64_t{s.displacement} + offset;
    if (bytes > UINT32_MAX) return kErr | 1;
    LocationAddBytes(out, static_cast<int64_t>(bytes));
    uint32_t t = TypeRecordOffset(im, get16(p + 2));
    Record r;
    if (t && MapRecord(im, t, &r, 8) && r.kind() == cv::kLfBitfield) {
        LocationAddBits(out, r.p[5]);
        LocationTruncate(out, r.p[4]);
    }
    return kOk;
}

uint16_t Reader::Impl::MemberInfo(Image &im, const NbSym &s, uint8_t *info) {
    constexpr uint8_t kKindData = 2, kKindConstant = 3, kMemberFlag = 0x02;
    static constexpr uint8_t kAccess[] = {0, 0x08, 0x10, 0x20};
    const uint8_t *p = MapRange(im, s.record, 8);
    if (!p) return 1;
    constexpr uint8_t kKindCode = 1;
    uint16_t leaf = get16(p);
    bool leading = leaf == cv::kLfEnumerate || leaf == cv::kLfOneMethod; // attribute before the type
    uint16_t attr = leading ? get16(p + 2) : get16(p + 4);
    info[0] = leaf == cv::kLfEnumerate ? kKindConstant : leaf == cv::kLfOneMethod ? kKindCode : kKindData;
    info[1] = static_cast<uint8_t>(kMemberFlag | kAccess[attr & 3]);
    return kOk;
}

bool Reader::Impl::MemberValue(Image &im, const NbSym &s, void *buf) {
    const uint8_t *p = MapRange(im, s.record, 12);
    if (!p || get16(p) != cv::kLfEnumerate) return false;
    uint32_t v, n;
    if (!ReadNumeric(p + 4, &v, &n)) return false;
    std::memcpy(buf, &v, 4);
    return true;
}

uint16_t Reader::Impl::ProcedureClass(Image &im, uint32_t procedure, uint8_t *class_type, uint16_t *this_index,
                                      uint32_t *adjust) {
    NbSym s;
    s.record = procedure;
    uint8_t type[kTypePartSize];
    if (uint16_t st = SymbolType(im, s, type)) return st;
    uint32_t at = TypeRecordOffset(im, get16(type));
    Record r;
    if (at == 0) return 1;
    if (!MapRecord(im, at, &r, 20)) return kErr | 1;
    const uint8_t *leaf = r.p + 2;
    if (r.kind() != cv::kLfMFunction || get16(leaf + 6) == 0) return 1;
    std::memset(class_type, 0, kTypePartSize);
    bytes::put16(class_type, get16(leaf + 4));
    bytes::put32(class_type + 2, TypeRecordOffset(im, get16(leaf + 4)));
    *this_index = get16(leaf + 6);
    *adjust = get32(leaf + 14);
    return kOk;
}

uint16_t Reader::SymObjType(const uint8_t *image, const uint8_t *sym, uint8_t *type, TypeInfo *info) {
    Image *im = impl_->ImageOf(image);
    if (!im) return kErr | 1;
    uint16_t this_index;
    uint32_t adjust;
    if (uint16_t st = impl_->ProcedureClass(*im, GetSym(sym).record, type, &this_index, &adjust)) return st;
    if (info) {
        uint8_t pointer[kTypePartSize] = {};
        bytes::put16(pointer, this_index);
        return TypeInfoOf(image, pointer, info);
    }
    return kOk;
}

uint16_t Reader::SymObjLocation(const uint8_t *image, const uint8_t *sym, const void *context, LocationList *out) {
    constexpr char kThis[] = "this";
    Image *im = impl_->ImageOf(image);
    if (!im) return kErr | 1;
    NbSym proc = GetSym(sym);
    uint8_t class_type[kTypePartSize];
    uint16_t this_index;
    uint32_t adjust;
    if (uint16_t st = impl_->ProcedureClass(*im, proc.record, class_type, &this_index, &adjust)) return st;
    // The object pointer: the first entry-this record or record named this
    // among the procedure's own.
    Record r;
    if (!impl_->MapRecord(*im, proc.record, &r)) return kErr | 1;
    for (uint32_t at = proc.record + r.size, guard = 0; guard < 4096; ++guard) {
        Record next;
        if (!impl_->MapRecord(*im, at, &next)) return kErr | 1;
        uint16_t kind = next.kind();
        if (kind == cv::kSEnd || kind == cv::kSEndArgs) return 1;
        NbSym s;
        s.record = kind == cv::kSEntryThis ? at + 4 : at;
        s.module = proc.module;
        const uint8_t *name = nullptr;
        uint8_t length = 0;
        if (!impl_->SymbolName(*im, s, &name, &length)) return kErr | 1;
        if (kind == cv::kSEntryThis || (length == 4 && std::memcmp(name, kThis, 4) == 0)) {
            LocationList where;
            if (uint16_t st = impl_->SymbolLocation(*im, s, context, &where)) return st;
            uint8_t pointer[kTypePartSize] = {};
            bytes::put16(pointer, this_index);
            TypeInfo ti;
            if (uint16_t st = TypeInfoOf(image, pointer, &ti)) return st;
            if (uint16_t st = impl_->Dereference(context, where, ti.size, out)) return st;
            LocationAddBits(out, static_cast<int32_t>(adjust * 8));
            return kOk;
        }
        at += next.size;
    }
    return 1;
}

uint16_t Reader::Impl::Dereference(const void *context, const LocationList &pointer, uint32_t size,
                                   LocationList *out) {
    constexpr uint16_t kDefaultSpace = 4;
    if (size != 4 || !host.assign_location || !host.item_location) return kErr | 1;
    uint8_t value[4] = {};
    LocationList into;
    LocationMake(&into, true, Address{}, value);
    if (uint16_t st = host.assign_location(host.ctx, &into, &pointer, size)) return st;
    if (uint16_t st = host.item_location(host.ctx, context, kDefaultSpace, out)) return st;
    out->piece[0].address.offset = get32(value);
    return kOk;
}

uint16_t Reader::TypeName(const uint8_t *image, const uint8_t *type, uint16_t number, uint8_t *tag, char *buf,
                          uint16_t size) {
    *tag = 0;
    Image *im = impl_->ImageOf(image);
    uint32_t at = im && number == 0 && get16(type + 6) == 0
                      ? (get32(type + 2) ? get32(type + 2) : impl_->TypeRecordOffset(*im, get16(type)))
                      : 0;
    Record r;
    if (at == 0 || !impl_->MapRecord(*im, at, &r, 24)) return CopyName(nullptr, 0, buf, size);
    const uint8_t *leaf = r.p + 2;
    switch (get16(leaf)) {
    case cv::kLfClass: *tag = kTagClass; break;
    case cv::kLfStructure: *tag = kTagStruct; break;
    case cv::kLfUnion: *tag = kTagUnion; break;
    case cv::kLfEnum: *tag = kTagEnum; break;
    default: break;
    }
    uint32_t name = TypeNamePosition(leaf);
    if (name == 0 || 2 + name >= r.size) return CopyName(nullptr, 0, buf, size);
    const uint8_t *n = impl_->MapRange(*im, at + 2 + name, 256);
    if (!n || 2 + name + 1 + n[0] > r.size) return CopyName(nullptr, 0, buf, size);
    return CopyName(n + 1, n[0], buf, size);
}

uint8_t Reader::Impl::LookupTypeTag(Image &im, const std::string &name, bool with_case, uint8_t kind,
                                    void *results) {
    static constexpr uint16_t kLeafOfKind[] = {cv::kLfStructure, cv::kLfClass, cv::kLfUnion, cv::kLfEnum};
    uint16_t want = kLeafOfKind[kind - 4];
    bool found = false;
    for (uint32_t i = 0; i < im.type_count && i < 0x10000u - cv::kFirstTypeIndex; ++i) {
        uint16_t index = static_cast<uint16_t>(cv::kFirstTypeIndex + i);
        uint32_t at = TypeRecordOffset(im, index);
        Record r;
        if (at == 0 || !MapRecord(im, at, &r, 24)) return kSearchFailed;
        uint16_t leaf = r.kind();
        if (leaf != want && !(want == cv::kLfStructure && leaf == cv::kLfClass)) continue;
        if (get16(r.p + 8) & 0x0080) continue; // a forward reference
        uint32_t pos = TypeNamePosition(r.p + 2);
        if (pos == 0 || 2 + pos >= r.size) continue;
        const uint8_t *n = MapRange(im, at + 2 + pos, 256);
        if (!n || n[0] != name.size() || !SameName(n + 1, name.data(), name.size(), with_case)) continue;
        // A tag found by name is handed out as a user-type symbol would be:
        // its type is the record.
        uint8_t *part = host.new_sym ? host.new_sym(host.ctx, results) : nullptr;
        if (!part) return kSearchFailed;
        NbSym s;
        s.record = at;
        s.size = static_cast<uint16_t>(r.size);
        s.module = kGlobalModule;
        s.field_list = kTagSymbol;
        s.vbase = index;
        PutSym(s, part);
        found = true;
    }
    return found ? kExact : kNotFound;
}

} // namespace nebbin
