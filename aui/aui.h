// The application UI library: list windows over gui windows. A window
// shows numbered rows made of pieces (short texts with a colour, an indent
// and flags); its class's callbacks give the rows and hear what happened,
// and the library scrolls, moves the current piece, searches and repaints.
#pragma once

#include <cstddef>
#include <cstdint>

#include "gui/gui_dialog.h"
#include "gui/gui_menu.h"
#include "gui/gui_window_list.h"

// Rows are 32-bit: a window may hold more rows than a 16-bit count.
constexpr int AUINoRow = -32000;
constexpr uint8_t AUINoPiece = 255;
// The id MenuItem gets before a popup opens (see AUIPreparePopup).
constexpr int AUIPopupPrepareId = -1;
constexpr uint8_t AUINoClass = 255;
constexpr int AUIUserExtent = 10000;

enum AUIPieceFlags : uint16_t {
    AUIPieceSelectable = 0x0001,
    AUIPieceNoMouse = 0x0002,
    AUIPieceButton = 0x0004,
    AUIPieceRule = 0x0008,
    AUIPieceSearchable = 0x0010,
    AUIPieceColourOfFirst = 0x0020,
    AUIPieceColourOfPrevious = 0x0040,
    AUIPieceHotSpot = 0x0080,
    AUIPieceWholeRow = 0x0100,
    AUIPieceBar = 0x0200,
    AUIPieceVerticalRule = 0x0400,
    AUIPieceCorner = 0x0800,
    AUIPieceTee = 0x1000,
};
// Pieces of these kinds are drawn, not written: they hold no characters.
constexpr uint16_t kAUIPieceDrawn =
    AUIPieceRule | AUIPieceHotSpot | AUIPieceBar | AUIPieceVerticalRule | AUIPieceCorner | AUIPieceTee;
// Pieces with these flags carry their own length.
constexpr uint16_t kAUIPieceOwnLength =
    AUIPieceHotSpot | AUIPieceBar | AUIPieceVerticalRule | AUIPieceCorner | AUIPieceTee;

// What the text of a bar piece points at. One bar is the piece's extent
// long; two bars split it into extent - second length and second length.
struct AUIBarRecord {
    uint8_t style;  // AUIBarStyle (never 0): the windowed build's look
    uint8_t colour1, colour2;  // gui colour indexes
    int16_t secondLength;  // user units
    uint16_t flags;  // AUIBarFlags
};
enum AUIBarStyle : uint8_t { AUIBarFlat = 1, AUIBarShadowed = 2, AUIBarFullHeight = 16 };
enum AUIBarFlags : uint16_t { AUIBarTwo = 0x0001, AUIBarHighlight = 0x0002 };

struct AUIPiece {
    const char *text;
    uint8_t colour;  // gui colour index
    int16_t indent;  // user units from the row start
    int16_t extent;  // 0: the text's own width; -1: the rest of the row
    uint16_t flags;
    uint16_t length;
    const char *hint;
};

struct AUIPosition {
    int row;  // window row, AUINoRow for none
    int piece;
    int column;
};

struct AUIWindow;

struct AUIWindowInfo {
    bool (*event)(AUIWindow *w, int event, void *param);
    void (*refresh)(AUIWindow *w);
    bool (*getLine)(AUIWindow *w, int row, int piece, AUIPiece *out);
    void (*menuItem)(AUIWindow *w, int id, int row, int piece);
    int (*scroll)(AUIWindow *w, int rows);
    void (*beginPaint)(AUIWindow *w, int row, int count);
    void (*endPaint)(AUIWindow *w, int row, int count);
    void (*modify)(AUIWindow *w, int row, int piece);
    int (*numRows)(AUIWindow *w);  // -1: the class cannot count its rows
    int (*nextRow)(AUIWindow *w, int row, int step);
    void (*notify)(AUIWindow *w, int row, int piece);
    uint32_t updateMask;
    uint16_t popupCount;
    GUIMenuItem *popup;
};

// The event callback hears this code whenever the current piece moved.
constexpr int AUIEventCurrentMoved = 0;

// Flag bits, by byte.
enum AUIFlags1 : uint8_t {
    AUIF1PressSelects = 0x01, AUIF1ShiftUpDownSelects = 0x02, AUIF1SelectionAsIs = 0x04, AUIF1UpDownScroll = 0x08,
    AUIF1RightMakesCurrent = 0x10, AUIF1SelectInside = 0x20, AUIF1RightLeftRule = 0x40, AUIF1RightSelects = 0x80,
};
enum AUIFlags2 : uint8_t {
    AUIF2TypeAhead = 0x01, AUIF2Columns = 0x02, AUIF2Popup = 0x04, AUIF2SearchWraps = 0x08,
    AUIF2CurrentColour = 0x10, AUIF2ModifySelectable = 0x20,
    // A cursor key at the first or last row in view scrolls by a row (for
    // classes that build only the rows in view, from where they stand).
    AUIF2CursorScrolls = 0x40,
    // A class that cannot count its rows but knows where it stands (a file
    // by its offset) places its own thumb; the library leaves it there.
    AUIF2OwnThumb = 0x80,
};
enum AUIFlags3 : uint8_t { AUIF3NoSelectionDrawn = 0x10, AUIF3LeftDown = 0x20, AUIF3LeftDouble = 0x40, AUIF3Cache = 0x80 };
enum AUIFlags4 : uint8_t {
    AUIF4Anchor = 0x01, AUIF4KeySelect = 0x02, AUIF4FullRepaint = 0x04, AUIF4Marked = 0x08, AUIF4Minimised = 0x10,
    AUIF4Extend = 0x20, AUIF4Active = 0x40, AUIF4RightUsesPoint = 0x80,
};

struct AUIWindowCreate {
    const AUIWindowInfo *info = nullptr;
    const char *title = "";
    uint8_t windowClass = AUINoClass;
    void *extra = nullptr;  // the window owns it from now on (freed with free())
    uint16_t guiStyle = 0x08F8;
    uint8_t scrollStyle = 0xCF;
    GUIRect area{};  // width or height 0: the whole main window area
    int titleRows = 0;
};

constexpr int kAUIRepaintSlots = 6;
struct AUIDirtyArea {
    int row;
    int piece;
    int first, last;
};

struct AUIWindow {
    GUIWindow *gui;
    uint8_t markedRow, markedPiece;
    void *extra;
    const AUIWindowInfo *info;
    char *selectedText;
    char *searchText;
    uint8_t searchFlags;  // AUISearchFlags
    AUIPosition selStart, selEnd, current;
    int visibleRows;
    int16_t cellWidth, cellHeight;
    int16_t clientWidth;
    int16_t contentWidth;
    int topRow;
    uint8_t typeAheadLength;
    uint8_t typeAheadPiece;
    uint8_t windowClass;
    uint8_t flags[4];
    int scrolledRows;
    int16_t horizontal;
    int largestRow;
    const char *wordChars;
    int titleRows;
    int16_t cellOffset, halfCell;
    int rememberedColumn;
    uint16_t popupCount;
    GUIMenuItem *popup;
    int repaintCount;
    AUIDirtyArea repaint[kAUIRepaintSlots];
    // Rows painted to the screen (title rows included) since the
    // application last set this to 0: what repaints cost, for traces.
    unsigned paintedRows;
};

enum AUISearchFlags : uint8_t { AUISearchRegExp = 0x01, AUISearchIgnoreCase = 0x02 };

// Default callbacks.
void *AUINullWindow();
bool AUIDefaultEvent(AUIWindow *w, int event, void *param);
bool AUINoLine(AUIWindow *w, int row, int piece, AUIPiece *out);
void AUIDefaultRefresh(AUIWindow *w);
void AUIDefaultMenuItem(AUIWindow *w, int id, int row, int piece);
int AUIDefaultScroll(AUIWindow *w, int rows);
int AUIDefaultNumRows(AUIWindow *w);
int AUIDefaultNextRow(AUIWindow *w, int row, int step);
void AUIDefaultModify(AUIWindow *w, int row, int piece);
bool AUIBasicEvent(AUIWindow *w, int event, void *param);
void AUINoPaint(AUIWindow *w, int row, int count);
void AUINoNotify(AUIWindow *w, int row, int piece);

// Creation and destruction.
void AUIWndInitCreate(AUIWindowCreate *create);
AUIWindow *AUIWndCreate(const AUIWindowCreate &create);
AUIWindow *AUIWndOpen(const char *title, const AUIWindowInfo *info, uint8_t window_class, void *extra);
void AUIWndClose(AUIWindow *w);
void AUIWndSetTitle(AUIWindow *w, const char *title);
void AUIWndActivate(AUIWindow *w);
bool AUIWndIsMinimised(const AUIWindow *w);
// Thin operations on the gui window, in user units relative to the main
// window's area; setting the rectangle of a minimised or maximised window
// sets the one it returns to.
bool AUIWndIsMaximised(const AUIWindow *w);
void AUIWndShow(AUIWindow *w);
void AUIWndMinimise(AUIWindow *w);
void AUIWndMaximise(AUIWindow *w);
void AUIWndRestore(AUIWindow *w);
bool AUIWndGetRect(AUIWindow *w, GUIRect *rect);
bool AUIWndSetRect(AUIWindow *w, const GUIRect &rect);
// The short text a minimised window shows (such as "Asm"); null: the title.
void AUIWndSetIcon(AUIWindow *w, const char *text);
// Sizes the window to its widest row and its rows, within its parent.
bool AUIWndSizeToFit(AUIWindow *w);

// Start and end.
bool AUIStart(const char *title, const GUIMenuItem *menu, int menu_count);
AUIWindow *AUIMainWindow();
void AUIShowMainWindow();
bool AUICloseAllWindows();
int AUIGetDoubleClickRate();
void AUISetDoubleClickRate(int ms);
void AUISetMenuCommandHook(bool (*hook)(AUIWindow *w, int id));
bool AUIHoldUpdates(bool hold);
void AUIUpdateWindows();
void AUISetProgramRunning(bool running);

// The class's callbacks with window rows (AUINoRow stays as it is); the
// next row steps data rows as the callback does.
bool AUIWndEvent(AUIWindow *w, int event, void *param);
void AUIWndMenuItem(AUIWindow *w, int id, int window_row, int piece);
void AUIWndModify(AUIWindow *w, int window_row, int piece);
void AUIWndNotify(AUIWindow *w, int window_row, int piece);
void AUIWndBeginPaint(AUIWindow *w, int window_row, int count);
void AUIWndEndPaint(AUIWindow *w, int window_row, int count);
int AUIWndNextRow(AUIWindow *w, int row, int step);

// The gui callback of every list window.
bool AUIWindowEventProc(GUIWindow *w, int event, void *param);

// Rows, pieces and the current piece (data rows unless said otherwise).
bool AUIWndGetPiece(AUIWindow *w, int window_row, int piece, AUIPiece *out);
bool AUIWndGetPieceAbs(AUIWindow *w, int data_row, int piece, AUIPiece *out);
// The class's Refresh, with the window's cached pieces dropped first.
void AUIWndRefresh(AUIWindow *w);
int AUIWndNumRows(AUIWindow *w);  // with the title rows; -1 when unknown
bool AUIWndGetCurrent(AUIWindow *w, int *data_row, int *piece);
void AUIWndSetCurrent(AUIWindow *w, int data_row, int piece);
void AUIWndMoveCurrent(AUIWindow *w, int data_row, int piece);
bool AUIWndHasCurrent(const AUIWindow *w);
void AUIWndNoCurrent(AUIWindow *w);
void AUIWndFirstCurrent(AUIWindow *w);
void AUIWndDirtyCurrent(AUIWindow *w);
bool AUIWndCursorUp(AUIWindow *w);
bool AUIWndCursorDown(AUIWindow *w);
bool AUIWndCursorLeft(AUIWindow *w);
bool AUIWndCursorRight(AUIWindow *w);
void AUIWndCursorStart(AUIWindow *w);
void AUIWndCursorEnd(AUIWindow *w);
bool AUIWndTabPiece(AUIWindow *w, int direction);
int AUIWndScroll(AUIWindow *w, int rows);
int AUIWndScrollTo(AUIWindow *w, int data_row);
void AUIWndScrollUp(AUIWindow *w);
void AUIWndScrollDown(AUIWindow *w);
void AUIWndPageUp(AUIWindow *w);
void AUIWndPageDown(AUIWindow *w);
void AUIWndScrollTop(AUIWindow *w);
void AUIWndScrollBottom(AUIWindow *w);
int AUIPageSize(int visible_rows, int title_rows);
void AUIWndSyncThumb(AUIWindow *w);
void AUIWndVirtualScrollBar(AUIWindow *w);
// The same bar with the thumb at this percentage of its track.
void AUIWndVirtualScrollBarAt(AUIWindow *w, int percent);
void AUIWndSetThumbPercent(AUIWindow *w, int percent);
void AUIWndSetScrollRange(AUIWindow *w, int rows);
void AUIWndResized(AUIWindow *w);
void AUIWndResetExtent(AUIWindow *w);
// Finds the widest visible row when no row was measured yet.
void AUIWndMeasureWidth(AUIWindow *w);
void AUIWndNoSelect(AUIWindow *w);

// Repaints, collected per window and done in the update pass.
void AUIWndDirty(AUIWindow *w);
void AUIWndDirtyRow(AUIWindow *w, int data_row);
void AUIWndDirtyArea(AUIWindow *w, int window_row, int piece, int first, int last);
// A whole piece of a data row (a piece with the whole-row flag: its row).
void AUIWndDirtyPiece(AUIWindow *w, int data_row, int piece);
// Repaints a visible data row at once.
void AUIWndRefreshRow(AUIWindow *w, int data_row);
void AUIWndRepaintNow(AUIWindow *w);
// The paint event of a list window.
void AUIWndPaint(AUIWindow *w, int first_window_row, int count);

// Library colours (gui colour indexes).
constexpr uint8_t kAUIPieceColour = 13;
constexpr uint8_t kAUISelectionColour = 15;
constexpr uint8_t kAUICursorColour = 15;
constexpr uint8_t kAUICurrentColour = 14;
// List windows have the library's gui colours and three of the library's own.
constexpr int kAUIColourCount = 16;

// Window lists.
AUIWindow *AUINextWindow(AUIWindow *w);
AUIWindow *AUIFindWindowByClass(AUIWindow *start, uint8_t window_class);
void AUIForEachWindowOfClass(int window_class, void (*routine)(AUIWindow *));
AUIWindow *AUIGetActiveWindow();
bool AUIWindowValid(const AUIWindow *w);
int16_t AUIStrWidth(const char *text);
// Columns in double-byte text (byte offsets, always at a character's
// start): the gui's flag, the start of the last character within the
// first n bytes (0 for none), and the start of the character before a
// column (0 at the start).
bool AUIDoubleByteOn();
int AUILastCharStart(const char *text, int n);
int AUIPrevCharStart(const char *text, int column);
// The start of the character that holds the byte at a column.
int AUICharStartAt(const char *text, int column);
// The bytes of the character at a column (1 or 2).
int AUICharBytesAt(const char *text, int column);
// The point of a window position: x = the piece's indent and the width of
// the text before the column, y = the window row times the row height.
GUIPoint AUIWndScreenPosition(AUIWindow *w, const AUIPosition &position);
// Replaces the gui colours of a list window (and repaints it).
void AUIWndSetColours(AUIWindow *w, int count, const GUIColourPair *pairs);
