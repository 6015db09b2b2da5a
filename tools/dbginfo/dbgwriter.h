// Writer of the own debug-information format: builds the block (language and
// segment tables, sections with their module, global and address tables, the
// per-module items and link tables, the trailer) from a description, either
// built in code (the DWARF converter) or read from a readable text.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dbginfo {

struct LineBlock {
    uint32_t addr_record = 0; // index of the address record in the section
    uint32_t addr_entry = 0;  // index of the entry within that record
    std::vector<std::pair<uint16_t, uint32_t>> lines; // (line, code offset)
};

struct SourceMap {
    uint16_t key, file_index, first_line;
};
struct SourceFileTable {
    std::vector<SourceMap> maps;
    std::vector<std::string> files;
};

struct Module {
    std::string language;
    std::string name;
    std::vector<std::vector<uint8_t>> locals; // items of whole records
    std::vector<std::vector<uint8_t>> types;
    std::vector<std::vector<LineBlock>> lines;
    // Written behind the last types item; the first 0x13 record of types item
    // 0 gets its position.
    std::optional<SourceFileTable> source_files;
};

struct Global {
    uint32_t offset = 0;
    uint16_t segment = 0;
    uint16_t module = 0; // index of the module in its section
    uint8_t flags = 0;   // bit 0 static, bit 1 data, bit 2 code
    std::string name;
};

struct AddrEntry {
    uint32_t length = 0;
    int owner = -1; // module index in the section; -1 none
};
struct AddrRecord {
    uint32_t start = 0;
    uint16_t segment = 0;
    bool shared = false;
    std::vector<AddrEntry> entries;
};

struct Section {
    std::vector<Module> modules;
    std::vector<Global> globals;
    std::vector<AddrRecord> addresses;
    int id = -1; // -1: its index
};

struct Trailer {
    int exe_major = -1; // -1: the layout version
    int exe_minor = 0, obj_major = 1, obj_minor = 3;
};

struct StepOver {
    uint16_t signature = 0x8301;
    uint32_t size = 14;
};

struct Debug {
    int version = 3;
    std::vector<std::string> languages;
    std::vector<uint16_t> segments;
    std::vector<Section> sections;
    Trailer trailer;
    std::vector<StepOver> step_overs; // appended after the block, in order
};

// The debug block (and any step-over blocks behind it). Fails with a message
// when the description cannot be written (a language not listed, an item too
// large, a line block naming a missing address entry).
bool Write(const Debug &d, std::vector<uint8_t> *out, std::string *error);

// Reads the readable description (see dbgwrite's usage text).
bool ParseDescription(std::string_view text, Debug *d, std::string *error);

// The readable description of a Debug; ParseDescription reads it back to an
// equal Debug (records are written as their kind and body bytes).
std::string Describe(const Debug &d);

// Appends one record to an item: rec_length is computed.
void AppendRecord(std::vector<uint8_t> *item, uint8_t kind, const std::vector<uint8_t> &body);
// Compact type index: one byte below 0x80, else two.
void PutIndex(std::vector<uint8_t> *b, uint16_t index);
void Put16(std::vector<uint8_t> *b, uint16_t v);
void Put32(std::vector<uint8_t> *b, uint32_t v);

} // namespace dbginfo
