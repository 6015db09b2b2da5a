// What the trap needs to know of an ELF file before and after starting it:
// whether it is a 32-bit x86 program at all, its entry, its interpreter and
// its loadable segments (for mapping image-relative addresses).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace trelm {

struct ElfSegment {
    uint32_t vaddr = 0;
    uint32_t memsz = 0;
    bool executable = false;
};

struct ElfImage {
    uint32_t entry = 0;
    uint32_t phdr_vaddr = 0;   // address of the program headers, when a PT_PHDR names it
    uint32_t dynamic_vaddr = 0;  // 0 when the file has no dynamic section
    bool has_interpreter = false;
    bool position_independent = false;  // ET_DYN
    std::vector<ElfSegment> segments;  // PT_LOAD in file order
};

// Reads the headers of an ELF file. Returns 0 and fills `image`, or one of the
// trap's error codes (errors.h) saying why the file cannot be debugged here.
uint32_t ReadElfImage(const std::string &path, ElfImage &image);

// The same check over bytes already in memory (the first part of a file).
uint32_t ParseElfImage(const uint8_t *data, size_t size, ElfImage &image);

}  // namespace trelm
