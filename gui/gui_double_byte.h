// Double-byte text: which bytes begin a two-byte character. This host's
// text is single-byte, so it is off unless a program sets a lead-byte
// range (a code page whose characters take two bytes).
#pragma once

#include <cstdint>

// 2 for a lead byte while double-byte text is on, else 1.
int GUICharBytes(uint8_t byte);
bool GUIDoubleByteOn();
// Lead bytes first..last turn double-byte text on; first > last turns it off.
void GUISetLeadBytes(uint8_t first, uint8_t last);
