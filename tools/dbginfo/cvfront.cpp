#include "tools/dbginfo/cvfront.h"

#include <dwarf.h>
#include <gelf.h>

#include <algorithm>
#include <map>

#include "dipplugins/nebbin/cv_format.h"

namespace cvfront {

namespace {

// Logical segments: the code, and the whole flat space for data.
constexpr uint16_t kCodeSegment = 1, kDataSegment = 2;
constexpr int kMaxLine = 0xFFFF;

struct Layout {
    uint32_t code_start = 0, code_length = 0, end = 0;
};

bool ReadLayout(Elf *elf, Layout *out) {
    size_t count = 0;
    bool code = false;
    if (elf && elf_getphdrnum(elf, &count) == 0) {
        for (size_t i = 0; i < count; ++i) {
            GElf_Phdr ph;
            if (gelf_getphdr(elf, static_cast<int>(i), &ph) == nullptr || ph.p_type != PT_LOAD) continue;
            out->end = std::max(out->end, static_cast<uint32_t>(ph.p_vaddr + ph.p_memsz));
            if ((ph.p_flags & PF_X) && !code) {
                code = true;
                out->code_start = static_cast<uint32_t>(ph.p_vaddr);
                out->code_length = static_cast<uint32_t>(ph.p_memsz);
            }
        }
    }
    return code;
}

using cvwrite::Bytes;
using cvwrite::Put16;
using cvwrite::Put32;
using cvwrite::PutName;
using cvwrite::PutNumeric;

// CodeView's numbers of the 32-bit registers EAX..EDI follow DWARF's order.
constexpr uint16_t kCvEax = 17;
constexpr uint8_t kDwarfRegisters = 8;
constexpr uint16_t kVoid = 0x0003;
constexpr uint16_t kPointerNear32 = 10;
constexpr uint16_t kPropertyForward = 0x0080;
constexpr uint16_t kModifierConst = 1, kModifierVolatile = 2;

using dwarf_front::AttrUnsigned;
using dwarf_front::QualifiedName;
using dwarf_front::TypeOf;
using dwarf_front::VarLocation;

std::string Name(Dwarf_Die *die) { return dwarf_front::AttrString(die, DW_AT_name); }

bool Signed(Dwarf_Die *die, int name, Dwarf_Sword *out) {
    Dwarf_Attribute attr;
    return dwarf_attr_integrate(die, name, &attr) && dwarf_formsdata(&attr, out) == 0;
}

// The declaration a definition completes, or the DIE itself.
Dwarf_Die Declaration(Dwarf_Die *die) {
    Dwarf_Die at = *die;
    // An inlined or out-of-line copy names its origin, which may name the
    // declaration in turn.
    for (int depth = 0; depth < 8; ++depth) {
        Dwarf_Attribute attr;
        Dwarf_Die next;
        bool found = false;
        for (int name : {DW_AT_specification, DW_AT_abstract_origin})
            if (!found && dwarf_attr(&at, name, &attr) && dwarf_formref_die(&attr, &next)) found = true;
        if (!found) break;
        at = next;
    }
    return at;
}

// Padding between subfields of a field list: filler bytes 0xF3, 0xF2, 0xF1.
void PadField(Bytes *b) {
    while ((b->size() + 2) % 4) b->push_back(static_cast<uint8_t>(0xF0 | (4 - (b->size() + 2) % 4)));
}

// The CodeView types of the program (global types from index 0x1000).
class Types {
public:
    explicit Types(std::vector<Bytes> *out) : out_(out) {}

    uint16_t Of(Dwarf_Die *die) {
        Dwarf_Die t;
        return TypeOf(die, &t) ? Index(&t) : kVoid;
    }

    uint16_t Index(Dwarf_Die *die) {
        Dwarf_Off off = dwarf_dieoffset(die);
        auto it = done_.find(off);
        if (it != done_.end()) return it->second;
        uint16_t index = Build(die);
        done_[off] = index;
        return index;
    }

    // A procedure type for a subprogram or subroutine type; a function
    // declared in a class gets a member-function type (its `this` not among
    // the arguments). A definition shares its declaration's type.
    uint16_t Procedure(Dwarf_Die *definition) {
        Dwarf_Die decl = Declaration(definition);
        Dwarf_Die *die = &decl;
        auto known = procedures_.find(dwarf_dieoffset(die));
        if (known != procedures_.end()) return known->second;
        std::vector<uint16_t> args;
        uint16_t this_type = 0;
        Dwarf_Die child;
        if (dwarf_child(die, &child) == 0) do {
                if (dwarf_tag(&child) != DW_TAG_formal_parameter) continue;
                if (dwarf_hasattr(&child, DW_AT_artificial) && this_type == 0 && args.empty()) {
                    this_type = Of(&child);
                    continue;
                }
                args.push_back(Of(&child));
            } while (dwarf_siblingof(&child, &child) == 0);
        Dwarf_Die *scopes = nullptr;
        uint16_t owner = 0;
        int n = dwarf_getscopes_die(die, &scopes);
        if (n > 1 && (dwarf_tag(&scopes[1]) == DW_TAG_structure_type || dwarf_tag(&scopes[1]) == DW_TAG_class_type))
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

private:
    std::vector<Bytes> *out_;
    std::map<Dwarf_Off, uint16_t> done_;
    std::map<Dwarf_Off, uint16_t> procedures_; // by declaration

    uint16_t Add(const Bytes &b) {
        out_->push_back(b);
        return static_cast<uint16_t>(cv::kFirstTypeIndex + out_->size() - 1);
    }
    uint16_t Reserve() { return Add({0, 0}); }
    void Fill(uint16_t index, const Bytes &b) { (*out_)[index - cv::kFirstTypeIndex] = b; }

    static uint16_t Base(Dwarf_Die *die) {
        Dwarf_Word enc = 0, size = 0;
        AttrUnsigned(die, DW_AT_encoding, &enc);
        AttrUnsigned(die, DW_AT_byte_size, &size);
        uint16_t code = size == 1 ? 0 : size == 2 ? 1 : size == 4 ? 2 : size == 8 ? 3 : 0xFF;
        switch (enc) {
        case DW_ATE_signed:
        case DW_ATE_signed_char: return code == 0xFF ? 0 : static_cast<uint16_t>(0x0010 + code);
        case DW_ATE_unsigned:
        case DW_ATE_unsigned_char: return code == 0xFF ? 0 : static_cast<uint16_t>(0x0020 + code);
        case DW_ATE_boolean: return code == 0xFF ? 0 : static_cast<uint16_t>(0x0030 + code);
        case DW_ATE_float: return size == 4 ? 0x0040 : size == 8 ? 0x0041 : 0x0042;
        default: return 0;
        }
    }

    uint16_t Build(Dwarf_Die *die) {
        switch (dwarf_tag(die)) {
        case DW_TAG_base_type: return Base(die);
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
        case DW_TAG_reference_type: {
            uint16_t index = Reserve(); // the pointed-to type may point back
            Bytes b;
            Put16(&b, cv::kLfPointer);
            uint16_t mode = dwarf_tag(die) == DW_TAG_reference_type ? 1 : 0;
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
        default: return 0;
        }
    }

    uint16_t Aggregate(Dwarf_Die *die) {
        uint16_t index = Reserve();
        done_[dwarf_dieoffset(die)] = index;
        int tag = dwarf_tag(die);
        bool forward = dwarf_hasattr(die, DW_AT_declaration) != 0;
        Bytes fields;
        Put16(&fields, cv::kLfFieldList);
        uint16_t count = 0;
        Dwarf_Die child;
        if (!forward && dwarf_child(die, &child) == 0) do {
                int child_tag = dwarf_tag(&child);
                if (child_tag == DW_TAG_inheritance) {
                    Dwarf_Word at = 0;
                    AttrUnsigned(&child, DW_AT_data_member_location, &at);
                    Put16(&fields, cv::kLfBClass);
                    Put16(&fields, Of(&child));
                    Put16(&fields, cv::kAccessPublic);
                    PutNumeric(&fields, static_cast<uint32_t>(at));
                    PadField(&fields);
                    ++count;
                    continue;
                }
                bool is_static = child_tag == DW_TAG_variable ||
                                 (child_tag == DW_TAG_member && dwarf_hasattr(&child, DW_AT_declaration));
                if (is_static) {
                    Put16(&fields, cv::kLfStMember);
                    Put16(&fields, Of(&child));
                    Put16(&fields, cv::kAccessPublic);
                    PutName(&fields, Name(&child));
                    PadField(&fields);
                    ++count;
                    continue;
                }
                if (child_tag == DW_TAG_subprogram) {
                    if (dwarf_hasattr(&child, DW_AT_artificial)) continue;
                    uint16_t type = Procedure(&child);
                    Put16(&fields, cv::kLfOneMethod);
                    Put16(&fields, cv::kAccessPublic); // a plain method (property 0)
                    Put16(&fields, type);
                    PutName(&fields, Name(&child));
                    PadField(&fields);
                    ++count;
                    continue;
                }
                if (child_tag != DW_TAG_member) continue;
                Dwarf_Word at = 0;
                AttrUnsigned(&child, DW_AT_data_member_location, &at);
                uint16_t type = Of(&child);
                Dwarf_Word bits = 0, bit_at = 0;
                if (AttrUnsigned(&child, DW_AT_bit_size, &bits)) {
                    // A bit field: its byte offset in the member, its bit position inside.
                    Dwarf_Word data_bit = 0;
                    if (AttrUnsigned(&child, DW_AT_data_bit_offset, &data_bit)) {
                        at = data_bit / 32 * 4;
                        bit_at = data_bit % 32;
                    }
                    Bytes bf;
                    Put16(&bf, cv::kLfBitfield);
                    bf.push_back(static_cast<uint8_t>(bits));
                    bf.push_back(static_cast<uint8_t>(bit_at));
                    Put16(&bf, type);
                    type = Add(bf);
                }
                Put16(&fields, cv::kLfMember);
                Put16(&fields, type);
                Put16(&fields, cv::kAccessPublic);
                PutNumeric(&fields, static_cast<uint32_t>(at));
                PutName(&fields, Name(&child));
                PadField(&fields);
                ++count;
            } while (dwarf_siblingof(&child, &child) == 0);
        uint16_t list = forward ? 0 : Add(fields);
        Dwarf_Word size = 0;
        AttrUnsigned(die, DW_AT_byte_size, &size);
        Bytes b;
        uint16_t leaf = tag == DW_TAG_union_type ? cv::kLfUnion : tag == DW_TAG_class_type ? cv::kLfClass
                                                                                          : cv::kLfStructure;
        Put16(&b, leaf);
        Put16(&b, count);
        Put16(&b, list);
        Put16(&b, forward ? kPropertyForward : 0);
        if (leaf != cv::kLfUnion) {
            Put16(&b, 0); // derivation list
            Put16(&b, 0); // virtual table shape
        }
        PutNumeric(&b, static_cast<uint32_t>(size));
        PutName(&b, QualifiedName(die));
        Fill(index, b);
        return index;
    }

    uint16_t Enumeration(Dwarf_Die *die) {
        Bytes fields;
        Put16(&fields, cv::kLfFieldList);
        uint16_t count = 0;
        Dwarf_Die child;
        if (dwarf_child(die, &child) == 0) do {
                if (dwarf_tag(&child) != DW_TAG_enumerator) continue;
                Dwarf_Sword v = 0;
                Signed(&child, DW_AT_const_value, &v);
                Put16(&fields, cv::kLfEnumerate);
                Put16(&fields, cv::kAccessPublic);
                if (v < 0) {
                    Put16(&fields, cv::kLfLong);
                    Put32(&fields, static_cast<uint32_t>(v));
                } else {
                    PutNumeric(&fields, static_cast<uint32_t>(v));
                }
                PutName(&fields, Name(&child));
                PadField(&fields);
                ++count;
            } while (dwarf_siblingof(&child, &child) == 0);
        uint16_t list = Add(fields);
        Dwarf_Word size = 4;
        AttrUnsigned(die, DW_AT_byte_size, &size);
        Dwarf_Die t;
        uint16_t underlying = TypeOf(die, &t) ? Index(&t) : static_cast<uint16_t>(size == 1 ? 0x0020 : size == 2 ? 0x0021 : 0x0022);
        Bytes b;
        Put16(&b, cv::kLfEnum);
        Put16(&b, count);
        Put16(&b, underlying);
        Put16(&b, list);
        Put16(&b, 0);
        PutName(&b, QualifiedName(die));
        return Add(b);
    }

    // Arrays of several dimensions become arrays of arrays, the last
    // dimension innermost.
    uint16_t Array(Dwarf_Die *die) {
        std::vector<uint32_t> counts = dwarf_front::ArrayCounts(die);
        uint16_t element = Of(die);
        Dwarf_Die et;
        Dwarf_Word esize = 0;
        if (TypeOf(die, &et)) {
            Dwarf_Die real = et;
            while ((dwarf_tag(&real) == DW_TAG_typedef || dwarf_tag(&real) == DW_TAG_const_type ||
                    dwarf_tag(&real) == DW_TAG_volatile_type) && TypeOf(&real, &real)) {
            }
            Dwarf_Word s = 0;
            if (dwarf_aggregate_size(&real, &s) == 0) esize = s;
        }
        uint32_t size = static_cast<uint32_t>(esize);
        for (size_t i = counts.size(); i-- > 0;) {
            size *= counts[i];
            Bytes b;
            Put16(&b, cv::kLfArray);
            Put16(&b, element);
            Put16(&b, 0x0012); // the index type: a 4-byte integer
            PutNumeric(&b, size);
            PutName(&b, "");
            element = Add(b);
        }
        return element;
    }
};

// The symbols of one routine's scopes; what their records cannot locate is
// noted as dropped.
struct ScopeWriter {
    Types &types;
    dwarf_front::Drops &drops;
    const std::string &routine;
    uint32_t base;
    cvwrite::SymbolStream *out;

    // The record of a variable's location: frame-relative, static, in a
    // register or at an offset from one; false when CodeView has none for it
    // (an address read from the frame or computed).
    bool Record(const dwarf_front::Variable &v, uint16_t *kind, Bytes *body) {
        Dwarf_Die die = v.die;
        const VarLocation &l = v.location;
        body->clear();
        switch (l.kind) {
        case VarLocation::kFrame:
            *kind = cv::kSBpRel32;
            Put32(body, static_cast<uint32_t>(l.offset));
            Put16(body, types.Of(&die));
            break;
        case VarLocation::kStatic:
            *kind = cv::kSLData32;
            Put32(body, l.address);
            Put16(body, kDataSegment);
            Put16(body, types.Of(&die));
            break;
        case VarLocation::kRegister:
            if (l.reg >= kDwarfRegisters) return false;
            *kind = cv::kSRegister;
            Put16(body, types.Of(&die));
            Put16(body, static_cast<uint16_t>(kCvEax + l.reg));
            break;
        case VarLocation::kRegisterBased:
            if (l.reg >= kDwarfRegisters) return false;
            *kind = cv::kSRegRel32;
            Put32(body, static_cast<uint32_t>(l.offset));
            Put16(body, static_cast<uint16_t>(kCvEax + l.reg));
            Put16(body, types.Of(&die));
            break;
        default: return false;
        }
        PutName(body, v.name);
        return true;
    }

    void Variables(const std::vector<dwarf_front::Variable> &vars) {
        for (const dwarf_front::Variable &v : vars) {
            uint16_t kind;
            Bytes body;
            if (Record(v, &kind, &body)) out->Add(kind, body);
            // The front end has counted those it could not place.
            else if (v.location.kind != VarLocation::kNone)
                drops.Note("a location CodeView cannot express", routine + "." + v.name, true);
        }
    }

    // Nested blocks in address order; one the code segment does not hold
    // gives its variables to the enclosing scope.
    void Blocks(const std::vector<dwarf_front::Block> &blocks) {
        std::vector<const dwarf_front::Block *> order;
        for (const dwarf_front::Block &b : blocks) order.push_back(&b);
        std::stable_sort(order.begin(), order.end(), [](auto *a, auto *b) { return a->low < b->low; });
        for (const dwarf_front::Block *b : order) {
            bool open = b->low >= base && b->high > b->low;
            if (open) out->OpenBlock(b->low - base, kCodeSegment, b->high - b->low);
            Variables(b->variables);
            Blocks(b->blocks);
            if (open) out->End();
        }
    }
};

// Type names of a unit's top level.
void UserTypes(Dwarf_Die cu, Types &types, cvwrite::SymbolStream *out) {
    Dwarf_Die child;
    if (dwarf_child(&cu, &child) != 0) return;
    do {
        if (dwarf_tag(&child) != DW_TAG_typedef || Name(&child).empty()) continue;
        Bytes b;
        Put16(&b, types.Of(&child));
        PutName(&b, Name(&child));
        out->Add(cv::kSUdt, b);
    } while (dwarf_siblingof(&child, &child) == 0);
}

uint8_t LanguageByte(const std::string &language) {
    if (language == "cpp") return cv::kLanguageCpp;
    if (language == "fortran") return cv::kLanguageFortran;
    return cv::kLanguageC;
}

void CompileRecord(cvwrite::Module *m) {
    cvwrite::Bytes b = {cv::kMachine80386, m->language, 0, cv::kCompile32Bit};
    cvwrite::PutName(&b, "dwarf2dbg");
    m->symbols.Add(cv::kSCompile, b);
}

// The lines of one unit, one source file record per file: of rows at one
// address the last one stands, as the line program says.
void Lines(const dwarf_front::Unit &u, const std::vector<const dwarf_front::Routine *> &routines, uint32_t base,
           cvwrite::Module *m) {
    std::map<std::string, size_t> index;
    std::vector<uint32_t> ends;
    for (const dwarf_front::Routine *f : routines) {
        std::vector<const dwarf_front::LineRow *> rows;
        for (const dwarf_front::LineRow &r : u.rows)
            if (r.addr >= f->low && r.addr < f->high) rows.push_back(&r);
        std::stable_sort(rows.begin(), rows.end(), [](auto *a, auto *b) { return a->addr < b->addr; });
        for (size_t k = 0; k < rows.size(); ++k) {
            if (k + 1 < rows.size() && rows[k + 1]->addr == rows[k]->addr) continue;
            if (rows[k]->line > kMaxLine) continue;
            auto it = index.find(rows[k]->file);
            if (it == index.end()) {
                it = index.emplace(rows[k]->file, m->files.size()).first;
                m->files.push_back({rows[k]->file, kCodeSegment, {}});
                ends.push_back(0);
            }
            m->files[it->second].lines.push_back({rows[k]->addr - base, static_cast<uint16_t>(rows[k]->line)});
            ends[it->second] = std::max(ends[it->second], f->high - 1 - base);
        }
    }
    for (size_t i = 0; i < m->files.size(); ++i) {
        auto &lines = m->files[i].lines;
        std::stable_sort(lines.begin(), lines.end(), [](auto &a, auto &b) { return a.first < b.first; });
        m->files[i].end = ends[i];
    }
}

} // namespace

bool Build(Dwarf *dwarf, dwarf_front::Program &program, cvwrite::Program *out, std::string *error) {
    Layout layout;
    Elf *elf = dwarf ? dwarf_getelf(dwarf) : nullptr;
    if (elf == nullptr || !ReadLayout(elf, &layout)) {
        *error = "no loadable code segment in the program";
        return false;
    }
    uint32_t base = layout.code_start;
    uint16_t frame = program.code_segment;
    out->segments = {{cv::kSegExecutable | cv::kSegSelector32, frame, base, layout.code_length},
                     {cv::kSegSelector32, frame, 0, layout.end}};
    Types types(&out->types);
    for (size_t i = 0; i < program.units.size(); ++i) {
        const dwarf_front::Unit &u = program.units[i];
        std::vector<const dwarf_front::Routine *> routines;
        for (size_t ri : u.routines) {
            const dwarf_front::Routine &r = program.routines[ri];
            if (r.high > r.low && r.low >= base) routines.push_back(&r);
            else program.drops.Note("routines outside the code segment", r.name, true);
        }
        uint16_t module = static_cast<uint16_t>(i + 1);
        out->modules.emplace_back();
        cvwrite::Module &m = out->modules.back();
        m.name = u.path;
        m.language = LanguageByte(u.language);
        CompileRecord(&m);
        m.symbols.AddStartSearch(kCodeSegment);
        UserTypes(u.die, types, &m.symbols);
        uint32_t low = UINT32_MAX, high = 0;
        for (const dwarf_front::Routine *r : routines) {
            low = std::min(low, r->low);
            high = std::max(high, r->high);
            uint32_t length = r->high - r->low;
            Dwarf_Die die = r->die;
            uint16_t type = r->has_die ? types.Procedure(&die) : 0;
            uint32_t at = m.symbols.OpenProcedure(r->external, r->low - base, kCodeSegment, length, r->body - r->low,
                                                  length - 1, type, r->name);
            ScopeWriter scopes{types, program.drops, r->name, base, &m.symbols};
            scopes.Variables(r->scope.variables);
            scopes.Blocks(r->scope.blocks);
            m.symbols.End();
            auto &table = r->external ? out->globals : out->statics;
            table.push_back(cvwrite::ProcRef(module, at, r->name));
            out->publics.push_back(cvwrite::Data32(cv::kSPub32, r->low - base, kCodeSegment, 0, r->name));
        }
        if (low < high) m.code.push_back({0, kCodeSegment, low - base, high - low});
        for (const dwarf_front::DataSymbol &d : u.data) {
            uint16_t kind = d.external ? cv::kSGData32 : cv::kSLData32;
            Dwarf_Die die = d.die;
            cvwrite::GlobalRecord r = cvwrite::Data32(kind, d.address, kDataSegment, types.Of(&die), d.name);
            m.symbols.Add(kind, r.body);
            (d.external ? out->globals : out->statics).push_back(r);
            out->publics.push_back(cvwrite::Data32(cv::kSPub32, d.address, kDataSegment, 0, d.name));
        }
        Lines(u, routines, base, &m);
    }
    return true;
}

} // namespace cvfront
