// What the source and assembly windows share: their glyph pieces, the
// colour of the execution row, their window flags, the popup actions both
// offer, and which of the two kinds of code window was made current last.
#pragma once

#include <cstdint>

#include "aui/aui.h"
#include "dig/address.h"
#include "dig/dip.h"

// Glyphs of module rows: a code window of the module open or not.
inline constexpr int kGlyphSourceOpen = 10, kGlyphSourceClosed = 11, kGlyphAsmOpen = 12, kGlyphAsmClosed = 13;
void SetCodeGlyphPiece(int glyph, AUIPiece *piece);
// The glyph of a module row: with source, whether a module source window
// shows the module ("[S]" or "[s]"), else whether an assembly window does
// ("[A]" or "[a]"); fills the piece when given and answers whether one is open.
bool CodeLineGlyph(AUIWindow *w, AUIPiece *piece, DipModHandle module, bool source);
// Asks again and repaints that piece of the row only when the answer
// changed; the new answer.
bool UpdateCodeLineGlyph(AUIWindow *w, int row, bool old, DipModHandle module, bool source, int piece);
// The indent of text behind a margin glyph, in user units.
int CodeGlyphWidth();
// The colour of the execution row.
uint8_t ExecutionColour(AUIWindow *w);
// Mouse and keyboard selection as the code windows take it.
void SetCodeWindowFlags(AUIWindow *w);

// An assembly window was the code window made current last.
void SetAssemblyMadeCurrent(bool on);
bool AssemblyMadeCurrent();

// The MenuItem id that asks for the popup's item states.
inline constexpr int kCodePopupStates = -1;
// The window's popup from its MENU resource, with each item's hint from
// the string of the item's id; null when the resource is missing.
GUIMenuItem *LoadCodePopup(uint16_t resource, uint16_t *count);
// Sets every item (children too) of the popup enabled or greyed.
void EnableAllPopupItems(GUIMenuItem *items, uint16_t count, bool enable);
GUIMenuItem *FindPopupItem(GUIMenuItem *items, uint16_t count, uint16_t id);
void EnablePopupItem(GUIMenuItem *items, uint16_t count, uint16_t id, bool enable);

// Whether the text is an expression that evaluates (nothing is left on
// the stack).
bool CodeTextEvaluates(const char *text);
// The actions both windows' popups offer.
void InspectSelectedText(const char *text);
void BreakAtSelectedText(const char *text);
// The line number the user gives (decimal), or 0 when cancelled.
int PromptForLineNumber(int default_line);
// The code address the user gives; false when cancelled.
bool PromptForCodeAddressText(AddressRecord *out);
