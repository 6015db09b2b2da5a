// What the source window module gives the other windows: opening a module
// source window on the code of an address and moving one to an address.
#pragma once

#include "dig/address.h"

struct AUIWindow;

// A module source window on the line of the address (the cue of the
// address in its module; without one, a window on no file); null when no
// window could be made.
AUIWindow *OpenSourceWindowForAddress(const AddressRecord &address);
// Moves the window to the line of the address; false when it has none.
bool SourceWindowShowAddress(AUIWindow *w, const AddressRecord &address);
// Whether the window shows a file.
bool SourceWindowHasFile(AUIWindow *w);
