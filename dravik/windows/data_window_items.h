// What the data windows (memory, stack, registers, I/O ports) share: values
// of machine types read, shown and typed, a register's bits out of a
// register block, and popups built from a menu resource.
#pragma once

#include <cstddef>
#include <cstdint>

#include "aui/aui.h"
#include "dig/address.h"
#include "dig/mad.h"

// The widest item a data window holds (an XMM register is 16 bytes; the
// I/O entries keep 20).
inline constexpr size_t kMostItemBytes = 20;
// Colour of a changed register, the twin of the current memory item and a
// memory window's title row.
inline constexpr uint8_t kDataHighlightColour = 16;
// The MenuItem id that says the popup is about to open.
inline constexpr int kAUIPopupOpening = -1;

// A machine type a data window shows its items as: one entry of the
// memory or I/O type tables.
struct MemoryType {
    MadTypeHandle type;
    uint8_t itemsPerRow, itemSize, itemWidth, radix;
    char name[64];
};

// The colour those are drawn in: the debugger's own highlight when the
// window has it, else the library's current-piece colour.
uint8_t HighlightColour(const AUIWindow *w);

// The register's bits of the register block, from bit 0 of out (whole bytes
// cleared first; at most kMostItemBytes).
void RegisterValue(const MadRegisterBlock *regs, const MadRegInfo *reg, uint8_t *out);

// Bytes of a machine type; 0 for a type wider than kMostItemBytes.
size_t MachineTypeBytes(MadTypeHandle type);
// The widest text of a machine type in its preferred radix.
unsigned MadTypeMaxTextWidth(MadTypeHandle type);
// The value as text in the radix; false when the architecture cannot
// format it. The text is cut to size - 1 characters.
bool MachineValueText(MadTypeHandle type, uint16_t radix, const void *value, char *buffer, size_t size);

// Asks for a new value of the type (title: what is changed) in the type's
// preferred radix, the current value shown; the value typed is evaluated
// and converted to the type's bytes. False when cancelled or refused (the
// error was shown).
bool PromptForItemValue(const char *title, MadTypeHandle type, const void *current, uint8_t *value);
// Evaluates text as a value of the type in the radix; false (error shown)
// when it does not evaluate.
bool EvalItemValue(const char *text, MadTypeHandle type, uint16_t radix, uint8_t *value);

// An entry of the architecture's list of values a register may take.
bool ModifyValueMatches(const MadModifyEntry &entry, const uint8_t *current, unsigned bits);
void ModifyValueBytes(const MadModifyEntry &entry, unsigned bits, uint8_t *out);
void ModifyValueText(const MadModifyEntry &entry, const MadRegInfo *reg, char *buffer, size_t size);

// A popup from the first POPUP of a menu resource, with its items' hints
// (the string resource of each item's id) and room for extra items after
// them (blank until SetPopupItem). *count: the items in all. Null when the
// resource cannot be read. Freed with GUIMenuFreeItems.
GUIMenuItem *BuildDataPopup(uint16_t resource, int extra, int *count);
void SetPopupItem(GUIMenuItem *item, const char *label, uint16_t id);
void SetItemStyle(GUIMenuItem *item, uint16_t style, bool on);
// The item with the id among the items and their children; null if none.
GUIMenuItem *FindPopupItem(GUIMenuItem *items, int count, int id);

// The window's popup from the resource, the shared type items hung under
// the item with the id; and its release (the shared items stay).
void GiveDataPopup(AUIWindow *w, uint16_t resource, int type_item, GUIMenuItem *types, int type_count);
void FreeDataPopup(AUIWindow *w, int type_item);

// Inspects what lies at the address (the Inspect action of a data window).
void InspectAddress(const AddressRecord &address);
