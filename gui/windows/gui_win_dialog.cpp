// Modal dialogs: one top-level window of the layer painting its controls,
// with the keyboard focus among them, run in a loop of its own.
#include "gui/windows/gui_win_dialog.h"

#include <algorithm>
#include <cctype>

namespace {

constexpr const char *kDialogClass = "GUIWinDialog";
constexpr int kMargin = 8;
constexpr int kRowGap = 4;
constexpr int kVkBack = 8, kVkTab = 9, kVkReturn = 13, kVkEscape = 27, kVkSpace = 32, kVkUp = 38, kVkDown = 40;
constexpr WlColour kFace = WlRGB(0xC0, 0xC0, 0xC0);
constexpr WlColour kInk = WlRGB(0, 0, 0);
constexpr WlColour kPaper = WlRGB(0xFF, 0xFF, 0xFF);
constexpr WlColour kShade = WlRGB(0x80, 0x80, 0x80);
constexpr WlColour kSelected = WlRGB(0, 0, 0x80);
constexpr int kNoAnswer = -2;

struct Running {
    GUIWinDialog *dialog = nullptr;
    WlHandle window = 0;
    int focus = -1;  // index of the control with the focus
    int answer = kNoAnswer;
    int dragged = -1;  // the list whose scroll thumb is held
    int grab = 0;      // from the thumb's top to the pointer
    int heldList = -1;  // the list whose arrow or page area is held, repeating
    WlHeldBar held;
};

Running *running = nullptr;

int CellWidth() {
    int cw, ch;
    WlTextMetrics(&cw, &ch);
    return cw;
}

int RowHeight() {
    int cw, ch;
    WlTextMetrics(&cw, &ch);
    return ch + kRowGap;
}

WlRect Place(const GUIWinControl &c) {
    int cw = CellWidth(), rh = RowHeight();
    return WlRect{kMargin + c.column * cw, kMargin + c.row * rh, kMargin + (c.column + c.width) * cw,
                  kMargin + (c.row + c.height) * rh};
}

bool Focusable(const GUIWinControl &c) {
    return c.kind != GUIWinControlKind::Group && c.kind != GUIWinControlKind::Static;
}

// A label without its mnemonic marks ("&&" stays one "&").
std::string Label(const std::string &text) { return WlShownText(text); }

void Text(WlDC dc, int x, int y, const std::string &s, WlColour fg, WlColour bg) {
    WlSetTextColor(dc, fg);
    WlSetBkColor(dc, bg);
    WlTextOut(dc, x, y, s.c_str(), static_cast<int>(s.size()));
}

void Frame(WlDC dc, const WlRect &r, WlColour colour) {
    WlFillRect(dc, WlRect{r.left, r.top, r.right, r.top + 1}, colour);
    WlFillRect(dc, WlRect{r.left, r.bottom - 1, r.right, r.bottom}, colour);
    WlFillRect(dc, WlRect{r.left, r.top, r.left + 1, r.bottom}, colour);
    WlFillRect(dc, WlRect{r.right - 1, r.top, r.right, r.bottom}, colour);
}

int VisibleLines(const GUIWinControl &c) { return std::max(1, c.height); }

// A list longer than its height has a scroll bar inside its right edge.
bool ListScrolls(const GUIWinControl &c) { return static_cast<int>(c.items.size()) > VisibleLines(c); }

WlRect ListBar(const GUIWinControl &c) {
    WlRect r = Place(c);
    // Inside the well's two-pixel border.
    return WlRect{r.right - 2 - kWlScrollBarSize, r.top + 2, r.right - 2, r.bottom - 2};
}

WlScrollState ListScroll(const GUIWinControl &c) {
    return WlScrollState{0, static_cast<int>(c.items.size()) - VisibleLines(c), c.top};
}

void PaintControl(WlDC dc, const GUIWinControl &c, bool focused) {
    WlRect r = Place(c);
    int cw = CellWidth(), rh = RowHeight();
    int ty = r.top + kRowGap / 2;
    switch (c.kind) {
    case GUIWinControlKind::Group:
        WlDrawEdge(dc, WlRect{r.left, r.top + rh / 2, r.right, r.bottom}, kWlEdgeEtched);
        Text(dc, r.left + cw, r.top + kRowGap / 2, " " + Label(c.text) + " ", kInk, kFace);
        break;
    case GUIWinControlKind::Static: Text(dc, r.left, ty, Label(c.text), kInk, kFace); break;
    case GUIWinControlKind::Edit:
        WlFillRect(dc, r, kPaper);
        WlDrawEdge(dc, r, kWlEdgeSunken);
        Text(dc, r.left + 2, ty, c.text, kInk, kPaper);
        if (focused) {
            int x = r.left + 2 + static_cast<int>(c.text.size()) * cw;
            WlFillRect(dc, WlRect{x, r.top + 2, x + 1, r.bottom - 2}, kInk);
        }
        break;
    case GUIWinControlKind::Check:
    case GUIWinControlKind::Radio: {
        bool check = c.kind == GUIWinControlKind::Check;
        std::string mark = check ? (c.checked ? "[X] " : "[ ] ") : (c.checked ? "(*) " : "( ) ");
        Text(dc, r.left, ty, mark + Label(c.text), kInk, kFace);
        if (focused) Frame(dc, r, kShade);
        break;
    }
    case GUIWinControlKind::Button:
    case GUIWinControlKind::DefaultButton: {
        // The default button has a dark rim round its face; the focus a
        // dotted-look line inside it.
        bool rim = c.kind == GUIWinControlKind::DefaultButton;
        if (rim) Frame(dc, r, kInk);
        WlDrawEdge(dc, rim ? WlRect{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1} : r, kWlEdgeRaised);
        if (focused) Frame(dc, WlRect{r.left + 4, r.top + 3, r.right - 4, r.bottom - 3}, kShade);
        std::string label = Label(c.text);
        int x = r.left + (r.right - r.left - static_cast<int>(label.size()) * cw) / 2;
        Text(dc, x, ty, label, kInk, kFace);
        break;
    }
    case GUIWinControlKind::List: {
        WlFillRect(dc, r, kPaper);
        WlDrawEdge(dc, r, kWlEdgeSunken);
        if (focused) Frame(dc, WlRect{r.left + 2, r.top + 2, r.right - 2, r.bottom - 2}, kShade);
        int right = ListScrolls(c) ? ListBar(c).left : r.right - 1;
        for (int i = 0; i < VisibleLines(c); ++i) {
            size_t n = static_cast<size_t>(c.top + i);
            if (n >= c.items.size()) break;
            bool sel = static_cast<int>(n) == c.selected;
            int y = r.top + i * rh;
            if (sel) WlFillRect(dc, WlRect{r.left + 1, y + 1, right, y + rh}, kSelected);
            Text(dc, r.left + 2, y + kRowGap / 2, c.items[n], sel ? kPaper : kInk, sel ? kSelected : kPaper);
        }
        if (ListScrolls(c)) WlPaintScrollBar(dc, ListBar(c), ListScroll(c));
        break;
    }
    }
}

void Paint(Running &run) {
    WlRect r;
    WlDC dc = WlBeginPaint(run.window, &r);
    WlFillRect(dc, r, kFace);
    const auto &controls = run.dialog->controls;
    for (size_t i = 0; i < controls.size(); ++i) PaintControl(dc, controls[i], static_cast<int>(i) == run.focus);
    WlEndPaint(run.window, dc);
}

void Offer(Running &run, int id, bool twice) {
    GUIWinDialog &d = *run.dialog;
    bool end = d.handler ? d.handler(d, id, twice, d.data) : true;
    if (end) run.answer = id;
    WlInvalidateRect(run.window, nullptr);
}

// Radio buttons next to each other in the table are one group.
void SetRadio(GUIWinDialog &d, size_t index) {
    size_t first = index, last = index;
    while (first > 0 && d.controls[first - 1].kind == GUIWinControlKind::Radio) --first;
    while (last + 1 < d.controls.size() && d.controls[last + 1].kind == GUIWinControlKind::Radio) ++last;
    for (size_t i = first; i <= last; ++i) d.controls[i].checked = i == index;
}

void Activate(Running &run, size_t index) {
    GUIWinControl &c = run.dialog->controls[index];
    switch (c.kind) {
    case GUIWinControlKind::Check: c.checked = !c.checked; break;
    case GUIWinControlKind::Radio: SetRadio(*run.dialog, index); break;
    case GUIWinControlKind::Button:
    case GUIWinControlKind::DefaultButton: Offer(run, c.id, false); break;
    default: break;
    }
    WlInvalidateRect(run.window, nullptr);
}

void MoveFocus(Running &run, int step) {
    auto &controls = run.dialog->controls;
    int n = static_cast<int>(controls.size());
    for (int k = 1; k <= n; ++k) {
        int i = ((run.focus < 0 ? 0 : run.focus) + step * k + n * k) % n;
        if (Focusable(controls[static_cast<size_t>(i)])) {
            run.focus = i;
            break;
        }
    }
    WlInvalidateRect(run.window, nullptr);
}

void PressDefault(Running &run) {
    auto &controls = run.dialog->controls;
    for (size_t i = 0; i < controls.size(); ++i)
        if (controls[i].kind == GUIWinControlKind::DefaultButton) return Activate(run, i);
}

void ListStep(Running &run, GUIWinControl &c, int step) {
    if (c.items.empty()) return;
    int n = static_cast<int>(c.items.size());
    c.selected = std::clamp(c.selected + step, 0, n - 1);
    if (c.selected < c.top) c.top = c.selected;
    if (c.selected >= c.top + VisibleLines(c)) c.top = c.selected - VisibleLines(c) + 1;
    Offer(run, c.id, false);
}

// The control a mnemonic letter names: a button, check box or radio
// button is pressed; a label passes the focus to the control after it.
bool Mnemonic(Running &run, int vk) {
    char letter = WlKeyLetter(vk);
    auto &controls = run.dialog->controls;
    for (size_t i = 0; letter != 0 && i < controls.size(); ++i) {
        if (WlMnemonicOf(controls[i].text.c_str()) != letter || controls[i].kind == GUIWinControlKind::Edit) continue;
        if (Focusable(controls[i])) {
            run.focus = static_cast<int>(i);
            Activate(run, i);
            return true;
        }
        for (size_t j = i + 1; j < controls.size(); ++j) {
            if (!Focusable(controls[j])) continue;
            run.focus = static_cast<int>(j);
            WlInvalidateRect(run.window, nullptr);
            return true;
        }
    }
    return false;
}

void Key(Running &run, int vk, bool alt = false) {
    if (alt) {
        Mnemonic(run, vk);
        return;
    }
    auto &controls = run.dialog->controls;
    GUIWinControl *focus = run.focus >= 0 ? &controls[static_cast<size_t>(run.focus)] : nullptr;
    uint8_t shift = GUIReadShiftStateWin();
    if (vk == kVkTab) return MoveFocus(run, (shift & GUIModShift) ? -1 : 1);
    if (vk == kVkEscape) {
        run.answer = run.dialog->cancelId;
        return;
    }
    if (focus != nullptr && focus->kind == GUIWinControlKind::List) {
        if (vk == kVkUp || vk == kVkDown) return ListStep(run, *focus, vk == kVkUp ? -1 : 1);
        if (vk == kVkReturn && focus->selected >= 0) return Offer(run, focus->id, true);
    }
    if (vk == kVkReturn) {
        bool button = focus && (focus->kind == GUIWinControlKind::Button || focus->kind == GUIWinControlKind::DefaultButton);
        return button ? Activate(run, static_cast<size_t>(run.focus)) : PressDefault(run);
    }
    if (focus == nullptr) return;
    if (focus->kind == GUIWinControlKind::Edit) {
        if (vk == kVkBack) {
            if (!focus->text.empty()) focus->text.pop_back();
        } else {
            uint16_t code = 0;
            if (GUITranslateKeyWin(vk, shift, &code) && code >= 0x20 && code < 0x7F && focus->text.size() < 255)
                focus->text += static_cast<char>(code);
        }
        WlInvalidateRect(run.window, nullptr);
        return;
    }
    if (vk == kVkSpace) Activate(run, static_cast<size_t>(run.focus));
    else Mnemonic(run, vk);
}

// A press on a list's scroll bar moves its first line shown by a line or a
// page, or takes the thumb; the selection stays.
void ScrollList(Running &run, size_t index, int x, int y, bool repeat = false) {
    GUIWinControl &c = run.dialog->controls[index];
    WlRect bar = ListBar(c);
    WlScrollState s = ListScroll(c);
    int page = VisibleLines(c);
    unsigned code = WlScrollBarHit(bar, s, y);
    if (!repeat) {
        run.heldList = static_cast<int>(index);
        WlHoldBar(&run.held, run.window, code, x, y);
    }
    switch (code) {
    case SB_LINEUP: c.top -= 1; break;
    case SB_LINEDOWN: c.top += 1; break;
    case SB_PAGEUP: c.top -= page; break;
    case SB_PAGEDOWN: c.top += page; break;
    case SB_THUMBTRACK:
        run.dragged = static_cast<int>(index);
        run.grab = WlScrollThumbOffset(bar, s, y);
        break;
    default: break;
    }
    c.top = std::clamp(c.top, 0, s.maximum);
    WlInvalidateRect(run.window, nullptr);
}

void DragThumb(Running &run, int y) {
    if (run.dragged < 0) return;
    GUIWinControl &c = run.dialog->controls[static_cast<size_t>(run.dragged)];
    int top = WlScrollThumbPosition(ListBar(c), ListScroll(c), y - run.grab);
    if (top == c.top) return;
    c.top = top;
    WlInvalidateRect(run.window, nullptr);
}

void Click(Running &run, int x, int y, bool twice) {
    auto &controls = run.dialog->controls;
    for (size_t i = 0; i < controls.size(); ++i) {
        GUIWinControl &c = controls[i];
        WlRect r = Place(c);
        if (!Focusable(c) || x < r.left || x >= r.right || y < r.top || y >= r.bottom) continue;
        run.focus = static_cast<int>(i);
        if (c.kind == GUIWinControlKind::List && ListScrolls(c) && x >= ListBar(c).left) {
            ScrollList(run, i, x, y);
        } else if (c.kind == GUIWinControlKind::List) {
            int line = c.top + (y - r.top) / RowHeight();
            if (line < static_cast<int>(c.items.size())) {
                c.selected = line;
                Offer(run, c.id, twice);
            }
        } else if (!twice) {
            Activate(run, i);
        }
        WlInvalidateRect(run.window, nullptr);
        return;
    }
}

WlResult DialogProc(WlHandle window, unsigned message, WlParam wparam, WlParam lparam) {
    Running *run = running;
    if (run == nullptr || run->window != window) return WlDefWindowProc(window, message, wparam, lparam);
    switch (message) {
    case WM_PAINT: Paint(*run); return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: Click(*run, WlLowWord(lparam), WlHighWord(lparam), message == WM_LBUTTONDBLCLK); return 0;
    case WM_MOUSEMOVE:
        run->held.x = WlLowWord(lparam);
        run->held.y = WlHighWord(lparam);
        DragThumb(*run, WlHighWord(lparam));
        return 0;
    case WM_LBUTTONUP:
        run->dragged = -1;
        WlReleaseBar(&run->held);
        return 0;
    case WM_TIMER:
        if (run->heldList >= 0) {
            GUIWinControl &c = run->dialog->controls[static_cast<size_t>(run->heldList)];
            if (WlHeldBarRepeats(&run->held, wparam, ListBar(c), ListScroll(c)))
                ScrollList(*run, static_cast<size_t>(run->heldList), run->held.x, run->held.y, true);
        }
        return 0;
    case WM_KEYDOWN: Key(*run, static_cast<int>(wparam)); return 0;
    case WM_SYSKEYDOWN: Key(*run, static_cast<int>(wparam), true); return 0;
    case WM_CLOSE: run->answer = run->dialog->cancelId; return 0;
    default: return WlDefWindowProc(window, message, wparam, lparam);
    }
}

}  // namespace

GUIWinControl *GUIDialogControlWin(GUIWinDialog &dialog, int id) {
    for (GUIWinControl &c : dialog.controls)
        if (c.id == id) return &c;
    return nullptr;
}

void GUIDialogChangedWin(GUIWinDialog &) {
    if (running != nullptr) WlInvalidateRect(running->window, nullptr);
}

int GUIRunDialogWin(GUIWinDialog &dialog) {
    if (!WlClassRegistered(kDialogClass) && !WlRegisterClass(WlClass{kDialogClass, CS_DBLCLKS, DialogProc, 0})) return -1;
    Running run;
    run.dialog = &dialog;
    Running *outer = running;
    int width = dialog.columns * CellWidth() + 2 * kMargin;
    int height = dialog.rows * RowHeight() + 2 * kMargin;
    running = &run;
    run.window = WlCreateWindow(kDialogClass, dialog.title.c_str(), WS_CAPTION, (WlScreenWidth() - width) / 2,
                                (WlScreenHeight() - height) / 2, width, height, 0, 0, nullptr);
    if (run.window == 0) {
        running = outer;
        return -1;
    }
    for (size_t i = 0; i < dialog.controls.size() && run.focus < 0; ++i)
        if (Focusable(dialog.controls[i])) run.focus = static_cast<int>(i);
    WlHandle focus = WlGetFocus();
    WlShowWindow(run.window, SW_SHOWNORMAL);
    WlSetFocus(run.window);
    if (dialog.handler && dialog.handler(dialog, 0, false, dialog.data)) run.answer = 0;
    // Only the dialog takes input while it is open; a quit that arrives
    // meanwhile is posted again for the outer loop.
    bool quit = false;
    int quit_code = 0;
    WlMsg msg;
    while (run.answer == kNoAnswer) {
        if (!WlGetMessage(&msg)) {
            quit = true;
            quit_code = static_cast<int>(msg.wparam);
            run.answer = dialog.cancelId;
            break;
        }
        bool input = msg.message >= WM_KEYDOWN && msg.message <= WM_RBUTTONDBLCLK;
        if (input && msg.window != run.window) {
            if (msg.message == WM_KEYDOWN || msg.message == WM_SYSKEYDOWN) {
                running = &run;
                Key(run, static_cast<int>(msg.wparam), msg.message == WM_SYSKEYDOWN);
            }
            continue;
        }
        running = &run;
        WlDispatchMessage(msg);
    }
    WlDestroyWindow(run.window);
    running = outer;
    if (WlIsWindow(focus)) WlSetFocus(focus);
    if (quit) WlPostQuitMessage(quit_code);
    return run.answer;
}
