// Memory changed from a data window: written as the MOdify command writes
// it, so that the change is one undoable step and is recorded for replay.
#pragma once

#include <cstddef>
#include <cstdint>

#include "dig/address.h"

// Writes the bytes at the address; false when the write failed (the error
// was shown).
bool RecordMemoryModify(const AddressRecord &address, const uint8_t *bytes, size_t length);
