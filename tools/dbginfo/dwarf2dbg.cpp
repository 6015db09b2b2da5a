
// dwarf2dbg: the own debug format's writer over the DWARF front end
// (dwarf_front.h) of a 32-bit program (gcc -m32 -g): modules, global
// symbols, the address map, source lines, procedures with their blocks,
// parameters and locals, and types as far as the format carries them. The
// result goes to a separate symbol file or is appended to the program.
// With --codeview the same reading goes to the CodeView writer instead
// (cvfront.h), whose block may also be placed in a PE32 executable.
//
// Conventions of the output: one segment for the flat 32-bit address space,
// numbered as the program's loadable segment that holds its code (the trap
// maps segment n to the n-th loadable segment, so code addresses get the code
// selector); locals start with a base record at that segment's offset 0, so
// procedure starts are link-time addresses; frame-relative locations count
// from the frame pointer (EBP), placed from the call-frame information.
#include <dwarf.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "dig/option_words.h"
#include "tools/dbginfo/cvfront.h"
#include "tools/dbginfo/dbgwriter.h"
#include "tools/dbginfo/dwarf_front.h"
#include "tools/dbginfo/pe_attach.h"

namespace {

using dbginfo::AppendRecord;
using dbginfo::Put16;
using dbginfo::Put32;
using dbginfo::PutIndex;
using Bytes = std::vector<uint8_t>;

// The segment number every address carries (see above); set from the
// program's headers before anything is written.
uint16_t kSegment = 1;
constexpr size_t kItemLimit = 60000;
// A locals item is read as one item: what its records may take.
constexpr size_t kLocalsLimit = 65000;

void PutName(Bytes *b, const std::string &name, size_t room) {
    size_t n = std::min(name.size(), room);
    b->insert(b->end(), name.begin(), name.begin() + static_cast<long>(n));
}

using dwarf_front::AttrString;
using dwarf_front::AttrUnsigned;
using dwarf_front::TypeOf;
using dwarf_front::VarLocation;

// Location operations of the own format.
constexpr uint8_t kOpFrame8 = 0x10, kOpFrame32 = 0x12, kOpStatic32 = 0x21, kOpConst32 = 0x24;
constexpr uint8_t kOpRegister = 0x30, kOpRead16 = 0x60, kOpRead32 = 0x61, kOpMaskByte = 0x64, kOpAdd = 0x69;
constexpr uint8_t kOpLengthPrefix = 0x80;
constexpr size_t kMaxPrefixed = 0x7F;
constexpr uint8_t kReturnInstructionSize = 1;  // the near return gcc closes a routine with
constexpr int32_t kReturnAddressBelowCfa = 4;

// Where the return address lies from the routine's frame pointer; 0 where the
// frame is not the frame pointer's or is not known.
uint32_t ReturnAddressOffset(const dwarf_front::FrameRule &frame) {
    if (frame.kind != dwarf_front::FrameRule::kFramePointer) return 0;
    return static_cast<uint32_t>(frame.cfa_from_ebp - kReturnAddressBelowCfa);
}

// The format's register numbers of the DWARF registers 0-7 (eax, ecx, edx,
// ebx, esp, ebp, esi, edi).
constexpr uint8_t kRegisterOf[8] = {28, 30, 31, 29, 35, 34, 32, 33};
constexpr uint8_t kFormatEax = 28, kFormatEdx = 31, kFormatSt0 = 20;

// Where a routine's result comes back under the i386 System V convention:
// integers and pointers in eax (8 bytes in edx:eax, the low half first),
// reals in st0. A structure, union or class comes back in memory the caller
// provides: its address goes first on the stack (the hidden pointer, a near
// 4-byte one, as the register eax's size says) and comes back in eax. One
// of no type gets an expression that places nothing, so that the debugger
// refuses to read it rather than guess.
constexpr uint8_t kOpHiddenNearPointer = 0x50;

Bytes ReturnLocation(Dwarf_Die *routine) {
    Bytes none{static_cast<uint8_t>(kOpLengthPrefix | 1)};
    Dwarf_Die type_die, peeled;
    if (!TypeOf(routine, &type_die) || dwarf_peel_type(&type_die, &peeled) != 0) return none;
    Dwarf_Word size = 0;
    AttrUnsigned(&peeled, DW_AT_byte_size, &size);
    switch (dwarf_tag(&peeled)) {
    case DW_TAG_structure_type:
    case DW_TAG_class_type:
    case DW_TAG_union_type: return {kOpHiddenNearPointer, kFormatEax};
    case DW_TAG_pointer_type:
    case DW_TAG_reference_type:
    case DW_TAG_rvalue_reference_type: return {kOpRegister, kFormatEax};
    case DW_TAG_enumeration_type: break;
    case DW_TAG_base_type: {
        Dwarf_Word encoding = 0;
        AttrUnsigned(&peeled, DW_AT_encoding, &encoding);
        if (encoding == DW_ATE_float) return {kOpRegister, kFormatSt0};
        if (encoding == DW_ATE_complex_float) return none;
        break;
    }
    default: return none;
    }
    if (size == 8) return {static_cast<uint8_t>(kOpRegister | 1), kFormatEax, kFormatEdx};
    if (size >= 1 && size <= 4) return {kOpRegister, kFormatEax};
    return none;
}

void PutFrame(Bytes *e, int32_t off) {
    if (off >= -128 && off <= 127) {
        e->push_back(kOpFrame8);
        e->push_back(static_cast<uint8_t>(off));
    } else {
        e->push_back(kOpFrame32);
        Put32(e, static_cast<uint32_t>(off));
    }
}

// Several operations go behind a length byte.
Bytes Prefixed(const Bytes &ops) {
    Bytes e{static_cast<uint8_t>(kOpLengthPrefix | (ops.size() + 1))};
    e.insert(e.end(), ops.begin(), ops.end());
    return e;
}

// The operations of a computed address, behind their length byte; empty
// when they do not fit one expression.
Bytes ComputedLocation(const std::vector<dwarf_front::AddressOp> &steps) {
    using dwarf_front::AddressOp;
    Bytes ops;
    for (const AddressOp &s : steps) {
        switch (s.kind) {
        case AddressOp::kFrame: PutFrame(&ops, static_cast<int32_t>(s.value)); break;
        case AddressOp::kFrameIndirect:
            PutFrame(&ops, static_cast<int32_t>(s.value));
            ops.push_back(kOpRead32);
            break;
        case AddressOp::kRegisterValue:
            if (s.value < 0 || s.value >= 8) return {};
            ops.push_back(kOpRegister);
            ops.push_back(kRegisterOf[s.value]);
            ops.push_back(kOpRead32);
            break;
        case AddressOp::kConstant:
            ops.push_back(kOpConst32);
            Put32(&ops, static_cast<uint32_t>(s.value));
            break;
        case AddressOp::kStatic:
            ops.push_back(kOpStatic32);
            Put32(&ops, static_cast<uint32_t>(s.value));
            Put16(&ops, kSegment);
            break;
        case AddressOp::kAdd: ops.push_back(kOpAdd); break;
        case AddressOp::kRead:
            ops.push_back(s.value == 2 ? kOpRead16 : kOpRead32);
            if (s.value == 1) ops.push_back(kOpMaskByte);
            break;
        }
    }
    if (ops.size() + 1 > kMaxPrefixed) return {};
    return Prefixed(ops);
}

// The own format's location expression (empty when there is none).
Bytes Location(const VarLocation &l) {
    Bytes e;
    switch (l.kind) {
    case VarLocation::kStatic:
        e.push_back(kOpStatic32);
        Put32(&e, l.address);
        Put16(&e, kSegment);
        break;
    case VarLocation::kFrame: PutFrame(&e, l.offset); break;
    case VarLocation::kFrameIndirect: {
        // [EBP + slot] is the frame's CFA; the variable lies at an offset from it.
        Bytes ops;
        PutFrame(&ops, l.slot);
        ops.push_back(kOpRead32);
        ops.push_back(kOpConst32);
        Put32(&ops, static_cast<uint32_t>(l.offset));
        ops.push_back(kOpAdd);
        e = Prefixed(ops);
        break;
    }
    case VarLocation::kRegister:
        if (l.reg < 8) e = {kOpRegister, kRegisterOf[l.reg]};
        break;
    case VarLocation::kRegisterBased: {
        if (l.reg >= 8) break;
        Bytes ops{kOpRegister, kRegisterOf[l.reg], kOpRead32, kOpConst32};
        Put32(&ops, static_cast<uint32_t>(l.offset));
        ops.push_back(kOpAdd);
        e = Prefixed(ops);
        break;
    }
    case VarLocation::kComputed: e = ComputedLocation(l.ops); break;
    case VarLocation::kNone: break;
    }
    return e;
}

// The types of one module, numbered as the format numbers its records.
class TypeTable {
public:
    static constexpr uint16_t kStructTag = 1, kUnionTag = 2, kEnumTag = 3, kClassTag = 4;
    static constexpr uint8_t kEnumConst32 = 0x53, kEnumConst64 = 0x54;

    // C++ (`cplusplus`) names a class, structure, union or enumeration by its
    // name alone as well: each gets a type name besides its tag name.
    TypeTable(dwarf_front::Program *program, bool cplusplus) : program_(program), cplusplus_(cplusplus) {
        for (const char *tag : {"struct", "union", "enum", "class"}) {
            Bytes b;
            PutName(&b, tag, 250);
            AppendRecord(&head_, 0x11, b);
        }
        next_ = 5;
    }

    uint16_t Void() {
        if (void_ == 0) {
            void_ = Reserve(1);
            Bytes b{0x30};
            PutName(&b, "void", 250);
            Group g;
            AppendRecord(&g.bytes, 0x10, b);
            Place(void_, std::move(g));
        }
        return void_;
    }

    // The index of a DIE's type (0 when it has none that the format carries).
    uint16_t Of(Dwarf_Die *die) {
        Dwarf_Die t;
        if (!TypeOf(die, &t)) return Void();
        return Index(&t);
    }

    uint16_t Index(Dwarf_Die *die) {
        for (int depth = 0; depth < 16; ++depth) {
            int tag = dwarf_tag(die);
            if (tag != DW_TAG_const_type && tag != DW_TAG_volatile_type && tag != DW_TAG_restrict_type &&
                tag != DW_TAG_atomic_type)
                break;
            Dwarf_Die t;
            if (!TypeOf(die, &t)) return Void();
            *die = t;
        }
        Dwarf_Off off = dwarf_dieoffset(die);
        auto it = memo_.find(off);
        if (it != memo_.end()) return it->second;
        if (next_ > 0x7F00) return Void();
        int tag = dwarf_tag(die);
        int count = 1;
        std::string name = AttrString(die, DW_AT_name);
        if ((tag == DW_TAG_structure_type || tag == DW_TAG_class_type || tag == DW_TAG_union_type ||
             tag == DW_TAG_enumeration_type) &&
            !name.empty())
            count = cplusplus_ ? 3 : 2;
        if (tag == DW_TAG_array_type) {
            count = 0;
            Dwarf_Die child;
            if (dwarf_child(die, &child) == 0) do {
                    if (dwarf_tag(&child) == DW_TAG_subrange_type) ++count;
                } while (dwarf_siblingof(&child, &child) == 0);
            if (count == 0) count = 1;
        }
        uint16_t index = Reserve(count);
        memo_[off] = index;
        Place(index, Build(die, tag, index, name));
        return index;
    }

    // The items: tag keywords, the source-file reference, then every group.
    std::vector<Bytes> Items(bool file_table) {
        std::vector<Bytes> items(1, head_);
        if (file_table) {
            Bytes b;
            Put32(&b, 0);
            AppendRecord(&items[0], 0x13, b);
        }
        for (auto &[index, g] : groups_) {
            if (items.back().size() + g.bytes.size() > kItemLimit) items.emplace_back();
            items.back().insert(items.back().end(), g.bytes.begin(), g.bytes.end());
        }
        AppendRecord(&items.back(), 0x14, {});
        return items;
    }

private:
    struct Group {
        Bytes bytes;
    };

    uint16_t Reserve(int count) {
        uint16_t i = next_;
        next_ = static_cast<uint16_t>(next_ + count);
        return i;
    }
    void Place(uint16_t index, Group g) { groups_[index] = std::move(g); }

    static uint8_t ScalarCode(Dwarf_Die *die) {
        Dwarf_Word enc = 0, size = 4;
        AttrUnsigned(die, DW_AT_encoding, &enc);
        AttrUnsigned(die, DW_AT_byte_size, &size);
        uint8_t kind = 0;
        switch (enc) {
        case DW_ATE_unsigned:
        case DW_ATE_unsigned_char:
        case DW_ATE_boolean: kind = 1; break;
        case DW_ATE_float: kind = 2; break;
        case DW_ATE_complex_float: kind = 4; break;
        default: kind = 0; break;
        }
        if (size == 0) size = 1;
        return static_cast<uint8_t>((kind << 4) | ((size - 1) & 0x0F));
    }

    Group Build(Dwarf_Die *die, int tag, uint16_t index, const std::string &name) {
        Group g;
        switch (tag) {
        case DW_TAG_base_type: {
            Bytes b{ScalarCode(die)};
            PutName(&b, name, 250);
            AppendRecord(&g.bytes, 0x10, b);
            break;
        }
        case DW_TAG_typedef: {
            Bytes b;
            PutIndex(&b, 0);
            PutIndex(&b, Of(die));
            PutName(&b, name, 240);
            AppendRecord(&g.bytes, 0x12, b);
            break;
        }
        case DW_TAG_pointer_type: {
            Bytes b;
            PutIndex(&b, Of(die));
            AppendRecord(&g.bytes, kPointerNear32, b);
            break;
        }
        case DW_TAG_reference_type:
        case DW_TAG_rvalue_reference_type: {
            Bytes b;
            PutIndex(&b, Of(die));
            AppendRecord(&g.bytes, kReferenceNear32, b);
            break;
        }
        case DW_TAG_structure_type:
        case DW_TAG_class_type:
        case DW_TAG_union_type:
        case DW_TAG_enumeration_type: {
            if (!name.empty()) {
                Bytes b;
                PutIndex(&b, tag == DW_TAG_structure_type ? kStructTag
                             : tag == DW_TAG_class_type   ? kClassTag
                             : tag == DW_TAG_union_type   ? kUnionTag
                                                          : kEnumTag);
                uint16_t body = static_cast<uint16_t>(index + (cplusplus_ ? 2 : 1));
                PutIndex(&b, body);
                PutName(&b, name, 240);
                AppendRecord(&g.bytes, 0x12, b);
                if (cplusplus_) {
                    Bytes plain;
                    PutIndex(&plain, 0);
                    PutIndex(&plain, body);
                    PutName(&plain, name, 240);
                    AppendRecord(&g.bytes, 0x12, plain);
                }
            }
            if (tag == DW_TAG_enumeration_type) Enumeration(die, &g);
            else Structure(die, &g);
            break;
        }
        case DW_TAG_array_type:
            Array(die, index, &g);
            break;
        case DW_TAG_subroutine_type:
        case DW_TAG_subprogram: {
            Bytes b;
            PutIndex(&b, Of(die));
            std::vector<uint16_t> parms;
            Dwarf_Die child;
            if (dwarf_child(die, &child) == 0) do {
                    if (dwarf_tag(&child) == DW_TAG_formal_parameter) parms.push_back(Of(&child));
                } while (dwarf_siblingof(&child, &child) == 0);
            if (parms.size() > 100) parms.resize(100);
            b.push_back(static_cast<uint8_t>(parms.size()));
            for (uint16_t p : parms) PutIndex(&b, p);
            AppendRecord(&g.bytes, 0x70, b);
            break;
        }
        default: {
            // A type the format has no record for reads as void: a value of
            // it is refused, and the user is told here.
            if (tag != DW_TAG_unspecified_type)
                program_->drops.Note("types the format cannot carry", TypeTagText(tag) + " " + name, true);
            Bytes b{0x30};
            PutName(&b, "void", 250);
            AppendRecord(&g.bytes, 0x10, b);
            break;
        }
        }
        return g;
    }

    static std::string TypeTagText(int tag) {
        switch (tag) {
        case DW_TAG_ptr_to_member_type: return "a pointer to member";
        case DW_TAG_string_type: return "a string type";
        case DW_TAG_set_type: return "a set type";
        case DW_TAG_subrange_type: return "a subrange type";
        case DW_TAG_file_type: return "a file type";
        default: {
            char text[32];
            std::snprintf(text, sizeof text, "type tag 0x%x", static_cast<unsigned>(tag));
            return text;
        }
        }
    }

    // A structure, class or union: its bases, data members and member
    // functions, each one record. Public members in the object keep the plain
    // offset records; the others say their access, static ones and member
    // functions say where they lie by an expression: a static address, or a
    // virtual function's entry in the object's virtual table.
    void Structure(Dwarf_Die *die, Group *g) {
        Dwarf_Word size = 0;
        AttrUnsigned(die, DW_AT_byte_size, &size);
        dwarf_front::ClassInfo info = dwarf_front::ClassOf(die, *program_);
        std::string owner = dwarf_front::QualifiedName(die);
        std::vector<std::pair<uint8_t, Bytes>> members;
        for (const dwarf_front::BaseClass &base : info.bases) {
            Bytes b = base.is_virtual ? VirtualBaseDisplacement(base.vbase_offset_slot) : ConstantExpression(base.offset);
            Dwarf_Die type = base.type;
            PutIndex(&b, Index(&type));
            members.emplace_back(kRecBase, b);
        }
        for (const dwarf_front::DataMember &m : info.data) {
            Dwarf_Die type_die = m.die;
            uint16_t type = Of(&type_die);
            uint8_t attributes = Attributes(m.access, m.artificial);
            Bytes b;
            uint8_t kind;
            if (m.is_static) {
                if (!m.has_address) {
                    program_->drops.Note("static members without storage", owner + "::" + m.name, true);
                    continue;
                }
                kind = kRecPlaced;
                b.push_back(attributes);
                Bytes where = StaticAddress(m.address);
                b.insert(b.end(), where.begin(), where.end());
            } else if (m.access == dwarf_front::Access::kPublic && !m.artificial) {
                kind = m.bit_field ? kRecBitField32 : kRecMember32;
                Put32(&b, m.offset);
                if (m.bit_field) {
                    b.push_back(static_cast<uint8_t>(m.bit_offset % 8));
                    b.push_back(static_cast<uint8_t>(m.bit_size));
                }
            } else {
                kind = m.bit_field ? kRecPlacedBits : kRecPlaced;
                b.push_back(attributes);
                Bytes where = ObjectOffset(m.offset);
                b.insert(b.end(), where.begin(), where.end());
                if (m.bit_field) {
                    b.push_back(static_cast<uint8_t>(m.bit_offset % 8));
                    b.push_back(static_cast<uint8_t>(m.bit_size));
                }
            }
            PutIndex(&b, type);
            PutName(&b, m.name, 240);
            members.emplace_back(kind, b);
        }
        for (const dwarf_front::Method &m : info.methods) {
            if (m.artificial) continue;  // the compiler's own, which the user never wrote
            Bytes where;
            if (m.is_virtual && m.vtable_slot >= 0) {
                where = VirtualFunction(m.vtable_slot);
            } else if (m.has_routine) {
                where = StaticAddress(program_->routines[m.routine].low);
            } else {
                program_->drops.Note("member functions the program has no code for", owner + "::" + m.name, false);
                continue;
            }
            Bytes b{Attributes(m.access, false)};
            b.insert(b.end(), where.begin(), where.end());
            Dwarf_Die declaration = m.die;
            PutIndex(&b, Index(&declaration));
            PutName(&b, m.name, 240);
            members.emplace_back(kRecPlaced, b);
        }
        Bytes head;
        Put16(&head, static_cast<uint16_t>(members.size()));
        Put32(&head, static_cast<uint32_t>(size));
        AppendRecord(&g->bytes, 0x60, head);
        for (const auto &[kind, m] : members) AppendRecord(&g->bytes, kind, m);
    }

    // Member records and their attribute bits.
    static constexpr uint8_t kRecMember32 = 0x63, kRecBitField32 = 0x66, kRecPlaced = 0x67, kRecPlacedBits = 0x68,
                             kRecBase = 0x69;
    static constexpr uint8_t kAttrArtificial = 0x01, kAttrPublic = 0x02, kAttrProtected = 0x04, kAttrPrivate = 0x08;
    // Pointer records: near 32-bit pointer and reference.
    static constexpr uint8_t kPointerNear32 = 0x46, kReferenceNear32 = 0x48;
    static constexpr uint8_t kOpConst8 = 0x22, kOpMakeAddress = 0x66, kOpExchange = 0x68;
    static constexpr int32_t kVtableEntrySize = 4;

    static uint8_t Attributes(dwarf_front::Access access, bool artificial) {
        uint8_t a = artificial ? kAttrArtificial : 0;
        switch (access) {
        case dwarf_front::Access::kPublic: return static_cast<uint8_t>(a | kAttrPublic);
        case dwarf_front::Access::kProtected: return static_cast<uint8_t>(a | kAttrProtected);
        case dwarf_front::Access::kPrivate: return static_cast<uint8_t>(a | kAttrPrivate);
        }
        return a;
    }

    // A base's displacement as the value of one operation.
    static Bytes ConstantExpression(uint32_t value) {
        if (value <= 0x7F) return {kOpConst8, static_cast<uint8_t>(value)};
        Bytes e{kOpConst32};
        Put32(&e, value);
        return e;
    }

    // With the object pushed: the member's place in it.
    static Bytes ObjectOffset(uint32_t offset) {
        Bytes ops{kOpConst32};
        Put32(&ops, offset);
        ops.push_back(kOpAdd);
        return Prefixed(ops);
    }

    static Bytes StaticAddress(uint32_t address) {
        Bytes e{kOpStatic32};
        Put32(&e, address);
        Put16(&e, kSegment);
        return e;
    }

    // With the object pushed: its table pointer read, the displacement's word
    // at `slot` bytes from where it points read (see dwarf_front.h).
    static Bytes VirtualBaseDisplacement(int32_t slot) {
        Bytes ops{kOpRead32, kOpConst32};
        Put32(&ops, static_cast<uint32_t>(slot));
        ops.push_back(kOpAdd);
        ops.push_back(kOpRead32);
        return Prefixed(ops);
    }

    // With the object pushed: the code address in the object's virtual
    // table entry `slot`, the function the object's class gives. The entry
    // holds an offset in the code's segment, which a static code address
    // below it lends (an address made from a value would take the data's).
    static Bytes VirtualFunction(int32_t slot) {
        Bytes ops = StaticAddress(0);
        ops.insert(ops.end(), {kOpExchange, 1, kOpRead32, kOpConst32});
        Put32(&ops, static_cast<uint32_t>(slot * kVtableEntrySize));
        ops.push_back(kOpAdd);
        ops.push_back(kOpRead32);
        ops.push_back(kOpMakeAddress);
        return Prefixed(ops);
    }

    // The values' scalar code carries their sign and size; a constant is
    // stored in 4 bytes, or in the 8-byte record when the values are 8 bytes.
    void Enumeration(Dwarf_Die *die, Group *g) {
        Dwarf_Word size = 4;
        AttrUnsigned(die, DW_AT_byte_size, &size);
        if (size == 0 || size > 8) size = 4;
        bool is_signed = dwarf_front::EnumIsSigned(die);
        std::vector<std::pair<uint8_t, Bytes>> constants;
        Dwarf_Die child;
        if (dwarf_child(die, &child) == 0) do {
                if (dwarf_tag(&child) != DW_TAG_enumerator) continue;
                Dwarf_Attribute attr;
                uint64_t value = 0;
                if (dwarf_attr(&child, DW_AT_const_value, &attr)) {
                    Dwarf_Sword sv = 0;
                    Dwarf_Word uv = 0;
                    if (is_signed && dwarf_formsdata(&attr, &sv) == 0) value = static_cast<uint64_t>(sv);
                    else if (dwarf_formudata(&attr, &uv) == 0) value = uv;
                }
                Bytes b;
                uint8_t kind = kEnumConst32;
                Put32(&b, static_cast<uint32_t>(value));
                if (size > 4) {
                    kind = kEnumConst64;
                    Put32(&b, static_cast<uint32_t>(value >> 32));
                }
                PutName(&b, AttrString(&child, DW_AT_name), 240);
                constants.emplace_back(kind, b);
            } while (dwarf_siblingof(&child, &child) == 0);
        Bytes head;
        Put16(&head, static_cast<uint16_t>(constants.size()));
        head.push_back(static_cast<uint8_t>(((is_signed ? 0 : 1) << 4) | ((size - 1) & 0x0F)));
        AppendRecord(&g->bytes, 0x50, head);
        for (const auto &[kind, c] : constants) AppendRecord(&g->bytes, kind, c);
    }

    void Array(Dwarf_Die *die, uint16_t index, Group *g) {
        std::vector<uint32_t> counts = dwarf_front::ArrayCounts(die);
        if (counts.empty()) counts.push_back(0);
        uint16_t element = Of(die);
        for (size_t k = 0; k < counts.size(); ++k) {
            Bytes b;
            Put32(&b, counts[k] - 1);
            PutIndex(&b, k + 1 < counts.size() ? static_cast<uint16_t>(index + k + 1) : element);
            AppendRecord(&g->bytes, 0x22, b);
        }
    }

    dwarf_front::Program *program_;
    bool cplusplus_;
    Bytes head_;
    uint16_t next_ = 1;
    uint16_t void_ = 0;
    std::map<Dwarf_Off, uint16_t> memo_;
    std::map<uint16_t, Group> groups_;
};

// Scope records of one routine, innermost first, each followed by its
// variables; parents are patched once every record's offset is known.
struct ScopeWriter {
    static constexpr uint8_t kRecObjectScope = 0x26;
    static constexpr uint8_t kObjectPointerNear32 = 6;  // a 4-byte near pointer
    TypeTable &types;
    Bytes &item;
    dwarf_front::Drops &drops;
    const std::string &routine;
    struct Pending {
        size_t parent_field; // offset in item of the 16-bit parent field
        int parent;          // scope id
    };
    std::vector<Pending> pending;
    std::vector<size_t> scope_offset; // by id

    void Variables(const std::vector<dwarf_front::Variable> &vars) {
        for (const dwarf_front::Variable &v : vars) {
            Bytes b = Location(v.location);
            if (b.empty()) {
                // The front end has counted those it could not place.
                if (v.location.kind != VarLocation::kNone)
                    drops.Note("a location too long for the format", routine + "." + v.name, true);
                continue;
            }
            Dwarf_Die die = v.die;
            PutIndex(&b, types.Of(&die));
            PutName(&b, v.name, 250 - b.size());
            AppendRecord(&item, 0x11, b);
        }
    }

    // Writes the nested blocks (their ids get `parent`).
    void Blocks(const std::vector<dwarf_front::Block> &blocks, int parent) {
        for (const dwarf_front::Block &blk : blocks) {
            int id = static_cast<int>(scope_offset.size());
            scope_offset.push_back(0);
            Blocks(blk.blocks, id);
            scope_offset[static_cast<size_t>(id)] = item.size();
            Bytes b;
            Put32(&b, blk.low);
            Put32(&b, blk.high - blk.low);
            pending.push_back({item.size() + 2 + 8, parent});
            Put16(&b, 0);
            AppendRecord(&item, 0x23, b);
            Variables(blk.variables);
        }
    }

    // The object scope of a member function: its class and the object that
    // `this` points to. The offset of the record, 0 when it has none.
    uint16_t ObjectScope(dwarf_front::Routine &r) {
        if (!r.has_object) return 0;
        Bytes pointer = Location(r.object.pointer.location);
        if (pointer.empty()) return 0;  // counted with the routine's variables
        // The pointer's place, then its value read: the object's address.
        Bytes ops;
        if (pointer[0] & kOpLengthPrefix) ops.assign(pointer.begin() + 1, pointer.end());
        else ops = pointer;
        ops.push_back(kOpRead32);
        if (ops.size() + 1 > kMaxPrefixed) {
            drops.Note("a location too long for the format", routine + ".this", true);
            return 0;
        }
        Bytes b;
        Put16(&b, 0);
        Dwarf_Die object_class = r.object.object_class;
        PutIndex(&b, types.Index(&object_class));
        b.push_back(kObjectPointerNear32);
        Bytes where = Prefixed(ops);
        b.insert(b.end(), where.begin(), where.end());
        size_t at = item.size();
        AppendRecord(&item, kRecObjectScope, b);
        return static_cast<uint16_t>(at);
    }

    void Procedure(dwarf_front::Routine &r) {
        uint16_t object_scope = ObjectScope(r);
        int id = static_cast<int>(scope_offset.size());
        scope_offset.push_back(0);
        Blocks(r.scope.blocks, id);
        scope_offset[static_cast<size_t>(id)] = item.size();
        Bytes b;
        Put32(&b, r.low);
        Put32(&b, r.high - r.low);
        Put16(&b, object_scope);
        b.push_back(static_cast<uint8_t>(std::min<uint32_t>(r.body - r.low, 255)));
        // The epilogue is the closing return instruction, which runs with the
        // caller's frame back; the return address lies just above the saved
        // frame pointer where the routine keeps one.
        b.push_back(kReturnInstructionSize);
        Put32(&b, ReturnAddressOffset(r.frame));
        PutIndex(&b, r.has_die ? types.Index(&r.die) : types.Void());
        Bytes result = r.has_die ? ReturnLocation(&r.die) : Bytes{static_cast<uint8_t>(kOpLengthPrefix | 1)};
        b.insert(b.end(), result.begin(), result.end());
        // No parameter places: the convention passes every argument on the
        // stack, which the information does not describe; the locations it
        // gives are the places inside the routine's own frame, and read in
        // a caller's scope they would name the caller's memory.
        b.push_back(0);
        PutName(&b, r.name, 250 - b.size());
        AppendRecord(&item, 0x24, b);
        Variables(r.scope.variables);
    }

    void Patch() {
        for (const Pending &p : pending) {
            uint16_t v = static_cast<uint16_t>(scope_offset[static_cast<size_t>(p.parent)]);
            item[p.parent_field] = static_cast<uint8_t>(v);
            item[p.parent_field + 1] = static_cast<uint8_t>(v >> 8);
        }
        pending.clear();
    }
};

struct ModuleBuild {
    dbginfo::Module module;
    std::vector<size_t> routines;
    // The unit it comes from: a further module of a unit holds the data
    // symbols that did not fit the unit's locals item (no routines, lines
    // or addresses of its own).
    size_t unit = 0;
};

// A module's locals item starts with the base address of its code.
Bytes LocalsItemStart() {
    Bytes locals, base;
    Put32(&base, 0);
    Put16(&base, kSegment);
    AppendRecord(&locals, 0x32, base);
    return locals;
}

// The own format of the front end's program.
struct Converter {
    dwarf_front::Program &program;
    std::vector<ModuleBuild> modules;
    std::vector<uint16_t> module_of; // by routine
    std::vector<dbginfo::Global> data_globals;

    void Unit(dwarf_front::Unit &u) {
        ModuleBuild mb;
        mb.module.name = u.path.size() > 255 ? u.path.substr(u.path.size() - 255) : u.path;
        mb.module.language = u.language;
        mb.routines = u.routines;
        mb.unit = static_cast<size_t>(&u - program.units.data());
        uint16_t module = static_cast<uint16_t>(modules.size());

        TypeTable types(&program, u.language == "cpp");
        Bytes locals = LocalsItemStart();
        for (size_t ri : u.routines) {
            dwarf_front::Routine &r = program.routines[ri];
            ScopeWriter scopes{types, locals, program.drops, r.name, {}, {}};
            module_of[ri] = module;
            Bytes saved = locals;
            scopes.Procedure(r);
            scopes.Patch();
            if (locals.size() > kLocalsLimit) {
                program.drops.Note("locals beyond the size of one item", u.path + ": " + r.name, true);
                locals = saved;
            }
        }
        // The data symbols in the unit's item while they fit (statics first
        // when they do not all fit: only the unit's own module sees them),
        // the rest in further modules of the same name.
        std::vector<dwarf_front::DataSymbol *> data;
        size_t room = locals.size();
        for (dwarf_front::DataSymbol &d : u.data) {
            data.push_back(&d);
            room += DataRecordSize(d);
        }
        if (room >= kLocalsLimit)
            std::stable_partition(data.begin(), data.end(), [](const dwarf_front::DataSymbol *d) { return !d->external; });
        bool foreign = false;
        for (const dwarf_front::LineRow &r : u.rows) foreign = foreign || r.file != u.path;
        size_t k = DataRecords(data, 0, module, &types, &locals);
        mb.module.types = types.Items(foreign);
        mb.module.locals.push_back(locals);
        std::string name = mb.module.name, language = mb.module.language;
        modules.push_back(std::move(mb));
        while (k < data.size()) {
            ModuleBuild more;
            more.module.name = name;
            more.module.language = language;
            more.unit = modules.back().unit;
            TypeTable more_types(&program, language == "cpp");
            Bytes more_locals = LocalsItemStart();
            k = DataRecords(data, k, static_cast<uint16_t>(modules.size()), &more_types, &more_locals);
            more.module.types = more_types.Items(false);
            more.module.locals.push_back(more_locals);
            modules.push_back(std::move(more));
        }
    }

    static size_t DataRecordSize(const dwarf_front::DataSymbol &d) {
        return 2 + 4 + 2 + 2 + std::min<size_t>(d.name.size(), 250 - 8);
    }

    // The data symbols from `k` on as records of one locals item while they
    // fit (a fresh item takes at least one); the index of the first one left.
    size_t DataRecords(const std::vector<dwarf_front::DataSymbol *> &data, size_t k, uint16_t module, TypeTable *types,
                       Bytes *locals) {
        const size_t fresh = LocalsItemStart().size();
        for (; k < data.size(); ++k) {
            const dwarf_front::DataSymbol &d = *data[k];
            if (locals->size() + DataRecordSize(d) >= kLocalsLimit && locals->size() > fresh) break;
            dbginfo::Global g;
            g.offset = d.address;
            g.segment = kSegment;
            g.module = module;
            g.flags = static_cast<uint8_t>(2 | (d.external ? 0 : 1));
            g.name = d.name.substr(0, 255);
            data_globals.push_back(g);
            Bytes b;
            Put32(&b, d.address);
            Put16(&b, kSegment);
            PutIndex(&b, types->Of(&data[k]->die));
            PutName(&b, d.name, 250 - b.size());
            AppendRecord(locals, 0x12, b);
        }
        return k;
    }

    dbginfo::Debug Build() {
        kSegment = program.code_segment;
        module_of.assign(program.routines.size(), 0);
        for (dwarf_front::Unit &u : program.units) Unit(u);
        const std::vector<dwarf_front::Routine> &routines = program.routines;
        dbginfo::Debug d;
        d.segments = {kSegment};
        dbginfo::Section s;
        // The address map: every routine an entry, gaps owned by no module.
        std::vector<size_t> order(routines.size());
        for (size_t i = 0; i < order.size(); ++i) order[i] = i;
        std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return routines[a].low < routines[b].low; });
        std::vector<std::pair<uint32_t, uint32_t>> where(routines.size()); // record, entry
        std::vector<bool> mapped(routines.size(), false);
        uint32_t end = 0;
        for (size_t i : order) {
            const dwarf_front::Routine &f = routines[i];
            if (f.high <= f.low || f.low < end) {
                program.drops.Note("routines overlapping another", f.name, true);
                continue;
            }
            if (s.addresses.empty() || s.addresses.back().entries.size() >= 4000 || f.low - end > 0x100000) {
                dbginfo::AddrRecord r;
                r.start = f.low;
                r.segment = kSegment;
                s.addresses.push_back(r);
                end = f.low;
            }
            auto &rec = s.addresses.back();
            if (f.low > end) rec.entries.push_back({f.low - end, -1});
            where[i] = {static_cast<uint32_t>(s.addresses.size() - 1), static_cast<uint32_t>(rec.entries.size())};
            mapped[i] = true;
            rec.entries.push_back({f.high - f.low, static_cast<int>(module_of[i])});
            end = f.high;
        }
        for (size_t m = 0; m < modules.size(); ++m) {
            ModuleBuild &mb = modules[m];
            const dwarf_front::Unit &u = program.units[mb.unit];
            dbginfo::SourceFileTable files;
            std::map<std::string, uint16_t> file_index;
            std::vector<dbginfo::LineBlock> blocks;
            for (size_t fi : mb.routines) {
                const dwarf_front::Routine &f = routines[fi];
                if (!mapped[fi]) continue;
                dbginfo::LineBlock blk;
                blk.addr_record = where[fi].first;
                blk.addr_entry = where[fi].second;
                std::vector<const dwarf_front::LineRow *> rows;
                for (const dwarf_front::LineRow &r : u.rows)
                    if (r.addr >= f.low && r.addr < f.high) rows.push_back(&r);
                std::stable_sort(rows.begin(), rows.end(), [](const dwarf_front::LineRow *a, const dwarf_front::LineRow *b) {
                    return a->addr < b->addr;
                });
                for (size_t k = 0; k < rows.size(); ++k) {
                    // Of rows at one address the last one stands.
                    if (k + 1 < rows.size() && rows[k + 1]->addr == rows[k]->addr) continue;
                    const dwarf_front::LineRow &r = *rows[k];
                    uint16_t line;
                    if (r.file == u.path && r.line < 0x8000) {
                        line = static_cast<uint16_t>(r.line);
                    } else {
                        auto it = file_index.find(r.file);
                        if (it == file_index.end()) {
                            it = file_index.emplace(r.file, static_cast<uint16_t>(files.files.size())).first;
                            files.files.push_back(r.file);
                        }
                        uint16_t key = static_cast<uint16_t>(files.maps.size());
                        if (key >= 0x7FFF) {
                            program.drops.Note("line rows beyond the source-file table", f.name, true);
                            continue;
                        }
                        files.maps.push_back({key, it->second, static_cast<uint16_t>(r.line)});
                        line = static_cast<uint16_t>(0x8000 + key);
                    }
                    blk.lines.push_back({line, r.addr - f.low});
                }
                if (blk.lines.size() > 10000) {
                    program.drops.Note("line rows beyond one block", f.name, true);
                    blk.lines.resize(10000);
                }
                blocks.push_back(std::move(blk));
            }
            // Items of at most kItemLimit bytes, blocks kept whole.
            size_t size = 0;
            for (auto &blk : blocks) {
                size_t n = 6 + 6 * blk.lines.size();
                if (mb.module.lines.empty() || size + n > kItemLimit) {
                    mb.module.lines.emplace_back();
                    size = 0;
                }
                mb.module.lines.back().push_back(std::move(blk));
                size += n;
            }
            if (!files.files.empty()) mb.module.source_files = files;
            s.modules.push_back(std::move(mb.module));
        }
        for (size_t i = 0; i < routines.size(); ++i) {
            const dwarf_front::Routine &f = routines[i];
            dbginfo::Global g;
            g.offset = f.low;
            g.segment = kSegment;
            g.module = module_of[i];
            g.flags = static_cast<uint8_t>(4 | (f.external ? 0 : 1));
            g.name = f.name.substr(0, 255);
            s.globals.push_back(g);
        }
        s.globals.insert(s.globals.end(), data_globals.begin(), data_globals.end());
        d.sections.push_back(std::move(s));
        return d;
    }
};

// What was left out, on standard error; true when a user would miss some of it.
bool Summary(const dwarf_front::Drops &drops) {
    constexpr size_t kNamesShown = 20;
    for (const auto &[reason, count] : drops.counts) std::cerr << "dwarf2dbg: " << count << " x " << reason << "\n";
    for (size_t i = 0; i < drops.missed.size() && i < kNamesShown; ++i)
        std::cerr << "dwarf2dbg: left out " << drops.missed[i] << "\n";
    if (drops.missed.size() > kNamesShown)
        std::cerr << "dwarf2dbg: and " << drops.missed.size() - kNamesShown << " more left out\n";
    return !drops.missed.empty();
}

int Usage() {
    std::cerr << "usage: dwarf2dbg [--v2 | --codeview [--pe EXE]] [--append | --describe] [--accept-drops]\n"
                 "                 [-o OUTPUT] PROGRAM\n"
                 "  writes the debug information of PROGRAM (a gcc -m32 -g program) in the own\n"
                 "  format to OUTPUT (default: PROGRAM with the extension .sym, where the debugger\n"
                 "  looks for it); with --append, to the end of a copy of PROGRAM at OUTPUT\n"
                 "  (default: PROGRAM itself); with --describe, the readable description that\n"
                 "  dbgwrite reads, on standard output. With --codeview, the CodeView (NB09)\n"
                 "  form instead, ending in its trailer (default OUTPUT: PROGRAM.cv); with --pe,\n"
                 "  placed in a copy of the PE32 executable EXE behind a debug directory entry\n"
                 "  (PROGRAM: its DWARF, e.g. objcopy -O elf32-i386; default OUTPUT: PROGRAM.exe).\n"
                 "  What the format cannot carry is summed up on standard error; when a user would\n"
                 "  miss some of it (a variable, a routine) the exit status is 3 unless\n"
                 "  --accept-drops is given (the output is written either way)\n";
    return 2;
}

constexpr int kExitDropped = 3;

// PROGRAM with its extension (in its last component) replaced by ".sym".
std::string DefaultSymbolFile(const std::string &program) {
    size_t base = program.rfind('/');
    base = base == std::string::npos ? 0 : base + 1;
    size_t dot = program.rfind('.');
    return (dot != std::string::npos && dot > base ? program.substr(0, dot) : program) + ".sym";
}

// The CodeView block of the program, inside a copy of the PE32 executable
// `pe_exe` when one is named.
bool CodeView(Dwarf *dwarf, dwarf_front::Program &program, const std::string &pe_exe, std::vector<uint8_t> *block,
              std::string *error) {
    cvwrite::Program p;
    if (!cvfront::Build(dwarf, program, &p, error) || !cvwrite::Write(p, block, error)) return false;
    if (pe_exe.empty()) return true;
    std::ifstream in(pe_exe, std::ios::binary);
    if (!in) {
        *error = "cannot read " + pe_exe;
        return false;
    }
    std::vector<uint8_t> exe((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<uint8_t> with;
    if (!pe::AttachCodeView(exe, *block, &with, error)) {
        *error = pe_exe + ": " + *error;
        return false;
    }
    *block = std::move(with);
    return true;
}

bool WriteOutput(const std::string &program, std::string output, bool append, const std::vector<uint8_t> &block) {
    std::vector<uint8_t> out;
    if (append) {
        std::ifstream in(program, std::ios::binary);
        out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        if (output.empty()) output = program;
    } else if (output.empty()) {
        output = DefaultSymbolFile(program);
    }
    out.insert(out.end(), block.begin(), block.end());
    std::ofstream f(output, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char *>(out.data()), static_cast<std::streamsize>(out.size()));
    f.close();
    // A program with the information appended stays runnable.
    struct stat st;
    if (append && stat(program.c_str(), &st) == 0) chmod(output.c_str(), st.st_mode & 07777);
    if (!f) std::cerr << "dwarf2dbg: cannot write " << output << "\n";
    return static_cast<bool>(f);
}

} // namespace

int main(int argc, char **argv) {
    std::string output, path;
    std::string pe_exe;
    bool append = false, v2 = false, describe = false, accept_drops = false, codeview = false;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "-o" && i + 1 < argc) output = argv[++i];
        else if (a == "--append") append = true;
        else if (a == "--v2") v2 = true;
        else if (a == "--describe") describe = true;
        else if (a == "--accept-drops") accept_drops = true;
        else if (a == "--codeview") codeview = true;
        else if (a == "--pe" && i + 1 < argc) pe_exe = argv[++i];
        else if (words::StartsOption(a.c_str(), a.size(), nullptr, nullptr)) return Usage();
        else path = a;
    }
    if (path.empty() || (codeview && (v2 || describe)) || (!pe_exe.empty() && (!codeview || append))) return Usage();
    dwarf_front::Program program;
    Dwarf *dwarf = nullptr;
    int fd = -1;
    std::string error;
    if (!dwarf_front::Read(path.c_str(), &program, &dwarf, &fd, &error)) {
        std::cerr << "dwarf2dbg: " << error << "\n";
        return 1;
    }
    if (codeview) {
        std::vector<uint8_t> block;
        bool built = CodeView(dwarf, program, pe_exe, &block, &error);
        dwarf_front::Close(dwarf, fd);
        if (!built) {
            std::cerr << "dwarf2dbg: " << error << "\n";
            return 1;
        }
        int status = Summary(program.drops) && !accept_drops ? kExitDropped : 0;
        if (output.empty() && !append) output = path + (pe_exe.empty() ? ".cv" : ".exe");
        return WriteOutput(path, output, append, block) ? status : 1;
    }
    Converter c{program, {}, {}, {}};
    dbginfo::Debug d = c.Build();
    dwarf_front::Close(dwarf, fd);
    if (v2) d.version = 2;
    bool missed = Summary(program.drops);
    int status = missed && !accept_drops ? kExitDropped : 0;
    if (describe) {
        std::cout << dbginfo::Describe(d);
        return std::cout ? status : 1;
    }
    std::vector<uint8_t> block;
    if (!dbginfo::Write(d, &block, &error)) {
        std::cerr << "dwarf2dbg: " << error << "\n";
        return 1;
    }
    return WriteOutput(path, output, append, block) ? status : 1;
}
