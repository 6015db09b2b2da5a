// Modal dialogs: one top-level window of the layer painting its controls,
// with the keyboard focus among them, run in a loop of its own.
#include "gui/windows/gui_win_dialog.h"
#include "platform/wl/wl_dialog.h"

#include <algorithm>
#include <cctype>

namespace {

constexpr const char *kDialogClass = "GUIWinDialog";
constexpr int kMargin = 8;
constexpr int kRowGap = 4;
constexpr int kVkBack = 8, kVkTab = 9, kVkReturn = 13, kVkEscape = 27, kVkSpace = 32, kVkUp = 38, kVkDown = 40,
              kVkF4 = 0x73;
// What joins the lines of a multi-line edit field's text, as the
// character build's multi-line fields split them.
constexpr const char kLineBreak[] = "\r\n";
constexpr size_t kLineBreakSize = 2;
// The lines a drop-down shows when its area leaves no room below the field.
constexpr int kDroppedLines = 4;
constexpr WlColour kFace = WlRGB(0xC0, 0xC0, 0xC0);
constexpr WlColour kInk = WlRGB(0, 0, 0);
constexpr WlColour kPaper = WlRGB(0xFF, 0xFF, 0xFF);
constexpr WlColour kShade = WlRGB(0x80, 0x80, 0x80);
constexpr WlColour kSelected = WlRGB(0, 0, 0x80);
constexpr int kNoAnswer = -2;

struct Running {
    GUIWinDialog *dialog = nullptr;
    WlHandle window = 0;
    int answer = kNoAnswer;
    int dragged = -1;  // the list whose scroll thumb is held
    bool across = false;  // the thumb held is that of the bar across its foot
    int grab = 0;      // from the thumb's top to the pointer
    int heldList = -1;  // the list whose arrow or page area is held, repeating
    WlHeldBar held;
    bool opened = false;  // the owner heard the dialog open
    // A press a control took: its release is the control's too, wherever
    // the pointer went (a line chosen from dropped lines, say).
    bool heldLeft = false, heldRight = false;
    int width = 0, height = 0;  // the client's size last told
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
    return c.visible && c.kind != GUIWinControlKind::Group && c.kind != GUIWinControlKind::Static;
}

bool Tell(Running &run, const GUIWinNotice &notice) {
    GUIWinDialog &d = *run.dialog;
    return d.notify != nullptr && d.notify(d, notice, d.data);
}

bool Dropping(const GUIWinControl &c) { return c.kind == GUIWinControlKind::DropDown || c.kind == GUIWinControlKind::Combo; }
// Controls whose text is typed into.
bool Typed(const GUIWinControl &c) { return c.kind == GUIWinControlKind::Edit || c.kind == GUIWinControlKind::Combo; }

GUIWinControl *Focused(Running &run) {
    auto &controls = run.dialog->controls;
    int f = run.dialog->focus;
    return f >= 0 && f < static_cast<int>(controls.size()) ? &controls[static_cast<size_t>(f)] : nullptr;
}

// The focus moves; an edit field or a list it leaves is told as changed.
void FocusTo(Running &run, int index) {
    GUIWinControl *left = Focused(run);
    if (index == run.dialog->focus) return;
    run.dialog->focus = index;
    WlInvalidateRect(run.window, nullptr);
    // Before the dialog opened no control had the focus to lose.
    if (left == nullptr || !run.opened) return;
    left->allSelected = false;
    left->dropped = false;
    if (Typed(*left) || left->kind == GUIWinControlKind::List || left->kind == GUIWinControlKind::DropDown)
        Tell(run, GUIWinNotice{GUIWinNote::Changed, left->id});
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

// A list wider than its well has a bar across its foot, taking its last row.
int WellWidth(const GUIWinControl &c) {
    WlRect r = Place(c);
    return r.right - r.left - 4;
}
bool ScrollsAcross(const GUIWinControl &c) { return c.kind == GUIWinControlKind::List && c.extent > WellWidth(c); }

int VisibleLines(const GUIWinControl &c) { return std::max(1, c.height - (ScrollsAcross(c) ? 1 : 0)); }

// The lines of a multi-line edit field's text: the start of each.
std::vector<size_t> LineStarts(const std::string &text) {
    std::vector<size_t> starts{0};
    for (size_t at = text.find(kLineBreak); at != std::string::npos; at = text.find(kLineBreak, at + kLineBreakSize))
        starts.push_back(at + kLineBreakSize);
    return starts;
}
size_t LineEnd(const std::string &text, const std::vector<size_t> &starts, size_t line) {
    return line + 1 < starts.size() ? starts[line + 1] - kLineBreakSize : text.size();
}
size_t CaretOf(const GUIWinControl &c) { return std::min(c.caret, c.text.size()); }
// The line holding an offset of the text.
size_t LineAt(const std::vector<size_t> &starts, size_t offset) {
    return static_cast<size_t>(std::upper_bound(starts.begin(), starts.end(), offset) - starts.begin()) - 1;
}
// An offset at a column of a line, no further than the line's end.
size_t OffsetAt(const std::string &text, const std::vector<size_t> &starts, size_t line, size_t column) {
    return std::min(starts[line] + column, LineEnd(text, starts, line));
}

// What a list or a multi-line edit field scrolls through.
int LineCount(const GUIWinControl &c) {
    return static_cast<int>(c.multiLine ? LineStarts(c.text).size() : c.items.size());
}

// A list longer than its height has a scroll bar inside its right edge.
bool ListScrolls(const GUIWinControl &c) { return LineCount(c) > VisibleLines(c); }

WlRect ListBar(const GUIWinControl &c) {
    WlRect r = Place(c);
    // Inside the well's two-pixel border, above the bar across.
    int bottom = r.bottom - 2 - (ScrollsAcross(c) ? kWlScrollBarSize : 0);
    return WlRect{r.right - 2 - kWlScrollBarSize, r.top + 2, r.right - 2, bottom};
}

WlRect AcrossBar(const GUIWinControl &c) {
    WlRect r = Place(c);
    int right = ListScrolls(c) ? ListBar(c).left : r.right - 2;
    return WlRect{r.left + 2, r.bottom - 2 - kWlScrollBarSize, right, r.bottom - 2};
}

// Across, a list moves by whole cells, so that no line starts with part
// of a character.
WlScrollState AcrossScroll(const GUIWinControl &c) {
    return WlScrollState{0, std::max(0, c.extent - WellWidth(c)), c.left};
}
int WholeCells(int pixels, int maximum) {
    int cw = std::max(1, CellWidth());
    return std::clamp(pixels, 0, maximum) / cw * cw;
}

WlScrollState ListScroll(const GUIWinControl &c) {
    return WlScrollState{0, LineCount(c) - VisibleLines(c), c.top};
}

// A drop-down's field is its area's first row, its arrow box the field's
// right end; the lines drop below the field.
WlRect Field(const GUIWinControl &c) {
    WlRect r = Place(c);
    return WlRect{r.left, r.top, r.right, r.top + RowHeight()};
}
WlRect Arrow(const GUIWinControl &c) {
    WlRect f = Field(c);
    return WlRect{f.right - kWlScrollBarSize, f.top, f.right, f.bottom};
}
int DroppedLines(const GUIWinControl &c) {
    int lines = c.height > 1 ? c.height - 1 : kDroppedLines;
    return std::max(1, std::min(lines, static_cast<int>(c.items.size())));
}
WlRect Dropped(const GUIWinControl &c) {
    WlRect f = Field(c);
    return WlRect{f.left, f.bottom, f.right, f.bottom + DroppedLines(c) * RowHeight() + 2};
}
std::string Shown(const GUIWinControl &c) {
    if (c.kind == GUIWinControlKind::Combo) return c.text;
    return c.selected >= 0 && c.selected < static_cast<int>(c.items.size()) ? c.items[static_cast<size_t>(c.selected)] : "";
}
// The first line of the dropped lines keeps the chosen one in view.
void ShowChoice(GUIWinControl &c) {
    int lines = Dropping(c) ? DroppedLines(c) : VisibleLines(c);
    if (c.selected >= 0 && c.selected < c.top) c.top = c.selected;
    if (c.selected >= c.top + lines) c.top = c.selected - lines + 1;
    c.top = std::clamp(c.top, 0, std::max(0, static_cast<int>(c.items.size()) - lines));
}

// A control's colours: its own, unless the control colour hook, asked as
// WM_CTLCOLOR with the control's 16-bit id and its type, sets others on
// the context (ink, and the background for its face or its paper).
struct Colours {
    WlColour ink, paper, face;
};

WlResult (*colour_hook)(unsigned message, WlParam wparam, WlParam lparam) = nullptr;

unsigned ColourType(const GUIWinControl &c) {
    switch (c.kind) {
    case GUIWinControlKind::Edit:
    case GUIWinControlKind::List:
    case GUIWinControlKind::DropDown:
    case GUIWinControlKind::Combo: return CTLCOLOR_EDIT;
    case GUIWinControlKind::Group:
    case GUIWinControlKind::Static: return CTLCOLOR_STATIC;
    default: return CTLCOLOR_BTN;
    }
}

bool AskColours(WlDC dc, unsigned id, unsigned type, WlColour ink, WlColour back, WlColour *got_ink, WlColour *got_back) {
    if (colour_hook == nullptr) return false;
    WlSetTextColor(dc, ink);
    WlSetBkColor(dc, back);
    if (colour_hook(WM_CTLCOLOR, dc, WlMakeLong(id, type)) == 0) return false;
    *got_ink = WlGetTextColor(dc);
    *got_back = WlGetBkColor(dc);
    return true;
}

Colours ColoursOf(WlDC dc, const GUIWinControl &c) {
    Colours k{kInk, kPaper, kFace};
    unsigned type = ColourType(c);
    WlColour &back = type == CTLCOLOR_EDIT ? k.paper : k.face;
    AskColours(dc, static_cast<uint16_t>(c.id), type, k.ink, back, &k.ink, &back);
    return k;
}

void PaintDropped(WlDC dc, const GUIWinControl &c) {
    const Colours k = ColoursOf(dc, c);
    WlRect r = Dropped(c);
    int rh = RowHeight();
    WlFillRect(dc, r, k.paper);
    Frame(dc, r, k.ink);
    for (int i = 0; i < DroppedLines(c); ++i) {
        size_t n = static_cast<size_t>(c.top + i);
        if (n >= c.items.size()) break;
        bool sel = static_cast<int>(n) == c.selected;
        int y = r.top + 1 + i * rh;
        if (sel) WlFillRect(dc, WlRect{r.left + 1, y, r.right - 1, y + rh}, kSelected);
        Text(dc, r.left + 3, y + kRowGap / 2, c.items[n], sel ? k.paper : k.ink, sel ? kSelected : k.paper);
    }
}

// A multi-line edit field: one line a row from its first line shown, cut
// at the well's right edge or its scroll bar; the caret where it types.
void PaintLines(WlDC dc, const GUIWinControl &c, bool focused, const Colours &k) {
    WlRect r = Place(c);
    int cw = CellWidth(), rh = RowHeight();
    WlFillRect(dc, r, k.paper);
    WlDrawEdge(dc, r, kWlEdgeSunken);
    bool bar = ListScrolls(c);
    int right = bar ? ListBar(c).left : r.right - 2;
    size_t fits = static_cast<size_t>(std::max(0, (right - r.left - 2) / std::max(1, cw)));
    std::vector<size_t> starts = LineStarts(c.text);
    size_t caret = CaretOf(c), caretLine = LineAt(starts, caret);
    WlColour ink = c.allSelected ? k.paper : k.ink, paper = c.allSelected ? kSelected : k.paper;
    for (int i = 0; i < VisibleLines(c); ++i) {
        size_t n = static_cast<size_t>(c.top + i);
        if (n >= starts.size()) break;
        size_t length = LineEnd(c.text, starts, n) - starts[n];
        std::string line = c.text.substr(starts[n], std::min(length, fits));
        if (c.password) line.assign(line.size(), '*');
        int y = r.top + i * rh;
        Text(dc, r.left + 2, y + kRowGap / 2, line, ink, paper);
        if (focused && n == caretLine && caret - starts[n] <= fits) {
            int x = r.left + 2 + static_cast<int>(caret - starts[n]) * cw;
            WlFillRect(dc, WlRect{x, y + 2, x + 1, y + rh - 2}, k.ink);
        }
    }
    if (bar) WlPaintScrollBar(dc, ListBar(c), ListScroll(c));
}

void PaintControl(WlDC dc, const GUIWinControl &c, bool focused) {
    const Colours k = ColoursOf(dc, c);
    WlRect r = Place(c);
    int cw = CellWidth(), rh = RowHeight();
    int ty = r.top + kRowGap / 2;
    switch (c.kind) {
    case GUIWinControlKind::Group:
        WlDrawEdge(dc, WlRect{r.left, r.top + rh / 2, r.right, r.bottom}, kWlEdgeEtched);
        Text(dc, r.left + cw, r.top + kRowGap / 2, " " + Label(c.text) + " ", k.ink, k.face);
        break;
    case GUIWinControlKind::Static: {
        std::string label = c.noPrefix ? c.text : Label(c.text);
        int x = c.centred ? r.left + (r.right - r.left - static_cast<int>(label.size()) * cw) / 2 : r.left;
        Text(dc, x, ty, label, k.ink, k.face);
        break;
    }
    case GUIWinControlKind::Edit: {
        if (c.multiLine) {
            PaintLines(dc, c, focused, k);
            break;
        }
        WlFillRect(dc, r, k.paper);
        WlDrawEdge(dc, r, kWlEdgeSunken);
        std::string shown = c.password ? std::string(c.text.size(), '*') : c.text;
        if (c.allSelected) Text(dc, r.left + 2, ty, shown, k.paper, kSelected);
        else Text(dc, r.left + 2, ty, shown, k.ink, k.paper);
        if (focused) {
            int x = r.left + 2 + static_cast<int>(shown.size()) * cw;
            WlFillRect(dc, WlRect{x, r.top + 2, x + 1, r.bottom - 2}, k.ink);
        }
        break;
    }
    case GUIWinControlKind::Check:
    case GUIWinControlKind::Radio: {
        bool check = c.kind == GUIWinControlKind::Check;
        static const char *const kBoxes[] = {"[ ] ", "[X] ", "[-] "};
        std::string mark = check ? kBoxes[std::clamp(c.checked, 0, 2)] : (c.checked ? "(*) " : "( ) ");
        Text(dc, r.left, ty, mark + Label(c.text), k.ink, k.face);
        if (focused) Frame(dc, r, kShade);
        break;
    }
    case GUIWinControlKind::Button:
    case GUIWinControlKind::DefaultButton: {
        // The default button has a dark rim round its face; the focus a
        // dotted-look line inside it.
        bool rim = c.kind == GUIWinControlKind::DefaultButton;
        if (rim) Frame(dc, r, k.ink);
        WlDrawEdge(dc, rim ? WlRect{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1} : r, kWlEdgeRaised);
        if (focused) Frame(dc, WlRect{r.left + 4, r.top + 3, r.right - 4, r.bottom - 3}, kShade);
        std::string label = Label(c.text);
        int x = r.left + (r.right - r.left - static_cast<int>(label.size()) * cw) / 2;
        Text(dc, x, ty, label, k.ink, k.face);
        break;
    }
    case GUIWinControlKind::DropDown:
    case GUIWinControlKind::Combo: {
        WlRect f = Field(c);
        WlFillRect(dc, f, k.paper);
        WlDrawEdge(dc, f, kWlEdgeSunken);
        std::string shown = Shown(c);
        bool marked = c.kind == GUIWinControlKind::Combo ? c.allSelected : focused;
        if (marked) Text(dc, f.left + 2, ty, shown, k.paper, kSelected);
        else Text(dc, f.left + 2, ty, shown, k.ink, k.paper);
        if (focused && c.kind == GUIWinControlKind::Combo && !c.allSelected) {
            int x = f.left + 2 + static_cast<int>(shown.size()) * cw;
            WlFillRect(dc, WlRect{x, f.top + 2, x + 1, f.bottom - 2}, k.ink);
        }
        WlRect a = Arrow(c);
        WlFillRect(dc, a, k.face);
        WlDrawEdge(dc, a, kWlEdgeRaised);
        Text(dc, a.left + (a.right - a.left - cw) / 2, ty, "v", k.ink, k.face);
        break;
    }
    case GUIWinControlKind::List: {
        WlFillRect(dc, r, k.paper);
        WlDrawEdge(dc, r, kWlEdgeSunken);
        if (focused) Frame(dc, WlRect{r.left + 2, r.top + 2, r.right - 2, r.bottom - 2}, kShade);
        int right = ListScrolls(c) ? ListBar(c).left : r.right - 1;
        // Lines scrolled across are cut to the cells the well shows.
        bool across = ScrollsAcross(c);
        size_t skip = static_cast<size_t>(c.left / std::max(1, cw));
        size_t fits = static_cast<size_t>(std::max(0, (right - r.left - 2) / std::max(1, cw)));
        for (int i = 0; i < VisibleLines(c); ++i) {
            size_t n = static_cast<size_t>(c.top + i);
            if (n >= c.items.size()) break;
            bool sel = static_cast<int>(n) == c.selected;
            int y = r.top + i * rh;
            if (sel) WlFillRect(dc, WlRect{r.left + 1, y + 1, right, y + rh}, kSelected);
            std::string line = across ? (skip < c.items[n].size() ? c.items[n].substr(skip, fits) : "") : c.items[n];
            Text(dc, r.left + 2, y + kRowGap / 2, line, sel ? k.paper : k.ink, sel ? kSelected : k.paper);
        }
        if (ListScrolls(c)) WlPaintScrollBar(dc, ListBar(c), ListScroll(c));
        if (across) WlPaintScrollBarAcross(dc, AcrossBar(c), AcrossScroll(c));
        break;
    }
    }
}

void Paint(Running &run) {
    WlRect r;
    WlDC dc = WlBeginPaint(run.window, &r);
    WlColour ink = kInk, face = kFace;
    AskColours(dc, 0, CTLCOLOR_DLG, ink, face, &ink, &face);
    WlFillRect(dc, r, face);
    const auto &controls = run.dialog->controls;
    for (size_t i = 0; i < controls.size(); ++i)
        if (controls[i].visible) PaintControl(dc, controls[i], static_cast<int>(i) == run.dialog->focus);
    // The dropped lines lie over whatever is below the field.
    if (GUIWinControl *f = Focused(run); f != nullptr && f->dropped) PaintDropped(dc, *f);
    WlEndPaint(run.window, dc);
}

void Offer(Running &run, int id, bool twice) {
    GUIWinDialog &d = *run.dialog;
    bool end = d.handler ? d.handler(d, id, twice, d.data) : true;
    if (end) run.answer = id;
    WlInvalidateRect(run.window, nullptr);
}

void Activate(Running &run, size_t index) {
    GUIWinControl &c = run.dialog->controls[index];
    switch (c.kind) {
    case GUIWinControlKind::Check:
        if (c.checksItself) c.checked = c.threeState ? (c.checked + 1) % 3 : (c.checked != 0 ? 0 : 1);
        Offer(run, c.id, false);
        break;
    case GUIWinControlKind::Radio:
        if (c.checksItself) GUICheckRadioWin(*run.dialog, index);
        Offer(run, c.id, false);
        break;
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
        int i = ((run.dialog->focus < 0 ? 0 : run.dialog->focus) + step * k + n * k) % n;
        const GUIWinControl &c = controls[static_cast<size_t>(i)];
        if (Focusable(c) && c.tabStop) {
            FocusTo(run, i);
            break;
        }
    }
}

void PressDefault(Running &run) {
    auto &controls = run.dialog->controls;
    for (size_t i = 0; i < controls.size(); ++i)
        if (controls[i].visible && controls[i].kind == GUIWinControlKind::DefaultButton) return Activate(run, i);
}

void ListStep(Running &run, GUIWinControl &c, int step) {
    if (c.items.empty()) return;
    int n = static_cast<int>(c.items.size());
    c.selected = std::clamp(c.selected + step, 0, n - 1);
    if (c.selected < c.top) c.top = c.selected;
    if (c.selected >= c.top + VisibleLines(c)) c.top = c.selected - VisibleLines(c) + 1;
    Offer(run, c.id, false);
}

// Up and Down in a drop-down or combo box choose the line before or after;
// a combo box's field takes its text.
void DropStep(Running &run, GUIWinControl &c, int step) {
    if (c.items.empty()) return;
    int n = static_cast<int>(c.items.size());
    int chosen = std::clamp(c.selected < 0 ? (step > 0 ? 0 : n - 1) : c.selected + step, 0, n - 1);
    if (chosen == c.selected) return;
    c.selected = chosen;
    if (c.kind == GUIWinControlKind::Combo) {
        c.text = c.items[static_cast<size_t>(chosen)];
        c.allSelected = true;
    }
    ShowChoice(c);
    Offer(run, c.id, false);
}

void Drop(Running &run, GUIWinControl &c, bool open) {
    c.dropped = open && !c.items.empty();
    if (c.dropped) ShowChoice(c);
    WlInvalidateRect(run.window, nullptr);
}

// The control a mnemonic letter names: a button, check box or radio
// button is pressed; a label passes the focus to the control after it.
bool Mnemonic(Running &run, int vk) {
    char letter = WlKeyLetter(vk);
    auto &controls = run.dialog->controls;
    for (size_t i = 0; letter != 0 && i < controls.size(); ++i) {
        const GUIWinControl &c = controls[i];
        if (!c.visible || c.noPrefix || WlMnemonicOf(c.text.c_str()) != letter || c.kind == GUIWinControlKind::Edit)
            continue;
        if (Focusable(c)) {
            FocusTo(run, static_cast<int>(i));
            Activate(run, i);
            return true;
        }
        for (size_t j = i + 1; j < controls.size(); ++j) {
            if (!Focusable(controls[j])) continue;
            FocusTo(run, static_cast<int>(j));
            return true;
        }
    }
    return false;
}

// A multi-line edit field's caret line stays among the lines shown.
void ShowCaret(GUIWinControl &c) {
    std::vector<size_t> starts = LineStarts(c.text);
    int line = static_cast<int>(LineAt(starts, CaretOf(c))), shown = VisibleLines(c);
    if (line < c.top) c.top = line;
    if (line >= c.top + shown) c.top = line - shown + 1;
    c.top = std::clamp(c.top, 0, std::max(0, static_cast<int>(starts.size()) - shown));
}

// Typing into a multi-line edit field happens at its caret: Return
// breaks the line there, Backspace at a line's start joins it to the
// line before.
void TypeIntoLines(Running &run, GUIWinControl &c, int vk, uint8_t shift) {
    if (c.readOnly) return;
    uint16_t code = 0;
    bool typed = vk != kVkBack && vk != kVkReturn && GUITranslateKeyWin(vk, shift, &code) && code >= 0x20 && code < 0x7F;
    if (!typed && vk != kVkBack && vk != kVkReturn) return;
    size_t at = CaretOf(c);
    if (c.allSelected) {
        c.text.clear();
        at = 0;
    } else if (vk == kVkBack) {
        bool joins = at >= kLineBreakSize && c.text.compare(at - kLineBreakSize, kLineBreakSize, kLineBreak) == 0;
        size_t n = joins ? kLineBreakSize : std::min<size_t>(at, 1);
        c.text.erase(at - n, n);
        at -= n;
    }
    if (vk != kVkBack) {
        std::string piece = vk == kVkReturn ? std::string(kLineBreak) : std::string(1, static_cast<char>(code));
        if (c.text.size() + piece.size() <= c.limit) {
            c.text.insert(at, piece);
            at += piece.size();
        }
    }
    c.caret = at;
    c.allSelected = false;
    ShowCaret(c);
    WlInvalidateRect(run.window, nullptr);
}

// Up and Down take a multi-line edit field's caret to the same column of
// the line above or below, or that line's end when it is shorter.
void MoveLine(Running &run, GUIWinControl &c, int step) {
    std::vector<size_t> starts = LineStarts(c.text);
    size_t at = CaretOf(c), line = LineAt(starts, at);
    if ((step < 0 && line == 0) || (step > 0 && line + 1 >= starts.size())) return;
    size_t to = step < 0 ? line - 1 : line + 1;
    c.caret = OffsetAt(c.text, starts, to, at - starts[line]);
    c.allSelected = false;
    ShowCaret(c);
    WlInvalidateRect(run.window, nullptr);
}

// A press in a multi-line edit field puts the caret at the nearest
// character boundary of the line under it.
void PlaceCaret(GUIWinControl &c, int x, int y) {
    WlRect r = Place(c);
    std::vector<size_t> starts = LineStarts(c.text);
    int cw = std::max(1, CellWidth());
    size_t line = std::min(static_cast<size_t>(std::max(0, c.top + (y - r.top) / RowHeight())), starts.size() - 1);
    size_t column = static_cast<size_t>(std::max(0, (x - r.left - 2 + cw / 2) / cw));
    c.caret = OffsetAt(c.text, starts, line, column);
    c.allSelected = false;
}

// The text of an edit field or a combo box: a text all selected is
// replaced by what is typed or erased.
void TypeInto(Running &run, GUIWinControl &c, int vk, uint8_t shift) {
    if (c.multiLine) return TypeIntoLines(run, c, vk, shift);
    if (c.readOnly) return;
    uint16_t code = 0;
    bool typed = vk != kVkBack && GUITranslateKeyWin(vk, shift, &code) && code >= 0x20 && code < 0x7F;
    if (c.allSelected && (typed || vk == kVkBack)) c.text.clear();
    else if (vk == kVkBack && !c.text.empty()) c.text.pop_back();
    if (typed && c.text.size() < c.limit) c.text += static_cast<char>(code);
    c.allSelected = false;
    WlInvalidateRect(run.window, nullptr);
}

void Key(Running &run, int vk, bool alt = false) {
    GUIWinControl *focus = Focused(run);
    bool dropping = focus != nullptr && Dropping(*focus);
    // Alt+Down, Alt+Up and F4 drop the lines or take them up again.
    if (dropping && ((alt && (vk == kVkDown || vk == kVkUp)) || (!alt && vk == kVkF4)))
        return Drop(run, *focus, !focus->dropped);
    if (alt) {
        Mnemonic(run, vk);
        return;
    }
    uint8_t shift = GUIReadShiftStateWin();
    if (dropping && focus->dropped && (vk == kVkEscape || vk == kVkReturn || vk == kVkTab)) {
        Drop(run, *focus, false);
        if (vk != kVkTab) return;
    }
    if (vk == kVkTab) return MoveFocus(run, (shift & GUIModShift) ? -1 : 1);
    if (vk == kVkEscape) {
        Tell(run, GUIWinNotice{GUIWinNote::Closing});
        run.answer = run.dialog->cancelId;
        return;
    }
    // An edit field's owner hears Up, Down and Return first; a Return it
    // takes goes no further. In a multi-line field Return breaks the line
    // and Up and Down move between lines.
    if (focus != nullptr && Typed(*focus) && (vk == kVkUp || vk == kVkDown || vk == kVkReturn)) {
        GUIWinNotice key{GUIWinNote::Key, focus->id};
        key.vk = vk;
        bool edit = focus->kind == GUIWinControlKind::Edit;
        if (Tell(run, key) && vk == kVkReturn) return;
        // The owner may have changed the controls meanwhile.
        focus = Focused(run);
        if (focus != nullptr && focus->multiLine) {
            if (vk == kVkReturn) return TypeIntoLines(run, *focus, vk, shift);
            return MoveLine(run, *focus, vk == kVkUp ? -1 : 1);
        }
        if (edit && vk != kVkReturn) return;
        dropping = focus != nullptr && Dropping(*focus);
    }
    if (dropping && (vk == kVkUp || vk == kVkDown)) return DropStep(run, *focus, vk == kVkUp ? -1 : 1);
    // A list that wants its keys offers each to its owner first; Return
    // stays the dialog's.
    if (focus != nullptr && focus->kind == GUIWinControlKind::List && focus->wantKeys && vk != kVkReturn) {
        GUIWinNotice key{GUIWinNote::Key, focus->id};
        key.vk = vk;
        if (Tell(run, key)) return;
        focus = Focused(run);
    }
    if (focus != nullptr && focus->kind == GUIWinControlKind::List) {
        if (vk == kVkUp || vk == kVkDown) return ListStep(run, *focus, vk == kVkUp ? -1 : 1);
        if (vk == kVkReturn && focus->selected >= 0) return Offer(run, focus->id, true);
    }
    if (vk == kVkReturn) {
        bool button = focus && (focus->kind == GUIWinControlKind::Button || focus->kind == GUIWinControlKind::DefaultButton);
        return button ? Activate(run, static_cast<size_t>(run.dialog->focus)) : PressDefault(run);
    }
    if (focus == nullptr) return;
    if (Typed(*focus)) return TypeInto(run, *focus, vk, shift);
    if (vk == kVkSpace) Activate(run, static_cast<size_t>(run.dialog->focus));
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

// A press on the bar across a list's foot moves its lines by a cell or
// a well's width, or takes the thumb.
void ScrollAcross(Running &run, size_t index, int x) {
    GUIWinControl &c = run.dialog->controls[index];
    WlRect bar = AcrossBar(c);
    WlScrollState s = AcrossScroll(c);
    switch (WlScrollBarHitAcross(bar, s, x)) {
    case SB_LINEUP: c.left -= CellWidth(); break;
    case SB_LINEDOWN: c.left += CellWidth(); break;
    case SB_PAGEUP: c.left -= WellWidth(c); break;
    case SB_PAGEDOWN: c.left += WellWidth(c); break;
    case SB_THUMBTRACK:
        run.dragged = static_cast<int>(index);
        run.across = true;
        run.grab = WlScrollThumbOffsetAcross(bar, s, x);
        break;
    default: break;
    }
    c.left = WholeCells(c.left, s.maximum);
    WlInvalidateRect(run.window, nullptr);
}

void DragThumb(Running &run, int x, int y) {
    if (run.dragged < 0) return;
    GUIWinControl &c = run.dialog->controls[static_cast<size_t>(run.dragged)];
    if (run.across) {
        WlScrollState s = AcrossScroll(c);
        int left = WholeCells(WlScrollThumbPositionAcross(AcrossBar(c), s, x - run.grab), s.maximum);
        if (left == c.left) return;
        c.left = left;
        WlInvalidateRect(run.window, nullptr);
        return;
    }
    int top = WlScrollThumbPosition(ListBar(c), ListScroll(c), y - run.grab);
    if (top == c.top) return;
    c.top = top;
    WlInvalidateRect(run.window, nullptr);
}

// The control under a point; group boxes and static texts let the
// dialog's surface show through.
int Hit(Running &run, int x, int y) {
    auto &controls = run.dialog->controls;
    for (size_t i = 0; i < controls.size(); ++i) {
        WlRect r = Dropping(controls[i]) ? Field(controls[i]) : Place(controls[i]);
        if (Focusable(controls[i]) && x >= r.left && x < r.right && y >= r.top && y < r.bottom) return static_cast<int>(i);
    }
    return -1;
}

// A button on the dialog's own surface, not while an edit field has the
// focus (a press there is the field's to place its caret).
void Mouse(Running &run, unsigned message, int x, int y) {
    GUIWinControl *focus = Focused(run);
    if (focus != nullptr && Typed(*focus)) return;
    GUIWinNotice n{GUIWinNote::Mouse};
    n.message = message;
    n.x = x - kMargin;
    n.y = y - kMargin;
    Tell(run, n);
}

bool Inside(const WlRect &r, int x, int y) { return x >= r.left && x < r.right && y >= r.top && y < r.bottom; }

// A press while lines are dropped: on a line it chooses it and takes the
// lines up; anywhere else it only takes them up.
void ClickDropped(Running &run, GUIWinControl &c, int x, int y, bool twice) {
    WlRect r = Dropped(c);
    c.dropped = false;
    WlInvalidateRect(run.window, nullptr);
    if (!Inside(r, x, y)) return;
    int line = c.top + (y - r.top - 1) / RowHeight();
    if (line < 0 || line >= static_cast<int>(c.items.size())) return;
    c.selected = line;
    if (c.kind == GUIWinControlKind::Combo) c.text = c.items[static_cast<size_t>(line)];
    Offer(run, c.id, twice);
}

bool Click(Running &run, int x, int y, bool twice) {
    if (GUIWinControl *f = Focused(run); f != nullptr && f->dropped) {
        ClickDropped(run, *f, x, y, twice);
        return true;
    }
    int hit = Hit(run, x, y);
    if (hit < 0) return false;
    int id = run.dialog->controls[static_cast<size_t>(hit)].id;
    FocusTo(run, hit);
    // The owner, told of the control left, may have added or removed
    // controls: the one pressed is found again.
    GUIWinControl *pressed = Focused(run);
    if (pressed == nullptr || pressed->id != id) return true;
    {
        size_t i = static_cast<size_t>(run.dialog->focus);
        GUIWinControl &c = *pressed;
        WlRect r = Place(c);
        if (Dropping(c)) {
            // The arrow box, or a drop-down's whole field, drops the lines.
            if (c.kind == GUIWinControlKind::DropDown || Inside(Arrow(c), x, y)) Drop(run, c, true);
        } else if (ScrollsAcross(c) && y >= AcrossBar(c).top) {
            ScrollAcross(run, i, x);
        } else if ((c.kind == GUIWinControlKind::List || c.multiLine) && ListScrolls(c) && x >= ListBar(c).left) {
            ScrollList(run, i, x, y);
        } else if (c.multiLine) {
            PlaceCaret(c, x, y);
        } else if (c.kind == GUIWinControlKind::List) {
            int line = c.top + (y - r.top) / RowHeight();
            if (line < static_cast<int>(c.items.size())) {
                c.selected = line;
                Offer(run, c.id, twice);
            }
        } else if (!twice) {
            c.allSelected = false;
            Activate(run, i);
        }
        WlInvalidateRect(run.window, nullptr);
    }
    return true;
}

void RightPress(Running &run, int x, int y) {
    int hit = Hit(run, x, y);
    run.heldRight = hit >= 0;
    if (hit < 0) return Mouse(run, WM_RBUTTONDOWN, x, y);
    Tell(run, GUIWinNotice{GUIWinNote::RightClicked, run.dialog->controls[static_cast<size_t>(hit)].id});
}

void Resized(Running &run, int width, int height) {
    if (!run.opened || (width == run.width && height == run.height)) return;
    run.width = width;
    run.height = height;
    GUIWinNotice n{GUIWinNote::Resized};
    n.x = width;
    n.y = height;
    Tell(run, n);
}

WlResult DialogProc(WlHandle window, unsigned message, WlParam wparam, WlParam lparam) {
    Running *run = running;
    if (run == nullptr || run->window != window) return WlDefWindowProc(window, message, wparam, lparam);
    switch (message) {
    case WM_PAINT: Paint(*run); return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
        run->heldLeft = Click(*run, WlLowWord(lparam), WlHighWord(lparam), message == WM_LBUTTONDBLCLK);
        if (!run->heldLeft) Mouse(*run, message, WlLowWord(lparam), WlHighWord(lparam));
        return 0;
    case WM_MOUSEMOVE:
        run->held.x = WlLowWord(lparam);
        run->held.y = WlHighWord(lparam);
        DragThumb(*run, WlLowWord(lparam), WlHighWord(lparam));
        return 0;
    case WM_TIMER:
        if (run->heldList >= 0 && static_cast<size_t>(run->heldList) < run->dialog->controls.size()) {
            GUIWinControl &c = run->dialog->controls[static_cast<size_t>(run->heldList)];
            if (WlHeldBarRepeats(&run->held, wparam, ListBar(c), ListScroll(c)))
                ScrollList(*run, static_cast<size_t>(run->heldList), run->held.x, run->held.y, true);
        }
        return 0;
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
    case WM_RBUTTONDBLCLK:
    {
        bool &held = message == WM_LBUTTONUP ? run->heldLeft : run->heldRight;
        if (message == WM_LBUTTONUP) {
            run->dragged = -1;
            run->across = false;
            WlReleaseBar(&run->held);
        }
        if (message != WM_RBUTTONDBLCLK && held) held = false;
        else if (Hit(*run, WlLowWord(lparam), WlHighWord(lparam)) < 0)
            Mouse(*run, message, WlLowWord(lparam), WlHighWord(lparam));
        return 0;
    }
    case WM_RBUTTONDOWN: RightPress(*run, WlLowWord(lparam), WlHighWord(lparam)); return 0;
    case WM_SIZE: Resized(*run, WlLowWord(lparam), WlHighWord(lparam)); return 0;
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

int GUIDialogMarginWin() { return kMargin; }

void GUISetControlColourHookWin(WlResult (*hook)(unsigned message, WlParam wparam, WlParam lparam)) { colour_hook = hook; }

bool GUIFocusDialogControlWin(GUIWinDialog &dialog, int id) {
    for (size_t i = 0; i < dialog.controls.size(); ++i) {
        if (dialog.controls[i].id != id) continue;
        if (!Focusable(dialog.controls[i])) return false;
        if (running != nullptr && running->dialog == &dialog) FocusTo(*running, static_cast<int>(i));
        else dialog.focus = static_cast<int>(i);
        return true;
    }
    return false;
}

// Radio buttons next to each other in the table are one group, split
// further by the buttons marked as a group's first and last.
void GUICheckRadioWin(GUIWinDialog &dialog, size_t index) {
    auto &controls = dialog.controls;
    std::vector<int> group(controls.size(), -1);
    int current = -1;
    bool open = false, split = true;
    for (size_t i = 0; i < controls.size(); ++i) {
        const GUIWinControl &c = controls[i];
        if (c.kind != GUIWinControlKind::Radio) {
            split = true;
            open = false;
            continue;
        }
        if (split || (c.groupMark && !open)) ++current;
        split = false;
        if (c.groupMark) {
            split = open;
            open = !open;
        }
        group[i] = current;
    }
    if (index >= controls.size() || group[index] < 0) return;
    for (size_t i = 0; i < controls.size(); ++i)
        if (group[i] == group[index]) controls[i].checked = i == index ? 1 : 0;
    GUIDialogChangedWin(dialog);
}

int GUIRunDialogWin(GUIWinDialog &dialog) {
    if (!WlClassRegistered(kDialogClass) && !WlRegisterClass(WlClass{kDialogClass, CS_DBLCLKS, DialogProc, 0})) return -1;
    Running run;
    run.dialog = &dialog;
    Running *outer = running;
    int width = dialog.width > 0 ? dialog.width : dialog.columns * CellWidth() + 2 * kMargin;
    int height = dialog.height > 0 ? dialog.height : dialog.rows * RowHeight() + 2 * kMargin;
    running = &run;
    run.window = WlCreateWindow(kDialogClass, dialog.title.c_str(), WS_CAPTION, (WlScreenWidth() - width) / 2,
                                (WlScreenHeight() - height) / 2, width, height, 0, 0, nullptr);
    if (run.window == 0) {
        running = outer;
        return -1;
    }
    if (dialog.focus >= static_cast<int>(dialog.controls.size()) ||
        (dialog.focus >= 0 && !Focusable(dialog.controls[static_cast<size_t>(dialog.focus)])))
        dialog.focus = -1;
    for (size_t i = 0; i < dialog.controls.size() && dialog.focus < 0; ++i)
        if (Focusable(dialog.controls[i])) dialog.focus = static_cast<int>(i);
    WlHandle focus = WlGetFocus();
    WlShowWindow(run.window, SW_SHOWNORMAL);
    WlSetFocus(run.window);
    if (dialog.handler && dialog.handler(dialog, 0, false, dialog.data)) run.answer = 0;
    run.opened = true;
    WlRect client;
    if (WlGetClientRect(run.window, &client)) {
        run.width = client.right;
        run.height = client.bottom;
    }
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
