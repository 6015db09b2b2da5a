// Push buttons as every dialog of the layer draws them.
#include "platform/wl/wl_internal.h"

namespace {

// Where the mnemonic's "&" stands in the text, npos for none ("&&" is a
// plain "&").
size_t MnemonicAt(const std::string &text) {
    // Stops one short of the end, so a trailing "&" marks nothing.
    for (size_t i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != '&') continue;
        if (text[i + 1] != '&') return i;
        // Steps over the second "&" of a pair so it cannot start a mnemonic: "A&&B&C" gives 4.
        ++i;
    }
    return std::string::npos;
}

}  // namespace

void WlDrawButton(WlDC dc, const WlRect &r, const char *label, WlColour ink, WlColour face) {
    constexpr WlColour kFace = WlRGB(0xC0, 0xC0, 0xC0);
    WlDrawEdge(dc, r, kWlEdgeRaised);
    // The bevel has already laid the grey face; another colour is filled two pixels in, sparing
    // the frame and the edge lines.
    if (face != kFace) WlFillRect(dc, WlRect{r.left + 2, r.top + 2, r.right - 2, r.bottom - 2}, face);
    std::string text = label ? label : "";
    std::string shown = WlShownText(text);
    int cw, ch;
    WlTextMetrics(&cw, &ch);
    int x = r.left + (r.right - r.left - WlTextWidth(shown)) / 2, y = r.top + (r.bottom - r.top - ch) / 2;
    WlSetTextColor(dc, ink);
    WlSetBkColor(dc, face);
    WlTextOut(dc, x, y, shown.c_str(), static_cast<int>(shown.size()));
    size_t at = MnemonicAt(text);
    if (at == std::string::npos) return;
    // Measured on the shown form of the prefix, so a "&&" before the mnemonic counts as one
    // character and the underline stays beneath its letter.
    int left = x + WlTextWidth(WlShownText(text.substr(0, at)));
    int width = WlTextWidth(text.substr(at + 1, 1));
    int base = y + WlGlobal().font->ascent + 1;
    WlFillRect(dc, WlRect{left, base, left + width, base + 1}, ink);
}
