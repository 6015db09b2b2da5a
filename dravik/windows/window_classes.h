// Window classes of the full-screen debugger: every window belongs to one
// class; the class gives its name, opener, callbacks record, icon, size
// limits and the change flags it reacts to. Windows are created only
// through CreateDebuggerWindow so that layout, colours and fonts of their
// class apply.
#pragma once

#include <cstdint>

#include "aui/aui.h"
#include "dig/address.h"

enum WindowClassId : uint8_t {
    kClassAssembly = 0,
    kClassAll = 1,  // a name for every window; no window has it
    kClassBreak = 2,
    kClassCalls = 3,
    kClassWatch = 4,
    kClassFileView = 5,
    kClassFpu = 6,
    kClassFunctions = 7,
    kClassFileScope = 8,
    kClassLocals = 9,
    kClassLog = 10,
    kClassMemory = 11,
    kClassModules = 12,
    kClassRegister = 13,
    kClassSource = 14,
    kClassStack = 15,
    kClassThread = 16,
    kClassIoPorts = 17,
    kClassGlobals = 18,
    kClassVariable = 19,
    kClassBinary = 20,
    kClassImage = 21,
    kClassGlobalFunctions = 22,
    kClassAccelerator = 23,
    kClassTmpFile = 24,
    kClassReplay = 25,
    kClassMmx = 26,
    kClassXmm = 27,
    kClassCurrent = 28,  // a name for the active window; no window has it
    kClassSearch = 29,
    kClassNone = 30,
};
inline constexpr int kWindowClassCount = 31;
// Windows of no class (the main window, the banner) carry this byte.
inline constexpr uint8_t kNoWindowClass = 255;

struct WindowIcon {
    uint32_t resource;
    const char *text;
};

struct WindowSizeLimits {
    uint16_t leastRows, leastColumns, mostRows, mostColumns;  // 0: no maximum
};

// The class tables, indexed by WindowClassId.
using WindowOpener = AUIWindow *(*)();
WindowOpener WindowOpenerOf(WindowClassId cls);
const AUIWindowInfo *WindowInfoOf(WindowClassId cls);
const WindowIcon *WindowIconOf(WindowClassId cls);
const WindowSizeLimits *WindowSizeLimitsOf(WindowClassId cls);
// The keyword of the window-name list (capitals: the shortest abbreviation).
const char *WindowClassName(WindowClassId cls);

AUIWindow *CreateDebuggerWindow(const char *title, const AUIWindowInfo *info, WindowClassId cls, void *extra,
                                const WindowIcon *icon, uint16_t title_rows, bool scroll);
AUIWindow *CreateClassWindow(const char *title, const AUIWindowInfo *info, WindowClassId cls, void *extra,
                             const WindowIcon *icon);
AUIWindow *FindWindowOfClass(WindowClassId cls);
// The list window commands act on: the active one, or when the keys are in
// the command window the list window in front; never the main window.
AUIWindow *ActiveListWindow();
// The list window after it in window-list order (from the first at the end).
void ActivateNextWindow(AUIWindow *w);
AUIWindow *FindOrOpenWindow(WindowClassId cls);
void DirtyWindowsOfClass(WindowClassId cls);

// Code and data addresses shown in the windows that fit them.
AUIWindow *ShowCodeAddress(const AddressRecord &address);
AUIWindow *ShowAddressInSource(const AddressRecord &address, bool reuse);
AUIWindow *ShowAddressInNewSource(const AddressRecord &address);
AUIWindow *ShowAddressInSourceOrNotify(const AddressRecord &address);
AUIWindow *ShowAddressInAssembly(const AddressRecord &address);
void ShowDataAddress(const AddressRecord &address, int type);
AUIWindow *AddInspectWindow(const char *expression);
void AddWatchExpression(const char *expression);
void InspectText(const char *text);
void InspectExpression(const char *text);

// Pieces every list window uses.
void SetEmptyPiece(AUIWindow *w, AUIPiece *piece);
// Glyph n (0-18) is the plain glyph, n + kHotSpotGlyphCount its alternate.
void SetHotSpotPiece(int glyph, AUIPiece *piece);
int HotSpotWidth();

// More of the class table.
const char *WindowClassTitle(WindowClassId cls);  // null: the window makes its own
uint32_t WindowUpdateMaskOf(WindowClassId cls);
const WindowIcon *MainWindowIcon();

// Per-class state that outlives the windows: the layout (fractions of the
// reference area; all zero: none remembered), the colour set (null: the
// library's) and the font (null: the default). Setters copy.
struct GUIFactors;
struct GUIColourPair;
GUIFactors *WindowClassLayout(WindowClassId cls);
void SetWindowClassColours(WindowClassId cls, int count, const GUIColourPair *pairs);
const GUIColourPair *WindowClassColours(WindowClassId cls, int *count);
void SetWindowClassFont(WindowClassId cls, const char *font);
const char *WindowClassFont(WindowClassId cls);
void FreeWindowClassSettings();

// While the set-up file runs, new windows stay hidden until the user
// interface first shows (ShowHiddenWindows).
void HideNewWindows(bool hide);
bool NewWindowsHidden();
void ShowHiddenWindows();

// The hot-spot glyphs handed to the gui at start-up, and their texts.
inline constexpr int kHotSpotGlyphCount = 19;
bool InitHotSpots();
const char *HotSpotText(int glyph);
