// The CodeView types of a program, built from its DWARF type entries: base
// types, pointers and references, arrays (several dimensions as one record
// with its bounds), enumerations (64-bit ones included), procedures and
// member functions, and C++ classes with their bases (virtual ones read
// through the object's table), members, methods and virtual-function
// tables. What the records cannot carry goes to the program's drops.
#pragma once

#include <elfutils/libdw.h>

#include <map>
#include <vector>

#include "tools/dbginfo/cvwriter.h"
#include "tools/dbginfo/dwarf_front.h"

namespace cvfront {

class Types {
public:
    Types(std::vector<cvwrite::Bytes> *out, dwarf_front::Program &program) : out_(out), program_(program) {}

    // The type of an entry (its DW_AT_type), void when it has none.
    uint16_t Of(Dwarf_Die *die);
    uint16_t Index(Dwarf_Die *die);
    // A procedure type for a subprogram or subroutine type; a function
    // declared in a class gets a member-function type (its `this` not among
    // the arguments). A definition shares its declaration's type.
    uint16_t Procedure(Dwarf_Die *definition);

private:
    std::vector<cvwrite::Bytes> *out_;
    dwarf_front::Program &program_;
    std::map<Dwarf_Off, uint16_t> done_;
    std::map<Dwarf_Off, uint16_t> procedures_;   // by declaration
    std::map<Dwarf_Off, uint16_t> table_slots_;  // classes: entries of their virtual-function table
    uint16_t table_entry_ = 0; // the pointer type of virtual-base tables
    bool full_ = false;

    uint16_t Add(const cvwrite::Bytes &b);
    uint16_t Reserve();
    void Fill(uint16_t index, const cvwrite::Bytes &b);
    uint16_t Build(Dwarf_Die *die);
    uint16_t Base(Dwarf_Die *die);
    uint16_t Aggregate(Dwarf_Die *die);
    uint16_t Enumeration(Dwarf_Die *die);
    uint16_t Array(Dwarf_Die *die);

    // A class's field list as it is built (cvclasses.cpp).
    struct ClassFields {
        cvwrite::Bytes list;  // the record: leaf, then the subfields
        uint16_t count = 0;   // subfields
        uint16_t shape = 0;   // the virtual-function table's shape (0 none)
    };
    std::map<Dwarf_Off, dwarf_front::ClassInfo> classes_;
    // The bases and members of a class, read once (reading notes its drops).
    const dwarf_front::ClassInfo &ClassOf(Dwarf_Die *die);
    void Bases(Dwarf_Die *die, const dwarf_front::ClassInfo &info, ClassFields *f);
    void Members(const dwarf_front::ClassInfo &info, const std::string &owner, ClassFields *f);
    void Methods(const dwarf_front::ClassInfo &info, const std::string &owner, ClassFields *f);
    uint16_t TableSlots(Dwarf_Die *die, int depth);
    uint16_t TableShape(uint16_t slots);
    uint16_t BaseTablePointer();
};

} // namespace cvfront
