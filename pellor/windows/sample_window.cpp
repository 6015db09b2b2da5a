// Painting the sample window and its keys, clicks and commands.
#include "pellor/windows/sample_window.h"

#include <algorithm>
#include <cstdio>

#include "dig/hosting/dip_manager.h"
#include "pellor/plugin_clients.h"
#include "pellor/sample_release.h"

namespace {

// The window's colours by their use.
constexpr WlColour kPaper = WlRGB(0xFF, 0xFF, 0xFF);
constexpr WlColour kInk = WlRGB(0, 0, 0);                    // default text (13)
constexpr WlColour kHighlight = WlRGB(0, 0, 0xC0);           // the program's own image (16)
constexpr WlColour kAbsoluteBar = WlRGB(0xC0, 0, 0);         // absolute bars (20)
constexpr WlColour kRelativeBar = WlRGB(0x40, 0x80, 0xFF);   // relative bars (21)
constexpr WlColour kOff = WlRGB(0x80, 0x80, 0x80);           // shares of bars not shown (22)
constexpr WlColour kLevelTitle = WlRGB(0x80, 0, 0x80);       // the title row of the level (23)
constexpr WlColour kShadow = WlRGB(0x60, 0x60, 0x60);
constexpr WlColour kSelectedBack = WlRGB(0, 0, 0x80);
constexpr int kShadowPixels = 2;
constexpr int kGraphUnits = 2500;
constexpr int kUnitsAcross = 10000;
constexpr int kSharesRow = 7;

constexpr uint16_t kKeyPeriod = 46;
constexpr uint16_t kMenuBarGraph = 5003, kMenuSort = 5004;
constexpr uint16_t kKeyEnter = 13, kKeyBackspace = 8, kKeyF3 = 317, kKeyF4 = 318, kKeyHome = 327, kKeyUp = 328,
                   kKeyPageUp = 329, kKeyEnd = 335, kKeyDown = 336, kKeyPageDown = 337;

constexpr const char *kTitleLabels[] = {"Sample:  ", "Image:  ", "Module:  ", "File:  ", "Routine:  ", "Source Lines"};
constexpr const char *kColumnTitles[] = {"Image Names", "Module Names", "File Names", "Routine Names", "",
                                         "Assembler Instructions"};

GUIMenuItem bar_items[] = {
    {"&Stretch", kCmdStretch, 0, "Stretch the largest value to the edge of the window", 0, nullptr},
    {"&Absolute Bars", kCmdAbsoluteBars, 0, "Show Absolute Graph Bars", 0, nullptr},
    {"&Relative Bars", kCmdRelativeBars, 0, "Show Relative Graph Bars", 0, nullptr},
};
GUIMenuItem sort_items[] = {
    {"&Sample Count", kCmdSortByCount, 0, "Sort by the number of samples", 0, nullptr},
    {"&Name", kCmdSortByName, 0, "Sort by the name", 0, nullptr},
};

struct Geometry {
    int cw, ch, width, graph;  // graph: the x of the rule, W
    int visible;               // data rows that fit
};

Geometry Measure(SampleWindow &w) {
    Geometry g{};
    GUICellSizeWin(&g.cw, &g.ch);
    WlRect r{};
    WlGetClientRect(w.window->client, &r);
    g.width = r.right;
    g.graph = std::max(0, r.right * kGraphUnits / kUnitsAcross - g.cw / 2);
    g.visible = std::max(1, r.bottom / std::max(1, g.ch) - kSampleTitleRows);
    return g;
}

std::string ShareText(uint32_t tenths) {
    char text[24];
    std::snprintf(text, sizeof text, "%u.%u%%", tenths / 10, tenths % 10);
    return text;
}

void Text(SampleWindow &w, int x, int row, const std::string &s, WlColour fore, WlColour back = kPaper) {
    int cw, ch;
    GUICellSizeWin(&cw, &ch);
    GUIDrawTextAtWin(w.window, x, row * ch, s.c_str(), fore, back);
}

void PaintTitles(SampleWindow &w, const Geometry &g) {
    SampleView &v = w.view;
    for (int n = 0; n <= std::min(v.level, 5); ++n) {
        std::string name;
        uint32_t count = 0;
        if (!SampleTitleEntry(v, n, name, count)) continue;
        int y = n * g.ch;
        if (n < 5 && count != 0) {
            int length = std::max(1, static_cast<int>(uint64_t(g.graph) * count / std::max(1u, v.file->total_samples)));
            GUIFillRectWin(w.window, WlRect{g.graph - length, y + 2, g.graph, y + g.ch - 2}, kAbsoluteBar);
        }
        int x = g.graph + g.cw;
        if (n > 0) {
            // The tree corner under the level above.
            int cx = g.graph + (2 * n - 1) * g.cw + g.cw / 2;
            GUIFillRectWin(w.window, WlRect{cx, y, cx + 1, y + g.ch / 2 + 1}, kInk);
            GUIFillRectWin(w.window, WlRect{cx, y + g.ch / 2, cx + g.cw, y + g.ch / 2 + 1}, kInk);
            x = g.graph + 2 * n * g.cw;
        }
        WlColour colour = n == v.level || (n == 5 && v.level == 5) ? kLevelTitle : kInk;
        Text(w, x, n, std::string(kTitleLabels[n]) + (n == 5 ? "" : name), colour);
    }
    // The current row's shares, right-aligned before the graph's edge.
    SampleRow row;
    LevelOptions &o = OptionsOf(v, v.level);
    uint32_t abs = 0, rel = 0;
    if (SampleRowAt(v, v.current, row)) abs = SampleShare(row.count, v.file->total_samples), rel = SampleShare(row.count, row.parent);
    std::string shares = "Rel: " + ShareText(rel);
    std::string absolute = " Abs: " + ShareText(abs);
    int x = g.graph - g.cw / 2 - static_cast<int>(shares.size() + absolute.size()) * g.cw;
    Text(w, std::max(0, x), kSharesRow, shares, o.relative ? kRelativeBar : kOff);
    Text(w, std::max(0, x) + static_cast<int>(shares.size()) * g.cw, kSharesRow, absolute, o.absolute ? kAbsoluteBar : kOff);
    std::string column = kColumnTitles[v.level];
    if (v.level == kShowSourceLines) {
        char text[48];
        std::snprintf(text, sizeof text, "%s: %.5d", "Source Line", v.current + 1);
        column = text;
    }
    Text(w, g.graph + g.cw, kSharesRow, column, kInk);
}

void PaintRows(SampleWindow &w, const Geometry &g) {
    SampleView &v = w.view;
    LevelOptions &o = OptionsOf(v, v.level);
    int count = SampleRowCount(v);
    for (int i = 0; i < g.visible && w.top + i < count; ++i) {
        int r = w.top + i;
        SampleRow row;
        if (!SampleRowAt(v, r, row)) break;
        int y = (kSampleTitleRows + i) * g.ch;
        SampleBars b = SampleBarLengths(row, o, v.file->total_samples, g.graph);
        if (b.relative > 0) {
            GUIFillRectWin(w.window, WlRect{g.graph - b.relative + kShadowPixels, y + 2 + kShadowPixels, g.graph,
                                            y + g.ch - 2 + kShadowPixels},
                           kShadow);
            GUIFillRectWin(w.window, WlRect{g.graph - b.relative, y + 2, g.graph, y + g.ch - 2}, kRelativeBar);
        }
        if (b.absolute > 0) GUIFillRectWin(w.window, WlRect{g.graph - b.absolute, y + 2, g.graph, y + g.ch - 2}, kAbsoluteBar);
        bool current = r == v.current;
        WlColour fore = current ? kPaper : row.highlight ? kHighlight : kInk;
        Text(w, g.graph + g.cw, kSampleTitleRows + i, row.name.empty() ? " " : row.name, fore, current ? kSelectedBack : kPaper);
    }
    // The rule between the graph and the names.
    GUIFillRectWin(w.window, WlRect{g.graph, 0, g.graph + 1, (kSampleTitleRows + g.visible) * g.ch}, kInk);
}

// Keeps the current row on the screen: a row below the page goes to the
// middle; the page never ends early when rows follow.
void Place(SampleWindow &w) {
    Geometry g = Measure(w);
    int count = SampleRowCount(w.view);
    w.view.current = std::clamp(w.view.current, 0, std::max(0, count - 1));
    int row = w.view.current;
    if (row >= w.top + g.visible) w.top = row - g.visible / 2;
    if (row < w.top) w.top = row;
    if (count - w.top < g.visible) w.top = count - g.visible;
    w.top = std::max(0, w.top);
}

void Move(SampleWindow &w, int to) {
    w.view.current = to;
    Place(w);
    SampleWindowRepaint(w);
}

void ZoomIn(SampleWindow &w, int row) {
    if (!SampleZoomIn(w.view, row)) {
        WlMessageBeep();
        return;
    }
    w.top = 0;
    Move(w, w.view.current);
}

void BackTo(SampleWindow &w, int level) {
    if (!SampleBackTo(w.view, level)) {
        WlMessageBeep();
        return;
    }
    w.top = 0;
    Move(w, w.view.current);
}

// The popup at a row of the window: a data row, or title row `title`.
void OpenPopup(SampleWindow &w, int screen_row, int title) {
    int cw, ch;
    GUICellSizeWin(&cw, &ch);
    if (w.popup == 0) w.popup = GUIMenuFromItemsWin(kSamplePopup, kSamplePopupCount);
    w.popupTitle = title;
    Geometry g = Measure(w);
    GUITrackPopupWin(w.window, w.popup, g.graph + cw, (screen_row + 1) * ch);
}

void Key(SampleWindow &w, uint16_t code) {
    Geometry g = Measure(w);
    int last = SampleRowCount(w.view) - 1;
    switch (code) {
    case kKeyF3: ZoomIn(w, w.view.current); break;
    // Enter modifies the current row: its popup.
    case kKeyEnter:
    case kKeyPeriod: OpenPopup(w, kSampleTitleRows + w.view.current - w.top, -1); break;
    case kKeyF4:
    case kKeyBackspace: BackTo(w, w.view.level - 1); break;
    case kKeyUp: Move(w, w.view.current - 1); break;
    case kKeyDown: Move(w, w.view.current + 1); break;
    case kKeyPageUp: Move(w, w.view.current - g.visible); break;
    case kKeyPageDown: Move(w, w.view.current + g.visible); break;
    case kKeyHome: Move(w, 0); break;
    case kKeyEnd: Move(w, last); break;
    default: break;
    }
}

// A click in user units: a data row becomes current. A double click
// modifies the row: a data row's popup opens, a title row of a level above
// the current one is zoomed out to. The right button opens the popup of
// either.
void Click(SampleWindow &w, const GUIPoint &p, bool twice, bool popup = false) {
    Geometry g = Measure(w);
    int row = GUIWinToPixelsY(p.y) / std::max(1, g.ch);
    if (row < kSampleTitleRows) {
        if (popup) OpenPopup(w, row, row);
        else if (twice && row < w.view.level) BackTo(w, row);
        else if (twice) WlMessageBeep();
        return;
    }
    int data = w.top + row - kSampleTitleRows;
    if (data >= SampleRowCount(w.view)) return;
    Move(w, data);
    if (popup || twice) OpenPopup(w, row, -1);
}

bool Events(GUIWinRecord *window, int event, void *param) {
    SampleWindow *w = SampleWindowOf(window);
    if (w == nullptr) return false;
    w->window = window;  // events arrive before the creation returns
    switch (event) {
    case GUIEventCreated: return true;
    case GUIEventPaint: {
        Geometry g = Measure(*w);
        PaintTitles(*w, g);
        PaintRows(*w, g);
        return true;
    }
    case GUIEventKeyDown: Key(*w, static_cast<GUIKeyRecord *>(param)->code); return true;
    case GUIEventLeftDown: Click(*w, *static_cast<GUIPoint *>(param), false); return true;
    case GUIEventLeftDoubleClick: Click(*w, *static_cast<GUIPoint *>(param), true); return true;
    case GUIEventRightDown: Click(*w, *static_cast<GUIPoint *>(param), false, true); return true;
    case GUIEventResized: Place(*w); return true;
    case GUIEventCurrent:
        // The readers and the architecture answer for this window's file.
        if (SampleFile *f = w->view.file) {
            g_current_sample = f;
            if (f->process) DIPSetProcess(f->process);
            SelectMachineArchitecture(f->machine.arch, *f);
        }
        return false;
    case GUIEventMenuCommand: {
        uint16_t id = *static_cast<uint16_t *>(param);
        if (id == kGUIWinPopupPrepare) {
            SampleWindowPreparePopup(w, w->popup, w->popupTitle);
            return true;
        }
        // Zoom In on a title row goes to its level.
        if (id == kCmdZoomIn && w->popupTitle >= 0) {
            BackTo(*w, w->popupTitle);
            w->popupTitle = -1;
            return true;
        }
        w->popupTitle = -1;
        return SampleWindowCommand(*w, id);
    }
    case GUIEventDestroyed:
        // The window's file goes with it, unless File/Close released it first.
        if (w->view.file) ReleaseSampleFile(w->view.file);
        if (w->popup) WlDestroyMenu(w->popup);
        delete w;
        window->extra = nullptr;
        return false;
    default: return false;
    }
}

}  // namespace

GUIMenuItem kSamplePopup[] = {
    {"Zoom &In\tF3", kCmdZoomIn, 0, "Zoom in form more detail", 0, nullptr},
    {"Back &Out\tF4", kCmdBackOut, 0, "Back out from the current display", 0, nullptr},
    {"&Gather Small Values", kCmdGather, 0, "Gather small samples together", 0, nullptr},
    {"&Bar Graph", kMenuBarGraph, 0, "Make adjustments to the bar graph", 3, bar_items},
    {"&Sort", kMenuSort, 0, "Sort the values", 2, sort_items},
};

void SampleWindowPreparePopup(SampleWindow *w, WlMenu menu, int title) {
    constexpr uint16_t kItems[] = {kCmdZoomIn, kCmdBackOut, kCmdGather, kCmdStretch, kCmdAbsoluteBars,
                                   kCmdRelativeBars, kCmdSortByCount, kCmdSortByName};
    bool data_row = w != nullptr && w->view.file != nullptr && title < 0;
    for (uint16_t id : kItems) GUIEnableMenuItemWin(menu, id, data_row);
    if (w != nullptr && w->view.file != nullptr && title >= 0 && title < w->view.level) GUIEnableMenuItemWin(menu, kCmdZoomIn, true);
    if (!data_row) return;
    const SampleView &v = w->view;
    const LevelOptions &o = v.options[std::min(v.level, static_cast<int>(kShowSourceLines))];
    GUICheckMenuItemWin(menu, kCmdGather, o.gather);
    GUICheckMenuItemWin(menu, kCmdStretch, o.stretch);
    GUICheckMenuItemWin(menu, kCmdAbsoluteBars, o.absolute);
    GUICheckMenuItemWin(menu, kCmdRelativeBars, o.relative);
    GUICheckMenuItemWin(menu, kCmdSortByCount, o.sort == kSortByCount);
    GUICheckMenuItemWin(menu, kCmdSortByName, o.sort == kSortByName);
    // Source lines and instructions keep their order and are never gathered.
    if (v.level >= kShowSourceLines)
        for (uint16_t id : {kCmdGather, kCmdSortByCount, kCmdSortByName}) GUIEnableMenuItemWin(menu, id, false);
}

SampleWindow *SampleWindowOf(GUIWinRecord *window) {
    return window && window->callback == Events ? static_cast<SampleWindow *>(window->extra) : nullptr;
}

void SampleWindowRepaint(SampleWindow &w) { WlInvalidateRect(w.window->client, nullptr); }

bool SampleWindowCommand(SampleWindow &w, uint16_t id) {
    SampleView &v = w.view;
    LevelOptions &o = OptionsOf(v, v.level);
    switch (id) {
    case kCmdZoomIn: ZoomIn(w, v.current); return true;
    case kCmdBackOut: BackTo(w, v.level - 1); return true;
    case kCmdGather:
        if (v.level > kShowRoutines) return true;
        o.gather = !o.gather;
        SampleApplyLevel(v);
        w.top = 0;
        Move(w, 0);
        return true;
    case kCmdStretch: o.stretch = !o.stretch; break;
    case kCmdAbsoluteBars: o.absolute = !o.absolute; break;
    case kCmdRelativeBars: o.relative = !o.relative; break;
    case kCmdSortByCount:
    case kCmdSortByName:
        if (v.level > kShowRoutines) return true;
        o.sort = id == kCmdSortByName ? kSortByName : kSortByCount;
        SampleApplyLevel(v);
        w.top = 0;
        Move(w, 0);
        return true;
    default: return false;
    }
    SampleWindowRepaint(w);
    return true;
}

SampleWindow *OpenSampleWindow(SampleFile &file, GUIWinRecord *parent) {
    auto *w = new SampleWindow;
    StartSampleView(w->view, file);
    std::string title = ("Sample: " + file.name).substr(0, 255);
    GUIWinCreate create{};
    create.title = title.c_str();
    create.x = 0;
    create.y = 0;
    WlRect r{};
    GUIUseAreaWin(parent, &r);
    create.width = GUIWinToUnitsX(r.right);
    create.height = GUIWinToUnitsY(r.bottom);
    create.style = GUIWinCloseable | GUIWinResizable;
    create.callback = Events;
    create.extra = w;
    w->window = GUICreateWindowWin(create, parent);
    if (w->window == nullptr) {
        delete w;
        return nullptr;
    }
    Place(*w);
    GUIMakeCurrentWin(w->window);
    SampleWindowRepaint(*w);
    return w;
}
