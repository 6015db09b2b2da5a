// Text in a window's colour attributes, at rows and columns of its font.
#include "gui/windows/gui_win.h"

#include <cstring>

#include "platform/wl/wl_dialog.h"

namespace {

// Ties the palette's size to the range checks of the get and set calls; the `& 15` masks elsewhere
// hold only while this is 16.
constexpr int kColours = 16;

// The sixteen colour numbers of an attribute, which a program may change
// (the colour dialog shows them as its custom colours).
WlColour g_palette[kColours] = {
    WlRGB(0, 0, 0),       WlRGB(0, 0, 0x80),    WlRGB(0, 0x80, 0),    WlRGB(0, 0x80, 0x80),
    WlRGB(0x80, 0, 0),    WlRGB(0x80, 0, 0x80), WlRGB(0x80, 0x80, 0), WlRGB(0xC0, 0xC0, 0xC0),
    WlRGB(0x80, 0x80, 0x80), WlRGB(0, 0, 0xFF), WlRGB(0, 0xFF, 0),    WlRGB(0, 0xFF, 0xFF),
    WlRGB(0xFF, 0, 0),    WlRGB(0xFF, 0, 0xFF), WlRGB(0xFF, 0xFF, 0), WlRGB(0xFF, 0xFF, 0xFF),
};

}  // namespace

bool GUIChooseColourWin(WlColour initial, WlColour *chosen) {
    WlColour c = initial;
    // The dialog works on the copy `c`, so `*chosen` is written only on success; a null `chosen`
    // returns before any dialog opens.
    if (chosen == nullptr || !WlChooseColor(0, &c, g_palette)) return false;
    *chosen = c;
    return true;
}

void GUIDrawTextWin(GUIWinRecord *window, int row, int column, const char *text, int attribute) {
    if (window == nullptr || window->dc == 0 || text == nullptr) return;
    GUIWinColour c = GUIWinColourBeyond(attribute);
    // Only attributes below the window's `colourCount` have an entry of their own; others keep the
    // fallback pair.
    if (attribute >= 0 && attribute < window->colourCount) c = window->colours[attribute];
    int cw = 1, ch = 1;
    GUIWinCellOf(window, &cw, &ch);
    WlSetTextColor(window->dc, g_palette[c.fore & 15]);
    WlSetBkColor(window->dc, g_palette[c.back & 15]);
    // Cells become pixels of the window's font: with 8 by 16 cells, row 2, column 5 starts at x
    // 40, y 32.
    WlTextOut(window->dc, column * cw, row * ch, text, static_cast<int>(std::strlen(text)));
}

void GUIFillRectWin(GUIWinRecord *window, const WlRect &rect, WlColour colour) {
    if (window == nullptr || window->dc == 0 || rect.right <= rect.left || rect.bottom <= rect.top) return;
    WlFillRect(window->dc, rect, colour);
}

// Takes pixels and ready colours, so neither the cell size nor the palette matters here.
void GUIDrawTextAtWin(GUIWinRecord *window, int x, int y, const char *text, WlColour fore, WlColour back) {
    if (window == nullptr || window->dc == 0 || text == nullptr) return;
    WlSetTextColor(window->dc, fore);
    WlSetBkColor(window->dc, back);
    WlTextOut(window->dc, x, y, text, static_cast<int>(std::strlen(text)));
}

void GUICellSizeWin(int *width, int *height) { WlTextMetrics(width, height); }

// Wraps instead of failing: 17 gives entry 1, whereas GUIGetColourWin refuses it.
WlColour GUIWinPaletteColour(int number) { return g_palette[number & 15]; }

bool GUISetColourWin(int number, WlColour colour) {
    if (number < 0 || number >= kColours) return false;
    // Nothing is repainted here; the new colour shows in text drawn afterwards.
    g_palette[number] = colour;
    return true;
}

bool GUIGetColourWin(int number, WlColour *colour) {
    if (number < 0 || number >= kColours || colour == nullptr) return false;
    *colour = g_palette[number];
    return true;
}

GUIWinColour GUIWinColourBeyond(int index) {
    constexpr int kMarked = 0x80;
    constexpr uint8_t kAllColours = 0xFF;
    // Index 0x85 has the marked bit and gets 0xFF, which the drawing mask turns into entry 15;
    // 0x05 or a negative index gets 0.
    return GUIWinColour{0, static_cast<uint8_t>(index >= 0 && (index & kMarked) ? kAllColours : 0)};
}
