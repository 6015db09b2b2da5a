#include "tools/dbginfo/cvfront.h"

#include <dwarf.h>
#include <gelf.h>

#include <algorithm>
#include <map>

#include "dipplugins/nebbin/cv_format.h"
#include "tools/dbginfo/cvtypes.h"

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
constexpr uint16_t kCvEax = 17, kCvEdx = 19;
constexpr uint8_t kDwarfRegisters = 8;

using dwarf_front::AttrUnsigned;
using dwarf_front::TypeOf;
using dwarf_front::VarLocation;

std::string Name(Dwarf_Die *die) { return dwarf_front::AttrString(die, DW_AT_name); }

// A routine's result that CodeView's rules by type do not place: an 8-byte
// integer, which comes back in EDX:EAX, gets its registers written out (a
// return description, most significant register first).
void ReturnDescription(const dwarf_front::Routine &r, cvwrite::SymbolStream *out) {
    constexpr uint8_t kStyleRegisters = 1;
    Dwarf_Die die = r.die, type;
    if (!r.has_die || !TypeOf(&die, &type) || dwarf_peel_type(&type, &type) != 0) return;
    int tag = dwarf_tag(&type);
    Dwarf_Word size = 0;
    AttrUnsigned(&type, DW_AT_byte_size, &size);
    if (size != 8 || (tag != DW_TAG_base_type && tag != DW_TAG_enumeration_type)) return;
    Dwarf_Word encoding = 0;
    if (tag == DW_TAG_base_type && AttrUnsigned(&type, DW_AT_encoding, &encoding) &&
        (encoding == DW_ATE_float || encoding == DW_ATE_complex_float))
        return;
    Bytes b;
    Put16(&b, 0); // flags
    b.push_back(kStyleRegisters);
    b.push_back(2);
    b.push_back(static_cast<uint8_t>(kCvEdx));
    b.push_back(static_cast<uint8_t>(kCvEax));
    out->Add(cv::kSReturn, b);
}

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
// A template instance's name as a user types it: "twice<int>" is found
// as twice, "geo::pick<2>" as geo::pick (operators keep their brackets);
// empty when the name has no template arguments.
std::string WithoutTemplateArguments(const std::string &name) {
    size_t last = 0;
    int depth = 0;
    for (size_t i = 0; i < name.size(); ++i) {
        char c = name[i];
        if (c == '<' || c == '(') ++depth;
        else if ((c == '>' || c == ')') && depth > 0) --depth;
        else if (c == ':' && depth == 0 && i + 1 < name.size() && name[i + 1] == ':') last = ++i + 1;
    }
    if (name.compare(last, 8, "operator") == 0) return "";
    size_t open = name.find('<', last);
    return open == std::string::npos || open == last ? "" : name.substr(0, open);
}

// The type names of a unit: its typedefs, and in C++, where a class's name
// is a type's name, its classes, structures, unions and enumerations, with
// those of its namespaces and the types nested in classes, by their
// qualified names.
void UserTypes(Dwarf_Die scope, bool cpp, Types &types, cvwrite::SymbolStream *out, int depth = 0) {
    constexpr int kMaxNesting = 16;
    Dwarf_Die child;
    if (depth > kMaxNesting || dwarf_child(&scope, &child) != 0) return;
    do {
        int tag = dwarf_tag(&child);
        bool aggregate = tag == DW_TAG_structure_type || tag == DW_TAG_class_type || tag == DW_TAG_union_type ||
                         tag == DW_TAG_enumeration_type;
        if (cpp && (tag == DW_TAG_namespace || (aggregate && !dwarf_hasattr(&child, DW_AT_declaration))))
            UserTypes(child, cpp, types, out, depth + 1);
        bool named = tag == DW_TAG_typedef || (cpp && aggregate && !dwarf_hasattr(&child, DW_AT_declaration));
        if (!named || Name(&child).empty()) continue;
        Bytes b;
        Put16(&b, tag == DW_TAG_typedef ? types.Of(&child) : types.Index(&child));
        PutName(&b, cpp ? dwarf_front::QualifiedName(&child) : Name(&child));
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
    Types types(&out->types, program);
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
        UserTypes(u.die, u.language == "cpp", types, &m.symbols);
        uint32_t low = UINT32_MAX, high = 0;
        for (const dwarf_front::Routine *r : routines) {
            low = std::min(low, r->low);
            high = std::max(high, r->high);
            uint32_t length = r->high - r->low;
            Dwarf_Die die = r->die;
            uint16_t type = r->has_die ? types.Procedure(&die) : 0;
            uint32_t at = m.symbols.OpenProcedure(r->external, r->low - base, kCodeSegment, length, r->body - r->low,
                                                  length - 1, type, r->name);
            ReturnDescription(*r, &m.symbols);
            ScopeWriter scopes{types, program.drops, r->name, base, &m.symbols};
            scopes.Variables(r->scope.variables);
            scopes.Blocks(r->scope.blocks);
            m.symbols.End();
            auto &table = r->external ? out->globals : out->statics;
            table.push_back(cvwrite::ProcRef(module, at, r->name, kCodeSegment, r->low - base));
            // Each instance of a template is found by the template's name too.
            std::string plain = WithoutTemplateArguments(r->name);
            if (!plain.empty()) table.push_back(cvwrite::ProcRef(module, at, plain));
            // The public symbol carries the linker's name.
            const std::string &linker = r->linkage.empty() ? r->name : r->linkage;
            out->publics.push_back(cvwrite::Data32(cv::kSPub32, r->low - base, kCodeSegment, 0, linker));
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
