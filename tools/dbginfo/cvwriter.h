// Writer of CodeView 4 ("NB09") debug information: the segment map, one
// module subsection, aligned symbols and source lines per module, the global
// symbols, statics and publics with their name and address hashes, and the
// global types, in the trailer form (signature and distance back at the end).
//
// Offsets inside a segment are segment-relative; segments are the 1-based
// entries of `segments`.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace cvwrite {

using Bytes = std::vector<uint8_t>;

struct Segment {
    uint16_t flags = 0; // executable bit as the format defines it
    uint16_t frame = 0; // link-time frame the host maps
    uint32_t offset = 0;
    uint32_t length = 0;
};

struct SourceFile {
    std::string name;
    uint16_t segment = 1;
    std::vector<std::pair<uint32_t, uint16_t>> lines; // (offset, line), by offset
    uint32_t end = 0; // last byte of code the lines cover (at least the last line's)
};

// Aligned symbols of one module. Scope links are kept as record offsets
// from the start of the subsection (its signature at 0), as the format
// counts them.
class SymbolStream {
public:
    SymbolStream();
    // Appends a whole record (kind and body; the length word and the
    // padding to 4 bytes are added); returns the record's offset.
    uint32_t Add(uint16_t kind, const Bytes &body);
    // A procedure or block opening a scope: its parent is the innermost open
    // scope; End closes the innermost one.
    uint32_t OpenProcedure(bool global, uint32_t offset, uint16_t segment, uint32_t length, uint32_t debug_start,
                           uint32_t debug_end, uint16_t type, const std::string &name);
    uint32_t OpenBlock(uint32_t offset, uint16_t segment, uint32_t length);
    void End();
    // One start-search record per code segment, before any procedure.
    void AddStartSearch(uint16_t segment);
    // The subsection: start searches and next links filled in.
    Bytes Finish() const;
    const Bytes &bytes() const { return bytes_; }

private:
    Bytes bytes_;
    std::vector<uint32_t> open_;
    struct Chain {
        uint16_t segment;
        uint32_t search; // offset of its start-search record
        std::vector<uint32_t> procedures;
    };
    std::vector<Chain> chains_;
};

struct Module {
    std::string name;
    uint8_t language = 0;
    std::vector<Segment> code; // segment entries: segment number in `frame`
    SymbolStream symbols;
    std::vector<SourceFile> files;
};

// A record of a global table (its kind and body); procedure references are
// made from a module and a record offset in its aligned symbols.
struct GlobalRecord {
    uint16_t kind = 0;
    Bytes body;
    std::string name;    // for the name hash
    uint16_t segment = 0; // publics: for the address hash
    uint32_t offset = 0;
};
// A procedure reference; with its segment and offset it also goes into the
// table's address hash (a public at the same address then stays out of walks).
GlobalRecord ProcRef(uint16_t module, uint32_t record, const std::string &name, uint16_t segment = 0,
                     uint32_t offset = 0);
GlobalRecord Data32(uint16_t kind, uint32_t offset, uint16_t segment, uint16_t type, const std::string &name);

struct Program {
    std::vector<Segment> segments;
    std::vector<Module> modules;
    std::vector<GlobalRecord> globals, statics, publics;
    std::vector<Bytes> types; // from index 0x1000: leaf and body of each record
};

// The debug block with its trailer, appended to `out`.
bool Write(const Program &p, Bytes *out, std::string *error);

// Little helpers for record bodies.
void Put16(Bytes *b, uint16_t v);
void Put32(Bytes *b, uint32_t v);
void PutName(Bytes *b, const std::string &name); // length-prefixed, at most 255 bytes
// A numeric field: the value itself below 0x8000, else a numeric leaf.
void PutNumeric(Bytes *b, uint32_t v);
// Pads a field list so that the next subfield starts aligned (filler
// bytes 0xF3, 0xF2, 0xF1; the list's length word counts before it).
void PadField(Bytes *b);
// A numeric field of any integer: the smallest leaf that holds it.
void PutInteger(Bytes *b, int64_t v, bool is_signed);

} // namespace cvwrite
