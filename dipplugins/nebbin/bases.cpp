// Base classes at run time: where a virtual base lies in an object (through
// the object's virtual-base table), where a virtual function is (through its
// virtual-function table), and the adjustment of an object's address from a
// derived class to one of its bases.
#include <algorithm>

#include "dipplugins/nebbin/internal.h"

namespace nebbin {

namespace {

constexpr uint32_t kVirtualBaseRead = 34;
constexpr uint8_t kWalkFailed = 2;
constexpr uint16_t kExecutionItem = 2;

// Virtual-function table entry forms (the table shape's descriptors).
struct EntryForm {
    uint8_t descriptor;
    uint8_t size;
    bool far;
};
constexpr EntryForm kEntryForms[] = {{0, 2, false}, {1, 4, true}, {5, 4, false}, {6, 6, true}};
const EntryForm *FormOf(uint8_t descriptor) {
    for (const EntryForm &f : kEntryForms)
        if (f.descriptor == descriptor) return &f;
    return nullptr;
}

uint16_t Internal() { return kErr | 1; }

} // namespace

uint16_t Reader::Impl::VirtualBaseDisplacement(Image &im, uint32_t vbase, const void *context,
                                               const LocationList &object, int32_t *out) {
    // The subfield: leaf, base type, pointer type, attribute, then the
    // pointer's offset in the object and the index into its table.
    const uint8_t *p = MapRange(im, vbase, kVirtualBaseRead);
    if (!p || (get16(p) != cv::kLfVBClass && get16(p) != cv::kLfIVBClass)) return kErr | 1;
    uint16_t pointer_type = get16(p + 4);
    Numeric pointer_offset, index;
    if (!ReadNumeric(p + 8, kVirtualBaseRead - 8, &pointer_offset) || pointer_offset.kind != kind::kInteger ||
        !ReadNumeric(p + 8 + pointer_offset.field, kVirtualBaseRead - 8 - pointer_offset.field, &index) ||
        index.kind != kind::kInteger || pointer_offset.value > INT32_MAX / 8)
        return kErr | 1;
    // The index counts table entries from where the pointer points; its low
    // 16 bits are taken as a signed number, so that a table kept in front of
    // the place the pointer points to (gcc's) reads as well.
    int32_t slot = static_cast<int16_t>(index.value & 0xFFFF);
    TypeInfo pointer;
    if (uint16_t st = TypeInfoOf(im, {pointer_type, 0, 0}, context, &pointer)) return st;
    if (pointer.kind != kind::kPointer) return Internal();
    // The table's entries: the pointer's target when reserved, else the
    // element of the array it points to.
    TypePart target;
    if (TypeBase(im, {pointer_type, 0, 0}, &target) != kOk) return kErr | 1;
    if (target.index >= cv::kFirstTypeIndex) {
        Record a;
        if (!SkipModifiers(im, &target, &a) || a.kind() != cv::kLfArray) return Internal();
        target = {a.U16(4), 0, 0};
        if (target.index >= cv::kFirstTypeIndex) return Internal();
    }
    TypeInfo element;
    if (uint16_t st = TypeInfoOf(im, target, context, &element)) return st;
    if (element.size != 1 && element.size != 2 && element.size != 4) return Internal();
    LocationList at = object;
    LocationAddBits(&at, static_cast<int32_t>(pointer_offset.value * 8));
    LocationList table;
    if (uint16_t st = Dereference(context, at, pointer, &table)) return st;
    LocationAddBits(&table, slot * static_cast<int32_t>(element.size) * 8);
    uint8_t value[8] = {};
    if (uint16_t st = ReadValue(table, element.size, value)) return st;
    *out = element.size == 1 ? value[0] : element.size == 2 ? get16(value) : static_cast<int32_t>(get32(value));
    return kOk;
}

uint16_t Reader::Impl::VirtualFunction(Image &im, const NbSym &method, uint32_t table_offset, const void *context,
                                       LocationList *out) {
    // The class's own table pointer (its bases not entered).
    struct Find {
        Reader::Impl *m;
        Image *im;
        uint16_t type = 0;
        uint32_t offset = 0;
        bool found = false;
    } f{this, &im};
    int r = WalkFieldList(im, method.field_list, [](void *d, uint8_t event, const Subfield &field, const FieldVisit &) -> int {
        auto *x = static_cast<Find *>(d);
        if (event == kEventEnterBase) return 1;
        if (field.leaf != cv::kLfVFuncTab && field.leaf != cv::kLfVFuncOff) return 0;
        const uint8_t *p = x->m->MapRange(*x->im, field.offset, 8);
        if (!p) return kWalkFailed;
        x->type = get16(p + 2);
        x->offset = field.leaf == cv::kLfVFuncOff ? get32(p + 4) : 0;
        x->found = true;
        return 3;
    }, &f);
    if ((r != 0 && r != 3) || !f.found || f.offset > INT32_MAX / 8 || table_offset > INT32_MAX / 8) return kErr | 1;
    TypeInfo pointer;
    if (uint16_t st = TypeInfoOf(im, {f.type, 0, 0}, context, &pointer)) return st;
    if (pointer.kind != kind::kPointer || !host.item_location) return kErr | 1;
    // The table pointer of the part of the object that the method's class is.
    LocationList object;
    if (uint16_t st = MemberObject(im, method, context, &object)) return st;
    LocationAddBits(&object, static_cast<int32_t>(f.offset * 8));
    LocationList table;
    if (uint16_t st = Dereference(context, object, pointer, &table)) return st;
    LocationAddBits(&table, static_cast<int32_t>(table_offset * 8));
    // The entry's form: the shape's descriptor of the entry that starts at
    // the table offset.
    TypePart shape;
    Record s;
    if (TypeBase(im, {f.type, 0, 0}, &shape) != kOk || shape.index < cv::kFirstTypeIndex ||
        !SkipModifiers(im, &shape, &s) || s.kind() != cv::kLfVtShape)
        return Internal();
    uint16_t count = s.U16(4);
    const EntryForm *form = nullptr;
    for (uint32_t k = 0, at = 0; k < count && at <= table_offset; ++k) {
        if (!s.Has(6 + k / 2 + 1)) return Internal();
        uint8_t descriptor = static_cast<uint8_t>((k % 2 ? s.U8(6 + k / 2) >> 4 : s.U8(6 + k / 2)) & 0x0F);
        const EntryForm *e = FormOf(descriptor);
        if (!e) return Internal();
        if (at == table_offset) form = e;
        at += e->size;
    }
    if (!form) return Internal();
    TypeInfo entry{form->size, kind::kPointer, form->far ? kind::kFar : kind::kNear};
    if (uint16_t st = Dereference(context, table, entry, out)) return st;
    if (!form->far) {
        // A near entry lies in the code segment being run; in the form the
        // image gives its routines, when one of its code segments holds it.
        LocationList code;
        if (uint16_t st = host.item_location(host.ctx, context, kExecutionItem, &code)) return st;
        if (code.count == 0 || out->count == 0) return kErr | 1;
        Address &a = out->piece[0].address;
        a.segment = code.piece[0].address.segment;
        a.section = code.piece[0].address.section;
        for (const SegmentDescriptor &d : im.segments)
            if ((d.flags & cv::kSegExecutable) && d.frame == a.segment && a.offset >= d.offset &&
                a.offset - d.offset < d.length) {
                a.section = static_cast<uint16_t>((d.overlay & 0x7FFF) | 0x8000);
                break;
            }
    }
    return kOk;
}

namespace {

// Whether two records are the same class: the same record, or the same name
// where one of them only declares it.
bool SameClass(Reader::Impl &m, Image &im, uint32_t a, uint32_t b) {
    constexpr uint16_t kPropertyForward = 0x0080;
    if (a == b) return true;
    std::string names[2];
    bool forward = false;
    for (int i = 0; i < 2; ++i) {
        Record r;
        TypePart t{0, i ? b : a, 0};
        if (!m.MapType(im, &t, &r) || (r.kind() != cv::kLfClass && r.kind() != cv::kLfStructure)) return false;
        forward = forward || (r.U16(8) & kPropertyForward);
        uint32_t at = 2 + TypeNamePosition(r.p + 2, r.size - 2);
        uint32_t size = r.size;
        if (at == 2 || at >= size) return false;
        const uint8_t *n = m.MapRange(im, t.record + at, 256);
        if (!n || at + 1u + n[0] > size) return false;
        names[i].assign(reinterpret_cast<const char *>(n + 1), n[0]);
    }
    return forward && names[0] == names[1];
}

} // namespace

uint16_t Reader::Impl::ThunkAdjust(Image &im, TypePart derived, TypePart base, const void *context, Address *a) {
    Record r;
    for (TypePart *t : {&derived, &base}) {
        if (t->index < cv::kFirstTypeIndex && t->record == 0) return 1;
        if (!SkipModifiers(im, t, &r)) return kErr | 1;
        if (t->index < cv::kFirstTypeIndex || (r.kind() != cv::kLfClass && r.kind() != cv::kLfStructure)) return 1;
    }
    if (SameClass(*this, im, derived.record, base.record)) return 1;
    struct Find {
        Reader::Impl *m;
        Image *im;
        uint32_t base;
        FieldVisit where;
        bool found = false;
    } f{this, &im, base.record, {}};
    int walked = WalkFieldList(im, derived.record, [](void *d, uint8_t event, const Subfield &field,
                                                      const FieldVisit &v) -> int {
        auto *x = static_cast<Find *>(d);
        if (event != kEventEnterBase) return 0;
        const uint8_t *p = x->m->MapRange(*x->im, field.offset, std::max<uint32_t>(field.length, 12));
        if (!p) return kWalkFailed;
        uint16_t index = get16(p + 2);
        uint32_t offset = 0;
        if (field.leaf == cv::kLfBClass && !ReadSize(p + 6, field.length - 6, &offset)) return kWalkFailed;
        uint32_t record = x->m->TypeRecordOffset(*x->im, index);
        if (record == 0 || !SameClass(*x->m, *x->im, record, x->base)) return 0;
        x->where = v;
        if (field.leaf == cv::kLfBClass) x->where.displacement += offset;
        else x->where = {v.holder, 0, field.offset};
        x->found = true;
        return 3;
    }, &f);
    if (walked != 0 && walked != 3) return kErr | 1;
    if (!f.found) return 1;
    int64_t moved = f.where.displacement;
    if (f.where.vbase != 0) {
        LocationList object;
        LocationMake(&object, false, *a);
        int32_t displacement = 0;
        if (uint16_t st = VirtualBaseDisplacement(im, f.where.vbase, context, object, &displacement)) return st;
        moved += displacement;
    }
    a->offset = static_cast<uint32_t>(a->offset + moved);
    return kOk;
}

uint16_t Reader::TypeThunkAdjust(const uint8_t *image, const uint8_t *derived, const uint8_t *base,
                                 const void *context, Address *a) {
    Image *im = impl_->ImageOf(image);
    return im ? impl_->ThunkAdjust(*im, GetType(derived), GetType(base), context, a) : kErr | 1;
}

} // namespace nebbin
