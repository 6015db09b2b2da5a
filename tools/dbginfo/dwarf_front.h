// The DWARF front end of the debug-information writers: reads a 32-bit
// program (gcc -m32 -g) into units, routines, variables and line rows whose
// names and locations are already resolved, and keeps the account of what a
// writer could not carry. Types stay DWARF entries: a writer walks them with
// the helpers below, which follow qualifiers, abstract origins and
// specifications the same way for every writer.
#pragma once

#include <elfutils/libdw.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace dwarf_front {

// One step of a computed address, on a stack of 32-bit addresses and values.
struct AddressOp {
    enum Kind {
        kFrame,          // push EBP + value (the frame must be set up)
        kFrameIndirect,  // push [EBP + value] (a realigned frame's CFA)
        kRegisterValue,  // push DWARF register `value`'s contents
        kConstant,       // push value
        kStatic,         // push the static address value
        kAdd,            // pop two, push their sum
        kRead,           // replace the top address by the `value`-byte number there
    };
    Kind kind;
    int64_t value;
};

// Where a variable lives for the whole of its scope.
struct VarLocation {
    enum Kind {
        kNone,           // not expressible: `why` says why
        kStatic,         // at `address`
        kFrame,          // at EBP + offset, once the frame is set up
        kFrameIndirect,  // at [EBP + slot] + offset (a realigned frame keeps the CFA there)
        kRegister,       // in DWARF register `reg`
        kRegisterBased,  // at DWARF register `reg` + offset
        kComputed,       // at the address `ops` compute
    };
    Kind kind = kNone;
    uint32_t address = 0;
    int32_t offset = 0;
    int32_t slot = 0;
    uint8_t reg = 0;
    std::vector<AddressOp> ops;
    std::string why;
};

// How the routine's frame is found once its prologue has run.
struct FrameRule {
    enum Kind {
        kUnknown,         // no call-frame information for the routine
        kFramePointer,    // CFA = EBP + cfa_from_ebp
        kRealigned,       // CFA = [EBP + slot] (gcc's main when it aligns the stack)
        kNoFramePointer,  // CFA counts from ESP, which moves within the body
    };
    Kind kind = kUnknown;
    int32_t cfa_from_ebp = 8;
    int32_t slot = 0;
};

struct Variable {
    Dwarf_Die die;  // for the type
    std::string name;
    VarLocation location;
    bool parameter = false;
};

struct Block {
    uint32_t low = 0, high = 0;
    std::vector<Variable> variables;
    std::vector<Block> blocks;
};

struct Routine {
    uint32_t low = 0, high = 0;
    std::string name;       // qualified for C++
    std::string linkage;    // the linker's name, when it differs
    bool external = false;
    bool has_die = false;   // false: known from the symbol table and the line rows only
    Dwarf_Die die{};        // for the return type
    FrameRule frame;
    uint32_t body = 0;      // first address behind the prologue (low when unknown)
    std::vector<Variable> parameters;  // in declaration order
    Block scope;            // the routine's own locals and nested blocks
};

struct LineRow {
    uint32_t addr;
    std::string file;  // absolute, or as the compiler named it
    int line;
};

struct DataSymbol {
    Dwarf_Die die;  // for the type
    std::string name;
    uint32_t address = 0;
    bool external = false;
};

struct Unit {
    std::string path;      // the compilation unit's source, with its directory
    std::string language;  // "c", "cpp", "fortran"
    Dwarf_Die die{};
    std::vector<size_t> routines;  // indexes into Program::routines
    std::vector<DataSymbol> data;
    std::vector<LineRow> rows;     // in the order of the line table
};

// What a writer left out, by reason; the names a user would look for.
struct Drops {
    std::map<std::string, int> counts;
    std::vector<std::string> missed;  // "name: reason", things a user would miss
    void Note(const std::string &reason, const std::string &what, bool user_would_miss);
};

struct Program {
    uint16_t code_segment = 1;  // the 1-based loadable segment that holds the code
    std::vector<Unit> units;
    std::vector<Routine> routines;
    Drops drops;
};

// Reads the program; false with a message when it has no DWARF. The handle
// stays open while DIEs are used: Close it after writing.
bool Read(const char *path, Program *program, Dwarf **dwarf, int *fd, std::string *error);
void Close(Dwarf *dwarf, int fd);

// Helpers for the type walk (attributes through abstract origins and
// specifications).
std::string AttrString(Dwarf_Die *die, int name);
bool AttrUnsigned(Dwarf_Die *die, int name, Dwarf_Word *out);
bool TypeOf(Dwarf_Die *die, Dwarf_Die *out);
// The name with its C++ scopes ("ns::cls::name"), or the plain name.
std::string QualifiedName(Dwarf_Die *die);
// Whether the enumeration's values are signed: its underlying type, else
// whether any constant is negative.
bool EnumIsSigned(Dwarf_Die *die);
// The element counts of an array type's dimensions, outermost first (0 where
// a bound is unknown).
std::vector<uint32_t> ArrayCounts(Dwarf_Die *die);

}  // namespace dwarf_front
