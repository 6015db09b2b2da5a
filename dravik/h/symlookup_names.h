// Names in expressions: resolution through the debug-information readers,
// the built-in "dbg$" variables, and the variables that an assignment to an
// unknown name creates.
#pragma once

#include <cstddef>
#include <cstdint>

#include "dig/dip_records.h"

struct ExprStackItem;

// Resolves a name entry: a created variable, a built-in variable or a
// reader's symbol. True when found; the entry is then bound (no longer a
// name). False leaves it a name.
bool ExprResolveName(ExprStackItem *entry);
// The same, where a name that several symbols answer is bound to the one
// `choose` picks from the readers' results (null: the first).
struct SymLookupResultEntry;
using LookupChooser = SymLookupResultEntry *(*)(SymLookupResultEntry *results, void *data);
bool ExprResolveNameChoosing(ExprStackItem *entry, LookupChooser choose, void *data);
// Member qualification: the name entry on the top is looked up among the
// members of the structure location below it, which becomes the object
// location of the name's own context; the structure entry is removed and
// the member loaded. "Cannot take the address of the operand" when the
// entry below is no location, "Unknown symbol '%t'" when there is no such
// member, "Expecting a name" when the top is no name.
void ExprQualifyMember();
// The same for a member symbol of the structure on the top (from a walk of
// its type): the member replaces the structure on the top, loaded.
struct DipSymHandle;
void ExprPushMember(const DipSymHandle *member);
// When the name entry on the top names a type (a type name, or a tag after
// "struct", "union" or "enum"), it becomes that type's entry: true.
bool ExprTypeName();
// A base-type entry without a reader type (from a cast keyword) takes the
// program's own type of that C name; false when the program has none.
bool ExprReaderBaseType(ExprStackItem *entry);
// The register of the architecture of that name (unscoped names only).
struct MadRegInfo;
const MadRegInfo *FindRegisterByName(const LookupItem &item);
// Binds a name entry to the register of its name in the current machine
// state; false when there is none.
bool BindRegister(ExprStackItem *entry);
// Binds a name entry to the part of that name (xmm0.b3) of the register
// location object is; false when object is no register or has no such part.
bool QualifyRegisterPart(ExprStackItem *name, const ExprStackItem *object);
// Two or more register names joined by the join token ("dx:ax"), the first
// the most significant: their location and the type of the joined size
// (1, 2 or 4 bytes unsigned, 6 a far address, 8 a real; other sizes kind 0).
// False, with the scanner where it was, when there is no such list.
bool ScanRegisterList(unsigned join_token, bool with_case, LocationList *out, TypeInfoRecord *type);
// Turns a bound symbol into its location or value (nothing for other entries).
void ExprBindSymbolValue(ExprStackItem *entry);

// The built-in variable of that name (case by the item's case bit); -1 when none.
int FindDebuggerVariable(const LookupItem &item);
// Its value: an unsigned 2-byte integer or a far address.
void DebuggerVariableValue(int number, ExprStackItem *out);
// Makes the debugger variables names the debugger's own symbol table
// answers (once at start-up).
void InstallDebuggerVariables();
size_t DebuggerVariableCount();
const char *DebuggerVariableName(int number);

// Created variables: a record with its type and up to 20 bytes of value.
struct DebuggerVariable {
    DebuggerVariable *next;
    TypeInfoRecord info;
    uint8_t value[20];
    uint8_t name_length;
    char name[256];
};
DebuggerVariable *FindCreatedVariable(const LookupItem &item);
// Creates a variable for an unscoped, unqualified name from the value's
// type; null when the type cannot be stored.
DebuggerVariable *CreateDebuggerVariable(const LookupItem &item, const ExprStackItem &value);
void FreeCreatedVariables();
