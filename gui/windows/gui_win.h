// The GUI library's windowed build: gui windows as windows of the X window
// layer, their messages turned into the library's gui events.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

#include "gui/gui_events.h"
#include "gui/gui_input.h"
#include "gui/gui_menu.h"
#include "gui/gui_scale.h"
#include "platform/wl/wl.h"

struct GUIWinRecord;
using GUIWinCallback = bool (*)(GUIWinRecord *window, int event, void *param);

// Style flags of the create record.
enum GUIWinStyle : uint16_t {
    // The application scrolls the axis itself: the bar's requests reach it
    // as events and it sets the position.
    GUIWinOwnHScroll = 0x0001,
    GUIWinOwnVScroll = 0x0002,
    GUIWinResizable = 0x0008,
    GUIWinMaximiseBox = 0x0010,
    GUIWinMinimiseBox = 0x0020,
    GUIWinCloseable = 0x0040,
    GUIWinSystemMenu = 0x0080,
    GUIWinDialogLike = 0x0200,
    GUIWinHidden = 0x0400,
    GUIWinFontItem = 0x0800,  // the system menu offers Change Font
    GUIWinPopup = 0x1000,
    GUIWinNoFrame = 0x8000,
};

// State bits of a window record.
enum GUIWinState : uint16_t {
    GUIWinClosing = 0x0040,
    GUIWinCreated = 0x0080,
    GUIWinHasCaption = 0x0200,
    GUIWinMinimised = 0x0400,
    GUIWinTopFrame = 0x0800,
    GUIWinDestroyed = 0x1000,
    GUIWinDependant = 0x8000,
};

// A colour attribute: foreground and background colour numbers (0-15).
struct GUIWinColour {
    uint8_t fore, back;
};

struct GUIWinCreate {
    const char *title;
    int x, y, width, height;  // user units: 10000 across and down the screen
    uint16_t style;
    uint8_t scroll;  // 1 horizontal bar, 2 vertical bar
    GUIMenuItem *menu;
    int menuCount;
    GUIWinCallback callback;
    void *extra;
    const GUIWinColour *colours;
    int colourCount;
};

struct GUIWinRecord {
    WlHandle client = 0, outer = 0, frame = 0, shownFrame = 0;
    GUIWinRecord *parent = nullptr;
    uint16_t style = 0;
    uint8_t scroll = 0;
    uint16_t state = 0;
    const GUIWinColour *colours = nullptr;
    int colourCount = 0;
    int rows = 0, columns = 0;
    GUIWinCallback callback = nullptr;
    void *extra = nullptr;
    GUIWinRecord *next = nullptr;  // front-to-back list
    WlMenu menu = 0;
    // The popups of the menu bar by the id of the item that opens each.
    std::map<uint16_t, WlMenu> popups;
    WlDC dc = 0;
    WlPoint lastMove{-1, -1};
    WlHandle status = 0;  // the status window along the bottom, if any
    std::string statusText;
};

// Application ids of menus stay below this; the library's own start here.
constexpr unsigned kGUIWinFirstLibraryId = 10000;
constexpr unsigned kGUIWinFontItem = 10001;
// The window long at this byte holds the record.
constexpr int kGUIWinRecordLong = 4;

// One of the library's texts, or the built-in one when the program's
// texts are not loaded.
const char *GUIWinText(unsigned id, const char *otherwise);

// Start-up, the application's entry, the loop and the clean-up; the result
// is the code of the quit that ended the loop (0 when none ran).
int GUIMainWin(int argc, char **argv, void (*app_main)());
bool GUIInitWin(uint16_t double_click_ms, uint8_t flags);
GUIWinRecord *GUICreateWindowWin(const GUIWinCreate &create, GUIWinRecord *parent);
void GUICloseWindowWin(GUIWinRecord *window);
void GUIMakeCurrentWin(GUIWinRecord *window);
GUIWinRecord *GUIGetCurrentWin();
// The first top-level frame window front to back, or null.
GUIWinRecord *GUIGetMainWindowWin();
// Shows a window (its frame when it has one) normally or without taking
// the focus; a window gone gives the "Could Not Open Window" box.
void GUIShowWindowWin(GUIWinRecord *window);
void GUIShowWindowNoActivateWin(GUIWinRecord *window);
// False when the program found the classes of an instance before it.
bool GUIIsFirstInstanceWin();
int GUIMessageLoopWin();
// Takes messages without handling them until the quit.
void GUIWaitForQuitWin(WlMsg *msg);
// Drops the keys waiting for the top-level window that holds the current
// window (none when no window is current): the build's GUIDropPendingInput.
void GUIDropKeyInputWin();
// The system menu of a window being created (its creation's own items for
// a child); false when it cannot be set up, which fails the creation.
bool GUIWinSetUpSystemMenu(GUIWinRecord *window);
WlResult GUIWINDOWPROC(WlHandle window, unsigned message, WlParam wparam, WlParam lparam);
bool GUISendEventWin(GUIWinRecord *window, int event, void *param);

// The part of the layer the window procedure uses.
void GUIWinCountWindow(int delta);
void GUIWinUnlink(GUIWinRecord *window);
// A new window joins the front-to-back list at the back.
void GUIWinLink(GUIWinRecord *window);
GUIWinRecord *GUIWinRecordOf(WlHandle window);
// Told after a window became current (the window list checks its entry).
void GUIWinBecameCurrent(GUIWinRecord *window);
GUIWinRecord *GUIWinFirst();
WlHandle GUIWinCreateClient(GUIWinRecord *window, WlHandle frame);

// WM_VSCROLL (vertical) or WM_HSCROLL of a window to its scroll events.
void GUIWinScrollMessage(GUIWinRecord *w, WlHandle window, bool vertical, WlParam wparam);
// The record's scroll flags: a bar along the axis (1 horizontal, 2
// vertical). The bars count rows and columns.
constexpr uint8_t kGUIWinHBar = 0x01, kGUIWinVBar = 0x02;
bool GUIWinHasBar(const GUIWinRecord *w, bool vertical);

// Pixels and user units of the screen.
int GUIWinToPixelsX(int units);
int GUIWinToPixelsY(int units);
int GUIWinToUnitsX(int pixels);
int GUIWinToUnitsY(int pixels);

// The pointer's shape: 0 the arrow, 1 the hourglass, 2 a cross; answers
// the shape it replaced, which the restore takes back.
int GUISetCursorWin(int kind);
void GUIRestoreCursorWin(int cursor);
// The longest time between the presses of a double click, in ms.
inline void GUISetDoubleClickTimeWin(unsigned ms) { WlSetDoubleClickTime(ms); }

// Keyboard: the shift state (GUIModifier bits of the keys held, and
// GUIWinCapsLock while Caps Lock is on) and a virtual key's code. Caps Lock
// changes letters only: a letter is upper case with Shift or Caps Lock, not
// both; digits and punctuation shift with the Shift key alone.
inline constexpr uint8_t GUIWinCapsLock = 0x08;
uint8_t GUIReadShiftStateWin();
bool GUITranslateKeyWin(int vk, uint8_t shift, uint16_t *code);

// A message box; the answer is one of these (0 also without a text or a
// caption).
enum GUIAnswer : int {
    GUIAnswerAbort = 0, GUIAnswerCancel = 1, GUIAnswerIgnore = 2, GUIAnswerNo = 3,
    GUIAnswerOk = 4, GUIAnswerRetry = 5, GUIAnswerYes = 6,
};
int GUIMessageBoxWin(GUIWinRecord *window, const char *text, const char *caption, uint16_t style);

// Drawing in the paint event: text at a row and column of the use area in
// a colour attribute of the window.
void GUIDrawTextWin(GUIWinRecord *window, int row, int column, const char *text, int attribute);

// Drawing in pixels of the use area in the paint event, in any colour: the
// windowed programs that draw graphs need more than rows and columns.
void GUIFillRectWin(GUIWinRecord *window, const WlRect &rect, WlColour colour);
void GUIDrawTextAtWin(GUIWinRecord *window, int x, int y, const char *text, WlColour fore, WlColour back);
// The colour dialog from `initial`, the sixteen colour numbers as its
// custom colours; false for Cancel.
bool GUIChooseColourWin(WlColour initial, WlColour *chosen);
// The font's cell in pixels.
void GUICellSizeWin(int *width, int *height);
// One of the sixteen colours of a colour attribute.
WlColour GUIWinPaletteColour(int number);
// The attribute read for an index past a window's count: black on black,
// or black on bright white (0xFF) for an index with bit 0x80.
GUIWinColour GUIWinColourBeyond(int index);
// An entry of those sixteen replaced or read; false for a number past 15.
bool GUISetColourWin(int number, WlColour colour);
bool GUIGetColourWin(int number, WlColour *colour);

// Menus of the layer from item arrays; a popup at client pixels of the
// window, whose choice arrives as the window's menu command; greying and
// checking items by id.
// The submenus made for items with children go into `popups` by the
// item's id when it is given.
WlMenu GUIMenuFromItemsWin(const GUIMenuItem *items, int count, std::map<uint16_t, WlMenu> *popups = nullptr);
void GUIAppendItemsWin(WlMenu menu, const GUIMenuItem *items, int count, std::map<uint16_t, WlMenu> *popups = nullptr);
void GUITrackPopupWin(GUIWinRecord *window, WlMenu menu, int x, int y);
void GUIEnableMenuItemWin(WlMenu menu, uint16_t id, bool enabled);
void GUICheckMenuItemWin(WlMenu menu, uint16_t id, bool checked);

// The status window: one line along the bottom of a window's use area,
// showing a text; while a menu of the window is open it shows the hint of
// the item under the pointer. The use area is the client above it.
bool GUICreateStatusWin(GUIWinRecord *window);
void GUIDrawStatusTextWin(GUIWinRecord *window, const char *text);
void GUIUseAreaWin(GUIWinRecord *window, WlRect *rect);
// The hint of a menu item given to the library, or null.
const char *GUIMenuHintWin(uint16_t id);
// The hint of the item highlighted in a menu of the window: of the
// floating popup while one is tracked, of the library's own items (ids
// above 10000), else of the window's menu bar (or, for items the bar does
// not have, any menu's). Null for none.
const char *GUIWinMenuHint(const GUIWinRecord *window, uint16_t id);
void GUIWinRememberHint(uint16_t id, const char *hint);
// Places the status window after the window's size changed.
void GUIPlaceStatusWin(GUIWinRecord *window);
// A new height in user units (0: the font's row and a pad), the status
// window kept along the bottom.
bool GUIResizeStatusWin(GUIWinRecord *window, int height_units);
// The status line's fields: the boundary of field i (from 0) in pixels
// from the left edge, or a percentage of the inner width, and the gap
// before field i + 1; at most 20 boundaries are kept (the count kept is
// the answer), and the fields are 0 to that count. Texts go to field 0.
constexpr uint16_t kGUIWinStatusPercent = 0x0001;
constexpr size_t kGUIWinStatusFieldsMax = 20;
struct GUIWinStatusField {
    int16_t gap, boundary;
    uint16_t flags;
};
int GUISetStatusFieldsWin(int count, const GUIWinStatusField *fields);
bool GUIStatusFieldRectWin(const GUIWinRecord *window, int field, WlRect *rect);
// Field 0's text: false without a status window; a null or empty text
// shows one blank and the window then gets the status-cleared event.
bool GUISetStatusTextWin(GUIWinRecord *window, const char *text);

// A window's own font: chosen in the font dialog (the system menu's
// Change Font item, kGUIWinFontItem), set (the old one deleted, the cells
// recounted, the window told by its font-changed event), given and applied
// as its text form, or made from that text without a window (0 for a text
// that does not read). The cell is the window's font's.
bool GUIChooseFontWin(GUIWinRecord *window);
void GUISetFontWin(GUIWinRecord *window, uint32_t font);
std::string GUIFontTextOfWin(const GUIWinRecord *window);
bool GUIApplyFontTextWin(GUIWinRecord *window, const char *text);
// The fixed font of the layer's size, or the layer's own font, in place of
// the window's (which is deleted).
void GUIUseFixedFontWin(GUIWinRecord *window, bool fixed);
uint32_t GUIFontFromTextWin(const char *text);
void GUIWinCellOf(const GUIWinRecord *window, int *width, int *height);
// Adds the Change Font item to the system menu of a window of that style.
void GUIWinAddFontItem(GUIWinRecord *window);
// A minimised window's Change Font item is greyed (WM_SIZE's kind in
// size_kind), and enabled again when it is sized back.
void GUIWinFontItemFollowsSize(GUIWinRecord *window, WlParam size_kind);

// The message filter: asked first for every message of a gui window; true
// consumes the message, and what it stored in *result is the answer.
using GUIWinMessageFilter = bool (*)(WlHandle window, unsigned message, WlParam wparam, WlParam lparam,
                                     WlResult *result);
void GUIWinSetMessageFilter(GUIWinMessageFilter filter);
bool GUIWinCallMessageFilter(WlHandle window, unsigned message, WlParam wparam, WlParam lparam, WlResult *result);
// MDI mode: on while the application keeps the window list. Child windows'
// system menus offer Next, the frame's menu commands of the list are
// taken by the filter, and activation leaves the top windows alone.
constexpr unsigned SC_NEXTWINDOW = 0xF040;
void GUIWinSetMDIMode(bool on);
bool GUIWinMDIMode();
// The system menu of a new child window in MDI mode.
void GUIWinMDISystemMenu(GUIWinRecord *window);
// The gui window after this one among its siblings, front to back, or null.
GUIWinRecord *GUIWinNextSibling(const GUIWinRecord *window);
// The routine the end of the program calls to release what the
// application set up (one slot; the hot-spot table fills it).
void GUIWinSetRelease(void (*release)());
// A bitmap of the program's resources (the low 16 bits of the number), 0
// when it is missing or damaged.
uint32_t GUIWinLoadBitmap(uint32_t number);
