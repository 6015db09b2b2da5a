// The lead-byte table of the windowed build, from the host's locale.
#include "gui/windows/gui_win_lead_bytes.h"

#include <cstdlib>
#include <cwchar>

namespace {

// Only a code page whose characters take one or two bytes has lead bytes
// in this sense.
constexpr size_t kDoubleByteMost = 2;

bool HostLeadByte(uint8_t byte) {
    if (MB_CUR_MAX != kDoubleByteMost) return false;
    std::mbstate_t state{};
    char c = static_cast<char>(byte);
    wchar_t wide;
    return std::mbrtowc(&wide, &c, 1, &state) == static_cast<size_t>(-2);
}

struct Table {
    bool built = false, doubleByte = false;
    uint8_t bytes[kGUIWinByteValues];
};

Table &Built() {
    static Table t;
    if (!t.built) {
        GUIWinLeadByteTable(HostLeadByte, t.bytes, &t.doubleByte);
        t.built = true;
    }
    return t;
}

}  // namespace

void GUIWinLeadByteTable(bool (*is_lead)(uint8_t byte), uint8_t table[kGUIWinByteValues], bool *double_byte) {
    *double_byte = false;
    for (int b = 0; b < kGUIWinByteValues; ++b) {
        bool lead = is_lead(static_cast<uint8_t>(b));
        table[b] = lead ? 2 : 1;
        *double_byte = *double_byte || lead;
    }
}

int GUICharBytesWin(uint8_t byte) { return Built().bytes[byte]; }
bool GUIDoubleByteOnWin() { return Built().doubleByte; }
