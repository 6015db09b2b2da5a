// The status window along the bottom of a window, and the menu hints it
// shows.
#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "gui/windows/gui_win.h"
#include "platform/wl/wl_font.h"

namespace {

constexpr const char *kStatusClass = "GUIStatusClass";
constexpr int kRecordLong = 0;
// The default height is the font's row and this much.
constexpr int kRowPad = 8;
// The fields lie in the client less this much on each side.
constexpr int kInsetX = 4, kInsetY = 2;
constexpr WlColour kFace = WlRGB(0xC0, 0xC0, 0xC0);
constexpr WlColour kInk = WlRGB(0, 0, 0);
constexpr WlColour kShade = WlRGB(0x80, 0x80, 0x80);
constexpr WlColour kLight = WlRGB(0xFF, 0xFF, 0xFF);
// What an empty text shows: one blank.
constexpr const char *kBlank = " ";

// The boundaries between fields, library-wide as there is one status line.
std::vector<GUIWinStatusField> &Fields() {
    static std::vector<GUIWinStatusField> fields;
    return fields;
}

std::map<uint16_t, std::string> &Hints() {
    static std::map<uint16_t, std::string> hints;
    return hints;
}

// Heights asked for by windows; the others take their font's row and a pad.
std::map<const GUIWinRecord *, int> &Heights() {
    static std::map<const GUIWinRecord *, int> heights;
    return heights;
}

int StatusHeight(const GUIWinRecord *window) {
    auto it = Heights().find(window);
    if (it != Heights().end()) return it->second;
    int cw = 0, ch = 0;
    WlFontMetrics(WlGetWindowFont(window->client), &cw, &ch);
    return ch + kRowPad;
}

// A boundary in pixels from the status window's left edge.
int BoundaryOf(const GUIWinStatusField &f, const WlRect &inner) {
    if (!(f.flags & kGUIWinStatusPercent)) return f.boundary;
    return inner.left + static_cast<int>(static_cast<int32_t>(inner.right - inner.left) * f.boundary / 100);
}

WlRect Inner(WlHandle status) {
    WlRect r{};
    WlGetClientRect(status, &r);
    return WlRect{r.left + kInsetX, r.top + kInsetY, r.right - kInsetX, r.bottom - kInsetY};
}

WlRect FieldRect(const WlRect &inner, int field) {
    const std::vector<GUIWinStatusField> &f = Fields();
    WlRect r = inner;
    if (field > 0) r.left = BoundaryOf(f[static_cast<size_t>(field - 1)], inner) + f[static_cast<size_t>(field - 1)].gap;
    if (field < static_cast<int>(f.size())) r.right = BoundaryOf(f[static_cast<size_t>(field)], inner);
    return r;
}

WlRect Deflated(const WlRect &r) { return WlRect{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1}; }

// Every field, the single one of a status line without boundaries too, is a
// sunken well: shadow along the top and left, highlight along the bottom
// and right, the face inside.
void PaintFields(WlDC dc, const WlRect &inner) {
    for (int i = 0; i <= static_cast<int>(Fields().size()); ++i) {
        WlRect r = FieldRect(inner, i);
        if (r.right <= r.left + 1 || r.bottom <= r.top + 1) continue;
        WlFillRect(dc, WlRect{r.left, r.top, r.right, r.top + 1}, kShade);
        WlFillRect(dc, WlRect{r.left, r.top, r.left + 1, r.bottom}, kShade);
        WlFillRect(dc, WlRect{r.left, r.bottom - 1, r.right, r.bottom}, kLight);
        WlFillRect(dc, WlRect{r.right - 1, r.top, r.right, r.bottom}, kLight);
        WlFillRect(dc, Deflated(r), kFace);
    }
}

// Field 0's text in the window's font, left in the well and centred on its
// height, cut to what fits inside the frame.
void PaintText(WlDC dc, const GUIWinRecord *w, const WlRect &inner) {
    if (w->statusText.empty()) return;
    WlRect field = Deflated(FieldRect(inner, 0));
    WlFont font = WlGetWindowFont(w->client);
    int cw = 0, ch = 0;
    WlFontMetrics(font, &cw, &ch);
    int length = static_cast<int>(w->statusText.size());
    const char *text = w->statusText.c_str();
    while (length > 0 && WlFontTextWidth(font, text, length) > field.right - field.left) {
        do --length;  // never inside a character
        while (length > 0 && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80);
    }
    WlFont old = WlSelectFont(dc, font);
    WlSetTextColor(dc, kInk);
    WlSetBkColor(dc, kFace);
    WlTextOut(dc, field.left, field.top + std::max(0, (field.bottom - field.top - ch) / 2), text, length);
    WlSelectFont(dc, old);
}

WlResult StatusProc(WlHandle window, unsigned message, WlParam wparam, WlParam lparam) {
    auto *w = reinterpret_cast<GUIWinRecord *>(WlGetWindowLong(window, kRecordLong));
    if (message != WM_PAINT || w == nullptr) return WlDefWindowProc(window, message, wparam, lparam);
    WlRect r;
    WlDC dc = WlBeginPaint(window, &r);
    // The class has no background: the face under the fields, and a shadow
    // line parting the strip from the client above.
    WlFillRect(dc, r, kFace);
    WlFillRect(dc, WlRect{0, 0, r.right, 1}, kShade);
    WlRect inner = Inner(window);
    PaintFields(dc, inner);
    PaintText(dc, w, inner);
    WlEndPaint(window, dc);
    return 0;
}

}  // namespace

int GUISetStatusFieldsWin(int count, const GUIWinStatusField *fields) {
    count = std::clamp(count, 0, static_cast<int>(kGUIWinStatusFieldsMax));
    Fields().assign(fields, fields + (fields != nullptr ? count : 0));
    return static_cast<int>(Fields().size());
}

bool GUIStatusFieldRectWin(const GUIWinRecord *window, int field, WlRect *rect) {
    if (window == nullptr || window->status == 0 || field < 0 || field > static_cast<int>(Fields().size())) return false;
    *rect = FieldRect(Inner(window->status), field);
    return true;
}

bool GUISetStatusTextWin(GUIWinRecord *window, const char *text) {
    if (window == nullptr || window->status == 0) return false;
    bool cleared = text == nullptr || *text == '\0';
    GUIDrawStatusTextWin(window, cleared ? kBlank : text);
    if (cleared) GUISendEventWin(window, GUIEventStatusCleared, nullptr);
    return true;
}

void GUIWinRememberHint(uint16_t id, const char *hint) {
    if (hint != nullptr && id != 0) Hints()[id] = hint;
}

const char *GUIMenuHintWin(uint16_t id) {
    auto it = Hints().find(id);
    return it == Hints().end() ? nullptr : it->second.c_str();
}

bool GUICreateStatusWin(GUIWinRecord *window) {
    if (window == nullptr || window->status != 0) return false;
    if (!WlClassRegistered(kStatusClass) && !WlRegisterClass(WlClass{kStatusClass, 0, StatusProc, 8})) return false;
    WlRect r;
    WlGetClientRect(window->client, &r);
    Heights().erase(window);
    int height = StatusHeight(window);
    window->status = WlCreateWindow(kStatusClass, nullptr, WS_CHILD | WS_VISIBLE, 0, r.bottom - height, r.right, height,
                                    window->client, 0, nullptr);
    if (window->status == 0) return false;
    WlSetWindowLong(window->status, kRecordLong, reinterpret_cast<int64_t>(window));
    WlShowWindow(window->status, SW_SHOWNA);
    return true;
}

void GUIPlaceStatusWin(GUIWinRecord *window) {
    if (window == nullptr || window->status == 0) return;
    WlRect r;
    WlGetClientRect(window->client, &r);
    WlMoveWindow(window->status, 0, r.bottom - StatusHeight(window), r.right, StatusHeight(window));
}

bool GUIResizeStatusWin(GUIWinRecord *window, int height_units) {
    if (window == nullptr || window->status == 0) return false;
    int pixels = GUIWinToPixelsY(height_units);
    if (height_units > 0 && pixels > 0) Heights()[window] = pixels;
    else Heights().erase(window);
    GUIPlaceStatusWin(window);
    WlInvalidateRect(window->client, nullptr);
    return true;
}

// The same text again is not drawn again.
void GUIDrawStatusTextWin(GUIWinRecord *window, const char *text) {
    if (window == nullptr || window->status == 0) return;
    std::string now = text != nullptr ? text : "";
    if (now == window->statusText) return;
    window->statusText = now;
    WlInvalidateRect(window->status, nullptr);
}

void GUIUseAreaWin(GUIWinRecord *window, WlRect *rect) {
    *rect = WlRect{};
    if (window == nullptr) return;
    WlGetClientRect(window->client, rect);
    if (window->status != 0) rect->bottom = std::max(0, rect->bottom - StatusHeight(window));
}
