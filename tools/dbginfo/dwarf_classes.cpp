// C++ classes in g++'s DWARF: bases (direct and virtual), data members
// (static ones with their storage), member functions (virtual ones with
// their virtual-table slot, and the code the program has for them), and the
// object of a member function.
#include <dwarf.h>

#include "tools/dbginfo/dwarf_front.h"

namespace dwarf_front {
namespace {

constexpr int kMaxTypeDepth = 16;

bool Flag(Dwarf_Die *die, int name) {
    Dwarf_Attribute attr;
    bool value = false;
    return dwarf_attr_integrate(die, name, &attr) && dwarf_formflag(&attr, &value) == 0 && value;
}

bool PeelQualifiers(Dwarf_Die *type) {
    for (int depth = 0; depth < kMaxTypeDepth; ++depth) {
        int tag = dwarf_tag(type);
        if (tag != DW_TAG_const_type && tag != DW_TAG_volatile_type) return true;
        if (!TypeOf(type, type)) return false;
    }
    return false;
}

std::string Described(Dwarf_Die *cls) {
    std::string name = QualifiedName(cls);
    return name.empty() ? std::string("(anonymous class)") : name;
}

// The data_member_location of a virtual base, as g++ writes it: the object
// (pushed by the consumer) duplicated, its first word read (the table
// pointer), the displacement slot's distance subtracted, that word read and
// added to the object. False for any other expression.
bool VirtualBaseSlot(const Dwarf_Op *ops, size_t n, int32_t *slot) {
    if (n != 6 || ops[0].atom != DW_OP_dup || ops[1].atom != DW_OP_deref || ops[3].atom != DW_OP_minus ||
        ops[4].atom != DW_OP_deref || ops[5].atom != DW_OP_plus)
        return false;
    Dwarf_Word distance;
    if (ops[2].atom >= DW_OP_lit0 && ops[2].atom <= DW_OP_lit31) distance = ops[2].atom - DW_OP_lit0;
    else if (ops[2].atom == DW_OP_constu || ops[2].atom == DW_OP_const1u || ops[2].atom == DW_OP_const2u ||
             ops[2].atom == DW_OP_const4u)
        distance = ops[2].number;
    else return false;
    if (distance > 0x7FFFFFFF) return false;
    *slot = -static_cast<int32_t>(distance);
    return true;
}

// A member's offset in the object: a constant, or an expression that is one.
bool MemberOffset(Dwarf_Die *die, uint32_t *offset) {
    Dwarf_Attribute attr;
    *offset = 0;
    if (!dwarf_attr(die, DW_AT_data_member_location, &attr)) return true;  // a union's members
    Dwarf_Word value;
    if (dwarf_whatform(&attr) != DW_FORM_exprloc && dwarf_formudata(&attr, &value) == 0) {
        *offset = static_cast<uint32_t>(value);
        return true;
    }
    Dwarf_Op *ops = nullptr;
    size_t n = 0;
    if (dwarf_getlocation(&attr, &ops, &n) != 0) return false;
    if (n == 1 && ops[0].atom == DW_OP_plus_uconst) {
        *offset = static_cast<uint32_t>(ops[0].number);
        return true;
    }
    return false;
}

bool Base(Dwarf_Die *child, bool in_class, const std::string &owner, Program &program, BaseClass *out) {
    if (!TypeOf(child, &out->type)) return false;
    out->access = AccessOf(child, in_class);
    Dwarf_Word virtuality = DW_VIRTUALITY_none;
    AttrUnsigned(child, DW_AT_virtuality, &virtuality);
    out->is_virtual = virtuality != DW_VIRTUALITY_none;
    if (!out->is_virtual) {
        if (MemberOffset(child, &out->offset)) return true;
        program.drops.Note("bases placed by an expression", owner + ": " + Described(&out->type), true);
        return false;
    }
    Dwarf_Attribute attr;
    Dwarf_Op *ops = nullptr;
    size_t n = 0;
    if (dwarf_attr(child, DW_AT_data_member_location, &attr) && dwarf_getlocation(&attr, &ops, &n) == 0 &&
        VirtualBaseSlot(ops, n, &out->vbase_offset_slot))
        return true;
    program.drops.Note("virtual bases of an unknown layout", owner + ": " + Described(&out->type), true);
    return false;
}

// Bit fields count from the start of the object: DWARF 5's data_bit_offset,
// or DWARF 4's bit offset from the most significant bit of the storage unit.
void BitPlace(Dwarf_Die *child, DataMember *m) {
    Dwarf_Word bit_size = 0, bit_offset = 0, old_offset = 0, unit = 4;
    if (!AttrUnsigned(child, DW_AT_bit_size, &bit_size)) return;
    m->bit_field = true;
    m->bit_size = static_cast<uint32_t>(bit_size);
    if (AttrUnsigned(child, DW_AT_data_bit_offset, &bit_offset)) {
    } else if (AttrUnsigned(child, DW_AT_bit_offset, &old_offset)) {
        AttrUnsigned(child, DW_AT_byte_size, &unit);
        bit_offset = m->offset * 8 + unit * 8 - old_offset - bit_size;
    } else {
        bit_offset = m->offset * 8;
    }
    m->bit_offset = static_cast<uint32_t>(bit_offset);
    m->offset = m->bit_offset / 8;
}

bool Data(Dwarf_Die *child, int tag, bool in_class, const std::string &owner, Program &program, DataMember *m) {
    m->name = AttrString(child, DW_AT_name);
    m->die = *child;
    m->access = AccessOf(child, in_class);
    m->artificial = Flag(child, DW_AT_artificial);
    // DWARF 5 declares a static member as a variable of the class, DWARF 4 as
    // a member that is only declared; its definition lies outside the class.
    m->is_static = tag == DW_TAG_variable || dwarf_hasattr(child, DW_AT_declaration);
    if (m->is_static) {
        auto at = program.static_of_declaration.find(dwarf_dieoffset(child));
        m->has_address = at != program.static_of_declaration.end();
        if (m->has_address) m->address = at->second;
        return true;
    }
    if (!MemberOffset(child, &m->offset)) {
        program.drops.Note("members placed by an expression", owner + "::" + m->name, true);
        return false;
    }
    BitPlace(child, m);
    return true;
}

Method MethodOf(Dwarf_Die *child, bool in_class, Program &program) {
    Method m;
    m.name = AttrString(child, DW_AT_name);
    m.linkage = AttrString(child, DW_AT_linkage_name);
    m.die = *child;
    m.access = AccessOf(child, in_class);
    m.artificial = Flag(child, DW_AT_artificial);
    Dwarf_Die object;
    m.is_static = !ObjectClassOf(child, &object);
    Dwarf_Word virtuality = DW_VIRTUALITY_none;
    AttrUnsigned(child, DW_AT_virtuality, &virtuality);
    m.is_virtual = virtuality != DW_VIRTUALITY_none;
    Dwarf_Attribute attr;
    Dwarf_Op *ops = nullptr;
    size_t n = 0;
    if (m.is_virtual && dwarf_attr(child, DW_AT_vtable_elem_location, &attr) && dwarf_getlocation(&attr, &ops, &n) == 0 &&
        n == 1 && ops[0].atom == DW_OP_constu)
        m.vtable_slot = static_cast<int32_t>(ops[0].number);
    auto at = program.routine_of_declaration.find(dwarf_dieoffset(child));
    m.has_routine = at != program.routine_of_declaration.end();
    if (m.has_routine) m.routine = at->second;
    return m;
}

}  // namespace

Access AccessOf(Dwarf_Die *member, bool in_class) {
    Dwarf_Word access = 0;
    if (!AttrUnsigned(member, DW_AT_accessibility, &access)) return in_class ? Access::kPrivate : Access::kPublic;
    if (access == DW_ACCESS_private) return Access::kPrivate;
    if (access == DW_ACCESS_protected) return Access::kProtected;
    return Access::kPublic;
}

bool ObjectClassOf(Dwarf_Die *routine, Dwarf_Die *object_class) {
    Dwarf_Attribute attr;
    Dwarf_Die pointer, type;
    if (!dwarf_attr_integrate(routine, DW_AT_object_pointer, &attr) || dwarf_formref_die(&attr, &pointer) == nullptr ||
        !TypeOf(&pointer, &type))
        return false;
    // `this` is a (const) pointer to the class, perhaps to its const or
    // volatile form.
    if (!PeelQualifiers(&type) || dwarf_tag(&type) != DW_TAG_pointer_type || !TypeOf(&type, &type) ||
        !PeelQualifiers(&type))
        return false;
    *object_class = type;
    return true;
}

ClassInfo ClassOf(Dwarf_Die *die, Program &program) {
    ClassInfo info;
    bool in_class = dwarf_tag(die) == DW_TAG_class_type;
    std::string owner = Described(die);
    Dwarf_Die child;
    if (dwarf_child(die, &child) != 0) return info;
    do {
        int tag = dwarf_tag(&child);
        if (tag == DW_TAG_inheritance) {
            BaseClass b;
            if (Base(&child, in_class, owner, program, &b)) info.bases.push_back(b);
        } else if (tag == DW_TAG_member || tag == DW_TAG_variable) {
            DataMember m;
            if (Data(&child, tag, in_class, owner, program, &m)) info.data.push_back(m);
        } else if (tag == DW_TAG_subprogram) {
            info.methods.push_back(MethodOf(&child, in_class, program));
        }
    } while (dwarf_siblingof(&child, &child) == 0);
    return info;
}

}  // namespace dwarf_front
