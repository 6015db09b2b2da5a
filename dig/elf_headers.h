// The records of a 32-bit little-endian ELF file: the file header, program
// headers, section headers and symbols, as the trap, the sampler, the
// exports reader and the profiler read them. Every field is read through the
// bounded reader: a short or hostile file gives a failed read, never a read
// past the bytes given.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>

#include "dig/bytes.h"

namespace elf {

constexpr uint8_t kClass32 = 1;
constexpr uint8_t kClass64 = 2;
constexpr uint8_t kData2Lsb = 1;
constexpr uint16_t kTypeExec = 2;
constexpr uint16_t kTypeDyn = 3;
constexpr uint16_t kMachine386 = 3;
constexpr uint32_t kSegmentLoad = 1;
constexpr uint32_t kSegmentDynamic = 2;
constexpr uint32_t kSegmentInterp = 3;
constexpr uint32_t kSegmentPhdr = 6;
constexpr uint32_t kSegmentExecute = 1;  // a program header's flags bit
constexpr uint32_t kSectionDynamicSymbols = 11;
constexpr uint16_t kSectionUndefined = 0;
constexpr uint8_t kSymbolObject = 1;
constexpr uint8_t kSymbolFunction = 2;
constexpr uint8_t kSymbolIndirectFunction = 10;
constexpr uint8_t kBindGlobal = 1;
constexpr uint8_t kBindWeak = 2;
constexpr size_t kFileHeaderSize = 52;
constexpr size_t kProgramHeaderSize = 32;
constexpr size_t kSectionHeaderSize = 40;
constexpr size_t kSymbolSize = 16;

struct FileHeader {
    bool is_elf = false;     // the magic, class and data order bytes are there
    bool complete = false;   // and so is the rest of the 32-bit header
    uint8_t elf_class = 0;
    uint8_t data_order = 0;
    uint16_t type = 0;
    uint16_t machine = 0;
    uint32_t entry = 0;
    uint32_t phoff = 0;
    uint32_t shoff = 0;
    uint16_t phentsize = 0;
    uint16_t phnum = 0;
    uint16_t shentsize = 0;
    uint16_t shnum = 0;
};

// Reads the identification and the file header. True when it holds all up
// to the program-header count; is_elf alone says the file starts as ELF. The
// fields that lie before the point where a cut header ends are still filled,
// the section-header fields after it are 0 when cut off.
inline bool ReadFileHeader(const uint8_t *data, size_t size, FileHeader &h) {
    h = FileHeader{};
    bytes::ByteReader r(data, size);
    bool magic = r.u8() == 0x7f && r.u8() == 'E' && r.u8() == 'L' && r.u8() == 'F';
    h.elf_class = r.u8();
    h.data_order = r.u8();
    h.is_elf = magic && r.ok();
    if (!h.is_elf) return false;
    r.seek(16);
    h.type = r.u16();
    h.machine = r.u16();
    r.u32();  // version
    h.entry = r.u32();
    h.phoff = r.u32();
    h.shoff = r.u32();
    r.u32();  // flags
    r.u16();  // header size
    h.phentsize = r.u16();
    h.phnum = r.u16();
    h.complete = r.ok();
    h.shentsize = r.u16();
    h.shnum = r.u16();
    return h.complete;
}

// The bytes the file header and every program header take from the start of
// the file (what a reader must have read to walk the program headers).
inline size_t HeadersExtent(const FileHeader &h) {
    size_t end = static_cast<size_t>(h.phoff) + static_cast<size_t>(h.phentsize) * h.phnum;
    return end > kFileHeaderSize ? end : kFileHeaderSize;
}

// The eight words of a 32-bit program header, in their file order.
struct ProgramHeader {
    uint32_t type = 0, offset = 0, vaddr = 0, paddr = 0;
    uint32_t filesz = 0, memsz = 0, flags = 0, align = 0;
};

// One program header from a reader over its bytes (a view of a table
// entry); false when they are fewer than kProgramHeaderSize.
inline bool ReadProgramHeader(bytes::ByteReader r, ProgramHeader &ph) {
    ph = ProgramHeader{};
    for (uint32_t *word : {&ph.type, &ph.offset, &ph.vaddr, &ph.paddr, &ph.filesz, &ph.memsz, &ph.flags, &ph.align})
        *word = r.u32();
    return r.ok();
}

// Program header `index` (0-based) of a complete file header; false when its
// entries are smaller than the 32-bit layout or it does not lie inside data.
inline bool ReadProgramHeader(const uint8_t *data, size_t size, const FileHeader &h, uint32_t index, ProgramHeader &ph) {
    ph = ProgramHeader{};
    if (!h.complete || h.phentsize < kProgramHeaderSize || index >= h.phnum) return false;
    return ReadProgramHeader(bytes::ByteReader(data, size).at(
                                 static_cast<size_t>(h.phoff) + static_cast<size_t>(index) * h.phentsize,
                                 kProgramHeaderSize),
                             ph);
}

// The ten words of a 32-bit section header, in their file order.
struct SectionHeader {
    uint32_t name = 0, type = 0, flags = 0, addr = 0, offset = 0;
    uint32_t size = 0, link = 0, info = 0, addralign = 0, entsize = 0;
};

// One section header from a reader over its bytes; false when they are
// fewer than kSectionHeaderSize.
inline bool ReadSectionHeader(bytes::ByteReader r, SectionHeader &sh) {
    sh = SectionHeader{};
    for (uint32_t *word : {&sh.name, &sh.type, &sh.flags, &sh.addr, &sh.offset, &sh.size, &sh.link, &sh.info,
                           &sh.addralign, &sh.entsize})
        *word = r.u32();
    return r.ok();
}

// A 32-bit symbol table entry; type and binding are the two halves of its
// info byte.
struct Symbol {
    uint32_t name = 0, value = 0, size = 0;
    uint8_t type = 0, binding = 0;
    uint16_t section = 0;
};

// One symbol from a reader over its bytes; false when they are fewer than
// kSymbolSize.
inline bool ReadSymbol(bytes::ByteReader r, Symbol &sym) {
    sym = Symbol{};
    sym.name = r.u32();
    sym.value = r.u32();
    sym.size = r.u32();
    uint8_t info = r.u8();
    r.u8();  // other
    sym.section = r.u16();
    sym.type = info & 0x0F;
    sym.binding = info >> 4;
    return r.ok();
}

}  // namespace elf
