// The status window along the bottom of a window, and the menu hints it
// shows.
#include <algorithm>
#include <map>

#include "gui/windows/gui_win.h"

namespace {

constexpr const char *kStatusClass = "GUIStatusClass";
constexpr int kRecordLong = 0;
constexpr int kPad = 2;
constexpr WlColour kFace = WlRGB(0xC0, 0xC0, 0xC0);
constexpr WlColour kInk = WlRGB(0, 0, 0);
constexpr WlColour kShade = WlRGB(0x80, 0x80, 0x80);

std::map<uint16_t, std::string> &Hints() {
    static std::map<uint16_t, std::string> hints;
    return hints;
}

int StatusHeight() {
    int cw, ch;
    WlTextMetrics(&cw, &ch);
    return ch + 2 * kPad;
}

WlResult StatusProc(WlHandle window, unsigned message, WlParam wparam, WlParam lparam) {
    auto *w = reinterpret_cast<GUIWinRecord *>(WlGetWindowLong(window, kRecordLong));
    if (message != WM_PAINT || w == nullptr) return WlDefWindowProc(window, message, wparam, lparam);
    WlRect r;
    WlDC dc = WlBeginPaint(window, &r);
    WlFillRect(dc, r, kFace);
    WlFillRect(dc, WlRect{0, 0, r.right, 1}, kShade);
    if (!w->statusText.empty()) {
        WlSetTextColor(dc, kInk);
        WlSetBkColor(dc, kFace);
        WlTextOut(dc, kPad * 2, kPad, w->statusText.c_str(), static_cast<int>(w->statusText.size()));
    }
    WlEndPaint(window, dc);
    return 0;
}

}  // namespace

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
    window->status = WlCreateWindow(kStatusClass, nullptr, WS_CHILD | WS_VISIBLE, 0, r.bottom - StatusHeight(), r.right,
                                    StatusHeight(), window->client, 0, nullptr);
    if (window->status == 0) return false;
    WlSetWindowLong(window->status, kRecordLong, reinterpret_cast<int64_t>(window));
    WlShowWindow(window->status, SW_SHOWNA);
    return true;
}

void GUIPlaceStatusWin(GUIWinRecord *window) {
    if (window == nullptr || window->status == 0) return;
    WlRect r;
    WlGetClientRect(window->client, &r);
    WlMoveWindow(window->status, 0, r.bottom - StatusHeight(), r.right, StatusHeight());
}

void GUIDrawStatusTextWin(GUIWinRecord *window, const char *text) {
    if (window == nullptr || window->status == 0) return;
    window->statusText = text ? text : "";
    WlInvalidateRect(window->status, nullptr);
}

void GUIUseAreaWin(GUIWinRecord *window, WlRect *rect) {
    *rect = WlRect{};
    if (window == nullptr) return;
    WlGetClientRect(window->client, rect);
    if (window->status != 0) rect->bottom = std::max(0, rect->bottom - StatusHeight());
}
