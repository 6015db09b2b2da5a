// A program of the window layer alone for its Xvfb test: a main window
// with a menu bar, a list child with a vertical scroll bar, a child with a
// caption and its boxes, and a dialog. What it gets is printed, one line a
// message, for the test to read.
#include <cstdio>
#include <string>

#include "platform/wl/wl.h"
#include "platform/wl/tests/visible_rows.h"
#include "platform/wl/wl_dialog.h"

namespace {

constexpr int kLines = 100;
constexpr unsigned kOpen = 101, kExit = 102, kBusy = 103, kColour = 104, kWrap = 201;
constexpr int kLeft = 10, kRight = 11;

WlHandle g_main = 0, g_list = 0;
int g_queries = 0;  // the first end of the session is refused

void PaintList(WlHandle window) {
    WlRect dirty;
    WlDC dc = WlBeginPaint(window, &dirty);
    int cw, ch;
    WlTextMetrics(&cw, &ch);
    int top = WlGetScrollPos(window, SB_VERT);
    for (int row = 0; row < VisibleRows(window) && top + row < kLines; ++row) {
        std::string text = "Line " + std::to_string(top + row);
        WlTextOut(dc, 2, row * ch, text.c_str(), static_cast<int>(text.size()));
    }
    WlEndPaint(window, dc);
}

void Scroll(WlHandle window, WlParam wparam) {
    // The low 16 bits of wparam are the scroll code, the next 16 the thumb's position.
    unsigned code = static_cast<unsigned>(wparam & 0xFFFF);
    int thumb = static_cast<int>((wparam >> 16) & 0xFFFF);
    // Printed before the code is examined, so codes that move nothing are reported too.
    std::printf("vscroll %u %d\n", code, thumb);
    // Output to a pipe is held back in a buffer; without the flush a test waiting for this line
    // would not see it in time.
    std::fflush(stdout);
    int pos = WlGetScrollPos(window, SB_VERT), page = VisibleRows(window);
    switch (code) {
    case SB_LINEUP: --pos; break;
    case SB_LINEDOWN: ++pos; break;
    case SB_PAGEUP: pos -= page; break;
    case SB_PAGEDOWN: pos += page; break;
    // Tracking and the final position are treated alike, so the list follows the thumb while it is
    // dragged.
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION: pos = thumb; break;
    default: return;
    }
    // The position is not clamped here: a line up from 0 passes -1. The list is repainted only
    // when WlSetScrollPos returns true.
    if (WlSetScrollPos(window, SB_VERT, pos)) WlInvalidateRect(window, nullptr);
}

WlResult ListProc(WlHandle window, unsigned message, WlParam wparam, WlParam lparam) {
    switch (message) {
    case WM_PAINT: PaintList(window); return 0;
    case WM_SIZE: WlSetScrollRange(window, SB_VERT, 0, kLines - VisibleRows(window)); return 0;
    case WM_VSCROLL: Scroll(window, wparam); return 0;
    default: return WlDefWindowProc(window, message, wparam, lparam);
    }
}

// Prints two numbers even when only one is given, the second then 0, so the lines keep one shape.
void Say(const char *what, unsigned long a, unsigned long b = 0) {
    std::printf("%s %lu %lu\n", what, a, b);
    std::fflush(stdout);
}

WlResult ChildProc(WlHandle window, unsigned message, WlParam wparam, WlParam lparam) {
    switch (message) {
    case WM_PAINT: {
        WlRect dirty;
        WlDC dc = WlBeginPaint(window, &dirty);
        WlTextOut(dc, 4, 4, "Inside", 6);
        WlEndPaint(window, dc);
        return 0;
    }
    case WM_SIZE: Say("size", static_cast<unsigned long>(wparam), static_cast<unsigned long>(lparam)); return 0;
    // Leaves with break, unlike the size case: the command is reported and then still goes to the
    // default procedure.
    case WM_SYSCOMMAND: Say("syscommand", static_cast<unsigned long>(wparam)); break;
    default: break;
    }
    return WlDefWindowProc(window, message, wparam, lparam);
}

// No is drawn in red: its colours asked for as it paints.
bool ChooseProc(WlHandle dialog, unsigned message, WlParam wparam, WlParam lparam) {
    if (message == WM_CTLCOLOR) {
        // The low word of lparam is the control's id and the high word its kind; the DC to colour
        // comes in wparam.
        if (WlLowWord(lparam) != IDNO || WlHighWord(lparam) != CTLCOLOR_BTN) return false;
        WlSetTextColor(static_cast<WlDC>(wparam), WlRGB(255, 0, 0));
        return true;
    }
    if (message != WM_COMMAND) return false;
    Say("dialog", static_cast<unsigned long>(wparam));
    // Choosing a radio button is only printed and the dialog stays open. Yes, No and cancel end it
    // with their own id, which Choose prints as the answer.
    if (wparam == IDYES || wparam == IDNO || wparam == IDCANCEL) WlEndDialog(dialog, static_cast<int>(wparam));
    return true;
}

void Choose() {
    static const WlDialogItem items[] = {
        {kWlDialogRadio, kLeft, "&Left", 2, 1, 12}, {kWlDialogRadio, kRight, "&Right", 2, 3, 12},
        {kWlDialogButton, IDYES, "&Yes", 2, 6, 8},   {kWlDialogButton, IDNO, "&No", 12, 6, 8},
    };
    // The 4 is the number of entries in items and has to change with the table.
    WlDialogTemplate layout{"Choose", items, 4, 24, 9};
    Say("answer", static_cast<unsigned long>(WlDialogBox(g_main, layout, ChooseProc)));
}

// Starts at bright red; the custom colours are greys.
void ChooseColour() {
    WlColour custom[16];
    for (unsigned i = 0; i < 16; ++i) custom[i] = WlRGB(i * 16, i * 16, i * 16);
    WlColour c = WlRGB(255, 0, 0);
    // Red is in the low byte of a WlColour, so the bytes are printed from the lowest up: bright
    // red, 0x0000FF, comes out as #ff0000.
    if (WlChooseColor(g_main, &c, custom)) std::printf("colour ok #%02x%02x%02x\n", c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
    else std::printf("colour cancel\n");
    std::fflush(stdout);
}

WlResult MainProc(WlHandle window, unsigned message, WlParam wparam, WlParam lparam) {
    switch (message) {
    case WM_COMMAND:
        // Comes before the action, so "command 101" precedes the lines of the dialog it opens. An
        // id with no action below, such as kWrap, is just printed.
        std::printf("command %u\n", static_cast<unsigned>(wparam));
        std::fflush(stdout);
        if (wparam == kOpen) Choose();
        if (wparam == kColour) ChooseColour();
        if (wparam == kBusy) Say("cursor", static_cast<unsigned long>(WlSetCursor(IDC_WAIT)));
        if (wparam == kExit) WlDestroyWindow(window);
        return 0;
    case WM_DESTROY: WlPostQuitMessage(0); return 0;
    // The count is printed before it is raised: the first query prints 0 and returns 0, a refusal;
    // later ones return 1.
    case WM_QUERYENDSESSION: Say("query", static_cast<unsigned long>(g_queries)); return g_queries++ > 0;
    case WM_ENDSESSION: Say("endsession", static_cast<unsigned long>(wparam)); return 0;
    default: return WlDefWindowProc(window, message, wparam, lparam);
    }
}

WlMenu Menu() {
    WlMenu bar = WlCreateMenu(), file = WlCreateMenu();
    WlAppendMenu(file, MF_STRING, kOpen, "&Open");
    WlAppendMenu(file, MF_STRING, kBusy, "&Busy");
    WlAppendMenu(file, MF_STRING, kColour, "&Colour...");
    WlAppendMenu(file, MF_STRING, kExit, "E&xit");
    WlAppendMenu(bar, MF_POPUP, file, "&File");
    WlMenu view = WlCreateMenu();
    WlAppendMenu(view, MF_STRING, kWrap, "&Wrap");
    WlAppendMenu(bar, MF_POPUP, view, "&View");
    return bar;
}

}  // namespace

int main() {
    // The display has to be open before anything else, and || skips the signal setup when it is
    // not.
    if (!WlOpen() || !WlEndSessionOnSignals()) {
        std::fprintf(stderr, "no display\n");
        return 1;
    }
    // The classes are registered before the windows below that are created by their names.
    WlRegisterClass(WlClass{"LayerMain", 0, MainProc, 0});
    WlRegisterClass(WlClass{"LayerList", 0, ListProc, 0});
    WlRegisterClass(WlClass{"LayerChild", 0, ChildProc, 0});
    g_main = WlCreateWindow("LayerMain", "Layer", WS_CAPTION | WS_SYSMENU, 0, 0, 640, 480, 0, Menu(), nullptr);
    WlShowWindow(g_main, SW_SHOWNORMAL);
    g_list = WlCreateWindow("LayerList", "List", WS_CHILD | WS_VISIBLE | WS_BORDER | WS_VSCROLL, 20, 20, 200, 200,
                            g_main, 0, nullptr);
    WlCreateWindow("LayerChild", "Child", WS_CHILD | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX,
                   240, 20, 300, 200, g_main, 0, nullptr);
    WlMsg msg;
    while (WlGetMessage(&msg)) WlDispatchMessage(msg);
    WlClose();
    // The exit status comes from the last message taken, the quit message that WM_DESTROY posts
    // with 0.
    return static_cast<int>(msg.wparam);
}
