// The message box: a small top-level window with the text and a row of
// buttons, run in its own loop until a button is chosen.
#include "platform/wl/wl_internal.h"
#include "platform/wl/wl_modal.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr const char *kBoxClass = "WlMessageBox";
constexpr int kMargin = 12;
constexpr int kButtonWidth = 72;
constexpr int kButtonGap = 8;
constexpr int kMaxButtons = 3;
// The low four bits of the type select the row of kKinds; the other bits are ignored here.
constexpr uint32_t kKindMask = 0x0F;
constexpr int kVkReturn = 13, kVkEscape = 27;
constexpr WlColour kFace = WlRGB(0xC0, 0xC0, 0xC0);
constexpr WlColour kInk = WlRGB(0, 0, 0);

struct Button {
    int id;
    const char *label;
};

// The buttons of each kind, in the order shown; the first is the default.
constexpr Button kKinds[][kMaxButtons] = {
    {{IDOK, "OK"}},
    {{IDOK, "OK"}, {IDCANCEL, "Cancel"}},
    {{IDABORT, "Abort"}, {IDRETRY, "Retry"}, {IDIGNORE, "Ignore"}},
    {{IDYES, "Yes"}, {IDNO, "No"}, {IDCANCEL, "Cancel"}},
    {{IDYES, "Yes"}, {IDNO, "No"}},
    {{IDRETRY, "Retry"}, {IDCANCEL, "Cancel"}},
};

// The state of the box on show, which lives on the stack of WlMessageBox. An answer of 0 means
// that no button has been chosen yet, and the loop runs on while it stays 0.
struct Box {
    WlHandle window = 0;
    const Button *buttons = nullptr;
    int count = 0;
    std::vector<std::string> lines;  // the text split at each CR or LF
    int answer = 0;
    int buttonTop = 0;
};

// Lets BoxProc find the box, and also marks that one is open: WlMessageBox refuses a second until
// this is null again.
Box *open_box = nullptr;

// Centres the row of buttons. Two buttons make a row of 2 * 72 + 8 = 152, so in a width of 200
// they start at 24 and 104. Paint and the press test share this, so a press matches what is drawn.
int ButtonLeft(const Box &b, int i, int width) {
    int row = b.count * kButtonWidth + (b.count - 1) * kButtonGap;
    return (width - row) / 2 + i * (kButtonWidth + kButtonGap);
}

void Paint(Box &b, WlHandle window) {
    WlRect r;
    WlDC dc = WlBeginPaint(window, &r);
    int cw, ch;
    WlTextMetrics(&cw, &ch);
    for (size_t i = 0; i < b.lines.size(); ++i)
        WlTextOut(dc, kMargin, kMargin + static_cast<int>(i) * ch, b.lines[i].c_str(), static_cast<int>(b.lines[i].size()));
    for (int i = 0; i < b.count; ++i) {
        int left = ButtonLeft(b, i, r.right);
        WlFillRect(dc, WlRect{left, b.buttonTop, left + kButtonWidth, b.buttonTop + ch + 8}, kFace);
        WlSetBkColor(dc, kFace);
        WlSetTextColor(dc, kInk);
        int label = static_cast<int>(std::strlen(b.buttons[i].label));
        // Centres the label by counting each character as one cell wide.
        WlTextOut(dc, left + (kButtonWidth - label * cw) / 2, b.buttonTop + 4, b.buttons[i].label, label);
    }
    WlEndPaint(window, dc);
}

WlResult BoxProc(WlHandle window, unsigned message, WlParam wparam, WlParam lparam) {
    Box *b = open_box;
    // The window is still 0 while WlCreateWindow runs, so messages that arrive during creation are
    // accepted too.
    if (b == nullptr || (b->window != 0 && b->window != window)) return WlDefWindowProc(window, message, wparam, lparam);
    switch (message) {
    case WM_PAINT: Paint(*b, window); return 0;
    case WM_LBUTTONDOWN: {
        WlRect r;
        WlGetClientRect(window, &r);
        int x = WlLowWord(lparam), y = WlHighWord(lparam);
        int cw, ch;
        WlTextMetrics(&cw, &ch);
        // The same height as the buttons Paint fills, the text height plus 8.
        if (y < b->buttonTop || y >= b->buttonTop + ch + 8) return 0;
        for (int i = 0; i < b->count; ++i) {
            int left = ButtonLeft(*b, i, r.right);
            if (x >= left && x < left + kButtonWidth) b->answer = b->buttons[i].id;
        }
        return 0;
    }
    case WM_KEYDOWN:
        if (wparam == kVkReturn) b->answer = b->buttons[0].id;
        // Escape works only in kinds with a Cancel button; a box with just OK ignores it.
        if (wparam == kVkEscape)
            for (int i = 0; i < b->count; ++i)
                if (b->buttons[i].id == IDCANCEL) b->answer = IDCANCEL;
        return 0;
    case WM_CLOSE: {
        // Closing counts as Cancel where there is one, else as the only button.
        int answer = b->count == 1 ? b->buttons[0].id : 0;
        for (int i = 0; i < b->count; ++i)
            if (b->buttons[i].id == IDCANCEL) answer = IDCANCEL;
        // Kinds with several buttons but no Cancel, such as Yes and No, give 0 here, so the loop
        // goes on and the box stays open.
        b->answer = answer;
        return 0;
    }
    default: return WlDefWindowProc(window, message, wparam, lparam);
    }
}

}  // namespace

// Returns the id of the chosen button, or 0 if the box could not be shown or a quit ended its loop
// first.
int WlMessageBox(WlHandle owner, const char *text, const char *caption, uint32_t type) {
    uint32_t kind = type & kKindMask;
    if (text == nullptr || open_box != nullptr || kind >= std::size(kKinds) || WlGlobal().display == nullptr) return 0;
    if (!WlClassRegistered(kBoxClass)) WlRegisterClass(WlClass{kBoxClass, 0, BoxProc, 0});
    Box box;
    box.buttons = kKinds[kind];
    while (box.count < kMaxButtons && box.buttons[box.count].label != nullptr) ++box.count;
    // Starts with one empty line, so back() is valid from the first character and an empty text
    // still has a line.
    box.lines.emplace_back();
    for (const char *p = text; *p; ++p) {
        // CR LF is one line break.
        if (*p == '\r' && p[1] == '\n') ++p;
        if (*p == '\r' || *p == '\n') box.lines.emplace_back();
        else box.lines.back() += *p;
    }
    // A line break at the end of the text adds no blank line; only one is dropped, so "a\n\n"
    // keeps one.
    if (box.lines.size() > 1 && box.lines.back().empty()) box.lines.pop_back();
    int cw, ch;
    WlTextMetrics(&cw, &ch);
    // With a text height of 13, one line puts the buttons at 12 + 13 + 12 = 37, and the box is 37
    // + 13 + 8 + 12 = 70 tall.
    box.buttonTop = kMargin + static_cast<int>(box.lines.size()) * ch + kMargin;
    int buttons = box.count * kButtonWidth + (box.count - 1) * kButtonGap;
    size_t widest = 0;
    for (const std::string &line : box.lines) widest = std::max(widest, line.size());
    int width = std::max(static_cast<int>(widest) * cw, buttons) + 2 * kMargin;
    int height = box.buttonTop + ch + 8 + kMargin;
    // Must be set before the window is created, since BoxProc reaches the box through it.
    open_box = &box;
    box.window = WlCreateWindow(kBoxClass, caption ? caption : "", 0, (WlScreenWidth() - width) / 2,
                                (WlScreenHeight() - height) / 2, width, height, 0, 0, nullptr);
    if (box.window == 0) {
        open_box = nullptr;
        return 0;
    }
    WlHandle focus = WlGetFocus();
    WlShowWindow(box.window, SW_SHOWNORMAL);
    WlModalEnd end = WlModalLoop(box.window, [](void *b) { return static_cast<Box *>(b)->answer != 0; }, &box);
    (void)owner;
    WlCloseModal(box.window, focus, end);
    // Cleared only after the window is destroyed, but before box goes out of scope and the pointer
    // would dangle.
    open_box = nullptr;
    return box.answer;
}

void WlMessageBeep() {
    if (Display *d = WlGlobal().display) XBell(d, 0);
}
