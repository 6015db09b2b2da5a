// Character columns of piece texts: a column is a byte offset that begins
// a character, which in double-byte text may be two bytes long.
#include <cstdint>

#include "aui/aui.h"
#include "gui/gui_double_byte.h"

bool AUIDoubleByteOn() { return GUIDoubleByteOn(); }

int AUICharBytesAt(const char *text, int column) {
    if (text == nullptr || column < 0) return 1;
    return GUICharBytes(static_cast<uint8_t>(text[column]));
}

// Characters are found from the start: a trail byte can look like a lead.
int AUILastCharStart(const char *text, int n) {
    int last = 0;
    for (int i = 0; text != nullptr && i < n && text[i] != '\0';) {
        int bytes = GUICharBytes(static_cast<uint8_t>(text[i]));
        if (i + bytes > n) break;  // a character cut by the end is not within
        last = i;
        i += bytes;
    }
    return last;
}

int AUIPrevCharStart(const char *text, int column) { return column > 0 ? AUILastCharStart(text, column) : 0; }

int AUICharStartAt(const char *text, int column) {
    int i = 0;
    while (text != nullptr && text[i] != '\0' && i + GUICharBytes(static_cast<uint8_t>(text[i])) <= column)
        i += GUICharBytes(static_cast<uint8_t>(text[i]));
    return i;
}
