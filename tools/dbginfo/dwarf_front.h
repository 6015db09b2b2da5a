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

// The object a member function works on: its class and the object pointer
// (`this`, a parameter the compiler adds first), with its location.
struct ObjectScope {
    Dwarf_Die object_class{};  // the class (qualifiers peeled)
    Variable pointer;          // the `this` parameter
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
    bool has_object = false;  // a member function with an object (not static)
    ObjectScope object;       // when has_object
    Dwarf_Off declaration = 0;  // the member's declaration inside its class (0 none)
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
    Dwarf_Off declaration = 0;  // a static member: its declaration inside its class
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
    // The routine of a class member's declaration (Routine::declaration), and
    // the address of a static data member's (DataSymbol::declaration).
    std::map<Dwarf_Off, size_t> routine_of_declaration;
    std::map<Dwarf_Off, uint32_t> static_of_declaration;
};

// ---- C++ classes (also structures and unions) as g++ describes them.
//
// A writer asks ClassOf for a class's bases, data members and member
// functions, and finds the code of a member function and the storage of a
// static member through the maps of Program. Member functions the program
// has no code for (inline ones never emitted) keep no routine.

enum class Access : uint8_t { kPublic, kProtected, kPrivate };

// A base class. A direct base lies at a fixed offset in the object. A
// virtual base moves with the most derived class: g++ (the Itanium C++ ABI)
// keeps its displacement in the object's virtual table, in the word
// `vbase_offset_slot` bytes (a negative number) from where the object's
// virtual-table pointer (its first word) points, so the base lies at
//   object + *(int32 *)(*(uint32 *)object + vbase_offset_slot).
struct BaseClass {
    Dwarf_Die type{};  // the base's class
    bool is_virtual = false;
    uint32_t offset = 0;            // a direct base: its offset in the object
    int32_t vbase_offset_slot = 0;  // a virtual base: see above
    Access access = Access::kPublic;
};

// A data member, static or in the object.
struct DataMember {
    std::string name;
    Dwarf_Die die{};  // for its type
    Access access = Access::kPublic;
    bool artificial = false;  // made by the compiler: the virtual-table pointer "_vptr.X"
    bool is_static = false;   // storage of its own, at `address` when has_address
    bool has_address = false;
    uint32_t address = 0;
    uint32_t offset = 0;      // in the object: byte offset (of its storage unit for a bit field)
    bool bit_field = false;
    uint32_t bit_offset = 0;  // a bit field: first bit from the start of the object
    uint32_t bit_size = 0;
};

// A member function.
struct Method {
    std::string name;     // as declared: "area", "operator+", "~Shape"
    std::string linkage;  // the linker's name, e.g. "_ZN5Shape4areaEv"
    Dwarf_Die die{};      // the declaration in the class (its type: result and parameters, `this` first)
    Access access = Access::kPublic;
    bool artificial = false;  // written by the compiler (implicit constructors and the like)
    bool is_static = false;   // no object
    bool is_virtual = false;
    int32_t vtable_slot = -1;  // a virtual one: its entry's index in the virtual table
    bool has_routine = false;  // the program has code for it: Program::routines[routine]
    size_t routine = 0;
};

struct ClassInfo {
    std::vector<BaseClass> bases;  // in declaration order
    std::vector<DataMember> data;  // in declaration order
    std::vector<Method> methods;   // in declaration order
};

// The bases and members of a class, structure or union entry. What g++ can
// write but this description cannot hold (a base placed by another kind of
// expression, a member placed at run time) is left out and noted in the
// program's drops under the class's name.
ClassInfo ClassOf(Dwarf_Die *die, Program &program);
// The entry's DW_AT_accessibility, else the language's default for its
// parent (private in a class, public in a structure or union).
Access AccessOf(Dwarf_Die *member, bool in_class);
// A member function's declaration: the `this` parameter's class, and whether
// it has one (false for a static member function).
bool ObjectClassOf(Dwarf_Die *routine, Dwarf_Die *object_class);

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
