// dwarf2dbg: derives the own debug format from the DWARF of a 32-bit program
// (gcc -m32 -g): modules, global symbols, the address map, source lines,
// procedures with their blocks, parameters and locals, and types as far as
// the format carries them. The result goes to a separate symbol file or is
// appended to the program.
//
// Conventions of the output: one segment for the flat 32-bit address space,
// numbered as the program's loadable segment that holds its code (the trap
// maps segment n to the n-th loadable segment, so code addresses get the code
// selector); locals start with a base record at that segment's offset 0, so
// procedure starts are link-time addresses; frame-relative locations count
// from the frame pointer (EBP), which lies 8 bytes below the DWARF CFA once
// the frame is set up.
#include <dwarf.h>
#include <elfutils/libdw.h>
#include <gelf.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>

#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "tools/dbginfo/cvfront.h"
#include "tools/dbginfo/dbgwriter.h"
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
constexpr int kFrameFromCfa = 8;

std::string AttrString(Dwarf_Die *die, int name) {
    Dwarf_Attribute attr;
    if (!dwarf_attr_integrate(die, name, &attr)) return "";
    const char *s = dwarf_formstring(&attr);
    return s ? s : "";
}

bool AttrUnsigned(Dwarf_Die *die, int name, Dwarf_Word *out) {
    Dwarf_Attribute attr;
    return dwarf_attr_integrate(die, name, &attr) && dwarf_formudata(&attr, out) == 0;
}

bool TypeOf(Dwarf_Die *die, Dwarf_Die *out) {
    Dwarf_Attribute attr;
    return dwarf_attr_integrate(die, DW_AT_type, &attr) && dwarf_formref_die(&attr, out) != nullptr;
}

void PutName(Bytes *b, const std::string &name, size_t room) {
    size_t n = std::min(name.size(), room);
    b->insert(b->end(), name.begin(), name.begin() + static_cast<long>(n));
}

// A location expression of the own format for a DWARF location; empty when
// the format cannot say it.
Bytes Location(Dwarf_Die *die) {
    Dwarf_Attribute attr;
    if (!dwarf_attr(die, DW_AT_location, &attr)) return {};
    Dwarf_Op *ops;
    size_t n;
    if (dwarf_getlocation(&attr, &ops, &n) != 0 || n != 1) return {};
    Bytes e;
    if (ops[0].atom == DW_OP_fbreg) {
        int64_t off = static_cast<int64_t>(ops[0].number) + kFrameFromCfa;
        if (off >= -128 && off <= 127) {
            e.push_back(0x10);
            e.push_back(static_cast<uint8_t>(off));
        } else {
            e.push_back(0x12);
            Put32(&e, static_cast<uint32_t>(off));
        }
    } else if (ops[0].atom == DW_OP_addr) {
        e.push_back(0x21);
        Put32(&e, static_cast<uint32_t>(ops[0].number));
        Put16(&e, kSegment);
    }
    return e;
}

bool StaticAddress(Dwarf_Die *die, uint32_t *addr) {
    Dwarf_Attribute attr;
    if (!dwarf_attr(die, DW_AT_location, &attr)) return false;
    Dwarf_Op *ops;
    size_t n;
    if (dwarf_getlocation(&attr, &ops, &n) != 0 || n != 1 || ops[0].atom != DW_OP_addr) return false;
    *addr = static_cast<uint32_t>(ops[0].number);
    return true;
}

// The types of one module, numbered as the format numbers its records.
class TypeTable {
public:
    static constexpr uint16_t kStructTag = 1, kUnionTag = 2, kEnumTag = 3;

    TypeTable() {
        for (const char *tag : {"struct", "union", "enum"}) {
            Bytes b;
            PutName(&b, tag, 250);
            AppendRecord(&head_, 0x11, b);
        }
        next_ = 4;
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
        if ((tag == DW_TAG_structure_type || tag == DW_TAG_union_type || tag == DW_TAG_enumeration_type) &&
            !name.empty())
            count = 2;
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
            AppendRecord(&g.bytes, 0x46, b);
            break;
        }
        case DW_TAG_structure_type:
        case DW_TAG_union_type:
        case DW_TAG_enumeration_type: {
            uint16_t body = index;
            if (!name.empty()) {
                Bytes b;
                PutIndex(&b, tag == DW_TAG_structure_type ? kStructTag
                             : tag == DW_TAG_union_type   ? kUnionTag
                                                          : kEnumTag);
                PutIndex(&b, static_cast<uint16_t>(index + 1));
                PutName(&b, name, 240);
                AppendRecord(&g.bytes, 0x12, b);
                body = static_cast<uint16_t>(index + 1);
            }
            (void)body;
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
            Bytes b{0x30};
            PutName(&b, "void", 250);
            AppendRecord(&g.bytes, 0x10, b);
            break;
        }
        }
        return g;
    }

    void Structure(Dwarf_Die *die, Group *g) {
        Dwarf_Word size = 0;
        AttrUnsigned(die, DW_AT_byte_size, &size);
        std::vector<Bytes> members;
        Dwarf_Die child;
        if (dwarf_child(die, &child) == 0) do {
                if (dwarf_tag(&child) != DW_TAG_member) continue;
                Dwarf_Word offset = 0, bit_size = 0, bit_offset = 0;
                AttrUnsigned(&child, DW_AT_data_member_location, &offset);
                uint16_t type = Of(&child);
                std::string name = AttrString(&child, DW_AT_name);
                Bytes b;
                if (AttrUnsigned(&child, DW_AT_bit_size, &bit_size)) {
                    Dwarf_Word old_offset, unit = 4;
                    if (AttrUnsigned(&child, DW_AT_data_bit_offset, &bit_offset)) {
                    } else if (AttrUnsigned(&child, DW_AT_bit_offset, &old_offset)) {
                        // DWARF 4 counts from the most significant bit of the storage unit
                        AttrUnsigned(&child, DW_AT_byte_size, &unit);
                        bit_offset = offset * 8 + unit * 8 - old_offset - bit_size;
                    } else {
                        bit_offset = offset * 8;
                    }
                    Put32(&b, static_cast<uint32_t>(bit_offset / 8));
                    b.push_back(static_cast<uint8_t>(bit_offset % 8));
                    b.push_back(static_cast<uint8_t>(bit_size));
                    PutIndex(&b, type);
                    PutName(&b, name, 240);
                    members.push_back({0x66});
                } else {
                    Put32(&b, static_cast<uint32_t>(offset));
                    PutIndex(&b, type);
                    PutName(&b, name, 240);
                    members.push_back({0x63});
                }
                members.back().insert(members.back().end(), b.begin(), b.end());
            } while (dwarf_siblingof(&child, &child) == 0);
        Bytes head;
        Put16(&head, static_cast<uint16_t>(members.size()));
        Put32(&head, static_cast<uint32_t>(size));
        AppendRecord(&g->bytes, 0x60, head);
        for (const Bytes &m : members) AppendRecord(&g->bytes, m[0], Bytes(m.begin() + 1, m.end()));
    }

    void Enumeration(Dwarf_Die *die, Group *g) {
        Dwarf_Word size = 4;
        AttrUnsigned(die, DW_AT_byte_size, &size);
        std::vector<Bytes> constants;
        Dwarf_Die child;
        if (dwarf_child(die, &child) == 0) do {
                if (dwarf_tag(&child) != DW_TAG_enumerator) continue;
                Dwarf_Attribute attr;
                Dwarf_Sword value = 0;
                if (dwarf_attr(&child, DW_AT_const_value, &attr)) dwarf_formsdata(&attr, &value);
                Bytes b;
                Put32(&b, static_cast<uint32_t>(value));
                PutName(&b, AttrString(&child, DW_AT_name), 240);
                constants.push_back(b);
            } while (dwarf_siblingof(&child, &child) == 0);
        Bytes head;
        Put16(&head, static_cast<uint16_t>(constants.size()));
        head.push_back(static_cast<uint8_t>(size - 1));
        AppendRecord(&g->bytes, 0x50, head);
        for (const Bytes &c : constants) AppendRecord(&g->bytes, 0x53, c);
    }

    void Array(Dwarf_Die *die, uint16_t index, Group *g) {
        std::vector<uint32_t> counts;
        Dwarf_Die child;
        if (dwarf_child(die, &child) == 0) do {
                if (dwarf_tag(&child) != DW_TAG_subrange_type) continue;
                Dwarf_Word upper = 0, count = 0;
                if (AttrUnsigned(&child, DW_AT_count, &count)) counts.push_back(static_cast<uint32_t>(count));
                else if (AttrUnsigned(&child, DW_AT_upper_bound, &upper))
                    counts.push_back(static_cast<uint32_t>(upper + 1));
                else counts.push_back(0);
            } while (dwarf_siblingof(&child, &child) == 0);
        if (counts.empty()) counts.push_back(0);
        uint16_t element = Of(die);
        for (size_t k = 0; k < counts.size(); ++k) {
            Bytes b;
            Put32(&b, counts[k] - 1);
            PutIndex(&b, k + 1 < counts.size() ? static_cast<uint16_t>(index + k + 1) : element);
            AppendRecord(&g->bytes, 0x22, b);
        }
    }

    Bytes head_;
    uint16_t next_ = 1;
    uint16_t void_ = 0;
    std::map<Dwarf_Off, uint16_t> memo_;
    std::map<uint16_t, Group> groups_;
};

struct Function {
    uint32_t low, high;
    std::string name;
    bool external;
    uint16_t module;
    Dwarf_Off die = 0; // for a second writer, while the DWARF is open
};

struct LineRow {
    uint32_t addr;
    std::string file;
    int line;
};

struct ModuleBuild {
    dbginfo::Module module;
    std::string path;
    std::vector<size_t> functions;
    std::vector<LineRow> rows;
};

std::string Language(Dwarf_Die *cu) {
    Dwarf_Word lang = 0;
    AttrUnsigned(cu, DW_AT_language, &lang);
    switch (lang) {
    case DW_LANG_C_plus_plus:
    case DW_LANG_C_plus_plus_11:
    case DW_LANG_C_plus_plus_14: return "cpp";
    case DW_LANG_Fortran77:
    case DW_LANG_Fortran90:
    case DW_LANG_Fortran95: return "fortran";
    default: return "c";
    }
}

// Scope records of one procedure, innermost first, each followed by its
// variables; parents are patched once every record's offset is known.
struct ScopeWriter {
    TypeTable &types;
    Bytes &item;
    struct Pending {
        size_t parent_field; // offset in item of the 16-bit parent field
        int parent;          // scope id
    };
    std::vector<Pending> pending;
    std::vector<size_t> scope_offset; // by id

    void Variables(Dwarf_Die *scope) {
        Dwarf_Die child;
        if (dwarf_child(scope, &child) != 0) return;
        do {
            int tag = dwarf_tag(&child);
            if (tag != DW_TAG_variable && tag != DW_TAG_formal_parameter) continue;
            Bytes loc = Location(&child);
            std::string name = AttrString(&child, DW_AT_name);
            if (loc.empty() || name.empty()) continue;
            Bytes b = loc;
            PutIndex(&b, types.Of(&child));
            PutName(&b, name, 250 - b.size());
            AppendRecord(&item, 0x11, b);
        } while (dwarf_siblingof(&child, &child) == 0);
    }

    // Writes the nested blocks of `die` (their ids get `parent`).
    void Blocks(Dwarf_Die *die, int parent) {
        Dwarf_Die child;
        if (dwarf_child(die, &child) != 0) return;
        do {
            if (dwarf_tag(&child) != DW_TAG_lexical_block) continue;
            Dwarf_Addr low, high;
            if (dwarf_lowpc(&child, &low) != 0 || dwarf_highpc(&child, &high) != 0) {
                Blocks(&child, parent);
                continue;
            }
            int id = static_cast<int>(scope_offset.size());
            scope_offset.push_back(0);
            Blocks(&child, id);
            scope_offset[static_cast<size_t>(id)] = item.size();
            Bytes b;
            Put32(&b, static_cast<uint32_t>(low));
            Put32(&b, static_cast<uint32_t>(high - low));
            pending.push_back({item.size() + 2 + 8, parent});
            Put16(&b, 0);
            AppendRecord(&item, 0x23, b);
            Variables(&child);
        } while (dwarf_siblingof(&child, &child) == 0);
    }

    void Procedure(Dwarf_Die *die, const Function &f, uint8_t prologue) {
        int id = static_cast<int>(scope_offset.size());
        scope_offset.push_back(0);
        Blocks(die, id);
        scope_offset[static_cast<size_t>(id)] = item.size();
        Bytes b;
        Put32(&b, f.low);
        Put32(&b, f.high - f.low);
        Put16(&b, 0);
        b.push_back(prologue);
        b.push_back(0);
        Put32(&b, f.high - f.low - 1);
        PutIndex(&b, types.Index(die));
        b.push_back(0x30); // the value comes back in EAX
        b.push_back(28);
        std::vector<Bytes> parms;
        Dwarf_Die child;
        if (dwarf_child(die, &child) == 0) do {
                if (dwarf_tag(&child) != DW_TAG_formal_parameter) continue;
                Bytes loc = Location(&child);
                if (loc.empty()) loc = {0x22, 0}; // unknown: a constant 0
                parms.push_back(loc);
            } while (dwarf_siblingof(&child, &child) == 0);
        size_t room = 200 - b.size();
        std::vector<Bytes> kept;
        for (const Bytes &p : parms)
            if (p.size() <= room) {
                kept.push_back(p);
                room -= p.size();
            }
        b.push_back(static_cast<uint8_t>(kept.size()));
        for (const Bytes &p : kept) b.insert(b.end(), p.begin(), p.end());
        PutName(&b, f.name, 250 - b.size());
        AppendRecord(&item, 0x24, b);
        Variables(die);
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

// The 1-based number, among the loadable segments, of the first executable
// one; 1 when the headers cannot be read.
uint16_t CodeSegmentNumber(Elf *elf) {
    size_t count = 0;
    if (elf == nullptr || elf_getphdrnum(elf, &count) != 0) return 1;
    uint16_t loadable = 0;
    for (size_t i = 0; i < count; ++i) {
        GElf_Phdr ph;
        if (gelf_getphdr(elf, static_cast<int>(i), &ph) == nullptr || ph.p_type != PT_LOAD) continue;
        ++loadable;
        if (ph.p_flags & PF_X) return loadable;
    }
    return 1;
}

struct Converter {
    std::vector<Function> functions;
    std::vector<ModuleBuild> modules;
    std::vector<dbginfo::Global> data_globals;
    std::vector<Dwarf_Off> data_dies; // by data global
    // Called with the DWARF before it is closed (a second writer's types).
    void (*on_dwarf)(Dwarf *dw, void *data) = nullptr;
    void *on_dwarf_data = nullptr;

    bool Run(const char *path, std::string *error) {
        int fd = open(path, O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            *error = std::string("cannot open ") + path;
            return false;
        }
        Dwarf *dw = dwarf_begin(fd, DWARF_C_READ);
        if (!dw) {
            close(fd);
            *error = std::string("no DWARF in ") + path;
            return false;
        }
        kSegment = CodeSegmentNumber(dwarf_getelf(dw));
        Dwarf_Off off = 0, next;
        size_t header;
        while (dwarf_nextcu(dw, off, &next, &header, nullptr, nullptr, nullptr) == 0) {
            Dwarf_Die cu;
            if (dwarf_offdie(dw, off + header, &cu)) Unit(&cu);
            off = next;
        }
        if (on_dwarf) on_dwarf(dw, on_dwarf_data);
        dwarf_end(dw);
        close(fd);
        return true;
    }

    void Unit(Dwarf_Die *cu) {
        ModuleBuild mb;
        std::string name = AttrString(cu, DW_AT_name), dir = AttrString(cu, DW_AT_comp_dir);
        mb.path = (!name.empty() && name[0] != '/' && !dir.empty()) ? dir + "/" + name : name;
        mb.module.name = mb.path.size() > 255 ? mb.path.substr(mb.path.size() - 255) : mb.path;
        mb.module.language = Language(cu);
        uint16_t module = static_cast<uint16_t>(modules.size());

        TypeTable types;
        Bytes locals;
        {
            Bytes base;
            Put32(&base, 0);
            Put16(&base, kSegment);
            AppendRecord(&locals, 0x32, base);
        }
        ScopeWriter scopes{types, locals, {}, {}};

        Dwarf_Lines *lines = nullptr;
        size_t nlines = 0;
        if (dwarf_getsrclines(cu, &lines, &nlines) == 0) {
            for (size_t i = 0; i < nlines; ++i) {
                Dwarf_Line *l = dwarf_onesrcline(lines, i);
                Dwarf_Addr addr;
                int line;
                bool end = false;
                dwarf_lineaddr(l, &addr);
                dwarf_lineno(l, &line);
                dwarf_lineendsequence(l, &end);
                const char *file = dwarf_linesrc(l, nullptr, nullptr);
                if (end || line <= 0) continue;
                // Names relative to the compilation directory, as the module's own.
                std::string path = file ? file : "";
                if (!path.empty() && path[0] != '/' && !dir.empty()) path = dir + "/" + path;
                mb.rows.push_back({static_cast<uint32_t>(addr), path, line});
            }
        }

        Dwarf_Die child;
        if (dwarf_child(cu, &child) == 0) do {
                int tag = dwarf_tag(&child);
                std::string n = AttrString(&child, DW_AT_name);
                if (tag == DW_TAG_subprogram) {
                    Dwarf_Addr low, high;
                    if (n.empty() || dwarf_lowpc(&child, &low) != 0 || dwarf_highpc(&child, &high) != 0) continue;
                    Function f{static_cast<uint32_t>(low), static_cast<uint32_t>(high), n,
                               dwarf_hasattr(&child, DW_AT_external) != 0, module};
                    f.die = dwarf_dieoffset(&child);
                    mb.functions.push_back(functions.size());
                    functions.push_back(f);
                    Bytes saved = locals;
                    scopes.Procedure(&child, f, Prologue(mb.rows, f));
                    scopes.Patch();
                    if (locals.size() > 65000) {
                        std::cerr << "dwarf2dbg: locals of " << mb.path << " cut at " << f.name << "\n";
                        locals = saved;
                    }
                } else if (tag == DW_TAG_variable) {
                    uint32_t addr;
                    if (n.empty() || !StaticAddress(&child, &addr)) continue;
                    dbginfo::Global g;
                    g.offset = addr;
                    g.segment = kSegment;
                    g.module = module;
                    g.flags = static_cast<uint8_t>(2 | (dwarf_hasattr(&child, DW_AT_external) ? 0 : 1));
                    g.name = n.substr(0, 255);
                    data_globals.push_back(g);
                    data_dies.push_back(dwarf_dieoffset(&child));
                    Bytes b;
                    Put32(&b, addr);
                    Put16(&b, kSegment);
                    PutIndex(&b, types.Of(&child));
                    PutName(&b, n, 250 - b.size());
                    if (locals.size() + b.size() + 2 < 65000) AppendRecord(&locals, 0x12, b);
                }
            } while (dwarf_siblingof(&child, &child) == 0);

        bool foreign = false;
        for (const LineRow &r : mb.rows) foreign = foreign || r.file != mb.path;
        mb.module.types = types.Items(foreign);
        mb.module.locals.push_back(locals);
        modules.push_back(std::move(mb));
    }

    static uint8_t Prologue(const std::vector<LineRow> &rows, const Function &f) {
        int seen = 0;
        for (const LineRow &r : rows) {
            if (r.addr < f.low || r.addr >= f.high) continue;
            if (++seen == 2) return static_cast<uint8_t>(std::min<uint32_t>(r.addr - f.low, 255));
        }
        return 0;
    }

    dbginfo::Debug Build() {
        dbginfo::Debug d;
        d.segments = {kSegment};
        dbginfo::Section s;
        // The address map: every function an entry, gaps owned by no module.
        std::vector<size_t> order(functions.size());
        for (size_t i = 0; i < order.size(); ++i) order[i] = i;
        std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return functions[a].low < functions[b].low; });
        std::vector<std::pair<uint32_t, uint32_t>> where(functions.size()); // record, entry
        uint32_t end = 0;
        for (size_t i : order) {
            const Function &f = functions[i];
            if (f.high <= f.low || f.low < end) continue; // empty or overlapping: not mapped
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
            rec.entries.push_back({f.high - f.low, static_cast<int>(f.module)});
            end = f.high;
        }
        for (ModuleBuild &mb : modules) {
            dbginfo::SourceFileTable files;
            std::map<std::string, uint16_t> file_index;
            std::vector<dbginfo::LineBlock> blocks;
            for (size_t fi : mb.functions) {
                const Function &f = functions[fi];
                if (f.high <= f.low) continue;
                dbginfo::LineBlock blk;
                blk.addr_record = where[fi].first;
                blk.addr_entry = where[fi].second;
                std::vector<const LineRow *> rows;
                for (const LineRow &r : mb.rows)
                    if (r.addr >= f.low && r.addr < f.high) rows.push_back(&r);
                std::stable_sort(rows.begin(), rows.end(),
                                 [](const LineRow *a, const LineRow *b) { return a->addr < b->addr; });
                for (size_t k = 0; k < rows.size(); ++k) {
                    // Of rows at one address the last one stands.
                    if (k + 1 < rows.size() && rows[k + 1]->addr == rows[k]->addr) continue;
                    const LineRow &r = *rows[k];
                    uint16_t line;
                    if (r.file == mb.path && r.line < 0x8000) {
                        line = static_cast<uint16_t>(r.line);
                    } else {
                        auto it = file_index.find(r.file);
                        if (it == file_index.end()) {
                            it = file_index.emplace(r.file, static_cast<uint16_t>(files.files.size())).first;
                            files.files.push_back(r.file);
                        }
                        uint16_t key = static_cast<uint16_t>(files.maps.size());
                        if (key >= 0x7FFF) continue;
                        files.maps.push_back({key, it->second, static_cast<uint16_t>(r.line)});
                        line = static_cast<uint16_t>(0x8000 + key);
                    }
                    blk.lines.push_back({line, r.addr - f.low});
                }
                if (blk.lines.size() > 10000) blk.lines.resize(10000);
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
        for (const Function &f : functions) {
            dbginfo::Global g;
            g.offset = f.low;
            g.segment = kSegment;
            g.module = f.module;
            g.flags = static_cast<uint8_t>(4 | (f.external ? 0 : 1));
            g.name = f.name.substr(0, 255);
            s.globals.push_back(g);
        }
        s.globals.insert(s.globals.end(), data_globals.begin(), data_globals.end());
        d.sections.push_back(std::move(s));
        return d;
    }
};

// The CodeView form of what the front end read.
bool CodeView(const Converter &c, Dwarf *dw, const std::string &program, std::vector<uint8_t> *block,
              std::string *error) {
    cvfront::Input in;
    in.dwarf = dw;
    in.program = program;
    in.code_frame = kSegment;
    for (const ModuleBuild &mb : c.modules) {
        cvfront::Unit u{mb.path, mb.module.language, {}};
        for (const LineRow &r : mb.rows) u.rows.push_back({r.addr, r.file, r.line});
        in.units.push_back(std::move(u));
    }
    for (const Function &f : c.functions)
        in.functions.push_back({f.low, f.high, f.name, f.external, f.module,
                                Converter::Prologue(c.modules[f.module].rows, f), f.die});
    for (size_t i = 0; i < c.data_globals.size(); ++i) {
        const dbginfo::Global &g = c.data_globals[i];
        in.data.push_back({g.offset, g.name, (g.flags & 1) == 0, g.module, c.data_dies[i]});
    }
    cvwrite::Program p;
    return cvfront::Build(in, &p, error) && cvwrite::Write(p, block, error);
}

int Usage() {
    std::cerr << "usage: dwarf2dbg [--v2] [--codeview [--pe EXE]] [--append | --describe] [-o OUTPUT] PROGRAM\n"
                 "  writes the debug information of PROGRAM (a gcc -m32 -g program) in the own\n"
                 "  format to OUTPUT (default PROGRAM.sym); with --append, to the end of a copy\n"
                 "  of PROGRAM at OUTPUT (default: PROGRAM itself); with --describe, the readable\n"
                 "  description that dbgwrite reads, on standard output; with --codeview, the\n"
                 "  CodeView (NB09) form instead, ending in its trailer; with --pe, placed in a\n"
                 "  copy of the PE32 executable EXE (PROGRAM: its DWARF, e.g. objcopy -O elf32-i386)\n"
                 "  behind a debug directory entry\n";
    return 2;
}

} // namespace

int main(int argc, char **argv) {
    std::string output, program, pe_exe;
    bool append = false, v2 = false, describe = false, codeview = false;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "-o" && i + 1 < argc) output = argv[++i];
        else if (a == "--append") append = true;
        else if (a == "--v2") v2 = true;
        else if (a == "--describe") describe = true;
        else if (a == "--codeview") codeview = true;
        else if (a == "--pe" && i + 1 < argc) pe_exe = argv[++i];
        else if (!a.empty() && a[0] == '-') return Usage();
        else program = a;
    }
    if (program.empty()) return Usage();
    Converter c;
    std::string error;
    // The CodeView writer reads types and locals while the DWARF is open.
    struct CodeViewRun {
        Converter *c;
        std::string program, error;
        std::vector<uint8_t> block;
        bool ok = false;
    } cv{&c, program, {}, {}, false};
    if (codeview) {
        c.on_dwarf = [](Dwarf *dw, void *data) {
            auto *r = static_cast<CodeViewRun *>(data);
            r->ok = CodeView(*r->c, dw, r->program, &r->block, &r->error);
        };
        c.on_dwarf_data = &cv;
    }
    if (!c.Run(program.c_str(), &error)) {
        std::cerr << "dwarf2dbg: " << error << "\n";
        return 1;
    }
    dbginfo::Debug d = c.Build();
    if (v2) d.version = 2;
    if (describe) {
        std::cout << dbginfo::Describe(d);
        return std::cout ? 0 : 1;
    }
    std::vector<uint8_t> block;
    if (codeview) {
        block = cv.block;
        error = cv.error;
    }
    if (codeview ? !cv.ok : !dbginfo::Write(d, &block, &error)) {
        std::cerr << "dwarf2dbg: " << error << "\n";
        return 1;
    }
    std::vector<uint8_t> out;
    if (codeview && !pe_exe.empty()) {
        std::ifstream in(pe_exe, std::ios::binary);
        std::vector<uint8_t> exe((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::vector<uint8_t> with;
        if (!pe::AttachCodeView(exe, block, &with, &error)) {
            std::cerr << "dwarf2dbg: " << pe_exe << ": " << error << "\n";
            return 1;
        }
        block = std::move(with);
        if (output.empty()) output = program + ".exe";
    } else if (append) {
        std::ifstream in(program, std::ios::binary);
        out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        if (output.empty()) output = program;
    } else if (output.empty()) {
        output = program + (codeview ? ".cv" : ".sym");
    }
    out.insert(out.end(), block.begin(), block.end());
    std::ofstream f(output, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char *>(out.data()), static_cast<std::streamsize>(out.size()));
    f.close();
    // A program with the information appended stays runnable.
    struct stat st;
    if (append && stat(program.c_str(), &st) == 0) chmod(output.c_str(), st.st_mode & 07777);
    if (!f) {
        std::cerr << "dwarf2dbg: cannot write " << output << "\n";
        return 1;
    }
    return 0;
}
