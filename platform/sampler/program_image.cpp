/*
 * Turns the text of a maps file into per-module tables that pair link-time addresses with running
 * ones. ParseCodeMappings yields the mappings that ModulesOfMappings groups by path, reading each
 * file's headers so that LinkAddressOfMapping can find the segment behind a mapping.
 * RealAddressInModule goes through the finished tables from a link-time address, such as
 * FindDynamicSymbol gives, to the running one. CheckProgram stands apart and judges a file by its
 * mode and header. Nothing is cached between calls.
 */
#include "platform/sampler/program_image.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <algorithm>
#include <fstream>
#include <sstream>

#include "dig/bytes.h"
#include "dig/elf_headers.h"

namespace sampler_device {

namespace {

// Bounds the buffer whatever extent a file header claims; program headers beyond it are left out.
constexpr size_t kPhdrLimit = 64 * 1024;

// The file's header and program headers, or empty when it is no ELF32 file.
std::vector<uint8_t> ReadElf32Headers(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> head(elf::kFileHeaderSize);
    if (!in.read(reinterpret_cast<char *>(head.data()), head.size())) return {};
    elf::FileHeader h;
    if (!elf::ReadFileHeader(head.data(), head.size(), h) || h.elf_class != elf::kClass32) return {};
    size_t want = std::min(elf::HeadersExtent(h), kPhdrLimit);
    if (want <= head.size()) return head;
    head.resize(want);
    in.read(reinterpret_cast<char *>(head.data() + elf::kFileHeaderSize),
            static_cast<std::streamsize>(want - elf::kFileHeaderSize));
    // A file that ends early keeps only the bytes really read, so later header reads do not take
    // the zero fill for content.
    head.resize(elf::kFileHeaderSize + static_cast<size_t>(in.gcount()));
    return head;
}

uint32_t ParseHex(const std::string &s, bool &ok) {
    char *end = nullptr;
    unsigned long long v = std::strtoull(s.c_str(), &end, 16);
    // The flag is only ever cleared, so one flag can cover several calls. Empty text, trailing
    // characters and values above 32 bits clear it: ffffffff passes, 100000000 does not.
    ok = ok && end != s.c_str() && *end == 0 && v <= 0xffffffffull;
    return static_cast<uint32_t>(v);
}

}  // namespace

ProgramCheck CheckProgram(const std::string &path) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) return ProgramCheck::Missing;
    if (!S_ISREG(st.st_mode) || access(path.c_str(), X_OK) != 0) return ProgramCheck::NotExecutable;
    std::ifstream in(path, std::ios::binary);
    uint8_t head[elf::kFileHeaderSize] = {};
    in.read(reinterpret_cast<char *>(head), sizeof head);
    // A cut header that still names a 32-bit x86 program is left for the
    // system to refuse with its own reason.
    elf::FileHeader h;
    elf::ReadFileHeader(head, static_cast<size_t>(in.gcount()), h);
    if (!h.is_elf || h.elf_class != elf::kClass32 || h.machine != elf::kMachine386) return ProgramCheck::NotX86_32;
    return ProgramCheck::Ok;
}

std::vector<CodeMapping> ParseCodeMappings(const std::string &maps_text) {
    std::vector<CodeMapping> out;
    std::istringstream lines(maps_text);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string range, perms, offset, dev, inode;
        if (!(fields >> range >> perms >> offset >> dev >> inode)) continue;
        if (perms.size() < 3 || perms[2] != 'x') continue;
        size_t dash = range.find('-');
        if (dash == std::string::npos) continue;
        bool ok = true;
        CodeMapping m;
        m.start = ParseHex(range.substr(0, dash), ok);
        m.end = ParseHex(range.substr(dash + 1), ok);
        m.file_offset = ParseHex(offset, ok);
        if (!ok || m.end <= m.start) continue;
        std::string rest;
        std::getline(fields, rest);
        // The path is the rest of the line after its padding, so a path with spaces inside stays
        // whole.
        size_t first = rest.find_first_not_of(' ');
        m.path = first == std::string::npos ? std::string() : rest.substr(first);
        out.push_back(std::move(m));
    }
    return out;
}

void LinkAddressOfMapping(const std::vector<uint8_t> &header, const CodeMapping &m, uint32_t &vaddr,
                          uint16_t &segment_number) {
    // Set before any test, so that every early return leaves the fallback in place.
    vaddr = m.file_offset;
    segment_number = 1;
    elf::FileHeader h;
    if (!elf::ReadFileHeader(header.data(), header.size(), h)) return;
    uint16_t loadable = 0;
    for (uint16_t i = 0; i < h.phnum; ++i) {
        elf::ProgramHeader ph;
        if (!elf::ReadProgramHeader(header.data(), header.size(), h, i, ph)) return;
        if (ph.type != elf::kSegmentLoad) continue;
        // Counted before the match is tested, so loadable segments that do not match still take a
        // number, while other types take none.
        ++loadable;
        // Mappings start on page boundaries, so one may begin below its segment's offset: a
        // segment at offset 0x1234 is matched by a mapping at 0x1000.
        uint32_t page_offset = ph.offset & ~0xfffu;
        if (m.file_offset < page_offset || m.file_offset >= ph.offset + ph.filesz) continue;
        // With ph.offset 0x1234 and ph.vaddr 0x2234, a mapping at 0x1000 gives 0x2234 - 0x234 =
        // 0x2000. One at 0x3000 makes the inner difference wrap, and the unsigned arithmetic still
        // comes out right, at 0x4000.
        vaddr = ph.vaddr - (ph.offset - m.file_offset);
        segment_number = loadable;
        return;
    }
}

std::vector<ModuleInfo> ModulesOfMappings(const std::vector<CodeMapping> &mappings, uint16_t selector) {
    std::vector<ModuleInfo> modules;
    for (const CodeMapping &m : mappings) {
        bool vdso = m.path == "[vdso]";
        if (m.path.empty() || (m.path[0] == '[' && !vdso)) continue;
        // Looked up anew for each mapping, because a push_back may move the records and leave an
        // older pointer dangling.
        ModuleInfo *mod = nullptr;
        for (ModuleInfo &known : modules)
            if (known.path == m.path) mod = &known;
        if (mod == nullptr) {
            modules.push_back(ModuleInfo{m.path, vdso, {}});
            mod = &modules.back();
        }
        uint32_t vaddr = 0;
        uint16_t number = 1;
        // The vdso has no file to read, so its link addresses count from 0 at the start of its
        // mapping.
        if (!vdso) LinkAddressOfMapping(ReadElf32Headers(m.path), m, vaddr, number);
        // A path the kernel marks as deleted cannot be read; its maps keep the file offsets.
        for (uint64_t at = m.start; at < m.end; at += kMapChunk) {
            // The loop counter has 64 bits, so stepping past an end near 4 GB cannot wrap and run
            // on. A mapping from 0x56556000 to 0x56560000 is 0xA000 long and gives two entries, at
            // steps 0 and 0x8000.
            uint32_t step = static_cast<uint32_t>(at - m.start);
            mod->maps.push_back(ModuleMap{{vaddr + step, number}, {static_cast<uint32_t>(at), selector}});
        }
    }
    return modules;
}

bool FindDynamicSymbol(const std::string &path, const std::string &name, uint32_t &value) {
    constexpr std::streamoff kFileLimit = 64 << 20;
    // Opening at the end makes tellg the file's size, which is checked before memory is taken for
    // the whole file.
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in || in.tellg() > kFileLimit) return false;
    std::vector<uint8_t> file(static_cast<size_t>(in.tellg()));
    in.seekg(0);
    if (!in.read(reinterpret_cast<char *>(file.data()), static_cast<std::streamsize>(file.size()))) return false;
    return FindDynamicSymbolIn(file, name, value);
}

bool FindDynamicSymbolIn(const std::vector<uint8_t> &file, const std::string &name, uint32_t &value) {
    elf::FileHeader h;
    if (!elf::ReadFileHeader(file.data(), file.size(), h) || h.elf_class != elf::kClass32 ||
        h.shentsize < elf::kSectionHeaderSize)
        return false;
    bytes::ByteReader r(file.data(), file.size());
    // Steps by the file's own entry size, so entries longer than the fields read here still line
    // up.
    auto section = [&](uint32_t index, elf::SectionHeader &sh) {
        return elf::ReadSectionHeader(
            r.at(static_cast<size_t>(h.shoff) + static_cast<size_t>(index) * h.shentsize, elf::kSectionHeaderSize), sh);
    };
    for (uint32_t i = 0; i < h.shnum; ++i) {
        elf::SectionHeader symbols_header, strings_header;
        if (!section(i, symbols_header)) return false;
        if (symbols_header.type != elf::kSectionDynamicSymbols) continue;
        if (symbols_header.link >= h.shnum || !section(symbols_header.link, strings_header)) return false;
        bytes::ByteReader strings = r.at(strings_header.offset, strings_header.size);
        bytes::ByteReader symbols = r.at(symbols_header.offset, symbols_header.size);
        if (!strings.ok() || !symbols.ok()) return false;
        uint32_t str_size = strings_header.size;
        // The offset grows only while a whole entry fits, so the subtraction cannot wrap, and a
        // partial entry at the tail is ignored.
        for (size_t at = 0; symbols.size() - at >= elf::kSymbolSize; at += elf::kSymbolSize) {
            elf::Symbol sym;
            if (!elf::ReadSymbol(symbols.at(at, elf::kSymbolSize), sym)) break;
            // A name offset past the table gives length 0 instead of wrapping: offset 50 in a
            // table of 40 bytes gives 40 - 40.
            bytes::ByteReader text = strings.at(sym.name, str_size - std::min(sym.name, str_size));
            if (text.ok() && text.cstr() == name) {
                value = sym.value;
                return true;
            }
        }
        // The first dynamic symbol table settles the search; later sections are not tried.
        return false;
    }
    return false;
}

bool RealAddressInModule(const ModuleInfo &module, uint32_t link_address, uint32_t &real) {
    for (const ModuleMap &map : module.maps) {
        // The lower bound is tested first, since the unsigned difference would wrap for a smaller
        // address.
        if (link_address < map.mapped.offset || link_address - map.mapped.offset >= kMapChunk) continue;
        // Link address 0x2010 in a piece mapped at 0x2000 and lying at 0x56556000 gives
        // 0x56556010. Without a match the output keeps its old value.
        real = link_address - map.mapped.offset + map.real.offset;
        return true;
    }
    return false;
}

}  // namespace sampler_device
