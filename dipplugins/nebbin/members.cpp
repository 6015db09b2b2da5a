// Members of structures, classes, unions and enumerations: the field-list
// walk, member walks and lookups, and what a member symbol answers (name,
// type, location, value, information); type names and tag lookups.
#include <algorithm>

#include "dipplugins/nebbin/internal.h"

namespace nebbin {

namespace {

// A length byte allows names of 255 characters, so 300 leaves 44 bytes for the fixed fields, the
// numeric fields and the length byte itself. A subfield that needs more gets length 0 from
// SubfieldLength and fails the walk.
constexpr uint32_t kSubfieldRead = 300; // the fixed part and a whole name
// Shares its number space with the routines' own answers: a routine that answers 2 ends the walk
// just as a failure does, and the caller of the walk can't tell the two apart.
constexpr uint8_t kWalkFailed = 2;
constexpr int kBaseDepth = 32;          // bases nested at most (bad information can loop)
// The depth limit alone does not bound the work: ten levels of classes, each naming the one below
// as a direct base twice, reach the lowest class 1024 times.
constexpr uint32_t kWalkBudget = 200000; // subfields one walk visits at most (bases can be shared)
constexpr uint8_t kTagClass = 5, kTagStruct = 4, kTagUnion = 6, kTagEnum = 7;
constexpr uint16_t kPropertyForward = 0x0080;

// Method properties (attribute bits 2-4).
constexpr uint8_t kPropVirtual = 1, kPropIntroducing = 4, kPropPureVirtual = 5, kPropPureIntroducing = 6;
// For example, attribute 0x13 gives (0x13 >> 2) & 7 = 4, an introducing virtual method; its low
// two bits, here 3, are the access.
uint8_t Property(uint16_t attr) { return (attr >> 2) & 7; }
// Decides a layout as well as a property: a method entry for which this holds carries four more
// bytes, its table offset. Whoever steps over entries or looks for the name behind them has to ask
// this first.
bool Introducing(uint16_t attr) {
    return Property(attr) == kPropIntroducing || Property(attr) == kPropPureIntroducing;
}

// Where the numeric field at `at` (of `room` bytes from `leaf`) ends; 0
// when it cannot be read.
uint32_t AfterNumeric(const uint8_t *leaf, uint32_t room, uint32_t at) {
    Numeric n;
    // Position 0 is the leaf word, where no numeric field can start, so 0 is free to mean failure.
    // It is also accepted as input, which lets calls be chained with a single check at the end.
    return at && at < room && ReadNumeric(leaf + at, room - at, &n) ? at + n.field : 0;
}

// The length of the subfield at `leaf` (within `room` bytes); 0 when the
// walk cannot step over it.
uint32_t SubfieldLength(const uint8_t *leaf, uint32_t room) {
    // Steps over a length byte and its text, and passes a failed position 0 on. With at = 10 and a
    // length byte of 3 the result is 14, provided the record has 14 bytes of room.
    auto named = [&](uint32_t at) -> uint32_t { return at && at < room && at + 1u + leaf[at] <= room ? at + 1 + leaf[at] : 0; };
    auto numeric_at = [&](uint32_t at) { return AfterNumeric(leaf, room, at); };
    if (room < 4) return 0;
    switch (get16(leaf)) {
    case cv::kLfBClass: return numeric_at(6);
    case cv::kLfVBClass: case cv::kLfIVBClass: {
        // Two numeric fields follow each other here, and each varies in size, so the second can be
        // found only from the end of the first.
        uint32_t first = numeric_at(8);
        return first ? numeric_at(first) : 0;
    }
    // An enumerator "Red" of value 5 has its value word at 4, its length byte at 6 and its text at
    // 7, which makes the subfield 10 bytes long.
    case cv::kLfEnumerate: return named(numeric_at(4));
    case cv::kLfFriendFcn: case cv::kLfNestType: return named(4);
    case cv::kLfMember: return named(numeric_at(6));
    case cv::kLfStMember: case cv::kLfMethod: return named(6);
    case cv::kLfVFuncTab: case cv::kLfFriendCls: return 4;
    case cv::kLfOneMethod: return named(TypeNamePosition(leaf, room));
    case cv::kLfVFuncOff: return room >= 8 ? 8 : 0;
    // Subfields carry no length of their own, so an unknown leaf leaves no way to find the next
    // one and the walk has to fail.
    default: return 0;
    }
}

bool IsAggregate(uint16_t leaf) {
    return leaf == cv::kLfClass || leaf == cv::kLfStructure || leaf == cv::kLfUnion || leaf == cv::kLfEnum;
}

// The field list index of an aggregate record (fields from the length word).
uint16_t FieldListOf(const Record &r) { return r.kind() == cv::kLfEnum ? r.U16(8) : r.U16(6); }

// One instance serves the whole recursion by reference, so the budget is shared by all the lists
// of a walk. The FieldVisit, in contrast, is passed by value, and what a base changes in it is
// gone when the walk returns to the enclosing list.
struct FieldWalk {
    Reader::Impl &m;
    Image &im;
    FieldRoutine routine;
    void *data;
    uint32_t budget = kWalkBudget;
};

int WalkList(FieldWalk &w, uint32_t holder, FieldVisit visit, int depth);

// A base-class entry: its routine answers, then the base's own list. A
// direct base moves the displacement by its offset; a virtual base is
// reached through the object's table (and only from the outermost list:
// inside a base the most derived class places it).
int EnterBase(FieldWalk &w, const Subfield &f, uint16_t base_index, uint32_t offset, const FieldVisit &visit,
              int depth) {
    int r = w.routine(w.data, kEventEnterBase, f, visit);
    // Stepping over a base is no reason to stop, so the 1 becomes 0 for WalkList. A base that is
    // stepped over gets no leave event.
    if (r == 1) return 0;
    if (r != 0) return r;
    TypePart base{base_index, 0, 0};
    Record b;
    if (!w.m.MapType(w.im, &base, &b) || (b.kind() != cv::kLfClass && b.kind() != cv::kLfStructure))
        return kWalkFailed;
    FieldVisit inner = visit;
    // Direct offsets add up: a base at 8 that itself has a base at 4 puts the inner one's members
    // at displacement 12. A virtual base starts again from 0, because MemberObject first moves to
    // the virtual base and then adds the displacement, which from there on counts only the direct
    // bases below it.
    if (f.leaf == cv::kLfBClass) {
        inner.displacement += offset;
    } else {
        inner.vbase = f.offset;
        inner.displacement = 0;
    }
    // When the walk ends inside the base, the leave event is not sent, so a routine can't count on
    // each enter being paired with a leave.
    if (int r2 = WalkList(w, base.record, inner, depth + 1)) return r2;
    return w.routine(w.data, kEventLeaveBase, f, visit);
}

// Walks one aggregate's list, which may be spread over several records, and recurses through
// EnterBase for its bases. The aggregate is given by block offset instead of type index. One
// without a list (index 0) counts as a complete, empty walk, not as a failure.
int WalkList(FieldWalk &w, uint32_t holder, FieldVisit visit, int depth) {
    Record h;
    TypePart ht{0, holder, 0};
    if (depth > kBaseDepth || !w.m.MapType(w.im, &ht, &h) || !IsAggregate(h.kind())) return kWalkFailed;
    visit.holder = holder;
    uint16_t list_index = FieldListOf(h);
    for (int lists = 0; list_index != 0; ++lists) {
        TypePart lt{list_index, 0, 0};
        Record r;
        // A chain of continued lists could lead back to itself, so the number of records is
        // bounded too.
        if (lists > kBaseDepth || !w.m.MapType(w.im, &lt, &r) || r.kind() != cv::kLfFieldList) return kWalkFailed;
        list_index = 0;
        // The end is kept as a block offset, not a pointer, because the mapped bytes go away as
        // soon as the loop or a routine maps something else. The 4 below skips the length word and
        // the leaf.
        uint32_t end = lt.record + r.size;
        for (uint32_t at = lt.record + 4; at < end;) {
            if (w.budget-- == 0) return kWalkFailed;
            const uint8_t *p = w.m.MapRange(w.im, at, 1);
            if (!p) return kWalkFailed;
            // Padding between subfields: the low four bits tell how many bytes to skip, this one
            // included, so 0xF3 moves on by 3. It has to be tested before a leaf word is read.
            if (*p >= 0xF1) {
                at += std::max<uint32_t>(*p & 0x0F, 1);
                continue;
            }
            uint32_t room = std::min(end - at, kSubfieldRead);
            // At least 24 bytes are mapped even when fewer belong to the record, so the fixed
            // reads below stay inside the mapping; room still limits what is accepted as part of
            // the subfield.
            p = w.m.MapRange(w.im, at, std::max<uint32_t>(room, 24));
            if (!p) return kWalkFailed;
            Subfield f{at, 0, get16(p)};
            // The list goes on in another record: the break leaves this one, and the outer loop
            // takes up the new index. Whatever follows this leaf here is not read.
            if (f.leaf == cv::kLfIndex) {
                list_index = room >= 4 ? get16(p + 2) : 0;
                if (list_index == 0) return kWalkFailed;
                break;
            }
            f.length = SubfieldLength(p, room);
            if (f.length == 0 || f.length > end - at) return kWalkFailed;
            // Read what the step needs before the routine maps anything.
            uint16_t base_index = get16(p + 2);
            uint32_t offset = 0;
            // The subtraction can't wrap: SubfieldLength gave a nonzero length for this leaf,
            // which needs more than 6 bytes of room. A negative base offset fails the walk.
            if (f.leaf == cv::kLfBClass && !ReadSize(p + 6, room - 6, &offset)) return kWalkFailed;
            int r1 = 0;
            // A virtual base met below the outermost list is passed over without an event, so the
            // routine hears of virtual bases from the outermost list alone.
            if (f.leaf == cv::kLfBClass || ((f.leaf == cv::kLfVBClass || f.leaf == cv::kLfIVBClass) && depth == 0))
                r1 = EnterBase(w, f, base_index, offset, visit, depth);
            else if (f.leaf != cv::kLfVBClass && f.leaf != cv::kLfIVBClass)
                r1 = w.routine(w.data, kEventMember, f, visit);
            if (r1) return r1;
            at += f.length;
        }
    }
    return 0;
}

// Subfields that are members of the host's symbol interface.
bool IsMemberLeaf(uint16_t leaf) {
    return leaf == cv::kLfMember || leaf == cv::kLfStMember || leaf == cv::kLfEnumerate || leaf == cv::kLfOneMethod ||
           leaf == cv::kLfMethod;
}

// Method properties whose function lives in a global symbol of its own: a
// plain, static, friend or constructor-like method, and a virtual one that
// overrides a base's (its own function, named after its class).
bool StaticStorage(uint16_t attr) { return !Introducing(attr) && Property(attr) != kPropPureVirtual; }

// The holder stored in field_list is the aggregate's record, not its field list record. Being
// nonzero, it is what makes IsMember true, and it later names the class in FindStaticMember and
// the enumeration in MemberType.
NbSym MemberSymbol(const Subfield &f, const FieldVisit &v, uint16_t method) {
    NbSym s;
    s.record = f.offset;
    s.size = static_cast<uint16_t>(f.length);
    s.module = kGlobalModule;
    s.field_list = v.holder;
    s.vbase = v.vbase;
    s.displacement = v.displacement;
    s.method = method;
    return s;
}

// The number of entries of a method subfield's list (1 for other members).
bool MethodCount(Reader::Impl &m, Image &im, const Subfield &f, uint16_t *count) {
    *count = 1;
    // A kLfMethod subfield stands for all methods of one name. Its count may be 0, and then the
    // callers hand out no symbol for it.
    if (f.leaf != cv::kLfMethod) return true;
    const uint8_t *p = m.MapRange(im, f.offset, 4);
    if (!p) return false;
    *count = get16(p + 2);
    return true;
}

struct MemberWalk {
    Reader::Impl *m;
    Image *im;
    SymWalk walk;
    void *data;
    uint8_t *scratch;
};

// Turns subfields into symbol parts for the host's walk. A name with three overloads gives three
// member events with the same record and the method numbers 0, 1 and 2. They all use the one
// scratch buffer, so a callback that wants to keep a symbol has to copy it.
int MemberWalkRoutine(void *data, uint8_t event, const Subfield &f, const FieldVisit &v) {
    auto *w = static_cast<MemberWalk *>(data);
    if (event == kEventEnterBase) {
        // The host skips a base with 1; any other answer enters it.
        return w->walk(w->data, event, nullptr) == 1 ? 1 : 0;
    }
    if (event != kEventMember) return w->walk(w->data, event, nullptr);
    if (!IsMemberLeaf(f.leaf)) return 0;
    uint16_t count;
    if (!MethodCount(*w->m, *w->im, f, &count)) return kWalkFailed;
    for (uint16_t i = 0; i < count; ++i) {
        PutSym(MemberSymbol(f, v, i), w->scratch);
        if (int r = w->walk(w->data, kEventMember, w->scratch)) return r;
    }
    return 0;
}

// One entry of a method: its attribute, type and table offset.
struct MethodEntry {
    uint16_t attr = 0, type = 0;
    uint32_t table_offset = 0;
};

bool ReadMethodEntry(Reader::Impl &m, Image &im, const NbSym &s, MethodEntry *out) {
    // A single method's table offset ends at byte 10, so 12 bytes cover the fixed reads even if
    // the symbol's size is smaller.
    const uint8_t *p = m.MapRange(im, s.record, std::max<uint32_t>(s.size, 12));
    if (!p) return false;
    uint16_t leaf = get16(p);
    if (leaf == cv::kLfOneMethod) {
        *out = {get16(p + 2), get16(p + 4), Introducing(get16(p + 2)) ? get32(p + 6) : 0u};
        return true;
    }
    if (leaf != cv::kLfMethod || s.method >= get16(p + 2)) return false;
    TypePart list{get16(p + 4), 0, 0};
    Record r;
    if (!m.MapType(im, &list, &r) || r.kind() != cv::kLfMethodList) return false;
    uint32_t at = 4;
    // Entries are 4 or 8 bytes long, so the wanted one can be reached only by stepping from the
    // front. If entry 0 is introducing and entry 1 is not, entry 1 starts at 12 and entry 2 at 16.
    // The loop ends at the wanted entry or at the end of the record.
    for (uint16_t i = 0;; ++i) {
        if (!r.Has(at + 4)) return false;
        MethodEntry e{r.U16(at), r.U16(at + 2), 0};
        if (Introducing(e.attr)) {
            if (!r.Has(at + 8)) return false;
            e.table_offset = r.U32(at + 4);
        }
        if (i == s.method) {
            *out = e;
            return true;
        }
        at += Introducing(e.attr) ? 8 : 4;
    }
}

} // namespace

// Positions count from the leaf word, while Record offsets count from the length word two bytes
// earlier, so callers that hold a Record add 2. The fixed positions are returned without a check
// against room; the caller has to check that the name lies inside the record.
uint32_t TypeNamePosition(const uint8_t *leaf, uint32_t room) {
    auto after_numeric = [&](uint32_t at) { return AfterNumeric(leaf, room, at); };
    if (room < 2) return 0;
    switch (get16(leaf)) {
    case cv::kLfArray: return after_numeric(6);
    case cv::kLfClass: case cv::kLfStructure: return after_numeric(12);
    case cv::kLfUnion: return after_numeric(8);
    case cv::kLfEnum: return 10;
    case cv::kLfEnumerate: return after_numeric(4);
    case cv::kLfFriendFcn: case cv::kLfNestType: return 4;
    case cv::kLfMember: return after_numeric(6);
    case cv::kLfStMember: case cv::kLfMethod: return 6;
    case cv::kLfOneMethod: return room >= 4 && Introducing(get16(leaf + 2)) ? 10 : 6;
    case cv::kLfDimArray: return 6;
    default: return 0;
    }
}

int Reader::Impl::WalkFieldList(Image &im, uint32_t holder, FieldRoutine routine, void *data) {
    FieldWalk w{*this, im, routine, data};
    return WalkList(w, holder, FieldVisit{}, 0);
}

uint32_t Reader::Impl::AggregateOf(Image &im, TypePart t) {
    Record r;
    if (t.index < cv::kFirstTypeIndex && t.record == 0) return 0;
    // A modifier may stand over a reserved type, so the index is tested again after skipping. The
    // index 0xFFFF that MemberType gives an enumerator's type is above the limit and gets through
    // with its record.
    if (!SkipModifiers(im, &t, &r) || t.index < cv::kFirstTypeIndex) return 0;
    return IsAggregate(r.kind()) ? t.record : 0;
}

bool Reader::Impl::MemberName(Image &im, const NbSym &s, const uint8_t **name, uint8_t *length) {
    *length = 0;
    const uint8_t *p = MapRange(im, s.record, std::max<uint32_t>(s.size, 24));
    if (!p) return false;
    uint32_t at = TypeNamePosition(p, s.size);
    // A missing or cut-off name is not an error: the length stays 0 and *name is not set, so
    // callers start it as null. A name that is found points into the mapping and lasts only until
    // the next one.
    if (at == 0 || at >= s.size || at + 1u + p[at] > s.size) return true;
    *name = p + at + 1;
    *length = p[at];
    return true;
}

int Reader::Impl::WalkTypeMembers(Image &im, const uint8_t *type, SymWalk walk, uint8_t *scratch, void *data) {
    uint32_t holder = AggregateOf(im, GetType(type));
    if (holder == 0) return 0;
    MemberWalk w{this, &im, walk, data, scratch};
    return WalkFieldList(im, holder, MemberWalkRoutine, &w);
}

// Reports every match, in the bases too: a member of a derived class does not hide one of the same
// name in a base, and each overload becomes a result of its own.
uint8_t Reader::Impl::LookupTypeMembers(Image &im, const uint8_t *type, const LookupRequest &req, void *results) {
    uint32_t holder = AggregateOf(im, GetType(type));
    if (holder == 0) return kNotFound;
    struct Find {
        Reader::Impl *m;
        Image *im;
        const LookupRequest *req;
        void *results;
        bool found, failed;
    } f{this, &im, &req, results, false, false};
    int r = WalkFieldList(im, holder, [](void *d, uint8_t event, const Subfield &field, const FieldVisit &v) -> int {
        auto *x = static_cast<Find *>(d);
        if (event != kEventMember || !IsMemberLeaf(field.leaf)) return 0;
        NbSym s = MemberSymbol(field, v, 0);
        const uint8_t *name = nullptr;
        uint8_t n = 0;
        if (!x->m->MemberName(*x->im, s, &name, &n)) return kWalkFailed;
        // The name has to be compared before MethodCount maps again and takes its bytes away. Bit
        // 1 of the request's flags asks for a comparison with case.
        if (!NameMatches(name, n, x->req->name, x->req->name_length, (x->req->flags & 2) != 0)) return 0;
        uint16_t count;
        if (!MethodCount(*x->m, *x->im, field, &count)) return kWalkFailed;
        for (uint16_t i = 0; i < count; ++i) {
            uint8_t *part = x->m->host.new_sym ? x->m->host.new_sym(x->m->host.ctx, x->results) : nullptr;
            if (!part) {
                x->failed = true;
                return kWalkFailed;
            }
            PutSym(MemberSymbol(field, v, i), part);
            x->found = true;
        }
        return 0;
    }, &f);
    // A failure outweighs matches already handed out, so the host may hold some results although
    // the answer is kSearchFailed.
    if (r || f.failed) return kSearchFailed;
    return f.found ? kExact : kNotFound;
}

uint16_t Reader::Impl::MemberType(Image &im, const NbSym &s, uint8_t *type) {
    const uint8_t *p = MapRange(im, s.record, 8);
    if (!p) return kErr | 1;
    uint16_t leaf = get16(p), index = get16(p + 2), method_type = get16(p + 4);
    std::memset(type, 0, kTypePartSize);
    switch (leaf) {
    case cv::kLfEnumerate:
        // An enumerator's type is the enumeration that holds it. The walk knows that record only
        // by offset, so 0xFFFF stands in the index and the record field does the work.
        PutType({0xFFFF, s.field_list, 0}, type);
        return kOk;
    case cv::kLfMember: case cv::kLfStMember:
        PutType({index, TypeRecordOffset(im, index), 0}, type);
        return kOk;
    case cv::kLfOneMethod:
        PutType({method_type, TypeRecordOffset(im, method_type), 0}, type);
        return kOk;
    case cv::kLfMethod: {
        MethodEntry e;
        if (!ReadMethodEntry(*this, im, s, &e)) return kErr | 1;
        PutType({e.type, TypeRecordOffset(im, e.type), 0}, type);
        return kOk;
    }
    // A plain 1 says that this subfield has no type to give; kErr | 1 says that something could
    // not be read.
    default: return 1;
    }
}

uint16_t Reader::Impl::FindStaticMember(Image &im, const NbSym &s, uint16_t type, const void *context,
                                        LocationList *out) {
    // Class::member: the name of the type whose list holds the member first.
    Record holder;
    // The holder is the class that declares the member, so a static member inherited from B is
    // looked up as B::member even when it was reached through a derived class.
    if (!MapRecord(im, s.field_list, &holder, 24)) return kErr | 1;
    uint32_t at = 2 + TypeNamePosition(holder.p + 2, holder.size - 2);
    if (at == 2 || at >= holder.size) return kErr | 1;
    const uint8_t *class_name = MapRange(im, s.field_list + at, 256);
    if (!class_name || at + 1u + class_name[0] > holder.size) return kErr | 1;
    // The class name is copied before MemberName maps the member's record and makes class_name
    // invalid.
    std::string name(reinterpret_cast<const char *>(class_name + 1), class_name[0]);
    const uint8_t *member = nullptr;
    uint8_t member_length = 0;
    if (!MemberName(im, s, &member, &member_length)) return kErr | 1;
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
            // Overloads share the name Class::member, so the type index picks the right one.
            // Symbols of another type, or whose type can't be read, are declined.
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

// The virtual base's displacement is worked out from the untouched object, so it has to come
// before the direct displacement. With 20 for the virtual base and 4 for a direct base inside it,
// the result lies 24 bytes into the object.
uint16_t Reader::Impl::MemberObject(Image &im, const NbSym &s, const void *context, LocationList *out) {
    constexpr uint16_t kObjectItem = 3;
    if (!host.item_location) return kErr | 1;
    if (uint16_t st = host.item_location(host.ctx, context, kObjectItem, out)) return st;
    if (s.vbase != 0) {
        int32_t displacement = 0;
        if (uint16_t st = VirtualBaseDisplacement(im, s.vbase, context, *out, &displacement)) return st;
        LocationAddBytes(out, displacement);
    }
    LocationAddBytes(out, s.displacement);
    return kOk;
}

uint16_t Reader::Impl::MemberLocation(Image &im, const NbSym &s, const void *context, LocationList *out) {
    const uint8_t *p = MapRange(im, s.record, std::max<uint32_t>(s.size, 24));
    if (!p) return kErr | 1;
    uint16_t leaf = get16(p);
    uint16_t type = get16(p + 2);
    if (leaf == cv::kLfStMember) return FindStaticMember(im, s, type, context, out);
    if (leaf == cv::kLfOneMethod || leaf == cv::kLfMethod) {
        MethodEntry e;
        if (!ReadMethodEntry(*this, im, s, &e)) return kErr | 1;
        // Which function an introducing virtual method runs depends on the object, so it is read
        // from the object's table. A pure virtual one that introduces nothing has no function to
        // show and answers 1 below.
        if (Introducing(e.attr)) return VirtualFunction(im, s, e.table_offset, context, out);
        return StaticStorage(e.attr) ? FindStaticMember(im, s, e.type, context, out) : 1;
    }
    if (leaf != cv::kLfMember) return 1;
    uint32_t offset = 0;
    // The offset is taken from the record before MemberObject, which may map other records and
    // make p invalid.
    if (!ReadSize(p + 6, s.size > 6 ? s.size - 6 : 0, &offset)) return kErr | 1;
    if (uint16_t st = MemberObject(im, s, context, out)) return st;
    // A member far into a large object moves by more bytes than bits fit.
    LocationAddBytes(out, offset);
    TypePart t{type, 0, 0};
    Record r;
    // A bit field moves on to its first bit and is then cut to its width: position 3 and width 5
    // move by 3 bits and keep 5. If the type record can't be read, the location stays that of the
    // whole member.
    if (type >= cv::kFirstTypeIndex && MapType(im, &t, &r) && r.kind() == cv::kLfBitfield) {
        LocationAddBits(out, r.U8(5));
        LocationTruncate(out, r.U8(4));
    }
    return kOk;
}

uint16_t Reader::Impl::MemberInfo(Image &im, const NbSym &s, uint8_t *info) {
    constexpr uint8_t kKindCode = 1, kKindData = 2, kKindConstant = 3, kMemberFlag = 0x02;
    static constexpr uint8_t kAccess[] = {0, 0x08, 0x10, 0x20};
    const uint8_t *p = MapRange(im, s.record, 8);
    if (!p) return 1;
    uint16_t leaf = get16(p);
    // The attribute's place depends on the leaf. For kLfMethod the word at 4 is the index of the
    // method list, so the value read here is replaced by the attribute of the chosen entry.
    uint16_t attr = leaf == cv::kLfEnumerate || leaf == cv::kLfOneMethod ? get16(p + 2) : get16(p + 4);
    if (leaf == cv::kLfMethod) {
        MethodEntry e;
        if (!ReadMethodEntry(*this, im, s, &e)) return 1;
        attr = e.attr;
    }
    bool method = leaf == cv::kLfOneMethod || leaf == cv::kLfMethod;
    info[0] = leaf == cv::kLfEnumerate ? kKindConstant : method ? kKindCode : kKindData;
    // The low two attribute bits select the access flag: 3 gives 0x20 and, with the member flag,
    // 0x22. An access of 0 adds no flag.
    info[1] = static_cast<uint8_t>(kMemberFlag | kAccess[attr & 3]);
    return kOk;
}

bool Reader::Impl::MemberValue(Image &im, const NbSym &s, void *buf) {
    const uint8_t *p = MapRange(im, s.record, std::max<uint32_t>(s.size, 16));
    if (!p || get16(p) != cv::kLfEnumerate) return false;
    Numeric n;
    if (!ReadNumeric(p + 4, s.size > 4 ? s.size - 4 : 0, &n) || n.kind != kind::kInteger) return false;
    // As many bytes as the enumeration's values take.
    TypeInfo e;
    // TypeInfoOf may map other records, which n.value survives as a copy but n.bytes would not.
    // The size comes from the enumeration, not from the numeric field, so buf has to have room for
    // up to 8 bytes.
    if (TypeInfoOf(im, {0xFFFF, s.field_list, 0}, nullptr, &e) != kOk || e.size == 0 || e.size > sizeof n.value)
        return false;
    std::memcpy(buf, &n.value, e.size);
    return true;
}

uint16_t Reader::Impl::ProcedureClass(Image &im, uint32_t procedure, uint8_t *class_type, uint16_t *this_index,
                                      uint32_t *adjust) {
    NbSym s;
    s.record = procedure;
    uint8_t type[kTypePartSize];
    if (uint16_t st = SymbolType(im, s, type)) return st;
    TypePart t = GetType(type);
    Record r;
    if (t.index < cv::kFirstTypeIndex) return 1;
    if (!MapType(im, &t, &r)) return kErr | 1;
    // A member function without a `this` type, such as a static one, has no object and answers 1,
    // as does a procedure that is no member function.
    if (r.kind() != cv::kLfMFunction || r.U16(8) == 0) return 1;
    uint16_t owner = r.U16(6);
    *this_index = r.U16(8);
    *adjust = r.U32(16);
    // The class, one modifier skipped.
    TypePart c{owner, 0, 0};
    Record cr;
    if (owner >= cv::kFirstTypeIndex && MapType(im, &c, &cr) && cr.kind() == cv::kLfModifier) c = {cr.U16(6), 0, 0};
    // Stripping the modifier leaves only an index, so the record has to be looked up again before
    // the part is handed out.
    if (c.index >= cv::kFirstTypeIndex && c.record == 0) c.record = TypeRecordOffset(im, c.index);
    std::memset(class_type, 0, kTypePartSize);
    PutType(c, class_type);
    return kOk;
}

uint16_t Reader::SymObjType(const uint8_t *image, const uint8_t *sym, uint8_t *type, TypeInfo *info) {
    Image *im = impl_->ImageOf(image);
    if (!im) return kErr | 1;
    uint16_t this_index;
    uint32_t adjust;
    if (uint16_t st = impl_->ProcedureClass(*im, GetSym(sym).record, type, &this_index, &adjust)) return st;
    // The two outputs describe different types: `type` receives the class, `info` the `this`
    // pointer.
    if (info) return impl_->TypeInfoOf(*im, {this_index, 0, 0}, nullptr, info);
    return kOk;
}

uint16_t Reader::SymObjLocation(const uint8_t *image, const uint8_t *sym, const void *context, LocationList *out) {
    constexpr char kThis[] = "this";
    Image *im = impl_->ImageOf(image);
    if (!im) return kErr | 1;
    NbSym proc = GetSym(sym);
    if (IsMember(proc) || proc.field_list == kTagSymbol) return 1;
    uint8_t class_type[kTypePartSize];
    uint16_t this_index;
    uint32_t adjust;
    if (uint16_t st = impl_->ProcedureClass(*im, proc.record, class_type, &this_index, &adjust)) return st;
    // The object pointer: the first entry-this record or record named this
    // among the procedure's own.
    Record r;
    if (!impl_->MapRecord(*im, proc.record, &r)) return kErr | 1;
    uint32_t at = proc.record + r.size;
    for (uint32_t guard = 0; guard < 4096; ++guard) {
        Record next;
        if (!impl_->MapRecord(*im, at, &next)) return kErr | 1;
        uint16_t kind = next.kind();
        uint32_t size = next.size;
        if (kind == cv::kSEnd || kind == cv::kSEndArgs) return 1;
        NbSym s;
        // An entry-this record wraps a complete symbol record, which starts 4 bytes in, after the
        // outer length and kind words. The wrapped symbol is taken whatever its name is.
        s.record = kind == cv::kSEntryThis ? at + 4 : at;
        s.module = proc.module;
        const uint8_t *name = nullptr;
        uint8_t length = 0;
        if (!impl_->SymbolName(*im, s, &name, &length)) return kErr | 1;
        if (kind == cv::kSEntryThis || (length == 4 && std::memcmp(name, kThis, 4) == 0)) {
            LocationList where;
            if (uint16_t st = impl_->SymbolLocation(*im, s, context, &where)) return st;
            TypeInfo ti;
            if (uint16_t st = impl_->TypeInfoOf(*im, {this_index, 0, 0}, context, &ti)) return st;
            if (uint16_t st = impl_->Dereference(context, where, ti, out)) return st;
            // The adjustment is applied in bits, so anything above 268435455 bytes would not fit
            // the signed 32-bit argument.
            if (adjust > INT32_MAX / 8) return kErr | 1;
            LocationAddBits(out, static_cast<int32_t>(adjust * 8));
            return kOk;
        }
        at += size;
    }
    return 1;
}

uint16_t Reader::Impl::Dereference(const void *context, const LocationList &pointer, const TypeInfo &type,
                                   LocationList *out) {
    constexpr uint16_t kDefaultSpace = 4;
    uint8_t distance = type.modifier & 0x0F;
    bool far = distance == kind::kFar || distance == kind::kHuge;
    if (type.size < 2 || type.size > 6 || !host.item_location) return kErr | 1;
    uint8_t value[8] = {};
    if (uint16_t st = ReadValue(pointer, type.size, value)) return st;
    // The host supplies an address in the default space, and the pointer's value then replaces
    // parts of it. A near pointer sets only the offset and keeps the host's segment; a far or huge
    // one sets both.
    if (uint16_t st = host.item_location(host.ctx, context, kDefaultSpace, out)) return st;
    if (out->count == 0) return kErr | 1;
    Address &a = out->piece[0].address;
    if (!far) {
        a.offset = type.size == 2 ? get16(value) : get32(value);
    } else if (type.size == 4) {
        a.offset = get16(value);
        a.segment = get16(value + 2);
    } else {
        a.offset = get32(value);
        a.segment = get16(value + 4);
    }
    return kOk;
}

uint16_t Reader::TypeName(const uint8_t *image, const uint8_t *type, uint16_t number, uint8_t *tag, char *buf,
                          uint16_t size) {
    *tag = 0;
    Image *im = impl_->ImageOf(image);
    TypePart t = GetType(type);
    Record r;
    // An array with dimensions already stripped is no longer the type its record names, so it gets
    // an empty name. CopyName still ends buf with a zero when there is room, and returns 0.
    if (!im || number != 0 || t.level != 0 || (t.index < cv::kFirstTypeIndex && t.record == 0) ||
        !impl_->MapType(*im, &t, &r))
        return CopyName(nullptr, 0, buf, size);
    switch (r.kind()) {
    case cv::kLfClass: *tag = kTagClass; break;
    case cv::kLfStructure: *tag = kTagStruct; break;
    case cv::kLfUnion: *tag = kTagUnion; break;
    case cv::kLfEnum: *tag = kTagEnum; break;
    default: break;
    }
    uint32_t name = TypeNamePosition(r.p + 2, r.size - 2);
    if (name == 0 || 2 + name >= r.size) return CopyName(nullptr, 0, buf, size);
    // This mapping makes r.p invalid, but r.size is a copy and still serves for the check below.
    // 256 bytes hold the length byte and the longest name.
    const uint8_t *n = impl_->MapRange(*im, t.record + 2 + name, 256);
    if (!n || 2 + name + 1 + n[0] > r.size) return CopyName(nullptr, 0, buf, size);
    return CopyName(n + 1, n[0], buf, size);
}

uint8_t Reader::Impl::LookupTypeTag(Image &im, const std::string &name, bool with_case, uint8_t kind,
                                    void *results) {
    static constexpr uint16_t kLeafOfKind[] = {cv::kLfStructure, cv::kLfClass, cv::kLfUnion, cv::kLfEnum};
    // The kind has to be 4 to 7: it indexes the table without a check.
    uint16_t want = kLeafOfKind[kind - 4];
    bool found = false;
    for (uint32_t i = 0; i < im.type_count && i < 0x10000u - cv::kFirstTypeIndex; ++i) {
        uint16_t index = static_cast<uint16_t>(cv::kFirstTypeIndex + i);
        TypePart t{index, 0, 0};
        Record r;
        if (!MapType(im, &t, &r)) {
            // A record offset of 0 means that the type could not be located at all, which ends the
            // search; a nonzero one means that only this record is unusable.
            if (t.record == 0) return kSearchFailed;
            continue; // a record too short for its leaf is no tag
        }
        uint16_t leaf = r.kind();
        // A search for a structure also accepts a class, but a search for a class does not accept
        // a structure.
        if (leaf != want && !(want == cv::kLfStructure && leaf == cv::kLfClass)) continue;
        uint16_t property = leaf == cv::kLfEnum ? r.U16(10) : r.U16(8);
        // A forward declaration has the name but not the contents, so the search goes on to the
        // full record.
        if (property & kPropertyForward) continue;
        uint32_t pos = TypeNamePosition(r.p + 2, r.size - 2);
        uint32_t size = r.size;
        if (pos == 0 || 2 + pos >= size) continue;
        const uint8_t *n = MapRange(im, t.record + 2 + pos, 256);
        if (!n || 2 + pos + 1 + n[0] > size || n[0] != name.size() ||
            !SameName(n + 1, name.data(), name.size(), with_case))
            continue;
        // A tag found by name is handed out as a user-type symbol would be:
        // its type is the record.
        uint8_t *part = host.new_sym ? host.new_sym(host.ctx, results) : nullptr;
        if (!part) return kSearchFailed;
        NbSym s;
        s.record = t.record;
        s.size = static_cast<uint16_t>(size);
        s.module = kGlobalModule;
        s.field_list = kTagSymbol;
        s.vbase = index;
        PutSym(s, part);
        found = true;
    }
    return found ? kExact : kNotFound;
}

} // namespace nebbin
