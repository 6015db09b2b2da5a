// The per-type display settings of the variable windows: for each
// structure type, and each member of it, the number format, whether the
// member's value is shown on its structure's own line, whether the
// structure opens by itself, and which kinds of members are hidden. The
// records are shared by every node of that type in every window, set from
// the windows and by the TYpes set option, and saved with the
// configuration as that option.
#pragma once

#include <cstddef>
#include <cstdint>

enum TypeDisplayFormat : uint8_t {
    kShowHex = 0x01,
    kShowDecimal = 0x02,
    kShowCharacter = 0x04,
    kShowString = 0x08,
    kShowPointer = 0x10,
};

// Class-filter bits: a member of a kind whose bit is set is hidden.
enum TypeDisplayClass : uint8_t {
    kHideFunctions = 0x01,
    kHideInherited = 0x02,
    kHideCompiler = 0x04,
    kHidePrivate = 0x08,
    kHideProtected = 0x10,
    kHideStatic = 0x40,
};

enum TypeDisplayFlag : uint8_t {
    kDisplayAutoexpand = 0x01,
    kDisplayOntop = 0x02,
    kDisplayHastop = 0x04,
    kDisplayIsStruct = 0x08,
    kDisplayMember = 0x10,
    kDisplayChanged = 0x20,
};

struct VarTypeDisplay {
    VarTypeDisplay *next;  // the global list (structures) or the parent's members
    VarTypeDisplay *first_member;
    VarTypeDisplay *parent;
    VarTypeDisplay *ring;  // the records of the same type elsewhere, a circle
    uint8_t format;
    uint8_t class_filter;
    uint8_t flags;
    size_t name_length;  // any length: names are never cut, so never merged
    char name[1];        // allocated with room for the zero-terminated name
};

// The structure record of a type name (parent null), or the member record
// of a name within a structure record; made when missing.
VarTypeDisplay *VarTypeDisplayFind(const char *name, size_t length, VarTypeDisplay *parent);
// The structure records, in the order they were made.
VarTypeDisplay *VarTypeDisplayList();
// Joins the rings of two records, so that they keep the same settings.
void VarTypeDisplayJoin(VarTypeDisplay *a, VarTypeDisplay *b);

// The setters change every record of the ring, mark them changed and
// announce a change of the variable trees. Hexadecimal and decimal are set
// only when they differ from the radix in effect.
void VarTypeDisplaySetFormat(VarTypeDisplay *d, uint8_t format);
void VarTypeDisplaySetClassFilter(VarTypeDisplay *d, uint8_t filter);
// Ontop of a member record; its structure's Hastop follows its members.
void VarTypeDisplaySetOnTop(VarTypeDisplay *d, bool on);

uint8_t DefaultClassFilter();
void SetDefaultClassFilter(uint8_t filter);

// The TYpes set option: "{ STRUct name { options Field member { options } } ... }"
// read at the scanner; "Missing or invalid 'set types' option" for
// anything else.
void ParseTypeDisplayOption();
// Its configuration lines: "set types {", the changed records, "}".
void SaveTypeDisplayOption();

void VarTypeDisplayInit();
void VarTypeDisplayFini();
