// The assembly window: machine code as the architecture plug-in decodes it,
// one instruction per row, optionally with the source line that starts at an
// instruction on a row of its own above it.
#pragma once

#include "aui/aui.h"
#include "dig/address.h"
#include "dig/dip.h"

AUIWindow *OpenAsmWindow(const AddressRecord &address, bool module_window);
AUIWindow *AsmWindowShowAddressOrOpen(AUIWindow *w, const AddressRecord &address, bool module_window);
void AsmWindowShowAddress(AUIWindow *w, const AddressRecord &address);
// Pairs the first unpaired assembly window of the module (and kind) with
// the source window.
void PairAssemblyWithSource(AUIWindow *source, DipModHandle module, bool module_window);
void UnpairAsmWindow(AUIWindow *w);
// Called by the source window that takes the assembly window as partner.
void AsmWindowSetPartner(AUIWindow *w, AUIWindow *source);
DipModHandle AsmWindowModule(AUIWindow *w);
bool AsmWindowIsModuleWindow(AUIWindow *w);
AUIWindow *AsmWindowPartner(AUIWindow *w);
// Whether an assembly window showing the module is open; fills the piece
// (when given) with the glyph that says so.
bool AsmGlyphForModule(AUIWindow *w, AUIPiece *piece, DipModHandle module);
// After the assembly options changed: every assembly window laid out again.
void ApplyAssemblyOptions();
