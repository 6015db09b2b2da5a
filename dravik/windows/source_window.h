// The source windows: a module's source that follows the execution point
// (class Source), a file view that stays on its file (class FileView), and a
// text file view of a plain file (class TmpFile). One row per line, with a
// margin glyph on every line that has code.
#pragma once

#include <cstdint>

#include "aui/aui.h"
#include "dig/address.h"
#include "dig/dip.h"

struct DipCueHandle;
struct TextFile;

// Makes a source window of the class on the file (may be null): with a cue,
// on the cue's module, file and line; temporary removes the file when the
// window goes. Null when no window can be made.
AUIWindow *CreateSourceWindow(const char *name, TextFile *file, DipCueHandle *cue, bool module_window,
                              bool temporary, uint8_t window_class);
// Opens the module source of the cue (or no file without one) in a new window.
AUIWindow *OpenSourceWindowForCue(DipCueHandle *cue, bool module_window);

// Shows the address in the window; true when the window now shows it.
bool SourceWindowShowAddress(AUIWindow *w, const AddressRecord &address);
// Brings the window forward (or opens one for the address when null) and
// shows the address in it.
AUIWindow *SourceWindowShowAddressOrOpen(AUIWindow *w, const AddressRecord &address, bool module_window);
bool SourceWindowHasFile(AUIWindow *w);
// Fills a piece with the margin glyph of a code line or instruction.
void SourceMarginGlyph(AUIWindow *w, AUIPiece *piece, bool execution, const struct BreakPointRecord *bp);
// Whether a module source window of the module is open; fills the piece
// (when given) with the glyph that says so.
bool SourceGlyphForModule(AUIWindow *w, AUIPiece *piece, DipModHandle module);

// Pairing with an assembly window: the first unpaired module source window
// of the module (and kind) takes the assembly window as its partner.
void PairSourceWithAssembly(AUIWindow *assembly, DipModHandle module, bool module_window);
void UnpairSourceWindow(AUIWindow *w);
void SourceWindowSetPartner(AUIWindow *w, AUIWindow *assembly);
DipModHandle SourceWindowModule(AUIWindow *w);

// The View command's worker: a file view of the module, or of the module
// with a source file, of that name, or else of the file itself; reports
// "Cannot open file" when none opens.
AUIWindow *ShowFileOrModule(const char *name, bool binary);
// A text file view of the file, which is removed when the window closes.
AUIWindow *ShowFileInSource(const char *name);
// A module source window on the line of the address (without one, on no file).
AUIWindow *OpenSourceWindowForAddress(const AddressRecord &address);
