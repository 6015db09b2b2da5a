// The ui's events: codes, the poll order of their sources, the ring of
// queued codes, the stack of event lists that decides which codes a caller
// accepts, the mouse state machine, mouse-cell visibility, the cursor and the
// hand-over of keys to the current gui window.
#pragma once
#include <cstdint>

struct UIVScreen;

enum UIEvent : uint16_t {
    UIEventNone = 0,
#define UI_EVENT(name, code) UIEvent##name = code,
#include "ui/events.def"
#undef UI_EVENT
};

// The ranges of codes: typed characters, then keys, then the ui's own events.
// Event lists accept the characters as the range first to listed end.
inline constexpr uint16_t UIEventFirstCharacter = 1;
inline constexpr uint16_t UIEventListedCharacterEnd = 254;
inline constexpr uint16_t UIEventLastCharacter = 255;
inline constexpr uint16_t UIEventLastKey = 511;

// Hooks the gui library fills; each may stay null.
struct UIGuiHooks {
    void (*before_wait)();
    void (*after_wait)();
    // The gui's event source used by menus and dialogs; null: the menu bar's
    // event filter, then the event-list filter.
    int (*event_source)(UIVScreen* vs);
    // The gui's key translation and the current window's key handler: the
    // base key with the shift bits split from the code (0x01 Alt, 0x02 Shift,
    // 0x04 Ctrl) and the live shift state handed on; true when a window took it.
    bool (*key_to_window)(int base, int split_shift, int live_shift);
    // Told the menu item under the cursor (null when the bar closes).
    void (*menu_hint)(const struct UIMenuItem* item);
    // Told that a dialog's current field moved.
    void (*dialog_field_moved)(struct UIDialog* dialog);
    // Sees each dialog event first (the help viewer's search), passes it on.
    int (*dialog_search)(struct UIDialog* dialog, int event);
};
extern UIGuiHooks uiGuiHooks;

// The ui start in order (graphic table, mouse cell size, attributes,
// background window), and its end.
void UIStart();
void UIStop();

int UIPeekEvent(UIVScreen* vs);
void UISetHeldEvent(int code);  // the menu bar's answer replaces the held code
int UITakeAcceptedEvent();
int UIGetEvent(UIVScreen* vs);  // the event source (gui's when set)
int UIGetRawEvent(bool flush);
// When set, a change of the terminal's size comes once as
// UIEventScreenResized; the owner takes the size (UIHostTakeResize) where
// no menu or dialog is drawn, gives the ui a screen of that size and
// repaints everything. Off, the ui keeps its size.
extern bool uiReportResize;
void UIFlushInput();

bool UIPushEvent(int code);
void UIResetRing();
bool UIRingWaiting();

void UIPushEventList(const uint16_t* list);
const uint16_t* UIPopEventList();
bool UIEventAccepted(int code);
bool UIListHolds(const uint16_t* list, int code);

uint32_t UIClockTicks();
extern uint32_t (*uiClockHook)();  // tests replace the clock

bool UIMousePresent();
UIVScreen* UIGetMousePosition(UIVScreen* vs, int* row, int* col);
bool UIMouseCell(int* row, int* col);
void UIMouseShow();
void UIMouseHide();
void UIMouseSuspend();
void UIMouseResume();
void UIMouseStateReset(bool present);

void UICursorInit();
void UICursorSet(int row, int col, int type);
void UICursorOff();
// The cursor as the screen should show it: row, column, type (0 hidden).
void UICursorState(int* row, int* col, int* type);
uint16_t UICursorShape(int type);

int UIKeyToGui(int code);
uint8_t UIGuiShiftState();
