// The window classes: the class table read from window_classes.def, the
// per-class layout, colours and font, window creation, the find and open
// services, and the hot-spot glyphs every list window draws.
#include "dravik/windows/window_classes.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "dravik/engine/host_screen.h"
#include "dravik/h/startup.h"
#include "dravik/windows/display_paint_font.h"
#include "dravik/windows/window_openers.h"
#include "gui/gui_area.h"
#include "gui/gui_paint.h"
#include "gui/gui_scale.h"
#include "gui/gui_scroll_contents.h"
#include "gui/gui_services.h"
#include "gui/gui_terminal.h"

namespace {

AUIWindow *NoWindowOpener() { return nullptr; }

// The size-limit records the class table names.
constexpr WindowSizeLimits L1{5, 25, 0, 0}, L2{5, 25, 20, 0}, L3{5, 25, 0, 60}, L4{5, 25, 20, 60}, L5{5, 25, 5, 0},
    L6{5, 25, 70, 70};

struct WindowClassRow {
    const char *name;
    const char *title;
    WindowOpener opener;
    WindowIcon icon;
    const WindowSizeLimits *limits;
    uint32_t updateMask;
};

const WindowClassRow kClassTable[] = {
#define WINDOW_CLASS(id, name, title, opener, icon, icon_text, limits, mask) \
    {name, title, opener, {icon, icon_text}, &limits, mask},
#include "dravik/windows/window_classes.def"
#undef WINDOW_CLASS
};
static_assert(sizeof kClassTable / sizeof kClassTable[0] == kWindowClassCount, "one row per window class");

// Each row must sit at its own id.
#define WINDOW_CLASS(id, name, title, opener, icon, icon_text, limits, mask) id,
constexpr WindowClassId kClassOrder[] = {
#include "dravik/windows/window_classes.def"
};
#undef WINDOW_CLASS
constexpr bool RowsInIdOrder() {
    for (int i = 0; i < kWindowClassCount; ++i)
        if (kClassOrder[i] != i) return false;
    return true;
}
static_assert(RowsInIdOrder(), "window_classes.def lists the classes in id order");

const WindowIcon kMainWindowIcon{2018, ""};

// The record of a class whose module has not created a window yet: the
// library's defaults with the class's update mask.
AUIWindowInfo g_default_info[kWindowClassCount];
const AUIWindowInfo *g_info[kWindowClassCount];

// Per-class state that outlives the windows.
GUIFactors g_layout[kWindowClassCount];
std::vector<GUIColourPair> *g_colours[kWindowClassCount];
std::string *g_font[kWindowClassCount];

bool ValidClass(int cls) { return cls >= 0 && cls < kWindowClassCount; }

void FillDefaultInfo() {
    if (g_default_info[0].event != nullptr) return;
    for (int i = 0; i < kWindowClassCount; ++i) {
        g_default_info[i] = AUIWindowInfo{AUIBasicEvent,    AUIDefaultRefresh,  AUINoLine,  AUIDefaultMenuItem,
                                          AUIDefaultScroll, AUINoPaint,         AUINoPaint, AUIDefaultModify,
                                          AUIDefaultNumRows, AUIDefaultNextRow, AUINoNotify, kClassTable[i].updateMask,
                                          0,                nullptr};
    }
}

// ---- hot spots ----

struct HotSpotRow {
    uint32_t bitmap;
    const char *text;
    uint32_t alternateBitmap;
    const char *alternateText;
    const char *hint;
};
const HotSpotRow kHotSpots[] = {
#define HOT_SPOT(bitmap, text, alt_bitmap, alt_text, hint) {bitmap, text, alt_bitmap, alt_text, hint},
#include "dravik/windows/hot_spots.def"
#undef HOT_SPOT
};
constexpr int kGlyphCount = sizeof kHotSpots / sizeof kHotSpots[0];
static_assert(kGlyphCount == kHotSpotGlyphCount, "hot_spots.def holds one set of glyphs");
// The gui's table: the plain glyphs, their alternates, the banner picture.
constexpr int kHotSpotEntries = 2 * kGlyphCount + 1;
constexpr GUIHotSpotSource kBannerPicture{1001, "splash"};

int16_t g_hot_spot_width = 0;
// A hot-spot piece's text is one byte: the gui's hot-spot number (from 1).
char g_hot_spot_text[2 * kGlyphCount][2];

}  // namespace

// ---- the class table ----

WindowOpener WindowOpenerOf(WindowClassId cls) { return ValidClass(cls) ? kClassTable[cls].opener : NoWindowOpener; }

const AUIWindowInfo *WindowInfoOf(WindowClassId cls) {
    if (!ValidClass(cls)) return nullptr;
    FillDefaultInfo();
    return g_info[cls] != nullptr ? g_info[cls] : &g_default_info[cls];
}

const WindowIcon *WindowIconOf(WindowClassId cls) {
    if (!ValidClass(cls) || kClassTable[cls].icon.text == nullptr) return nullptr;
    return &kClassTable[cls].icon;
}

const WindowIcon *MainWindowIcon() { return &kMainWindowIcon; }

const WindowSizeLimits *WindowSizeLimitsOf(WindowClassId cls) {
    return ValidClass(cls) ? kClassTable[cls].limits : &L1;
}

const char *WindowClassName(WindowClassId cls) { return ValidClass(cls) ? kClassTable[cls].name : nullptr; }
const char *WindowClassTitle(WindowClassId cls) { return ValidClass(cls) ? kClassTable[cls].title : nullptr; }
uint32_t WindowUpdateMaskOf(WindowClassId cls) { return ValidClass(cls) ? kClassTable[cls].updateMask : 0; }

// ---- per-class layout, colours and font ----

GUIFactors *WindowClassLayout(WindowClassId cls) { return ValidClass(cls) ? &g_layout[cls] : nullptr; }

void SetWindowClassColours(WindowClassId cls, int count, const GUIColourPair *pairs) {
    if (!ValidClass(cls)) return;
    delete g_colours[cls];
    g_colours[cls] = pairs != nullptr && count > 0 ? new std::vector<GUIColourPair>(pairs, pairs + count) : nullptr;
}

const GUIColourPair *WindowClassColours(WindowClassId cls, int *count) {
    if (!ValidClass(cls) || g_colours[cls] == nullptr) {
        *count = 0;
        return nullptr;
    }
    *count = static_cast<int>(g_colours[cls]->size());
    return g_colours[cls]->data();
}

void SetWindowClassFont(WindowClassId cls, const char *font) {
    if (!ValidClass(cls)) return;
    delete g_font[cls];
    g_font[cls] = font != nullptr ? new std::string(font) : nullptr;
}

const char *WindowClassFont(WindowClassId cls) {
    return ValidClass(cls) && g_font[cls] != nullptr ? g_font[cls]->c_str() : nullptr;
}

void FreeWindowClassSettings() {
    for (int i = 0; i < kWindowClassCount; ++i) {
        SetWindowClassColours(static_cast<WindowClassId>(i), 0, nullptr);
        SetWindowClassFont(static_cast<WindowClassId>(i), nullptr);
        g_layout[i] = GUIFactors{};
    }
}

// ---- creation ----

namespace {

bool g_windows_hidden = false;

// The area layouts are fractions of: the main window's client area, or the
// whole screen when windows are popups.
GUIPoint ReferenceSize() {
    AUIWindow *main = AUIMainWindow();
    GUIRect client;
    if (!HostScreen().popups && main != nullptr && GUIClientRectUser(main->gui, &client))
        return GUIPoint{client.width, client.height};
    GUIPoint extent{AUIUserExtent, AUIUserExtent};
    GUIRoundUserScale(&extent);
    return extent;
}

// A class without a remembered layout: as many rows as its limits allow
// (half the area when they set no most), all the columns they allow.
GUIRect DefaultArea(WindowClassId cls, GUIPoint reference) {
    const WindowSizeLimits &limits = *WindowSizeLimitsOf(cls);
    GUIPoint cell;
    if (!GUIUnitRectToUser(&cell) || cell.x <= 0 || cell.y <= 0) return GUIRect{};
    int rows = reference.y / cell.y, columns = reference.x / cell.x;
    int want_rows = limits.mostRows != 0 ? limits.mostRows : rows / 2;
    want_rows = std::clamp(want_rows, std::min<int>(limits.leastRows, rows), rows);
    int want_columns = limits.mostColumns != 0 ? std::min<int>(limits.mostColumns, columns) : columns;
    return GUIRect{0, 0, static_cast<int16_t>(want_columns * cell.x), static_cast<int16_t>(want_rows * cell.y)};
}

GUIRect ClassArea(WindowClassId cls) {
    if (cls == kClassVariable) return GUIRect{0, 0, AUIUserExtent, AUIUserExtent};
    if (cls == kClassTmpFile) return GUIRect{};
    GUIPoint reference = ReferenceSize();
    GUIRect area;
    const GUIFactors &f = g_layout[cls];
    if (f.x == 0 && f.y == 0 && f.width == 0 && f.height == 0) area = DefaultArea(cls, reference);
    else GUIRectFromFactors(f, reference, &area);
    // A second window of a class opens one cell right and down of the first.
    if (AUIWindow *other = AUIFindWindowByClass(nullptr, cls)) {
        area.x = static_cast<int16_t>(area.x + other->cellWidth);
        area.y = static_cast<int16_t>(area.y + other->cellHeight);
    }
    return area;
}

// Menu labels serve as titles: their '&' marks go.
std::string TitleWithoutAmpersands(const char *title) {
    std::string out;
    for (const char *p = title != nullptr ? title : ""; *p != '\0'; ++p)
        if (*p != '&') out.push_back(*p);
    return out;
}

constexpr uint16_t kStyleHidden = 0x0400;
constexpr uint16_t kStylePopup = 0x1000;
constexpr uint8_t kScrollStyleOwnRows = 0x08;

}  // namespace

AUIWindow *CreateDebuggerWindow(const char *title, const AUIWindowInfo *info, WindowClassId cls, void *extra,
                                const WindowIcon *icon, uint16_t title_rows, bool scroll) {
    if (!ValidClass(cls)) cls = kClassNone;
    AUIWindowCreate c;
    AUIWndInitCreate(&c);
    c.area = ClassArea(cls);
    std::string text = TitleWithoutAmpersands(title);
    c.title = text.c_str();
    c.info = info != nullptr ? info : WindowInfoOf(cls);
    c.windowClass = cls;
    c.extra = extra;
    // Windows made while the set-up file runs show with the user interface.
    if (g_windows_hidden) c.guiStyle |= kStyleHidden;
    if (HostScreen().popups) c.guiStyle |= kStylePopup;
    c.titleRows = title_rows;
    if (!scroll) c.scrollStyle &= static_cast<uint8_t>(~kScrollStyleOwnRows);
    AUIWindow *w = AUIWndCreate(c);
    if (w == nullptr) return nullptr;
    if (info != nullptr) g_info[cls] = info;
    // The class's colours, else those painted for every class, else the built-in set.
    AUIWndSetColours(w, kWindowColourCount, ClassColourSet(cls));
    if (const char *font = WindowClassFont(cls)) GUIApplyFontText(w->gui, font);
    w->flags[0] = static_cast<uint8_t>((w->flags[0] | AUIF1RightMakesCurrent) & ~AUIF1RightLeftRule);
    w->flags[2] |= AUIF3Cache;
    w->flags[3] &= static_cast<uint8_t>(~AUIF4RightUsesPoint);
    if (!AUIWndHasCurrent(w)) AUIWndFirstCurrent(w);
    // The icon text shows while the window is minimised.
    const WindowIcon *shown = icon != nullptr ? icon : WindowIconOf(cls);
    if (shown != nullptr && shown->text != nullptr && *shown->text != '\0') GUISetIconText(w->gui, shown->text);
    AUIWndDirty(w);
    return w;
}

AUIWindow *CreateClassWindow(const char *title, const AUIWindowInfo *info, WindowClassId cls, void *extra,
                             const WindowIcon *icon) {
    return CreateDebuggerWindow(title, info, cls, extra, icon, 0, true);
}

void HideNewWindows(bool hide) { g_windows_hidden = hide; }
bool NewWindowsHidden() { return g_windows_hidden; }

AUIWindow *FindWindowOfClass(WindowClassId cls) {
    AUIWindow *w = AUIFindWindowByClass(nullptr, cls);
    if (w != nullptr) AUIWndActivate(w);
    return w;
}

AUIWindow *FindOrOpenWindow(WindowClassId cls) {
    if (AUIWindow *w = FindWindowOfClass(cls)) return w;
    return WindowOpenerOf(cls)();
}

void DirtyWindowsOfClass(WindowClassId cls) { AUIForEachWindowOfClass(cls, AUIWndDirty); }

// ---- pieces ----

void SetEmptyPiece(AUIWindow *w, AUIPiece *piece) {
    piece->text = "";
    piece->colour = 16;
    piece->indent = 0;
    piece->flags = static_cast<uint16_t>((piece->flags & ~(AUIPieceSelectable | AUIPieceButton)) | AUIPieceNoMouse |
                                         AUIPieceRule);
    piece->length = static_cast<uint16_t>(w->clientWidth);
}

void SetHotSpotPiece(int glyph, AUIPiece *piece) {
    if (glyph < 0 || glyph >= 2 * kGlyphCount) glyph = 0;
    piece->text = g_hot_spot_text[glyph];
    piece->flags |= AUIPieceHotSpot;
    piece->length = static_cast<uint16_t>(g_hot_spot_width);
    piece->hint = kHotSpots[glyph % kGlyphCount].hint;
}

int HotSpotWidth() { return g_hot_spot_width; }

const char *HotSpotText(int glyph) {
    if (glyph < 0 || glyph >= 2 * kGlyphCount) return nullptr;
    return glyph < kGlyphCount ? kHotSpots[glyph].text : kHotSpots[glyph - kGlyphCount].alternateText;
}

bool InitHotSpots() {
    GUIHotSpotSource table[kHotSpotEntries];
    for (int i = 0; i < kGlyphCount; ++i) {
        table[i] = GUIHotSpotSource{kHotSpots[i].bitmap, kHotSpots[i].text};
        table[i + kGlyphCount] = GUIHotSpotSource{kHotSpots[i].alternateBitmap, kHotSpots[i].alternateText};
    }
    table[kHotSpotEntries - 1] = kBannerPicture;
    for (int i = 0; i < 2 * kGlyphCount; ++i) {
        g_hot_spot_text[i][0] = static_cast<char>(i + 1);
        g_hot_spot_text[i][1] = '\0';
    }
    if (!GUIHotSpotTableSet(kHotSpotEntries, table)) return false;
    // The widest glyph or alternate; the banner picture does not count.
    g_hot_spot_width = 0;
    for (int n = 1; n < kHotSpotEntries; ++n) {
        GUIPoint size;
        if (GUITableRect(n, &size)) g_hot_spot_width = std::max(g_hot_spot_width, size.x);
    }
    return true;
}

void ShowHiddenWindows() {
    // Back to front, each brought forward: the windows the set-up file made
    // come over the ones the user interface opened, in the order they stood.
    std::vector<AUIWindow *> windows;
    for (AUIWindow *w = AUINextWindow(nullptr); w != nullptr; w = AUINextWindow(w)) windows.push_back(w);
    for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
        AUIWindow *w = *it;
        if (!GUIShowWindowScreen(w->gui)) continue;
        GUIRaiseWindowScreen(w->gui);
        AUIWndDirty(w);
    }
}

AUIWindow *ActiveListWindow() {
    AUIWindow *main = AUIMainWindow();
    AUIWindow *w = AUIGetActiveWindow();
    if (w != nullptr && w != main) return w;
    // The keys are in the command window or on the main window: the list
    // window in front is the one meant.
    for (w = AUINextWindow(nullptr); w != nullptr; w = AUINextWindow(w))
        if (w != main) return w;
    return nullptr;
}

void ActivateNextWindow(AUIWindow *w) {
    AUIWindow *main = AUIMainWindow();
    AUIWindow *next = w != nullptr ? AUINextWindow(w) : nullptr;
    if (next == main) next = AUINextWindow(next);
    if (next == nullptr) next = AUINextWindow(nullptr);
    if (next == main) next = AUINextWindow(next);
    if (next != nullptr) AUIWndActivate(next);
}
