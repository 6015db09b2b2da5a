/*
 * Keeps a list of overlapping text windows and composes them into one screen buffer of character
 * cells. The list runs from the front (head) to the back (tail) in order of priority. Drawing on a
 * virtual screen changes its own buffer and marks a dirty rectangle; UIFlushScreen later copies
 * the parts that no window in front covers and then asks for a physical update. Direct popups and
 * the zoom effect write to the screen buffer at once. Window and dirty areas are in screen
 * coordinates, while virtual screen drawing counts from the inside of the frame. The screen size
 * in uiData must be set before windows open.
 */
#include "ui/ui_screen.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "ui/ui_events.h"

namespace {

// Attribute tables by colour kind: 1-3, 4, and monochrome (index 0 first).
constexpr uint8_t kAttrColour[UIAttrCount] = {
    0x71, 0x71, 0x07, 0x78, 0x07, 0x10, 0x7F, 0x17, 0x1F, 0x70, 0x30, 0x70, 0x71,
    0x0F, 0x7F, 0x0F, 0x7F, 0x0F, 0x50, 0x30, 0x60, 0x3F, 0x03, 0x00, 0x00, 0x17,
    0x17, 0x70, 0x6F, 0x13, 0x07, 0x31, 0x1C, 0x3F, 0x1C, 0x79, 0x1F};
// The tables are indexed by the same attribute numbers, so a new attribute needs its value at the
// same place in each. A table left too short still compiles and yields 0 for the missing entries
// at its end.
constexpr uint8_t kAttrKind4[UIAttrCount] = {
    0x70, 0x70, 0x6F, 0x7D, 0x6D, 0x0F, 0x7E, 0x0D, 0x0F, 0x6D, 0x70, 0x6B, 0x70,
    0x0F, 0x7E, 0x6E, 0x7E, 0x5E, 0x00, 0x70, 0x00, 0x7E, 0x0E, 0x00, 0x00, 0x00,
    0x0B, 0x6E, 0x0A, 0x0E, 0x0A, 0x7E, 0x0F, 0x70, 0x0F, 0x0F, 0x0E};
constexpr uint8_t kAttrMono[UIAttrCount] = {
    0x70, 0x70, 0x0F, 0x7F, 0x07, 0x0F, 0x7F, 0x07, 0x0F, 0x01, 0x70, 0x07, 0x70,
    0x07, 0x7F, 0x0F, 0x7F, 0x09, 0x00, 0x70, 0x00, 0x7F, 0x0F, 0x00, 0x00, 0x00,
    0x07, 0x70, 0x07, 0x07, 0x07, 0x7F, 0x0F, 0x70, 0x0F, 0x07, 0x09};

// UIBufferFrame takes the start of a frame set as an offset into this table and finds the corners
// and edges by fixed steps from there, so the order within a set matters.
constexpr uint8_t kGraphics[UIGCount] = {
    '(', ')', '*', ' ', '[', ']', 'X', ' ',
    0xC9, 0xBB, 0xBC, 0xC8, 0xCD, 0xBA, 0xCD, 0xBA,
    0xDF, 0x20, 0xDC, 0xDF,
    0xDA, 0xBF, 0xD9, 0xC0, 0xC4, 0xB3, 0xC4, 0xB3,
    0xC3, 0xB4, 0xC4, 0x19, 0x10, 0xFB};

UIData g_data;
uint8_t g_attr_static[UIAttrCount];
uint8_t g_graphics[UIGCount];

// A position of -1 means that the mouse has not been placed yet; UIMouseCellAt then reports no
// cell even when the cell is on.
struct MouseCell {
    bool on = false;
    int row = -1, col = -1;
} g_cell;

int Bottom(UIArea a) { return a.row + a.height; }
int Right(UIArea a) { return a.col + a.width; }
// A size of zero or less becomes an empty area, which lets callers subtract edges without testing
// the result first. The casts keep 8 bits, so a non-empty area must have its values within 0 to
// 255.
UIArea MakeArea(int row, int col, int height, int width) {
    if (height <= 0 || width <= 0) return UIArea{uint8_t(row), uint8_t(col), 0, 0};
    return UIArea{uint8_t(row), uint8_t(col), uint8_t(height), uint8_t(width)};
}
bool Empty(UIArea a) { return a.height == 0 || a.width == 0; }

// Bottom and right edges are exclusive, so windows that merely touch do not overlap: rows 2 to 4
// have a bottom of 5, and an area that starts at row 5 fails the test.
bool Overlap(UIArea a, UIArea b) {
    return !Empty(a) && !Empty(b) && a.row < Bottom(b) && b.row < Bottom(a) && a.col < Right(b) && b.col < Right(a);
}

// Keeps an area inside the screen (the error hook of the bounds checks is
// empty; clipping is the chosen answer to an area that leaves its limit).
UIArea ClipToScreen(UIArea a) {
    int r0 = std::max<int>(a.row, 0), c0 = std::max<int>(a.col, 0);
    int r1 = std::min<int>(Bottom(a), uiData->height), c1 = std::min<int>(Right(a), uiData->width);
    return MakeArea(r0, c0, r1 - r0, c1 - c0);
}

void* DefaultAlloc(size_t n) { return std::malloc(n); }
void DefaultFree(void* p) { std::free(p); }
// Stands in until a display routine is set, so uiPhysicalUpdate can be called without a null test.
void NoUpdate() {}

// Copies the pieces of a dirty area that no window in front covers.
void DrawVisible(UIArea piece, UIWindow* w, UIWindow* front, int* first, int* last) {
    if (Empty(piece)) return;
    // No window is left in front, so this piece is visible and can be drawn.
    if (front == nullptr) {
        piece = ClipToScreen(piece);
        if (Empty(piece)) return;
        // A direct screen has no update routine because its cells are already in the screen
        // buffer. Its piece still counts in the range below, so the flush triggers a physical
        // update for it.
        if (w->update) w->update(piece, w->param);
        // The range holds inclusive cell offsets. At width 80, a piece at row 2, column 5, of 2
        // rows and 10 columns gives a = 165 and b = 3 * 80 + 14 = 254.
        int a = piece.row * uiData->width + piece.col;
        int b = (Bottom(piece) - 1) * uiData->width + Right(piece) - 1;
        if (*first < 0 || a < *first) *first = a;
        if (b > *last) *last = b;
        return;
    }
    if (!Overlap(piece, front->area)) {
        DrawVisible(piece, w, front->prev, first, last);
        return;
    }
    // Piece 0 is hidden by the front window and is dropped. The other four go on to the windows
    // further forward, which may cut them again.
    UIArea pieces[5];
    UIAreaSplit(piece, front->area, pieces);
    for (int i = 1; i < 5; ++i) DrawVisible(pieces[i], w, front->prev, first, last);
}

void InsertWindow(UIWindow* w) {
    // The search stops at the first window of equal or higher priority number, so a new window
    // lands in front of its equals but stays behind those with a lower number.
    UIWindow* at = uiData->head;
    while (at && at->priority < w->priority) at = at->next;
    w->next = at;
    w->prev = at ? at->prev : uiData->tail;
    if (w->prev) w->prev->next = w;
    else uiData->head = w;
    if (at) at->prev = w;
    else uiData->tail = w;
}

void UnlinkWindow(UIWindow* w) {
    if (w->prev) w->prev->next = w->next;
    else if (uiData->head == w) uiData->head = w->next;
    if (w->next) w->next->prev = w->prev;
    else if (uiData->tail == w) uiData->tail = w->prev;
    // Cleared links are what makes Linked return false afterwards, so closing a window twice does
    // nothing.
    w->next = w->prev = nullptr;
}

// A window that is alone in the list has no neighbours, hence the extra test against the head.
bool Linked(UIWindow* w) { return w->prev || w->next || uiData->head == w; }

void VScreenUpdate(UIArea piece, void* param) {
    UIVScreen* vs = static_cast<UIVScreen*>(param);
    for (int r = piece.row; r < Bottom(piece); ++r) {
        // For a framed screen the row or column can be -1 here. That reaches the frame cells,
        // because the buffer origin was moved to the first inside cell when the screen opened.
        UICell* src = UIBufferCell(&vs->buffer, r - vs->area.row, piece.col - vs->area.col);
        UICell* dst = UIBufferCell(&uiData->screen, r, piece.col);
        std::memcpy(dst, src, size_t(piece.width) * sizeof(UICell));
    }
}

void BackgroundUpdate(UIArea piece, void*) {
    for (int r = piece.row; r < Bottom(piece); ++r) {
        // The saved copy has the size of the screen, so the same row and column apply to both
        // buffers.
        if (uiData->background_save.origin) {
            UIBufferCopy(&uiData->background_save, r, piece.col, &uiData->screen, r, piece.col, piece.width);
        } else {
            UIBufferFill(&uiData->screen, r, piece.col, UIAttr(UIAttrNormal), ' ', piece.width);
        }
    }
}

bool Framed(const UIVScreen* vs) { return !(vs->flags & UIVNoFrame); }

// The zoom effect: growing boxes drawn straight into the screen buffer.
void Zoom(UIArea outer) {
    int fr = outer.row, fc = outer.col, fh = outer.height, fw = outer.width;
    // Starts as a 2 by 2 box in the middle and grows by up to 2 rows and 6 columns a step. An
    // outer area of 10 by 40 has widths 8, 14, 20, 26, 32, 38 and 40; the height reaches 10 at the
    // fourth step and is held there by the min.
    int r = fr + fh / 2 - 1, c = fc + fw / 2 - 1, h = 2, w = 2;
    uint8_t attr = UIAttr(UIAttrPopupFrame);
    while (h < fh || w < fw) {
        r = std::max(r - 1, fr);
        c = std::max(c - 3, fc);
        h = std::min(h + 2, fh);
        w = std::min(w + 6, fw);
        UIBufferFrame(&uiData->screen, r, c, h, w, attr, UIGDouble);
        for (int i = 1; i < h - 1; ++i) UIBufferFill(&uiData->screen, r + i, c + 1, UIAttr(UIAttrNormal), ' ', w - 2);
        // Each step is shown at once; without this call only the final box would appear.
        uiPhysicalUpdate();
    }
}

}  // namespace

UIData* uiData = &g_data;
uint8_t* uiGraphics = g_graphics;
void (*uiBoundsError)(const char*) = nullptr;
void* (*uiAlloc)(size_t) = DefaultAlloc;
void (*uiFree)(void*) = DefaultFree;

void UISetAllocator(void* (*alloc)(size_t), void (*free)(void*)) {
    // Each null argument selects its default separately. A buffer is released through whatever
    // uiFree is at that time, so the routines should be set before the first buffer is allocated,
    // and as a matching pair.
    uiAlloc = alloc != nullptr ? alloc : DefaultAlloc;
    uiFree = free != nullptr ? free : DefaultFree;
}
void (*uiPhysicalUpdate)() = NoUpdate;

void UIFillGraphics() { std::memcpy(uiGraphics, kGraphics, sizeof kGraphics); }

void UIFillAttributes() {
    // A table that the caller has already supplied is kept and overwritten, so it needs room for
    // UIAttrCount bytes.
    if (!uiData->attrs) uiData->attrs = g_attr_static;
    const uint8_t* table = uiData->colour_kind == 0 ? kAttrMono : uiData->colour_kind == 4 ? kAttrKind4 : kAttrColour;
    std::memcpy(uiData->attrs, table, UIAttrCount);
}

// Before UIFillAttributes has run, or a table is supplied, the colour table answers, whatever the
// colour kind is.
uint8_t UIAttr(int index) { return uiData->attrs ? uiData->attrs[index] : kAttrColour[index]; }

// Reports and returns the result but leaves the area as it is; clipping is up to the caller.
bool UIAreaCheck(UIArea a, UIArea limit) {
    bool inside = a.row >= limit.row && a.col >= limit.col && Bottom(a) <= Bottom(limit) && Right(a) <= Right(limit);
    if (!inside && uiBoundsError) uiBoundsError("area outside its limit");
    return inside;
}

bool UIVScreenCheck(const UIVScreen* vs) {
    if (!vs->open && uiBoundsError) uiBoundsError("virtual screen not open");
    return vs->open;
}

bool UIAreaContains(UIArea a, int row, int col) {
    return row >= a.row && row < Bottom(a) && col >= a.col && col < Right(a);
}

// Piece 0 is the overlap, 1 and 2 are the full-width strips above and below it, 3 and 4 the parts
// left and right of it. Splitting 10 by 20 at 0,0 around 4 by 6 at 3,5 gives 24 + 60 + 60 + 20 +
// 36 = 200 cells, so nothing is lost or counted twice.
void UIAreaSplit(UIArea a, UIArea o, UIArea p[5]) {
    int top = a.row, bot = Bottom(a), left = a.col, right = Right(a);
    int it = std::max(top, int(o.row)), ib = std::min(bot, Bottom(o));
    int il = std::max(left, int(o.col)), ir = std::min(right, Right(o));
    // Without an overlap the whole area goes into piece 1, so callers that loop over 1 to 4 still
    // carry all of it.
    if (it >= ib || il >= ir) {
        p[0] = MakeArea(top, left, 0, 0);
        p[1] = a;
        p[2] = p[3] = p[4] = MakeArea(top, left, 0, 0);
        return;
    }
    p[0] = MakeArea(it, il, ib - it, ir - il);
    p[1] = MakeArea(top, left, it - top, right - left);
    p[2] = MakeArea(ib, left, bot - ib, right - left);
    p[3] = MakeArea(it, left, ib - it, il - left);
    p[4] = MakeArea(it, ir, ib - it, right - ir);
}

// Returns true when a window in front overlaps the new one. UIVScreenOpen uses this to skip the
// zoom, which would paint over that window.
bool UIWindowOpen(UIWindow* w) {
    w->dirty = w->area;
    InsertWindow(w);
    for (UIWindow* f = w->prev; f; f = f->prev)
        if (Overlap(f->area, w->area)) return true;
    return false;
}

void UIWindowClose(UIWindow* w) {
    if (!Linked(w)) return;
    // Must be read before unlinking, which clears the links. Windows in front need no redraw,
    // since closing this one uncovers nothing of theirs.
    UIWindow* behind = w->next;
    UnlinkWindow(w);
    if (behind) UIRefreshFrom(w->area, behind);
}

void UIWindowMove(UIWindow* w, int row, int col) {
    // Has to come before the position changes, because the windows behind must redraw the place
    // being left.
    if (w->next) UIRefreshFrom(w->area, w->next);
    w->area.row = uint8_t(row);
    w->area.col = uint8_t(col);
    w->dirty = w->area;
}

void UIWindowRaise(UIWindow* w) {
    // The list is sorted, so this is true just when the window in front has the same priority.
    // Reinserting then puts this one ahead of all its equals, but never ahead of a lower number.
    if (w->prev && w->prev->priority >= w->priority) {
        UnlinkWindow(w);
        InsertWindow(w);
        w->dirty = w->area;
    }
}

void UIWindowDirty(UIWindow* w, UIArea a) {
    // An empty area must not reach the merge below, where its position would still stretch the
    // box.
    if (Empty(a)) return;
    if (Empty(w->dirty)) {
        w->dirty = a;
        return;
    }
    // One box has to cover both areas, so it can take in unchanged cells. Single cells at 2,3 and
    // 5,10 merge into 4 rows by 8 columns at 2,3; the extra cells are just copied again.
    int top = std::min(w->dirty.row, a.row), left = std::min(w->dirty.col, a.col);
    int bot = std::max(Bottom(w->dirty), Bottom(a)), right = std::max(Right(w->dirty), Right(a));
    w->dirty = MakeArea(top, left, bot - top, right - left);
}

// The part of the area inside this window becomes dirty there, and the rest passes to the windows
// behind. Each cell is thus charged to the first window from w on that contains it.
void UIRefreshFrom(UIArea a, UIWindow* w) {
    if (Empty(a) || w == nullptr) return;
    UIArea p[5];
    UIAreaSplit(a, w->area, p);
    UIWindowDirty(w, p[0]);
    for (int i = 1; i < 5; ++i) UIRefreshFrom(p[i], w->next);
}

void UIRefreshArea(UIArea a) {
    UIRefreshFrom(a, uiData->head);
    UICursorOff();
}

void* UIFindVScreenAt(int row, int col) {
    // Runs from the front, so the topmost window wins. The background ends the search and counts
    // as no screen.
    for (UIWindow* w = uiData->head; w && w != &uiData->background; w = w->next)
        if (UIAreaContains(w->area, row, col)) return w->param;
    return nullptr;
}

void UIFlushScreen() {
    int first = -1, last = -1;
    for (UIWindow* w = uiData->tail; w; w = w->prev) {
        if (w->dirty.height == 0) continue;
        DrawVisible(w->dirty, w, w->prev, &first, &last);
        // A height of 0 is enough to mark the dirty area as empty, both here and in UIWindowDirty.
        w->dirty.height = 0;
    }
    // The value is still -1 when no cell was visible, so an idle flush costs no physical update.
    // The mouse is shown in either case.
    if (first >= 0) uiPhysicalUpdate();
    UIMouseShow();
}

// ---- virtual screens ----

UIVScreen* UIVScreenOpen(UIVScreen* vs) {
    UIArea inside = vs->area;
    UIAreaCheck(inside, UIScreenArea());
    uint8_t frame_attr;
    int16_t priority;
    if (vs->flags & UIVPopup) {
        priority = 1;
        frame_attr = UIAttr((vs->flags & UIVSingleFrame) ? UIAttrNormal : UIAttrPopupFrame);
    } else {
        // Direct drawing is for popups; an ordinary screen loses the flag and gets its own buffer.
        vs->flags &= uint16_t(~UIVDirect);
        priority = 3;
        frame_attr = UIAttr(UIAttrFrame);
    }
    int frame_set = (vs->flags & UIVPopup) && !(vs->flags & UIVSingleFrame) ? UIGDouble : UIGSingle;
    int grow = Framed(vs) ? 1 : 0;
    // The area given is the inside, and the frame adds one cell on each side: 4 by 20 at 5,10
    // becomes 6 by 22 at 4,9. A framed screen therefore needs a row and column of at least 1.
    int orow = inside.row - grow, ocol = inside.col - grow;
    int oh = inside.height + 2 * grow, ow = inside.width + 2 * grow;
    UIArea outer = MakeArea(orow, ocol, oh, ow);
    UIBuffer buf;
    UIUpdateRoutine update = VScreenUpdate;
    // The buffer is a view into the screen buffer, so nothing is allocated or copied at flush, and
    // UIVScreenClose must not free it. Priority 0 puts it in front of other popups, as no later
    // window may cover cells it writes directly.
    if (vs->flags & UIVDirect) {
        priority = 0;
        update = nullptr;
        buf.origin = UIBufferCell(&uiData->screen, orow, ocol);
        buf.increment = uiData->screen.increment;
    } else if (!UIBufferAlloc(&buf, oh, ow)) {
        return nullptr;
    }
    vs->buffer = buf;
    // The list links the window inside the structure itself, so vs must stay at the same address
    // until it is hidden or closed.
    vs->window = UIWindow{outer, outer, priority, update, vs, nullptr, nullptr};
    bool covered = UIWindowOpen(&vs->window);
    if (grow) {
        if (!(uiData->flags_b & UIFlagNoZoom) && !covered && !(vs->flags & UIVNoZoom)) Zoom(outer);
        UIBufferFrame(&vs->buffer, 0, 0, oh, ow, frame_attr, frame_set);
        if (vs->title) {
            // A title longer than the frame is cut; a shorter one is centred, so 6 letters in a
            // width of 20 start at column 7.
            int len = std::min<int>(int(std::strlen(vs->title)), ow);
            for (int i = 0; i < len; ++i)
                UIBufferPutCell(&vs->buffer, 0, (ow - len) / 2 + i, frame_attr, uint8_t(vs->title[i]));
        }
        // Moves the origin one row down and one column right, so that 0,0 is the first inside
        // cell. The frame above had to be drawn before this, while 0,0 was still its corner.
        vs->buffer.origin += vs->buffer.increment + 1;
    }
    vs->open = 1;
    vs->flags &= uint16_t(~UIVHidden);
    for (int r = 0; r < inside.height; ++r) UIBufferFill(&vs->buffer, r, 0, UIAttr(UIAttrNormal), ' ', inside.width);
    UIVScreenSetCursor(vs);
    return vs;
}

void UIVScreenClose(UIVScreen* vs) {
    if (!vs->open) return;
    // A hidden screen has already left the list and its place has been refreshed.
    if (!(vs->flags & UIVHidden)) UIWindowClose(&vs->window);
    if (!(vs->flags & UIVDirect)) {
        // The allocator needs the address it returned, so the shift made at opening is undone
        // first. After UIVScreenAbsorbFrame the origin is already back and Framed is false, so it
        // is not moved twice.
        if (Framed(vs)) vs->buffer.origin -= vs->buffer.increment + 1;
        UIBufferFree(&vs->buffer);
    }
    vs->open = 0;
    vs->flags &= uint16_t(~UIVHidden);
}

bool UIVScreenHide(UIVScreen* vs) {
    if (!vs->open || (vs->flags & UIVHidden)) return false;
    // The buffer is kept, so drawing can continue while hidden and UIVScreenShow brings back the
    // current contents.
    UIWindowClose(&vs->window);
    vs->flags |= UIVHidden;
    return true;
}

bool UIVScreenShow(UIVScreen* vs) {
    if (!vs->open || !(vs->flags & UIVHidden)) return false;
    vs->flags &= uint16_t(~UIVHidden);
    UIWindowOpen(&vs->window);
    return true;
}

void UIVScreenMove(UIVScreen* vs, int row, int col) {
    // The window area may be larger than the inside by the frame, so both are moved by the same
    // difference.
    int dr = row - vs->area.row, dc = col - vs->area.col;
    vs->area.row = uint8_t(row);
    vs->area.col = uint8_t(col);
    int wr = vs->window.area.row + dr, wc = vs->window.area.col + dc;
    if (vs->open && !(vs->flags & UIVHidden)) UIWindowMove(&vs->window, wr, wc);
    else {
        vs->window.area.row = uint8_t(wr);
        vs->window.area.col = uint8_t(wc);
    }
}

// Expects a screen that owns its buffer and has no frame outside its area, such as one with an
// absorbed frame: the old origin is freed as it stands and the window takes exactly the new area.
UIVScreen* UIVScreenResize(UIVScreen* vs, UIArea area) {
    bool linked = vs->open && !(vs->flags & UIVHidden);
    if (linked) UIWindowClose(&vs->window);
    UIBuffer old = vs->buffer;
    UIArea old_area = vs->area;
    UIBuffer fresh;
    // Allocated before the old buffer is freed, so on failure the screen returns to the list with
    // its old size and contents.
    if (!UIBufferAlloc(&fresh, area.height, area.width)) {
        if (linked) UIWindowOpen(&vs->window);
        return nullptr;
    }
    // The part common to both sizes survives: going from 10 by 40 to 12 by 30 keeps 10 rows of 30
    // cells, and the rest is blank.
    int rows = std::min(old_area.height, area.height), cols = std::min(old_area.width, area.width);
    for (int r = 0; r < area.height; ++r) UIBufferFill(&fresh, r, 0, UIAttr(UIAttrNormal), ' ', area.width);
    if (old.origin)
        for (int r = 0; r < rows; ++r) UIBufferCopy(&old, r, 0, &fresh, r, 0, cols);
    UIBufferFree(&old);
    vs->buffer = fresh;
    vs->area = area;
    vs->window.area = area;
    if (linked) UIWindowOpen(&vs->window);
    return vs;
}

void UIVScreenToFront(UIVScreen* vs) {
    if (!(vs->flags & UIVNoRaise) && vs->open && !(vs->flags & UIVHidden)) UIWindowRaise(&vs->window);
}

void UIVScreenDirtyArea(UIVScreen* vs, UIArea a) {
    a.row = uint8_t(a.row + vs->area.row);
    a.col = uint8_t(a.col + vs->area.col);
    UIWindowDirty(&vs->window, a);
}

void UIVScreenSetCursor(UIVScreen* vs) {
    if (vs == nullptr) {
        UICursorOff();
        return;
    }
    UICursorSet(vs->area.row + vs->cursor_row, vs->area.col + vs->cursor_col, vs->cursor_type);
}

// Makes the frame cells part of the inside, so 0,0 becomes the frame corner. The window area
// already included the frame and does not change. The flag test stops a second call from moving
// the origin out of the buffer.
void UIVScreenAbsorbFrame(UIVScreen* vs) {
    if (vs->flags & (UIVAbsorbed | UIVNoFrame)) return;
    vs->area = MakeArea(vs->area.row - 1, vs->area.col - 1, vs->area.height + 2, vs->area.width + 2);
    vs->flags |= UIVAbsorbed | UIVNoFrame;
    vs->buffer.origin -= vs->buffer.increment + 1;
}

void UIVScreenRestoreFrame(UIVScreen* vs) {
    // Screens opened without a frame lack UIVAbsorbed and are left alone, as their buffer has no
    // frame cells to step over.
    if (!(vs->flags & UIVAbsorbed)) return;
    vs->area = MakeArea(vs->area.row + 1, vs->area.col + 1, vs->area.height - 2, vs->area.width - 2);
    vs->flags &= uint16_t(~(UIVAbsorbed | UIVNoFrame));
    vs->buffer.origin += vs->buffer.increment + 1;
}

namespace {
// Clips a rectangle given relative to the inside (frame cells at -1 and at
// height/width are allowed for framed screens) to what the buffer holds.
bool ClipToVScreen(const UIVScreen* vs, int* row, int* col, int* height, int* width) {
    // With a frame, an inside of 10 rows accepts rows -1 to 10; without one, 0 to 9.
    int lo = Framed(vs) ? -1 : 0;
    int hi_r = vs->area.height + (Framed(vs) ? 1 : 0), hi_c = vs->area.width + (Framed(vs) ? 1 : 0);
    int r0 = std::max(*row, lo), c0 = std::max(*col, lo);
    int r1 = std::min(*row + *height, hi_r), c1 = std::min(*col + *width, hi_c);
    // The arguments are changed only on success. A closed screen fails here too, which keeps the
    // drawing calls below away from a missing buffer.
    if (!UIVScreenCheck(vs) || r1 <= r0 || c1 <= c0) return false;
    *row = r0;
    *col = c0;
    *height = r1 - r0;
    *width = c1 - c0;
    return true;
}

void DirtyRel(UIVScreen* vs, int row, int col, int height, int width) {
    UIWindowDirty(&vs->window, MakeArea(vs->area.row + row, vs->area.col + col, height, width));
}
}  // namespace

void UIVScreenScroll(UIVScreen* vs, UIArea a, int drow, int dcol) {
    int sr = a.row, sc = a.col, h = a.height, w = a.width;
    // Clip the source so that both it and the destination lie inside.
    int r0 = std::max({sr, -drow, 0}) - sr, c0 = std::max({sc, -dcol, 0}) - sc;
    // The limits are offsets within the source. With 10 rows and a move by -3, r0 is 3 and r1 is
    // 10, so rows 3 to 9 land on rows 0 to 6.
    int r1 = std::min({sr + h, int(vs->area.height) - drow, int(vs->area.height)}) - sr;
    int c1 = std::min({sc + w, int(vs->area.width) - dcol, int(vs->area.width)}) - sc;
    if (r1 <= r0 || c1 <= c0 || !vs->open) return;
    int count = c1 - c0;
    // When moving down, the lowest row goes first, since otherwise a row would be overwritten
    // before it is copied. Within a row memmove deals with the overlap.
    if (drow > 0) {
        for (int r = r1 - 1; r >= r0; --r)
            std::memmove(UIBufferCell(&vs->buffer, sr + r + drow, sc + c0 + dcol), UIBufferCell(&vs->buffer, sr + r, sc + c0), size_t(count) * sizeof(UICell));
    } else {
        for (int r = r0; r < r1; ++r)
            std::memmove(UIBufferCell(&vs->buffer, sr + r + drow, sc + c0 + dcol), UIBufferCell(&vs->buffer, sr + r, sc + c0), size_t(count) * sizeof(UICell));
    }
    // Only the destination is marked. The cells left behind keep their old contents until the
    // caller fills them, as UIVScreenScrollFill does.
    DirtyRel(vs, sr + r0 + drow, sc + c0 + dcol, r1 - r0, count);
}

void UIVScreenScrollFill(UIVScreen* vs, UIArea a, int n) {
    int h = a.height;
    if (n == 0 || h == 0) return;
    // Nothing would remain after such a scroll, so the area is simply blanked.
    if (std::abs(n) >= h) {
        UIVScreenFill(vs, a.row, a.col, h, a.width, UIAttr(UIAttrNormal), ' ');
        return;
    }
    // A positive n moves the text up. For 10 rows from row 5 and n = 2, rows 7 to 14 go to 5 to
    // 12, and rows 13 and 14 are blanked.
    if (n > 0) {
        UIVScreenScroll(vs, MakeArea(a.row + n, a.col, h - n, a.width), -n, 0);
        UIVScreenFill(vs, a.row + h - n, a.col, n, a.width, UIAttr(UIAttrNormal), ' ');
    } else {
        UIVScreenScroll(vs, MakeArea(a.row, a.col, h + n, a.width), -n, 0);
        UIVScreenFill(vs, a.row, a.col, -n, a.width, UIAttr(UIAttrNormal), ' ');
    }
}

void UIVScreenFill(UIVScreen* vs, int row, int col, int height, int width, uint8_t attr, uint8_t ch) {
    if (!ClipToVScreen(vs, &row, &col, &height, &width)) return;
    for (int r = 0; r < height; ++r) UIBufferFill(&vs->buffer, row + r, col, attr, ch, width);
    DirtyRel(vs, row, col, height, width);
}

void UIVScreenText(UIVScreen* vs, int row, int col, uint8_t attr, const char* text, int width) {
    int start = col, height = 1, w = width;
    if (!ClipToVScreen(vs, &row, &col, &height, &w)) return;
    // Letters cut off at the left are skipped so the others keep their columns: "Hello" at column
    // -3 of a frameless screen shows "lo" at column 0, followed by blanks up to the width.
    int skip = col - start;
    const char* t = text;
    while (skip > 0 && *t) { ++t; --skip; }
    UIBufferPutText(&vs->buffer, row, col, attr, skip > 0 ? "" : t, w);
    DirtyRel(vs, row, col, 1, w);
}

void UIVScreenPutCell(UIVScreen* vs, int row, int col, uint8_t attr, uint8_t ch) {
    int h = 1, w = 1;
    if (!ClipToVScreen(vs, &row, &col, &h, &w)) return;
    UIBufferPutCell(&vs->buffer, row, col, attr, ch);
    DirtyRel(vs, row, col, 1, 1);
}

void UIBufferFrame(UIBuffer* buf, int row, int col, int height, int width, uint8_t attr, int set) {
    // A frame needs two rows and two columns for its corners; smaller sizes draw nothing.
    if (height < 2 || width < 2) return;
    const uint8_t* g = uiGraphics + set;
    UIBufferPutCell(buf, row, col, attr, g[UIFTopLeft]);
    UIBufferFill(buf, row, col + 1, attr, g[UIFTop], width - 2);
    UIBufferPutCell(buf, row, col + width - 1, attr, g[UIFTopRight]);
    for (int r = 1; r < height - 1; ++r) {
        UIBufferPutCell(buf, row + r, col, attr, g[UIFLeft]);
        UIBufferPutCell(buf, row + r, col + width - 1, attr, g[UIFRight]);
    }
    UIBufferPutCell(buf, row + height - 1, col, attr, g[UIFBottomLeft]);
    UIBufferFill(buf, row + height - 1, col + 1, attr, g[UIFBottom], width - 2);
    UIBufferPutCell(buf, row + height - 1, col + width - 1, attr, g[UIFBottomRight]);
}

// ---- buffers ----

bool UIBufferAlloc(UIBuffer* buf, int height, int width) {
    // No 64 KB limit: a maximised window on a large terminal needs more.
    size_t cells = size_t(std::max(height, 1)) * size_t(std::max(width, 1));
    // At least one cell is requested even for an empty size, so a null result can be taken as a
    // real failure.
    void* p = uiAlloc(cells * sizeof(UICell));
    if (!p) return false;
    buf->origin = static_cast<UICell*>(p);
    buf->increment = width;
    return true;
}

void UIBufferFree(UIBuffer* buf) {
    uiFree(buf->origin);
    // A null origin marks the absence of a buffer, which the background code tests to see whether
    // a copy is saved.
    buf->origin = nullptr;
}

// The buffer calls do no clipping: the caller must keep the run inside the buffer. A count of zero
// or less writes nothing.
void UIBufferFill(UIBuffer* buf, int row, int col, uint8_t attr, uint8_t ch, int count) {
    UICell* p = UIBufferCell(buf, row, col);
    UICell cell = UIMakeCell(ch, attr);
    for (int i = 0; i < count; ++i) p[i] = cell;
}

void UIBufferPutCell(UIBuffer* buf, int row, int col, uint8_t attr, uint8_t ch) {
    *UIBufferCell(buf, row, col) = UIMakeCell(ch, attr);
}

void UIBufferPutText(UIBuffer* buf, int row, int col, uint8_t attr, const char* text, int count) {
    UICell* p = UIBufferCell(buf, row, col);
    int i = 0;
    for (; i < count && text && text[i]; ++i) p[i] = UIMakeCell(uint8_t(text[i]), attr);
    // The rest of the field is blanked, so a shorter text fully replaces a longer one. A null text
    // blanks the whole field.
    for (; i < count; ++i) p[i] = UIMakeCell(' ', attr);
}

void UIBufferSetAttr(UIBuffer* buf, int row, int col, uint8_t attr, int count) {
    UICell* p = UIBufferCell(buf, row, col);
    for (int i = 0; i < count; ++i) p[i] = UIMakeCell(UICellChar(p[i]), attr);
}

void UIBufferInvert(UIBuffer* buf, int row, int col, int count) {
    UICell* p = UIBufferCell(buf, row, col);
    // The low byte is untouched, and the same call again restores the cells, so a highlight can be
    // removed without saving them.
    for (int i = 0; i < count; ++i) p[i] = UICell(p[i] ^ 0x7700);
}

void UIBufferSetAttrArea(UIBuffer* buf, int row, int col, int height, int width, uint8_t attr) {
    for (int r = 0; r < height; ++r) UIBufferSetAttr(buf, row + r, col, attr, width);
}

void UIBufferInvertArea(UIBuffer* buf, UIArea a) {
    for (int r = 0; r < a.height; ++r) UIBufferInvert(buf, a.row + r, a.col, a.width);
}

void UIBufferCopy(UIBuffer* src, int srow, int scol, UIBuffer* dst, int drow, int dcol, int count) {
    // memmove runs backwards by itself when the destination lies above.
    std::memmove(UIBufferCell(dst, drow, dcol), UIBufferCell(src, srow, scol), size_t(count) * sizeof(UICell));
}

// ---- mouse cell ----

void UIMouseCellSet(int state) { g_cell.on = state == 1; }

void UIMouseCellMove(int row, int col) {
    g_cell.row = row;
    g_cell.col = col;
}

bool UIMouseCellAt(int* row, int* col) {
    // The range is tested at each query, so a position stored before the screen shrank is not
    // reported outside it.
    if (!g_cell.on || g_cell.row < 0 || g_cell.row >= uiData->height || g_cell.col < 0 || g_cell.col >= uiData->width)
        return false;
    *row = g_cell.row;
    *col = g_cell.col;
    return true;
}

uint8_t UIMouseCellAttr(uint8_t attr) {
    // In colour, 0x17 becomes 0x60. In monochrome, 0x07 is first masked to 0x01 and then becomes
    // 0x70, while 0x70 becomes 0x01.
    return uiData->colour_kind != 0 ? uint8_t((attr & 0x7F) ^ 0x77) : uint8_t((attr & 0x79) ^ 0x71);
}

// ---- background ----

UIArea UIScreenArea() { return UIArea{0, 0, uiData->height, uiData->width}; }

void UIBackgroundOpen() {
    // Priority 4 places it behind the virtual screens, which use 0, 1 and 3, so it fills whatever
    // they leave uncovered.
    uiData->background = UIWindow{UIScreenArea(), UIScreenArea(), 4, BackgroundUpdate, nullptr, nullptr, nullptr};
    UIWindowOpen(&uiData->background);
}

void UIBackgroundClose() { UIWindowClose(&uiData->background); }

// After the screen changed size: a saved background no longer fits and
// is dropped, and the background window covers the new screen.
void UIBackgroundResize() {
    UIBackgroundPlain();
    // The size is read from uiData, so the new height and width must be stored there before this
    // call.
    uiData->background.area = UIScreenArea();
    uiData->background.dirty = UIScreenArea();
}

void UIBackgroundSave() {
    // An existing copy is reused and overwritten. If the allocation fails, the origin stays null
    // and the background is drawn as plain blanks.
    if (!uiData->background_save.origin && !UIBufferAlloc(&uiData->background_save, uiData->height, uiData->width))
        return;
    for (int r = 0; r < uiData->height; ++r)
        UIBufferCopy(&uiData->screen, r, 0, &uiData->background_save, r, 0, uiData->width);
}

void UIBackgroundPlain() {
    if (uiData->background_save.origin) UIBufferFree(&uiData->background_save);
}

void UIRedrawScreenDefaultAttr() {
    uint8_t saved = uiData->attrs[UIAttrNormal];
    // Colours the plain background; the windows' buffers hold their attributes already and keep
    // them. The flush must come before the old value is restored, because the background reads the
    // attribute when it is drawn.
    uiData->attrs[UIAttrNormal] = 0x07;
    UIRefreshArea(uiData->background.area);
    UIFlushScreen();
    uiData->attrs[UIAttrNormal] = saved;
}

// Writes past the windows without marking them dirty, so their contents return only where they are
// refreshed or drawn again.
void UIScreenBlank(UIArea a, uint8_t attr) {
    a = ClipToScreen(a);
    for (int r = 0; r < a.height; ++r) UIBufferFill(&uiData->screen, a.row + r, a.col, attr, ' ', a.width);
    uiPhysicalUpdate();
}

void UIScreenBlankNormal(UIArea a) { UIScreenBlank(a, UIAttr(UIAttrNormal)); }
void UIScreenBlankAll() { UIScreenBlank(UIScreenArea(), 0x07); }
