// What the memory window module gives the other windows.
#pragma once

#include "dig/address.h"

struct AUIWindow;

// A memory window at the address with the display type (-1: the default
// type); reports an error when the address cannot be read.
AUIWindow *OpenMemoryWindow(int type, const AddressRecord &address);
