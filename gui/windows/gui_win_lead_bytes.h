// The windowed build's lead-byte table: 256 entries, 2 for a byte that
// begins a two-byte character and 1 for the rest, and whether double-byte
// text is in use at all (some byte is a lead byte).
#pragma once

#include <cstdint>

constexpr int kGUIWinByteValues = 256;

// The table from a test of lead bytes.
void GUIWinLeadByteTable(bool (*is_lead)(uint8_t byte), uint8_t table[kGUIWinByteValues], bool *double_byte);

// From the host's character type, built on first use: under a code page of
// one- and two-byte characters (a Shift-JIS or EUC locale) each byte that
// begins a two-byte character counts 2. UTF-8 texts go to the window layer
// whole, which draws them itself, so a UTF-8 locale gives single bytes.
int GUICharBytesWin(uint8_t byte);
bool GUIDoubleByteOnWin();
