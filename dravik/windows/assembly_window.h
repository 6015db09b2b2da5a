// What the assembly window module gives the other windows.
#pragma once

#include "dig/address.h"

struct AUIWindow;

// Activates the window (restoring it when minimised), or opens a new one
// when it is null, then moves it to the address.
AUIWindow *AsmWindowShowAddressOrOpen(AUIWindow *w, const AddressRecord &address, bool is_module_window);
