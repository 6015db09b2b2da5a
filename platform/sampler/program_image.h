// What the sampler's device needs to know of a program's code: whether a file
// is a program it can sample, and where each executable mapping of the running
// program lies, in the numbering of the file it came from.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "dig/address.h"

namespace sampler_device {

// Why a file cannot be sampled.
enum class ProgramCheck {
    Ok,
    Missing,         // no such file
    NotExecutable,   // not a regular file we may execute
    NotX86_32,       // an ELF file for another class or machine, or no ELF file at all
};

ProgramCheck CheckProgram(const std::string &path);

// One executable mapping cut into pieces a reader can match: the profiler
// gives every map entry a length of 0xFFFF, so no piece is longer than that.
inline constexpr uint32_t kMapChunk = 0x8000;

struct ModuleMap {
    TargetAddress mapped;  // link-time address and 1-based number among the loadable segments
    TargetAddress real;    // where it lies in the running program
};

struct ModuleInfo {
    std::string path;      // the file, or "[vdso]"
    bool is_vdso = false;
    std::vector<ModuleMap> maps;
};

// A line of /proc/<pid>/maps that maps executable code.
struct CodeMapping {
    uint32_t start = 0;
    uint32_t end = 0;
    uint32_t file_offset = 0;
    std::string path;  // empty for anonymous code
};

// Parses the text of a maps file; only executable mappings below 4 GB are kept.
std::vector<CodeMapping> ParseCodeMappings(const std::string &maps_text);

// The link-time address of the first byte of `m`, from the loadable segment of
// the ELF image `header` (the file's first bytes) that holds its file offset.
// Also gives that segment's 1-based number among the loadable segments, the
// numbering the debug-information converter and the trap give a program's
// segments, so sampled addresses and symbol addresses meet. Without a
// matching segment the file offset stands in for the address and the number is 1.
void LinkAddressOfMapping(const std::vector<uint8_t> &header, const CodeMapping &m, uint32_t &vaddr,
                          uint16_t &segment_number);

// Builds the module records for the given mappings, in the order the modules
// first appear, with one map entry per chunk. `selector` is the program's
// code segment. Anonymous mappings are left out.
std::vector<ModuleInfo> ModulesOfMappings(const std::vector<CodeMapping> &mappings, uint16_t selector);

// The value of a symbol of an ELF32 file's dynamic symbol table (its
// link-time address), or false when the file has no such symbol.
bool FindDynamicSymbol(const std::string &path, const std::string &name, uint32_t &value);
bool FindDynamicSymbolIn(const std::vector<uint8_t> &file, const std::string &name, uint32_t &value);

// The real address of a link-time address of a module, through its maps.
bool RealAddressInModule(const ModuleInfo &module, uint32_t link_address, uint32_t &real);

}  // namespace sampler_device
