// A program of the window layer for the drag and repeat test: a main
// window (no menu bar, so its client starts at the screen's corner) with a
// sizable child, a child with a caption and a fixed frame, and a list
// child with a vertical bar. What they get is printed, one line a message.
#include <cstdio>
#include <string>

#include "platform/wl/wl.h"
#include "platform/wl/tests/visible_rows.h"

namespace {

constexpr int kLines = 100;
constexpr int kMinWidth = 120, kMinHeight = 80;
constexpr int kVkB = 'B';  // makes the program busy

void Say(const char *what, long a, long b = 0, long c = 0) {
    std::printf("%s %ld %ld %ld\n", what, a, b, c);
    std::fflush(stdout);
}

WlResult ListProc(WlHandle window, unsigned message, WlParam wparam, WlParam lparam) {
    switch (message) {
    case WM_SIZE: WlSetScrollRange(window, SB_VERT, 0, kLines - VisibleRows(window)); return 0;
    case WM_VSCROLL: {
        unsigned code = static_cast<unsigned>(wparam & 0xFFFF);
        Say("vscroll", code);
        int pos = WlGetScrollPos(window, SB_VERT), page = VisibleRows(window);
        if (code == SB_LINEUP) --pos;
        else if (code == SB_LINEDOWN) ++pos;
        else if (code == SB_PAGEUP) pos -= page;
        else if (code == SB_PAGEDOWN) pos += page;
        WlSetScrollPos(window, SB_VERT, pos);
        return 0;
    }
    default: return WlDefWindowProc(window, message, wparam, lparam);
    }
}

WlResult ChildProc(WlHandle window, unsigned message, WlParam wparam, WlParam lparam) {
    switch (message) {
    case WM_MOVE: Say("move", static_cast<long>(window), WlLowWord(lparam), WlHighWord(lparam)); return 0;
    case WM_KEYDOWN:
        if (wparam == kVkB) WlSetCursor(IDC_WAIT);
        return 0;
    case WM_NCLBUTTONDOWN:
        Say("caption", static_cast<long>(window), WlLowWord(lparam), WlHighWord(lparam));
        return WlDefWindowProc(window, message, wparam, lparam);
    case WM_SIZE: Say("size", static_cast<long>(window), WlLowWord(lparam), WlHighWord(lparam)); return 0;
    // The sizable child is never made smaller than its own minimum.
    case WM_GETMINMAXINFO: {
        auto *info = reinterpret_cast<WlMinMaxInfo *>(lparam);
        info->minTrackSize = WlPoint{kMinWidth, kMinHeight};
        return 0;
    }
    default: return WlDefWindowProc(window, message, wparam, lparam);
    }
}

WlResult MainProc(WlHandle window, unsigned message, WlParam wparam, WlParam lparam) {
    if (message == WM_DESTROY) {
        WlPostQuitMessage(0);
        return 0;
    }
    return WlDefWindowProc(window, message, wparam, lparam);
}

}  // namespace

int main() {
    if (!WlOpen()) {
        std::fprintf(stderr, "no display\n");
        return 1;
    }
    WlRegisterClass(WlClass{"DragMain", 0, MainProc, 0});
    WlRegisterClass(WlClass{"DragChild", 0, ChildProc, 0});
    WlRegisterClass(WlClass{"DragList", 0, ListProc, 0});
    WlHandle main = WlCreateWindow("DragMain", "Drag", WS_CAPTION | WS_SYSMENU, 0, 0, 500, 400, 0, 0, nullptr);
    WlShowWindow(main, SW_SHOWNORMAL);
    constexpr uint32_t kBoxes = WS_CHILD | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;
    WlCreateWindow("DragChild", "Sizer", kBoxes | WS_THICKFRAME, 100, 100, 200, 150, main, 0, nullptr);
    WlCreateWindow("DragChild", "Fixed", kBoxes, 20, 300, 200, 80, main, 0, nullptr);
    WlCreateWindow("DragList", "List", WS_CHILD | WS_VISIBLE | WS_BORDER | WS_VSCROLL, 300, 20, 150, 200, main, 0,
                   nullptr);
    WlMsg msg;
    while (WlGetMessage(&msg)) WlDispatchMessage(msg);
    WlClose();
    return static_cast<int>(msg.wparam);
}
