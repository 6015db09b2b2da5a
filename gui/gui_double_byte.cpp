// The lead-byte table of double-byte text.
#include "gui/gui_double_byte.h"

namespace {

bool double_byte = false;
// First above last is the empty range, matching the off state; equal bounds would instead make
// that one value a lead byte.
uint8_t lead_first = 1, lead_last = 0;

}  // namespace

int GUICharBytes(uint8_t byte) { return double_byte && byte >= lead_first && byte <= lead_last ? 2 : 1; }
bool GUIDoubleByteOn() { return double_byte; }

void GUISetLeadBytes(uint8_t first, uint8_t last) {
    lead_first = first;
    lead_last = last;
    double_byte = first <= last;
}
