// What the DWARF front end hands the CodeView writer: the program's units
// with their line rows, functions and static data, in the front end's own
// terms (flat 32-bit link-time addresses), and the builder that turns them
// into CodeView subsections.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <elfutils/libdw.h>

#include "tools/dbginfo/cvwriter.h"

namespace cvfront {

struct Row {
    uint32_t addr;
    std::string file;
    int line;
};

struct Function {
    uint32_t low, high;
    std::string name;
    bool external;
    uint16_t unit; // index into units
    uint8_t prologue;
    Dwarf_Off die; // its parameters, locals, blocks and type
};

struct Data {
    uint32_t addr;
    std::string name;
    bool external;
    uint16_t unit;
    Dwarf_Off die; // its type
};

struct Unit {
    std::string path;
    std::string language; // "c", "cpp" or "fortran"
    std::vector<Row> rows;
};

struct Input {
    Dwarf *dwarf = nullptr;  // open while the builder runs
    std::string program;     // the ELF file, for its program headers
    uint16_t code_frame = 1; // the number the host maps to the code selector
    std::vector<Unit> units;
    std::vector<Function> functions;
    std::vector<Data> data;
};

// The CodeView description of the input; false with a message when the
// program's headers cannot be read.
bool Build(const Input &in, cvwrite::Program *out, std::string *error);

} // namespace cvfront
