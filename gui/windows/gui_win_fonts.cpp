// Windows' own fonts: the font dialog from the system menu's Change Font
// item, the font's text form given and applied, and the window's cells
// counted in its font. A window with a new font hears of it as the gui's
// font-changed event.
#include <cstring>
#include <string>

#include "gui/gui.h"
#include "gui/gui_paint.h"
#include "gui/gui_services.h"
#include "gui/windows/gui_win_bars.h"
#include "gui/windows/gui_win.h"
#include "gui/windows/gui_win_window.h"
#include "platform/wl/wl_font.h"

namespace {

constexpr unsigned kChangeFontText = 2, kChangeFontHint = 3;
// The fixed font a window can be given in place of its own.
constexpr const char *kGUIWinFixedFace = "monospace";

// The library's text, or the built-in one when the strings are not loaded.
std::string Text(unsigned id, const char *otherwise) {
    char buffer[kGUIStringStaging];
    return GUILoadStringBuffer(id, buffer, sizeof buffer) && buffer[0] != '\0' ? std::string(buffer) : otherwise;
}

}  // namespace

void GUIWinCellOf(const GUIWinRecord *w, int *width, int *height) {
    WlFontMetrics(w != nullptr ? WlGetWindowFont(w->client) : 0, width, height);
}

void GUIWinAddFontItem(GUIWinRecord *w) {
    if (w == nullptr || !(w->style & GUIWinFontItem) || !(w->style & GUIWinSystemMenu)) return;
    WlMenu system = WlGetSystemMenu(w->outer);
    if (system == 0) return;
    WlAppendMenu(system, MF_SEPARATOR, 0, nullptr);
    WlAppendMenu(system, MF_STRING, kGUIWinFontItem, Text(kChangeFontText, "Change &Font ...").c_str());
    GUIWinRememberHint(static_cast<uint16_t>(kGUIWinFontItem), Text(kChangeFontHint, "Change Font for this window").c_str());
}

void GUIWinFontItemFollowsSize(GUIWinRecord *w, WlParam size_kind) {
    if (w == nullptr || !(w->style & GUIWinFontItem) || !(w->style & GUIWinSystemMenu)) return;
    WlEnableMenuItem(WlGetSystemMenu(w->outer), kGUIWinFontItem, size_kind != SIZE_MINIMIZED);
}

void GUISetFontWin(GUIWinRecord *w, WlFont font) {
    if (w == nullptr) return;
    WlFont old = WlGetWindowFont(w->client);
    WlSetWindowFont(w->client, font);
    if (old != 0 && old != font) WlDeleteFont(old);
    int cw = 1, ch = 1;
    GUIWinCellOf(w, &cw, &ch);
    WlRect r;
    if (cw > 0 && ch > 0 && WlGetClientRect(w->client, &r)) {
        w->columns = r.right / cw;
        w->rows = r.bottom / ch;
    }
    WlInvalidateRect(w->client, nullptr);
    GUISendEventWin(w, GUIEventFontChanged, nullptr);
}

bool GUIChooseFontWin(GUIWinRecord *w) {
    if (w == nullptr) return false;
    WlLogFont d;
    if (!WlGetFontInfo(WlGetWindowFont(w->client), &d) || !WlChooseFont(w->outer, &d)) return false;
    WlFont font = WlCreateFont(d);
    if (font == 0) return false;
    GUISetFontWin(w, font);
    return true;
}

std::string GUIFontTextOfWin(const GUIWinRecord *w) {
    WlLogFont d;
    if (w == nullptr || !WlGetFontInfo(WlGetWindowFont(w->client), &d)) return "";
    return WlFontText(d);
}

WlFont GUIFontFromTextWin(const char *text) {
    WlLogFont d;
    return WlParseFontText(text, &d) ? WlCreateFont(d) : 0;
}

bool GUIApplyFontTextWin(GUIWinRecord *w, const char *text) {
    if (w == nullptr) return false;
    WlFont font = GUIFontFromTextWin(text);
    if (font == 0) return false;
    GUISetFontWin(w, font);
    return true;
}

// The library's own calls for a window's font: a program keeps the text in
// its settings and gives it back to a window it opens again.
bool GUIApplyFontText(GUIWindow *w, const char *font) { return GUIApplyFontTextWin(GUIWinRecordOfWindow(w), font); }

// The text lives until the next call; nullptr for no window.
const char *GUIFontTextOf(const GUIWindow *w) {
    static std::string text;
    GUIWinRecord *record = GUIWinRecordOfWindow(w);
    if (record == nullptr) return nullptr;
    text = GUIFontTextOfWin(record);
    return text.c_str();
}

void GUIUseFixedFontWin(GUIWinRecord *w, bool fixed) {
    if (w == nullptr) return;
    WlFont font = 0;  // the layer's own
    if (fixed) {
        WlLogFont d;
        WlGetFontInfo(0, &d);
        d.face = kGUIWinFixedFace;
        font = WlCreateFont(d);
    }
    GUISetFontWin(w, font);
}

namespace {

struct Measured {
    WlFont font;
    const char *text;
};

int ExtentOf(int n, const void *data) {
    const Measured *m = static_cast<const Measured *>(data);
    return WlFontTextWidth(m->font, m->text, n);
}

}  // namespace

int GUICharIndexAtX(const GUIWindow *w, int16_t x0, const char *text, int16_t x) {
    if (text == nullptr || x < x0) return -1;
    GUIWinRecord *record = GUIWinRecordOfWindow(w);
    Measured m{record != nullptr ? WlGetWindowFont(record->client) : 0, text};
    return GUIWinCharIndexAt(GUIWinUserToPixelsX(x - x0), static_cast<int>(std::strlen(text)), ExtentOf, &m);
}
