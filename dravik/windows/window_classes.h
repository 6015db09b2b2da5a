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
void SetHotSpotPiece(int glyph, AUIPiece *piece);
int HotSpotWidth();
