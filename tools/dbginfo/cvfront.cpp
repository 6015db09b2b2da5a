#include "tools/dbginfo/cvfront.h"

#include <fcntl.h>
#include <gelf.h>
#include <unistd.h>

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

bool ReadLayout(const std::string &path, Layout *out) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    elf_version(EV_CURRENT);
    Elf *elf = elf_begin(fd, ELF_C_READ, nullptr);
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
    if (elf) elf_end(elf);
    close(fd);
    return code;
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
void Lines(const Unit &u, const std::vector<const Function *> &functions, uint32_t base, cvwrite::Module *m) {
    std::map<std::string, size_t> index;
    std::vector<uint32_t> ends;
    for (const Function *f : functions) {
        std::vector<const Row *> rows;
        for (const Row &r : u.rows)
            if (r.addr >= f->low && r.addr < f->high) rows.push_back(&r);
        std::stable_sort(rows.begin(), rows.end(), [](const Row *a, const Row *b) { return a->addr < b->addr; });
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

bool Build(const Input &in, cvwrite::Program *out, std::string *error) {
    Layout layout;
    if (!ReadLayout(in.program, &layout)) {
        *error = "no loadable code segment in " + in.program;
        return false;
    }
    uint32_t base = layout.code_start;
    out->segments = {{cv::kSegExecutable | cv::kSegSelector32, in.code_frame, base, layout.code_length},
                     {cv::kSegSelector32, in.code_frame, 0, layout.end}};
    std::vector<std::vector<const Function *>> by_unit(in.units.size());
    for (const Function &f : in.functions)
        if (f.unit < in.units.size() && f.high > f.low && f.low >= base) by_unit[f.unit].push_back(&f);
    for (size_t i = 0; i < in.units.size(); ++i) {
        const Unit &u = in.units[i];
        uint16_t module = static_cast<uint16_t>(i + 1);
        out->modules.emplace_back();
        cvwrite::Module &m = out->modules.back();
        m.name = u.path;
        m.language = LanguageByte(u.language);
        CompileRecord(&m);
        m.symbols.AddStartSearch(kCodeSegment);
        uint32_t low = UINT32_MAX, high = 0;
        for (const Function *f : by_unit[i]) {
            low = std::min(low, f->low);
            high = std::max(high, f->high);
            uint32_t length = f->high - f->low;
            uint32_t at = m.symbols.OpenProcedure(f->external, f->low - base, kCodeSegment, length, f->prologue,
                                                  length - 1, 0, f->name);
            m.symbols.End();
            auto &table = f->external ? out->globals : out->statics;
            table.push_back(cvwrite::ProcRef(module, at, f->name));
            out->publics.push_back(cvwrite::Data32(cv::kSPub32, f->low - base, kCodeSegment, 0, f->name));
        }
        if (low < high) m.code.push_back({0, kCodeSegment, low - base, high - low});
        for (const Data &d : in.data) {
            if (d.unit != i) continue;
            uint16_t kind = d.external ? cv::kSGData32 : cv::kSLData32;
            cvwrite::GlobalRecord r = cvwrite::Data32(kind, d.addr, kDataSegment, 0, d.name);
            m.symbols.Add(kind, r.body);
            (d.external ? out->globals : out->statics).push_back(r);
            out->publics.push_back(cvwrite::Data32(cv::kSPub32, d.addr, kDataSegment, 0, d.name));
        }
        Lines(u, by_unit[i], base, &m);
    }
    return true;
}

} // namespace cvfront
