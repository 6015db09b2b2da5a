// C++ classes as CodeView field lists: direct bases at their offsets,
// virtual bases read through the object's table (g++ keeps their
// displacements in the virtual table, in front of where the object's first
// word points), data members, static members named Class::member, methods
// (overloads in one method list, virtual ones by their table entry), and
// the object's virtual-function table pointer with the table's shape.
#include <dwarf.h>

#include <functional>
#include <set>

#include "dipplugins/nebbin/cv_format.h"
#include "tools/dbginfo/cvtypes.h"

namespace cvfront {

namespace {

using cvwrite::Bytes;
using cvwrite::PadField;
using cvwrite::Put16;
using cvwrite::Put32;
using cvwrite::PutInteger;
using cvwrite::PutName;
using cvwrite::PutNumeric;
using dwarf_front::Access;

constexpr uint16_t kPointerNear32 = 10;
constexpr uint16_t kTableEntry = 0x0074;     // a 4-byte signed displacement
constexpr uint8_t kShapeNear32 = 5;           // a table entry: a near 32-bit pointer
constexpr int32_t kTableEntrySize = 4;
constexpr int kMaxBaseDepth = 16;
// Method properties (attribute bits 2-4).
constexpr uint16_t kPropPlain = 0, kPropStatic = 2, kPropIntroducing = 4;
constexpr unsigned kPropShift = 2;

uint16_t AccessBits(Access a) {
    switch (a) {
    case Access::kPrivate: return cv::kAccessPrivate;
    case Access::kProtected: return cv::kAccessProtected;
    default: return cv::kAccessPublic;
    }
}

std::string Named(Dwarf_Die *die) {
    std::string name = dwarf_front::QualifiedName(die);
    return name.empty() ? std::string("(anonymous class)") : name;
}

} // namespace

const dwarf_front::ClassInfo &Types::ClassOf(Dwarf_Die *die) {
    Dwarf_Off off = dwarf_dieoffset(die);
    auto it = classes_.find(off);
    if (it == classes_.end()) it = classes_.emplace(off, dwarf_front::ClassOf(die, program_)).first;
    return it->second;
}

uint16_t Types::BaseTablePointer() {
    if (table_entry_ == 0) {
        Bytes b;
        Put16(&b, cv::kLfPointer);
        Put16(&b, kPointerNear32);
        Put16(&b, kTableEntry);
        table_entry_ = Add(b);
    }
    return table_entry_;
}

// A class's virtual bases, each with the slot of its displacement in the
// table the object's first word points to. A class shares that table with
// the base at its start: that base's virtual bases are read through it as
// well; those of a base elsewhere in the object (which has a table of its
// own), and those of a virtual base, cannot be placed by CodeView's entries
// and are noted. A virtual base a direct base brings along is written just
// before that base, where gdb shows it (inside the first base that has it).
namespace {

struct VirtualBase {
    Dwarf_Die type;
    int32_t slot;
    Access access;
};

} // namespace

void Types::Bases(Dwarf_Die *die, const dwarf_front::ClassInfo &info, ClassFields *f) {
    std::set<Dwarf_Off> placed;
    std::vector<Dwarf_Die> unplaceable;
    auto add_virtual = [&](uint16_t leaf, const VirtualBase &v) {
        Dwarf_Die type = v.type;
        if (!placed.insert(dwarf_dieoffset(&type)).second) return;
        Put16(&f->list, leaf);
        Put16(&f->list, Index(&type));
        Put16(&f->list, BaseTablePointer());
        Put16(&f->list, AccessBits(v.access));
        PutNumeric(&f->list, 0); // the table pointer is the object's first word
        PutInteger(&f->list, v.slot / kTableEntrySize, true);
        PadField(&f->list);
        ++f->count;
    };
    // The virtual bases of a virtual base move with it.
    auto beyond = [&](Dwarf_Die *virtual_base) {
        for (const dwarf_front::BaseClass &vb : ClassOf(virtual_base).bases)
            if (vb.is_virtual) unplaceable.push_back(vb.type);
    };
    // The virtual bases a base brings along, through its own bases.
    std::function<void(const dwarf_front::ClassInfo &, bool, int)> inherited =
        [&](const dwarf_front::ClassInfo &ci, bool at_start, int depth) {
            if (depth > kMaxBaseDepth) return;
            for (const dwarf_front::BaseClass &b : ci.bases) {
                Dwarf_Die type = b.type;
                if (!b.is_virtual) {
                    inherited(ClassOf(&type), at_start && b.offset == 0, depth + 1);
                    continue;
                }
                if (at_start) add_virtual(cv::kLfIVBClass, {type, b.vbase_offset_slot, b.access});
                else unplaceable.push_back(type);
                beyond(&type);
            }
        };
    for (const dwarf_front::BaseClass &b : info.bases) {
        Dwarf_Die type = b.type;
        if (b.is_virtual) {
            add_virtual(cv::kLfVBClass, {type, b.vbase_offset_slot, b.access});
            beyond(&type);
            continue;
        }
        inherited(ClassOf(&type), b.offset == 0, 1);
        Put16(&f->list, cv::kLfBClass);
        Put16(&f->list, Index(&type));
        Put16(&f->list, AccessBits(b.access));
        PutNumeric(&f->list, b.offset);
        PadField(&f->list);
        ++f->count;
    }
    for (Dwarf_Die &v : unplaceable)
        if (placed.insert(dwarf_dieoffset(&v)).second)
            program_.drops.Note("virtual bases CodeView cannot place", Named(die) + ": " + Named(&v), true);
}

void Types::Members(const dwarf_front::ClassInfo &info, const std::string &owner, ClassFields *f) {
    for (const dwarf_front::DataMember &m : info.data) {
        Dwarf_Die die = m.die;
        uint16_t type = Of(&die);
        if (m.is_static) {
            if (!m.has_address) {
                program_.drops.Note("static members without storage", owner + "::" + m.name, true);
                continue;
            }
            Put16(&f->list, cv::kLfStMember);
            Put16(&f->list, type);
            Put16(&f->list, AccessBits(m.access));
            PutName(&f->list, m.name);
            PadField(&f->list);
            ++f->count;
            continue;
        }
        uint32_t at = m.offset;
        if (m.bit_field) {
            // A bit field: its first bit counted from the byte the member starts at.
            Bytes bf;
            Put16(&bf, cv::kLfBitfield);
            bf.push_back(static_cast<uint8_t>(m.bit_size));
            bf.push_back(static_cast<uint8_t>(m.bit_offset - 8 * m.offset));
            Put16(&bf, type);
            type = Add(bf);
        }
        Put16(&f->list, cv::kLfMember);
        Put16(&f->list, type);
        Put16(&f->list, AccessBits(m.access));
        PutNumeric(&f->list, at);
        PutName(&f->list, m.name);
        PadField(&f->list);
        ++f->count;
    }
}

uint16_t Types::TableSlots(Dwarf_Die *die, int depth) {
    Dwarf_Off off = dwarf_dieoffset(die);
    auto known = table_slots_.find(off);
    if (known != table_slots_.end()) return known->second;
    uint16_t slots = 0;
    if (depth <= kMaxBaseDepth) {
        const dwarf_front::ClassInfo &info = ClassOf(die);
        for (const dwarf_front::Method &m : info.methods)
            if (m.is_virtual && m.vtable_slot >= 0 && m.vtable_slot < 0xFFFF)
                slots = std::max<uint16_t>(slots, static_cast<uint16_t>(m.vtable_slot + 1));
        // The base at the object's start shares the table.
        for (const dwarf_front::BaseClass &b : info.bases) {
            Dwarf_Die type = b.type;
            if (!b.is_virtual && b.offset == 0) slots = std::max(slots, TableSlots(&type, depth + 1));
        }
    }
    table_slots_[off] = slots;
    return slots;
}

uint16_t Types::TableShape(uint16_t slots) {
    Bytes shape;
    Put16(&shape, cv::kLfVtShape);
    Put16(&shape, slots);
    for (uint16_t i = 0; i < slots; i += 2) shape.push_back(static_cast<uint8_t>(kShapeNear32 | (kShapeNear32 << 4)));
    return Add(shape);
}

void Types::Methods(const dwarf_front::ClassInfo &info, const std::string &owner, ClassFields *f) {
    struct Entry {
        uint16_t attr, type;
        int32_t slot; // -1: none
    };
    std::vector<std::pair<std::string, std::vector<Entry>>> by_name;
    for (const dwarf_front::Method &m : info.methods) {
        if (m.artificial) continue; // the compiler's own, which the user never wrote
        bool virtual_entry = m.is_virtual && m.vtable_slot >= 0;
        if (!virtual_entry && !m.has_routine) {
            program_.drops.Note("member functions the program has no code for", owner + "::" + m.name, false);
            continue;
        }
        uint16_t property = virtual_entry ? kPropIntroducing : m.is_static ? kPropStatic : kPropPlain;
        Dwarf_Die die = m.die;
        Entry e{static_cast<uint16_t>(AccessBits(m.access) | (property << kPropShift)), Procedure(&die),
                virtual_entry ? m.vtable_slot : -1};
        auto it = by_name.begin();
        while (it != by_name.end() && it->first != m.name) ++it;
        if (it == by_name.end()) it = by_name.insert(by_name.end(), {m.name, {}});
        it->second.push_back(e);
    }
    for (const auto &[name, entries] : by_name) {
        if (entries.size() == 1) {
            const Entry &e = entries.front();
            Put16(&f->list, cv::kLfOneMethod);
            Put16(&f->list, e.attr);
            Put16(&f->list, e.type);
            if (e.slot >= 0) Put32(&f->list, static_cast<uint32_t>(e.slot * kTableEntrySize));
        } else {
            Bytes list;
            Put16(&list, cv::kLfMethodList);
            for (const Entry &e : entries) {
                Put16(&list, e.attr);
                Put16(&list, e.type);
                if (e.slot >= 0) Put32(&list, static_cast<uint32_t>(e.slot * kTableEntrySize));
            }
            Put16(&f->list, cv::kLfMethod);
            Put16(&f->list, static_cast<uint16_t>(entries.size()));
            Put16(&f->list, Add(list));
        }
        PutName(&f->list, name);
        PadField(&f->list);
        ++f->count;
    }
}

} // namespace cvfront
