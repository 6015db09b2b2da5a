/*
 * Turns DWARF type entries into CodeView type records and hands back the 16-bit index of each. A
 * request enters at Of or Index, which looks the entry up by its DIE offset in done_ and otherwise
 * lets Build pick the encoder for its tag; the encoders ask for the types they refer to in the
 * same way, so the walk is recursive. Pointers and aggregates reserve their index before
 * descending, which is what ends the recursion on types that refer to themselves. Routine types
 * have a second cache, procedures_, keyed by declaration. Index 0 stands for a type that could not
 * be carried, and losses go to the program's drops.
 */
#include "tools/dbginfo/cvtypes.h"

#include <dwarf.h>

#include "dipplugins/nebbin/cv_format.h"

namespace cvfront {

namespace {

using cvwrite::Bytes;
using cvwrite::Put16;
using cvwrite::Put32;
using cvwrite::PutName;
using cvwrite::PutNumeric;
using dwarf_front::AttrUnsigned;
using dwarf_front::QualifiedName;
using dwarf_front::TypeOf;

constexpr uint16_t kVoid = 0x0003;
constexpr uint16_t kPointerNear32 = 10;
constexpr uint16_t kPropertyForward = 0x0080;
constexpr uint16_t kModifierConst = 1, kModifierVolatile = 2;
constexpr uint16_t kIndexType = 0x0074; // a 4-byte signed integer
constexpr uint32_t kLastTypeIndex = 0xFFFF;
// Bounds the walk through typedefs and qualifiers, so that a chain that loops in damaged debug
// information still ends.
constexpr int kMaxTypeDepth = 16;

std::string Name(Dwarf_Die *die) { return dwarf_front::AttrString(die, DW_AT_name); }

// The declaration a definition completes, or the DIE itself.
Dwarf_Die Declaration(Dwarf_Die *die) {
    Dwarf_Die at = *die;
    // An inlined or out-of-line copy names its origin, which may name the
    // declaration in turn.
    for (int depth = 0; depth < 8; ++depth) {
        Dwarf_Attribute attr;
        Dwarf_Die next;
        bool found = false;
        // A specification is preferred to an abstract origin when an entry has both. Each round
        // follows one link, and the eight rounds bound a chain that refers back to itself.
        for (int name : {DW_AT_specification, DW_AT_abstract_origin})
            if (!found && dwarf_attr(&at, name, &attr) && dwarf_formref_die(&attr, &next)) found = true;
        if (!found) break;
        at = next;
    }
    return at;
}

// The reserved real and complex types of the x86 sizes, by value size.
uint16_t RealIndex(bool complex, Dwarf_Word size) {
    Dwarf_Word part = complex ? size / 2 : size;
    uint16_t group = complex ? 0x0050 : 0x0040;
    if (part == 4) return group;
    if (part == 8) return static_cast<uint16_t>(group + 1);
    if (part == 10 || part == 12 || part == 16) return static_cast<uint16_t>(group + 2); // 80 bits, stored padded
    return 0;
}

// What a reserved real or complex type's value takes: less than its
// storage when the compiler pads an 80-bit real.
Dwarf_Word ReservedSize(uint16_t index) {
    switch (index) {
    case 0x0040: return 4;
    case 0x0041: return 8;
    case 0x0042: return 10;
    case 0x0050: return 8;
    case 0x0051: return 16;
    case 0x0052: return 20;
    default: return 0;
    }
}

// The entry behind typedefs and qualifiers.
Dwarf_Die Peeled(Dwarf_Die die) {
    for (int depth = 0; depth < kMaxTypeDepth; ++depth) {
        int tag = dwarf_tag(&die);
        if (tag != DW_TAG_typedef && tag != DW_TAG_const_type && tag != DW_TAG_volatile_type) break;
        if (!TypeOf(&die, &die)) break;
    }
    return die;
}

} // namespace

// Takes the entry that has a type, not the type itself: a variable, parameter, typedef or pointer.
// DWARF leaves the type attribute out for void, so its absence gives kVoid and not 0.
uint16_t Types::Of(Dwarf_Die *die) {
    Dwarf_Die t;
    return TypeOf(die, &t) ? Index(&t) : kVoid;
}

uint16_t Types::Index(Dwarf_Die *die) {
    Dwarf_Off off = dwarf_dieoffset(die);
    auto it = done_.find(off);
    if (it != done_.end()) return it->second;
    // Build can re-enter Index and add to done_, so the result is stored by key afterwards.
    // Entries that reserved an index are already there with this same value. A 0 is stored too, so
    // a type that cannot be carried is noted once per entry and not at each use.
    uint16_t index = Build(die);
    done_[off] = index;
    return index;
}

// Appends a finished record and returns its index, which is its position in the output plus
// kFirstTypeIndex. A record must therefore never be removed or moved once added. Callers complete
// the records they refer to first and build their own in a local buffer, so nested additions
// cannot mix with it.
uint16_t Types::Add(const Bytes &b) {
    // Type indices are 16 bits: types beyond them are left out, once noted.
    if (cv::kFirstTypeIndex + out_->size() > kLastTypeIndex) {
        if (!full_) program_.drops.Note("types beyond CodeView's 16-bit type indices", "the program's types", true);
        full_ = true;
        return 0;
    }
    out_->push_back(b);
    return static_cast<uint16_t>(cv::kFirstTypeIndex + out_->size() - 1);
}

// Holds a place with a two-byte dummy record until Fill replaces it. Between the two calls the
// index may be referred to, but the record's content is not yet valid.
uint16_t Types::Reserve() { return Add({0, 0}); }

void Types::Fill(uint16_t index, const Bytes &b) {
    // Reserve gives 0 when the index space is full; the test makes filling such an index do
    // nothing instead of reaching outside the table.
    if (index >= cv::kFirstTypeIndex) (*out_)[index - cv::kFirstTypeIndex] = b;
}

// Builds the type of a routine, member function or subroutine type. Parameters are read from the
// declaration, so a method's definition and its entry in the class share one record.
uint16_t Types::Procedure(Dwarf_Die *definition) {
    Dwarf_Die decl = Declaration(definition);
    Dwarf_Die *die = &decl;
    auto known = procedures_.find(dwarf_dieoffset(die));
    if (known != procedures_.end()) return known->second;
    std::vector<uint16_t> args;
    uint16_t this_type = 0;
    Dwarf_Die child;
    if (dwarf_child(die, &child) == 0) do {
            if (dwarf_tag(&child) != DW_TAG_formal_parameter) continue;
            // Only an artificial parameter ahead of all others is the object pointer; it goes to
            // the record's own field and is left out of the argument count. Later artificial
            // parameters are ordinary arguments.
            if (dwarf_hasattr(&child, DW_AT_artificial) && this_type == 0 && args.empty()) {
                this_type = Of(&child);
                continue;
            }
            args.push_back(Of(&child));
        } while (dwarf_siblingof(&child, &child) == 0);
    Dwarf_Die *scopes = nullptr;
    uint16_t owner = 0;
    // The first scope returned is the entry itself and the second its parent, so a class,
    // structure or union there makes this a member function. libdw allocates the array and leaves
    // it to the caller to free.
    int n = dwarf_getscopes_die(die, &scopes);
    if (n > 1 && (dwarf_tag(&scopes[1]) == DW_TAG_structure_type || dwarf_tag(&scopes[1]) == DW_TAG_class_type ||
                  dwarf_tag(&scopes[1]) == DW_TAG_union_type))
        owner = Index(&scopes[1]);
    free(scopes);
    // Building the class may have built this very declaration's type.
    known = procedures_.find(dwarf_dieoffset(die));
    if (known != procedures_.end()) return known->second;
    Bytes list;
    Put16(&list, cv::kLfArgList);
    Put16(&list, static_cast<uint16_t>(args.size()));
    for (uint16_t a : args) Put16(&list, a);
    uint16_t arglist = Add(list);
    Bytes b;
    Put16(&b, owner ? cv::kLfMFunction : cv::kLfProcedure);
    // Evaluating the return type may add records of its own, which is harmless because this record
    // is still local and gets its index only at the Add below.
    Put16(&b, Of(die));
    if (owner) {
        Put16(&b, owner);
        Put16(&b, this_type);
    }
    b.push_back(0); // near C call
    b.push_back(0);
    Put16(&b, static_cast<uint16_t>(args.size()));
    Put16(&b, arglist);
    if (owner) Put32(&b, 0); // this adjustment
    uint16_t index = Add(b);
    procedures_[dwarf_dieoffset(die)] = index;
    return index;
}

uint16_t Types::Base(Dwarf_Die *die) {
    Dwarf_Word enc = 0, size = 0;
    AttrUnsigned(die, DW_AT_encoding, &enc);
    AttrUnsigned(die, DW_AT_byte_size, &size);
    // The size picks the low digit and the encoding the group: a 4-byte signed integer is 0x0012,
    // an 8-byte unsigned one 0x0023. Any other size, such as a 16-byte integer, gives 0xFF and
    // ends up as index 0 with a drop noted.
    uint16_t code = size == 1 ? 0 : size == 2 ? 1 : size == 4 ? 2 : size == 8 ? 3 : 0xFF;
    uint16_t index = 0;
    switch (enc) {
    case DW_ATE_signed:
    case DW_ATE_signed_char: index = code == 0xFF ? 0 : static_cast<uint16_t>(0x0010 + code); break;
    case DW_ATE_unsigned:
    case DW_ATE_unsigned_char:
    case DW_ATE_UTF: index = code == 0xFF ? 0 : static_cast<uint16_t>(0x0020 + code); break;
    case DW_ATE_boolean: index = code == 0xFF ? 0 : static_cast<uint16_t>(0x0030 + code); break;
    case DW_ATE_float: index = RealIndex(false, size); break;
    case DW_ATE_complex_float: index = RealIndex(true, size); break;
    default: break;
    }
    if (index == 0) program_.drops.Note("types CodeView cannot carry", "base type " + Name(die), true);
    return index;
}

uint16_t Types::Build(Dwarf_Die *die) {
    switch (dwarf_tag(die)) {
    case DW_TAG_base_type: return Base(die);
    // CodeView has no record for a typedef here, so it takes the index of the type it names; the
    // name itself is written as a symbol by UserTypes.
    case DW_TAG_typedef: return Of(die);
    case DW_TAG_const_type:
    case DW_TAG_volatile_type: {
        Bytes b;
        Put16(&b, cv::kLfModifier);
        Put16(&b, dwarf_tag(die) == DW_TAG_const_type ? kModifierConst : kModifierVolatile);
        Put16(&b, Of(die));
        return Add(b);
    }
    case DW_TAG_pointer_type:
    case DW_TAG_reference_type:
    case DW_TAG_rvalue_reference_type: {
        uint16_t index = Reserve(); // the pointed-to type may point back
        done_[dwarf_dieoffset(die)] = index;
        Bytes b;
        Put16(&b, cv::kLfPointer);
        // The mode sits above the low five bits: a plain pointer stays 10, and both kinds of
        // reference become 10 | 32 = 42.
        uint16_t mode = dwarf_tag(die) == DW_TAG_pointer_type ? 0 : 1;
        Put16(&b, static_cast<uint16_t>(kPointerNear32 | (mode << 5)));
        Put16(&b, Of(die));
        Fill(index, b);
        return index;
    }
    case DW_TAG_structure_type:
    case DW_TAG_class_type:
    case DW_TAG_union_type: return Aggregate(die);
    case DW_TAG_enumeration_type: return Enumeration(die);
    case DW_TAG_array_type: return Array(die);
    case DW_TAG_subroutine_type: return Procedure(die);
    default: {
        std::string name = QualifiedName(die);
        char tag[32];
        std::snprintf(tag, sizeof tag, "type tag 0x%x", static_cast<unsigned>(dwarf_tag(die)));
        program_.drops.Note("types CodeView cannot carry", name.empty() ? std::string(tag) : name, true);
        return 0;
    }
    }
}

uint16_t Types::Enumeration(Dwarf_Die *die) {
    bool is_signed = dwarf_front::EnumIsSigned(die);
    Bytes fields;
    Put16(&fields, cv::kLfFieldList);
    uint16_t count = 0;
    Dwarf_Die child;
    if (dwarf_child(die, &child) == 0) do {
            // In this do-while, continue still runs the sibling step in the condition, so skipped
            // entries advance the walk.
            if (dwarf_tag(&child) != DW_TAG_enumerator) continue;
            Dwarf_Attribute attr;
            Dwarf_Sword v = 0;
            Dwarf_Word u = 0;
            if (!dwarf_attr(&child, DW_AT_const_value, &attr)) continue;
            // The sign decides how the constant is read: a single byte 0xFF is -1 for a signed
            // enumeration and 255 for an unsigned one.
            if (is_signed) dwarf_formsdata(&attr, &v);
            else if (dwarf_formudata(&attr, &u) == 0) v = static_cast<Dwarf_Sword>(u);
            Put16(&fields, cv::kLfEnumerate);
            Put16(&fields, cv::kAccessPublic);
            cvwrite::PutInteger(&fields, v, is_signed);
            PutName(&fields, Name(&child));
            cvwrite::PadField(&fields);
            ++count;
        } while (dwarf_siblingof(&child, &child) == 0);
    uint16_t list = Add(fields);
    Dwarf_Word size = 4;
    AttrUnsigned(die, DW_AT_byte_size, &size);
    Dwarf_Die t;
    uint16_t code = size == 1 ? 0 : size == 2 ? 1 : size == 8 ? 3 : 2;
    // Without an underlying type in the DWARF, one is made from sign and size: unsigned with 4
    // bytes gives 0x0022. Sizes other than 1, 2 and 8 count as 4.
    uint16_t underlying = TypeOf(die, &t) ? Index(&t) : static_cast<uint16_t>((is_signed ? 0x0010 : 0x0020) + code);
    Bytes b;
    Put16(&b, cv::kLfEnum);
    Put16(&b, count);
    Put16(&b, underlying);
    Put16(&b, list);
    Put16(&b, 0);
    PutName(&b, QualifiedName(die));
    return Add(b);
}

// An array of several dimensions is one record with its dimension record
// (constant upper bounds, the first dimension outermost). Elements the
// record would read at the wrong stride (an 80-bit real the compiler pads)
// take arrays of arrays instead, whose lengths tell the stride; a length
// that two strides divide cannot tell it, and the reader refuses the array.
uint16_t Types::Array(Dwarf_Die *die) {
    std::vector<uint32_t> counts = dwarf_front::ArrayCounts(die);
    uint16_t element = Of(die);
    Dwarf_Die et;
    Dwarf_Word esize = 0;
    if (TypeOf(die, &et)) {
        Dwarf_Die real = Peeled(et);
        Dwarf_Word s = 0;
        if (dwarf_aggregate_size(&real, &s) == 0) esize = s;
    }
    Dwarf_Word value_size = ReservedSize(element);
    // An 80-bit real stored in 12 bytes has a value size of 10 against an element size of 12, so
    // it is padded. Elements without a reserved real index have value size 0 and never are.
    bool padded = value_size != 0 && value_size != esize;
    // The last count is the innermost dimension, the one whose elements are the reals. Five reals
    // of 12 bytes take 60, which is also six of 10; four take 48, which 10 does not divide.
    if (padded && !counts.empty() && counts.back() % 5 == 0 && counts.back() != 0)
        program_.drops.Note("arrays of padded reals whose length CodeView leaves ambiguous", QualifiedName(die).empty()
                                                                                                 ? std::string("an array")
                                                                                                 : QualifiedName(die),
                            true);
    if (counts.size() > 1 && !padded) {
        Bytes dims;
        Put16(&dims, cv::kLfDimConU);
        Put16(&dims, static_cast<uint16_t>(counts.size()));
        Put16(&dims, kIndexType);
        // Upper bounds are counts less one: dimensions 2 and 3 are written as 1 and 2.
        for (uint32_t c : counts) Put32(&dims, c - 1);
        uint16_t bounds = Add(dims);
        Bytes b;
        Put16(&b, cv::kLfDimArray);
        Put16(&b, element);
        Put16(&b, bounds);
        PutName(&b, "");
        return Add(b);
    }
    uint32_t size = static_cast<uint32_t>(esize);
    // Runs from the innermost dimension outwards, each record becoming the element of the next.
    // With 12-byte elements and dimensions 2 and 3, the inner array is 36 bytes and the outer 72.
    // Without any dimension the element type itself is returned.
    for (size_t i = counts.size(); i-- > 0;) {
        size *= counts[i];
        Bytes b;
        Put16(&b, cv::kLfArray);
        Put16(&b, element);
        Put16(&b, kIndexType);
        PutNumeric(&b, size);
        PutName(&b, "");
        element = Add(b);
    }
    return element;
}

uint16_t Types::Aggregate(Dwarf_Die *die) {
    // The index is published before bases, members and methods are walked, so a reference back to
    // this type finds it in done_. The field list consequently gets a higher index than the
    // aggregate that refers to it.
    uint16_t index = Reserve();
    done_[dwarf_dieoffset(die)] = index;
    int tag = dwarf_tag(die);
    bool forward = dwarf_hasattr(die, DW_AT_declaration) != 0;
    std::string owner = QualifiedName(die);
    ClassFields f;
    Put16(&f.list, cv::kLfFieldList);
    if (!forward) {
        const dwarf_front::ClassInfo info = ClassOf(die);
        Bases(die, info, &f);
        // The object's table pointer (its first word) and the table's shape.
        if (uint16_t slots = TableSlots(die, 0)) {
            f.shape = TableShape(slots);
            Bytes pointer;
            Put16(&pointer, cv::kLfPointer);
            Put16(&pointer, kPointerNear32);
            Put16(&pointer, f.shape);
            Put16(&f.list, cv::kLfVFuncTab);
            Put16(&f.list, Add(pointer));
            cvwrite::PadField(&f.list);
            ++f.count;
        }
        Members(info, owner, &f);
        Methods(info, owner, &f);
    }
    // A mere declaration has no field list, so it refers to list 0, keeps a count of 0 and carries
    // the forward property.
    uint16_t list = forward ? 0 : Add(f.list);
    Dwarf_Word size = 0;
    AttrUnsigned(die, DW_AT_byte_size, &size);
    Bytes b;
    uint16_t leaf = tag == DW_TAG_union_type ? cv::kLfUnion : tag == DW_TAG_class_type ? cv::kLfClass
                                                                                      : cv::kLfStructure;
    Put16(&b, leaf);
    Put16(&b, f.count);
    Put16(&b, list);
    Put16(&b, forward ? kPropertyForward : 0);
    // The union record has neither a derivation list nor a table shape; writing them would shift
    // the size and name that follow.
    if (leaf != cv::kLfUnion) {
        Put16(&b, 0); // derivation list
        Put16(&b, f.shape);
    }
    PutNumeric(&b, static_cast<uint32_t>(size));
    if (owner.size() > 255) program_.drops.Note("names longer than CodeView carries", owner, false);
    PutName(&b, owner);
    Fill(index, b);
    return index;
}

} // namespace cvfront
