// The sample window as a list window: the rows and pieces come from the
// sample view; keys, popups and painting are the list window's, with the
// zooming keys of the profiler beside them.
#include "pellor/windows/sample_window.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "aui/aui_menus.h"
#include "aui/aui_popup.h"
#include "aui/aui_services.h"
#include "gui/gui_events.h"
#include "gui/windows/gui_win.h"
#include "gui/windows/gui_win_window.h"
#include "hosting/dip_manager.h"
#include "pellor/plugin_clients.h"
#include "pellor/sample_release.h"

namespace {

constexpr uint8_t kSampleClass = 1;

// The window's colours, by gui colour index: the list window's own
// indexes (the background, plain pieces, the current piece) and the
// profiler's beside them.
enum ColourIndex : uint8_t {
    kPaperColour = 0,
    kInkColour = kAUIPieceColour,
    kCurrentColour = kAUICurrentColour,
    kHighlightColour = 16,  // the program's own image
    kAbsoluteColour = 17,
    kRelativeColour = 18,
    kOffColour = 19,         // shares of bars not shown
    kLevelTitleColour = 20,  // the title row of the level
    kColourCount = 21,
};
std::vector<GUIColourPair> WindowColours() {
    std::vector<GUIColourPair> pairs(kColourCount, GUIColourPair{GUIBlack, GUIBrightWhite});
    pairs[kCurrentColour] = GUIColourPair{GUIBrightWhite, GUIBlue};
    pairs[kAUISelectionColour] = GUIColourPair{GUIBrightWhite, GUIBlue};
    pairs[kHighlightColour] = GUIColourPair{GUIBlue, GUIBrightWhite};
    pairs[kAbsoluteColour] = GUIColourPair{GUIRed, GUIBrightWhite};
    pairs[kRelativeColour] = GUIColourPair{GUIBrightBlue, GUIBrightWhite};
    pairs[kOffColour] = GUIColourPair{GUIGrey, GUIBrightWhite};
    pairs[kLevelTitleColour] = GUIColourPair{GUIMagenta, GUIBrightWhite};
    return pairs;
}

constexpr int kGraphShare = 4;  // the graph takes a quarter of the width
constexpr int kSharesRow = 7;
constexpr int kNamePiece = 2;

constexpr int kKeyPeriod = 46, kKeyBackspace = 8, kKeyF3 = 317, kKeyF4 = 318, kKeyHome = 327, kKeyEnd = 335;
constexpr uint16_t kMenuBarGraph = 5003, kMenuSort = 5004;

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

std::vector<SampleWindow *> &Windows() {
    static std::vector<SampleWindow *> windows;
    return windows;
}

// The x of the rule between the graph and the names, in user units.
int GraphEdge(const AUIWindow *w) { return std::max(0, w->clientWidth / kGraphShare - w->cellWidth / 2); }

std::string ShareText(uint32_t tenths) {
    char text[24];
    std::snprintf(text, sizeof text, "%u.%u%%", tenths / 10, tenths % 10);
    return text;
}

void Piece(AUIPiece *out, const char *text, int indent, uint8_t colour, uint16_t flags = 0) {
    out->text = text;
    out->indent = static_cast<int16_t>(indent);
    out->colour = colour;
    out->flags = flags;
}

// A bar ending at the graph's edge: two bars, the relative one reaching
// further left, or one.
void BarPiece(SampleWindow &sw, AUIPiece *out, int edge, int absolute, int relative) {
    int length = std::max(absolute, relative);
    if (length <= 0) {
        Piece(out, "", edge, kInkColour, AUIPieceBar);
        out->extent = 1;
        return;
    }
    bool two = relative > absolute && absolute > 0;
    sw.bar = AUIBarRecord{AUIBarShadowed, relative > 0 ? kRelativeColour : kAbsoluteColour, kAbsoluteColour,
                          static_cast<int16_t>(two ? absolute : 0), static_cast<uint16_t>(two ? AUIBarTwo : 0)};
    if (relative <= absolute) sw.bar.colour1 = kAbsoluteColour;
    Piece(out, reinterpret_cast<const char *>(&sw.bar), edge - length, kInkColour, AUIPieceBar);
    out->extent = static_cast<int16_t>(length);
}

void RulePiece(AUIPiece *out, int edge) {
    Piece(out, "", edge - 0, kInkColour, AUIPieceVerticalRule);
    out->indent = static_cast<int16_t>(edge);
}

bool TitleLine(SampleWindow &sw, AUIWindow *w, int n, int piece, AUIPiece *out) {
    SampleView &v = sw.view;
    int edge = GraphEdge(w), cw = w->cellWidth;
    // The rule runs down the title rows; the rule piece sits a half cell
    // before the line it draws.
    if (piece == 0) {
        RulePiece(out, edge - cw / 2);
        return true;
    }
    if (n == kSharesRow) {
        SampleRow row;
        LevelOptions &o = OptionsOf(v, v.level);
        uint32_t abs = 0, rel = 0;
        if (SampleRowAt(v, v.current, row)) abs = SampleShare(row.count, v.file->total_samples), rel = SampleShare(row.count, row.parent);
        std::string shares = "Rel: " + ShareText(rel), absolute = " Abs: " + ShareText(abs);
        int x = std::max(0, edge - cw / 2 - static_cast<int>(shares.size() + absolute.size()) * cw);
        switch (piece) {
        case 1:
            sw.texts[1] = shares;
            Piece(out, sw.texts[1].c_str(), x, o.relative ? kRelativeColour : kOffColour);
            return true;
        case 2:
            sw.texts[2] = absolute;
            Piece(out, sw.texts[2].c_str(), x + static_cast<int>(shares.size()) * cw, o.absolute ? kAbsoluteColour : kOffColour);
            return true;
        case 3: {
            sw.texts[3] = kColumnTitles[v.level];
            if (v.level == kShowSourceLines) {
                char text[48];
                std::snprintf(text, sizeof text, "%s: %.5d", "Source Line", v.current + 1);
                sw.texts[3] = text;
            }
            Piece(out, sw.texts[3].c_str(), edge + cw, kInkColour);
            return true;
        }
        default: return false;
        }
    }
    std::string name;
    uint32_t count = 0;
    if (n > std::min(v.level, 5) || !SampleTitleEntry(v, n, name, count)) return false;
    switch (piece) {
    case 1: {
        int length = n < 5 && count != 0
                         ? std::max(1, static_cast<int>(int64_t(edge) * count / std::max(1u, v.file->total_samples)))
                         : 0;
        BarPiece(sw, out, edge, length, 0);
        return true;
    }
    case 2: {
        sw.texts[2] = std::string(kTitleLabels[n]) + (n == 5 ? "" : name);
        bool level = n == v.level || (n == 5 && v.level == 5);
        Piece(out, sw.texts[2].c_str(), n == 0 ? edge + cw : edge + 2 * n * cw, level ? kLevelTitleColour : kInkColour);
        return true;
    }
    case 3:
        // The tree corner under the level above.
        if (n == 0) return false;
        Piece(out, "", edge + (2 * n - 1) * cw, kInkColour, AUIPieceCorner);
        return true;
    default: return false;
    }
}

SampleWindow *Of(AUIWindow *w) {
    for (SampleWindow *s : Windows())
        if (s->aui == w) return s;
    return nullptr;
}

bool GetLine(AUIWindow *w, int row, int piece, AUIPiece *out) {
    SampleWindow *sw = Of(w);
    if (sw == nullptr || sw->view.file == nullptr) return false;
    if (row < 0) return TitleLine(*sw, w, row + kSampleTitleRows, piece, out);
    SampleRow r;
    if (!SampleRowAt(sw->view, row, r)) return false;
    int edge = GraphEdge(w);
    switch (piece) {
    case 0: {
        SampleBars b = SampleBarLengths(r, OptionsOf(sw->view, sw->view.level), sw->view.file->total_samples, edge);
        BarPiece(*sw, out, edge, b.absolute, b.relative);
        return true;
    }
    case 1: RulePiece(out, edge - w->cellWidth / 2); return true;
    case kNamePiece:
        sw->texts[0] = r.name.empty() ? " " : r.name;
        Piece(out, sw->texts[0].c_str(), edge + w->cellWidth, r.highlight ? kHighlightColour : kInkColour,
              AUIPieceSelectable);
        // A click anywhere right of the graph is on the row's name.
        out->extent = -1;
        return true;
    default: return false;
    }
}

int NumRows(AUIWindow *w) {
    SampleWindow *sw = Of(w);
    return sw != nullptr && sw->view.file != nullptr ? SampleRowCount(sw->view) : 0;
}

constexpr uint16_t kPopupItems[] = {kCmdZoomIn, kCmdBackOut, kCmdGather, kCmdStretch, kCmdAbsoluteBars,
                                    kCmdRelativeBars, kCmdSortByCount, kCmdSortByName};

// Greys and checks the popup's items for the view, and shows them in
// the main menu's mirror of it.
void PreparePopup(SampleWindow &sw) {
    AUIWindow *w = sw.aui;
    bool data = sw.view.file != nullptr;
    for (uint16_t id : kPopupItems) AUIWndPopupEnable(w, id, data);
    if (data) {
        const SampleView &v = sw.view;
        const LevelOptions &o = v.options[std::min(v.level, static_cast<int>(kShowSourceLines))];
        AUIWndPopupCheck(w, kCmdGather, o.gather);
        AUIWndPopupCheck(w, kCmdStretch, o.stretch);
        AUIWndPopupCheck(w, kCmdAbsoluteBars, o.absolute);
        AUIWndPopupCheck(w, kCmdRelativeBars, o.relative);
        AUIWndPopupCheck(w, kCmdSortByCount, o.sort == kSortByCount);
        AUIWndPopupCheck(w, kCmdSortByName, o.sort == kSortByName);
        // Source lines and instructions keep their order and are never gathered.
        if (v.level >= kShowSourceLines)
            for (uint16_t id : {uint16_t{kCmdGather}, kMenuSort, uint16_t{kCmdSortByCount}, uint16_t{kCmdSortByName}}) AUIWndPopupEnable(w, id, false);
    }
    if (AUIGetActiveWindow() == w) AUIMenuMirrorPopup(w);
}

// After the view changed: the rows are read again from the top, and the
// row the view shows becomes the window's current row (the window's own
// moves on the way are not the view's).
void Reshow(SampleWindow &sw) {
    AUIWindow *w = sw.aui;
    int count = SampleRowCount(sw.view);
    int target = std::clamp(sw.view.current, 0, std::max(0, count - 1));
    sw.reshowing = true;
    AUIWndScrollTop(w);
    AUIWndRefresh(w);
    sw.view.current = target;
    if (count > 0) AUIWndMoveCurrent(w, target, kNamePiece);
    sw.reshowing = false;
    sw.view.current = target;
    PreparePopup(sw);
    AUIWndDirty(w);
}

void ZoomIn(SampleWindow &sw, int row) {
    if (!SampleZoomIn(sw.view, row)) {
        AUIRingBell();
        return;
    }
    Reshow(sw);
}

void BackTo(SampleWindow &sw, int level) {
    if (!SampleBackTo(sw.view, level)) {
        AUIRingBell();
        return;
    }
    Reshow(sw);
}

// A fit that is running: the resize it makes is not fitted again.
int fitting = 0;

// The window's outer height snapped to its frame and whole rows, so that
// no row is cut at the bottom. A minimised or maximised window keeps its
// size; the guarded form also keeps the resize it causes from fitting.
void FitHeight(SampleWindow &sw, bool guarded) {
    if (fitting != 0) return;
    GUIWinRecord *r = GUIWinRecordOfWindow(sw.aui->gui);
    if (r == nullptr || WlIsIconic(r->outer) || WlIsZoomed(r->outer)) return;
    int cw = 0, ch = 0;
    GUIWinCellOf(r, &cw, &ch);
    WlRect outer{}, client{};
    if (ch <= 0 || !WlGetWindowRect(r->outer, &outer) || !WlGetClientRect(r->client, &client)) return;
    int rows = client.bottom / ch;
    int now = outer.bottom - outer.top;
    int height = now - client.bottom + rows * ch;
    // Whole rows are never more than the client has, so the height only
    // shrinks; a window too low for a row keeps its size.
    if (rows < 1 || height == now) return;
    if (guarded) ++fitting;
    WlMoveWindow(r->outer, outer.left, outer.top, outer.right - outer.left, height);
    if (guarded) --fitting;
}

bool Event(AUIWindow *w, int event, void *param) {
    SampleWindow *sw = Of(w);
    switch (event) {
    case GUIEventResized:
    case GUIEventFontChanged:
        if (sw != nullptr) FitHeight(*sw, event == GUIEventFontChanged);
        return AUIBasicEvent(w, event, param);
    case AUIEventCurrentMoved: {
        int row, piece;
        if (sw != nullptr && !sw->reshowing && AUIWndGetCurrent(w, &row, &piece) && row >= 0 &&
            row != sw->view.current) {
            sw->view.current = row;
            SampleFollowRow(sw->view, row);
            // The title rows show the current row's shares and routine.
            AUIWndDirty(w);
        }
        return true;
    }
    case GUIEventCurrent:
        // The readers and the architecture answer for this window's file.
        if (sw != nullptr && sw->view.file != nullptr) {
            SampleFile *f = sw->view.file;
            g_current_sample = f;
            if (f->process) DIPSetProcess(f->process);
            SelectMachineArchitecture(f->machine.arch, *f);
            PreparePopup(*sw);
        }
        return false;
    case GUIEventDestroyed:
        if (sw != nullptr) {
            // The window's file goes with it, unless File/Close released it first.
            if (sw->view.file) ReleaseSampleFile(sw->view.file);
            Windows().erase(std::find(Windows().begin(), Windows().end(), sw));
            delete sw;
        }
        return true;
    default: return AUIBasicEvent(w, event, param);
    }
}

// A title row of a level above the current one is zoomed out to; any
// other rings.
void ZoomToTitle(SampleWindow &sw, int n) {
    if (n < sw.view.level) BackTo(sw, n);
    else AUIRingBell();
}

bool IsTitleRow(int row) { return row < 0 && row != AUINoRow; }

// Enter and double clicks: a data row's popup; a title row is zoomed to.
void Modify(AUIWindow *w, int row, int piece) {
    SampleWindow *sw = Of(w);
    if (sw == nullptr) return;
    if (IsTitleRow(row)) {
        ZoomToTitle(*sw, row + kSampleTitleRows);
        return;
    }
    AUIDefaultModify(w, row, piece);
}

// The popup of a title row offers only zooming to it, and only for a
// level above the current one.
void PrepareTitlePopup(SampleWindow &sw, int n) {
    for (uint16_t id : kPopupItems) AUIWndPopupEnable(sw.aui, id, false);
    AUIWndPopupEnable(sw.aui, kCmdZoomIn, n < sw.view.level);
}

// A right press off a row's name leaves the window without a current
// piece: the row pressed becomes current, and after a title row's popup
// the view's current row again.
void KeepCurrentRow(SampleWindow &sw, int row) {
    int at, piece;
    int count = sw.view.file != nullptr ? SampleRowCount(sw.view) : 0;
    if (count == 0 || AUIWndGetCurrent(sw.aui, &at, &piece)) return;
    AUIWndMoveCurrent(sw.aui, std::clamp(row >= 0 ? row : sw.view.current, 0, count - 1), kNamePiece);
}

// The popup's commands act on the row it was opened for.
void MenuItem(AUIWindow *w, int id, int row, int) {
    SampleWindow *sw = Of(w);
    if (sw == nullptr) return;
    if (id == AUIPopupPrepareId) {
        if (IsTitleRow(row) && sw->view.file != nullptr) {
            PrepareTitlePopup(*sw, row + kSampleTitleRows);
            return;
        }
        KeepCurrentRow(*sw, row);
        PreparePopup(*sw);
        return;
    }
    if (IsTitleRow(row)) {
        if (id == kCmdZoomIn) ZoomToTitle(*sw, row + kSampleTitleRows);
        return;
    }
    if (id == kCmdZoomIn && row >= 0 && sw->view.file != nullptr) {
        ZoomIn(*sw, row);
        return;
    }
    SampleWindowCommand(*sw, static_cast<uint16_t>(id));
}

const AUIWindowInfo kSampleWindowInfo = {
    Event, AUIDefaultRefresh, GetLine, MenuItem, AUIDefaultScroll, AUINoPaint, AUINoPaint,
    Modify, NumRows, AUIDefaultNextRow, AUINoNotify, 0, kSamplePopupCount, kSamplePopup,
};

}  // namespace

GUIMenuItem kSamplePopup[] = {
    {"Zoom &In\tF3", kCmdZoomIn, 0, "Zoom in form more detail", 0, nullptr},
    {"Back &Out\tF4", kCmdBackOut, 0, "Back out from the current display", 0, nullptr},
    {"&Gather Small Values", kCmdGather, 0, "Gather small samples together", 0, nullptr},
    {"&Bar Graph", kMenuBarGraph, 0, "Make adjustments to the bar graph", 3, bar_items},
    {"&Sort", kMenuSort, 0, "Sort the values", 2, sort_items},
};

bool IsSampleCommand(int id) {
    switch (id) {
    case kCmdZoomIn: case kCmdBackOut: case kCmdGather: case kCmdStretch: case kCmdAbsoluteBars:
    case kCmdRelativeBars: case kCmdSortByCount: case kCmdSortByName: return true;
    default: return false;
    }
}

SampleWindow *SampleWindowOf(AUIWindow *window) { return window != nullptr ? Of(window) : nullptr; }
SampleWindow *FirstSampleWindow() { return Windows().empty() ? nullptr : Windows().front(); }

void SampleWindowRepaint(SampleWindow &w) {
    PreparePopup(w);
    AUIWndDirty(w.aui);
}

void SampleWindowFromTop(SampleWindow &w) {
    w.view.current = 0;
    Reshow(w);
}

bool SampleWindowKey(AUIWindow *window, int key) {
    SampleWindow *sw = Of(window);
    if (sw == nullptr || sw->view.file == nullptr) return false;
    switch (key) {
    case kKeyF3: ZoomIn(*sw, sw->view.current); return true;
    case kKeyF4:
    case kKeyBackspace: BackTo(*sw, sw->view.level - 1); return true;
    case kKeyPeriod: AUIWndPopupAtCurrent(window); return true;
    // Home and End go to the first and the last row.
    case kKeyHome: AUIWndMoveCurrent(window, 0, kNamePiece); return true;
    case kKeyEnd: AUIWndMoveCurrent(window, std::max(0, SampleRowCount(sw->view) - 1), kNamePiece); return true;
    default: return false;
    }
}

bool SampleWindowCommand(SampleWindow &w, uint16_t id) {
    SampleView &v = w.view;
    if (v.file == nullptr) return false;
    LevelOptions &o = OptionsOf(v, v.level);
    switch (id) {
    case kCmdZoomIn: ZoomIn(w, v.current); return true;
    case kCmdBackOut: BackTo(w, v.level - 1); return true;
    case kCmdGather:
        if (v.level > kShowRoutines) return true;
        o.gather = !o.gather;
        SampleApplyLevel(v);
        SampleWindowFromTop(w);
        return true;
    case kCmdStretch: o.stretch = !o.stretch; break;
    case kCmdAbsoluteBars: o.absolute = !o.absolute; break;
    case kCmdRelativeBars: o.relative = !o.relative; break;
    case kCmdSortByCount:
    case kCmdSortByName:
        if (v.level > kShowRoutines) return true;
        o.sort = id == kCmdSortByName ? kSortByName : kSortByCount;
        SampleApplyLevel(v);
        SampleWindowFromTop(w);
        return true;
    default: return false;
    }
    SampleWindowRepaint(w);
    return true;
}

SampleWindow *OpenSampleWindow(SampleFile &file) {
    AUIWindow *main = AUIMainWindow();
    if (main == nullptr) return nullptr;
    auto *sw = new SampleWindow;
    StartSampleView(sw->view, file);
    Windows().push_back(sw);
    std::string title = ("Sample: " + file.name).substr(0, 255);
    AUIWindowCreate c;
    AUIWndInitCreate(&c);
    c.info = &kSampleWindowInfo;
    c.title = title.c_str();
    c.windowClass = kSampleClass;
    c.titleRows = kSampleTitleRows;
    // The profiler's windows are made hidden and then shown.
    c.guiStyle = static_cast<uint16_t>(c.guiStyle | GUIStyleHidden);
    sw->aui = AUIWndCreate(c);
    if (sw->aui == nullptr) {
        Windows().pop_back();
        delete sw;
        return nullptr;
    }
    // The right button makes the row under it current, so a title row's
    // popup is that row's.
    sw->aui->flags[0] |= AUIF1RightMakesCurrent;
    std::vector<GUIColourPair> colours = WindowColours();
    AUIWndSetColours(sw->aui, static_cast<int>(colours.size()), colours.data());
    AUIWndShow(sw->aui);
    FitHeight(*sw, false);
    AUIWndActivate(sw->aui);
    Reshow(*sw);
    return sw;
}
