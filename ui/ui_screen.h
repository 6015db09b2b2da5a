// Virtual screens, the priority-ordered screen list and the clipping refresh
// that copies the visible dirty parts of every virtual screen into the
// screen buffer; cell buffers; the ui's global record.
#pragma once
#include <cstddef>
#include <cstdint>

// An area of the screen: row, column, height, width (unsigned bytes).
struct UIArea {
    uint8_t row, col, height, width;
};

// A cell: the character in the low byte, the attribute in the high byte, so
// that in memory the character comes first, as in text video memory.
using UICell = uint16_t;
inline UICell UIMakeCell(uint8_t ch, uint8_t attr) { return UICell(ch | attr << 8); }
inline uint8_t UICellChar(UICell c) { return uint8_t(c); }
inline uint8_t UICellAttr(UICell c) { return uint8_t(c >> 8); }

// A cell buffer: the cell at row 0, column 0 and the cells per row.
struct UIBuffer {
    UICell* origin;
    int increment;
};

// Copies the cells of one piece of the screen (screen co-ordinates) from the
// window's contents into the screen buffer.
using UIUpdateRoutine = void (*)(UIArea piece, void* param);

// One entry of the screen list; lower priority numbers lie in front.
struct UIWindow {
    UIArea area;
    UIArea dirty;  // height 0: nothing dirty
    int16_t priority;
    UIUpdateRoutine update;
    void* param;
    UIWindow* next;  // behind
    UIWindow* prev;  // in front
};

enum UIVScreenFlags : uint16_t {
    UIVPopup = 0x0001,
    UIVDirect = 0x0002,    // no own buffer (only with UIVPopup)
    UIVNoFrame = 0x0004,
    UIVNoZoom = 0x0008,
    UIVNoRaise = 0x0010,
    UIVAbsorbed = 0x0020,  // frame taken into the inside area
    UIVHidden = 0x0040,
    UIVSingleFrame = 0x0100,  // with UIVPopup
};

struct UIVScreen {
    uint16_t gui_word;  // the gui's, left alone here
    const char* title;
    UIArea area;  // the inside, on the screen
    uint16_t flags;
    uint8_t cursor_row, cursor_col;
    uint16_t cursor_type;  // 0 off, 1 normal, 2 insert
    uint16_t open;
    UIWindow window;
    UIBuffer buffer;  // framed: origin moved inside the frame
};

// Attribute table roles named by these layers (the table has 37 entries).
enum UIAttrIndex : uint8_t {
    UIAttrMenuFrame = 0, UIAttrMenuText = 1, UIAttrMenuCurrent = 2, UIAttrMenuGrey = 3,
    UIAttrMenuGreyCurrent = 4, UIAttrButtonShadow = 5, UIAttrButtonDefault = 6,
    UIAttrNormal = 7, UIAttrField = 9, UIAttrButtonText = 12, UIAttrMenuHot = 14,
    UIAttrMenuHotCurrent = 15, UIAttrMenuHotInactive = 16, UIAttrFieldCurrent = 17,
    UIAttrButtonHotCurrent = 21, UIAttrFrame = 26, UIAttrGadget = 27, UIAttrThumb = 28,
    UIAttrPopupFrame = 29, UIAttrButtonCurrent = 31, UIAttrHotKey = 36,
    UIAttrCount = 37,
};

// Graphic character table indexes (34 entries).
enum UIGraphic : uint8_t {
    UIGRadioLeft = 0, UIGRadioRight = 1, UIGRadioMark = 2, UIGRadioBlank = 3,
    UIGCheckLeft = 4, UIGCheckRight = 5, UIGCheckMark = 6, UIGCheckBlank = 7,
    UIGDouble = 8,   // 8 entries: top-left, top-right, bottom-right, bottom-left, top, right, bottom, left
    UIGShade = 16,   // 4 entries
    UIGSingle = 20,  // 8 entries, same order
    UIGSepLeft = 28, UIGSepRight = 29, UIGSepLine = 30,
    UIGDownArrow = 31, UIGRightPointer = 32, UIGCheckMarkSign = 33,
    UIGCount = 34,
};
enum UIFramePiece : uint8_t {
    UIFTopLeft = 0, UIFTopRight, UIFBottomRight, UIFBottomLeft, UIFTop, UIFRight, UIFBottom, UIFLeft,
};

struct UIEventStack;

// The ui's global record.
struct UIData {
    uint8_t height, width;
    uint16_t colour_kind;  // 0 monochrome, 1 snowy colour, 2-3 colour, 4 own table
    uint8_t* attrs;        // UIAttrCount entries
    UIEventStack* event_stack;
    UIWindow* head;  // front-most
    UIWindow* tail;  // back-most
    uint16_t mouse_repeat_delay, mouse_repeat_rate, double_click_time, idle_time;  // ticks
    uint8_t last_shift;
    uint16_t no_snow;
    UIWindow background;
    UIBuffer background_save;
    UIBuffer screen;
    uint8_t flags_a;  // 0x02 F10 opens the bar, 0x04 idle as 538, 0x08 mouse cell hidden
    uint8_t flags_b;  // 0x01 no zoom effect
    uint8_t mouse_cell_width, mouse_cell_height;
};

enum UIFlagsA : uint8_t { UIFlagF10 = 0x02, UIFlagIdleNow = 0x04, UIFlagMouseHidden = 0x08 };
enum UIFlagsB : uint8_t { UIFlagNoZoom = 0x01 };

extern UIData* uiData;
extern uint8_t* uiGraphics;  // UIGCount entries

// Memory for cell buffers (the host may replace both; free ignores null).
extern void* (*uiAlloc)(size_t bytes);
extern void (*uiFree)(void* p);
// Replaces both; null gives the run time's back.
void UISetAllocator(void* (*alloc)(size_t bytes), void (*free)(void* p));
// Called when a refresh drew something, and by the screen blanking: brings
// the physical screen up to date.
extern void (*uiPhysicalUpdate)();

// Start-up pieces (Part of the ui start, called by the host's UIHostInit).
void UIFillGraphics();
void UIFillAttributes();
uint8_t UIAttr(int index);

// Screen list.
bool UIWindowOpen(UIWindow* w);
void UIWindowClose(UIWindow* w);
void UIWindowMove(UIWindow* w, int row, int col);
void UIWindowRaise(UIWindow* w);
void UIWindowDirty(UIWindow* w, UIArea area);
void UIRefreshFrom(UIArea area, UIWindow* w);
void UIRefreshArea(UIArea area);
void* UIFindVScreenAt(int row, int col);
void UIAreaSplit(UIArea area, UIArea other, UIArea pieces[5]);
void UIFlushScreen();
bool UIAreaContains(UIArea a, int row, int col);

// Virtual screens.
UIVScreen* UIVScreenOpen(UIVScreen* vs);
void UIVScreenClose(UIVScreen* vs);
bool UIVScreenHide(UIVScreen* vs);
bool UIVScreenShow(UIVScreen* vs);
void UIVScreenMove(UIVScreen* vs, int row, int col);
UIVScreen* UIVScreenResize(UIVScreen* vs, UIArea area);
void UIVScreenToFront(UIVScreen* vs);
void UIVScreenDirtyArea(UIVScreen* vs, UIArea area);
void UIVScreenSetCursor(UIVScreen* vs);
void UIVScreenAbsorbFrame(UIVScreen* vs);
void UIVScreenRestoreFrame(UIVScreen* vs);
void UIVScreenScroll(UIVScreen* vs, UIArea area, int drow, int dcol);
void UIVScreenScrollFill(UIVScreen* vs, UIArea area, int n);
// Fill and text on a virtual screen (rows and columns relative to its
// inside; -1 reaches the frame), clipped, marking what they change dirty.
void UIVScreenFill(UIVScreen* vs, int row, int col, int height, int width, uint8_t attr, uint8_t ch);
void UIVScreenText(UIVScreen* vs, int row, int col, uint8_t attr, const char* text, int width);
void UIVScreenPutCell(UIVScreen* vs, int row, int col, uint8_t attr, uint8_t ch);
// Draws a frame of the graphic table (UIGSingle or UIGDouble) around the
// area of the buffer given by its outer corners.
void UIBufferFrame(UIBuffer* buf, int row, int col, int height, int width, uint8_t attr, int set);

// Bounds checks: report to the error hook (empty unless a host sets one)
// when an area leaves its limit or a virtual screen is not open. Drawing
// then clips to what exists; no cell outside a buffer is ever written.
extern void (*uiBoundsError)(const char* what);
bool UIAreaCheck(UIArea area, UIArea limit);
bool UIVScreenCheck(const UIVScreen* vs);

// Buffers (rows and columns relative to the origin; may be -1 for frames).
bool UIBufferAlloc(UIBuffer* buf, int height, int width);
void UIBufferFree(UIBuffer* buf);
void UIBufferFill(UIBuffer* buf, int row, int col, uint8_t attr, uint8_t ch, int count);
void UIBufferPutCell(UIBuffer* buf, int row, int col, uint8_t attr, uint8_t ch);
void UIBufferPutText(UIBuffer* buf, int row, int col, uint8_t attr, const char* text, int count);
void UIBufferSetAttr(UIBuffer* buf, int row, int col, uint8_t attr, int count);
void UIBufferInvert(UIBuffer* buf, int row, int col, int count);
void UIBufferSetAttrArea(UIBuffer* buf, int row, int col, int height, int width, uint8_t attr);
void UIBufferInvertArea(UIBuffer* buf, UIArea area);
void UIBufferCopy(UIBuffer* src, int srow, int scol, UIBuffer* dst, int drow, int dcol, int count);
inline UICell* UIBufferCell(UIBuffer* buf, int row, int col) {
    return buf->origin + (ptrdiff_t(row) * buf->increment + col);
}

// Mouse cell (an inverted attribute laid over the screen when presented).
void UIMouseCellSet(int state);
void UIMouseCellMove(int row, int col);
bool UIMouseCellAt(int* row, int* col);
uint8_t UIMouseCellAttr(uint8_t attr);

// Background window.
void UIBackgroundOpen();
void UIBackgroundClose();
void UIBackgroundResize();
void UIBackgroundSave();
void UIBackgroundPlain();
void UIRedrawScreenDefaultAttr();
void UIScreenBlank(UIArea area, uint8_t attr);
void UIScreenBlankNormal(UIArea area);
void UIScreenBlankAll();
UIArea UIScreenArea();
