/*
 * Merges pushed codes, mouse changes and keys into one stream of event codes and hands on those
 * the caller has asked for. UIGetRawEvent polls the sources and sleeps between them, UIPeekEvent
 * keeps its answer in g_held, and UITakeAcceptedEvent gives that out if the event lists accept it.
 * The lists form a stack which callers push and pop in pairs around their waits. Mouse, cursor and
 * ring state is shared by the whole file. UIStart needs uiData to be set up and must run before
 * events are read.
 */
#include "ui/ui_events.h"

#include <algorithm>
#include <ctime>
#include <vector>

#include "ui/ui_host.h"
#include "ui/ui_screen.h"

struct UIEventStack {
    // Grows as needed: a fixed stack that ignored a push would make the
    // caller's matching pop remove somebody else's list.
    std::vector<const uint16_t*> lists;
};

UIGuiHooks uiGuiHooks = {};
uint32_t (*uiClockHook)() = nullptr;

namespace {

UIEventStack g_stack;

int g_held = 0;     // > 0 waiting, < 0 consumed, 0 none
bool g_armed = false;  // the last raw event was an input code: 568 next

struct Ring {
    // Equal head and tail mean empty, so one slot always stays free and four codes fit: with head
    // 0 and tail 4 the ring is full.
    uint16_t slots[5];
    int head = 0, tail = 0;
    // An end request that met a full ring is kept here, not lost.
    bool shutdown = false;
} g_ring;

enum MouseKind { Press, Release, Double, Held, Moved, Repeat };
// Rows follow MouseKind, columns the answer of ButtonIndex; a change to either order must be made
// here too.
constexpr uint16_t kMouseCodes[6][3] = {
    {516, 540, 546}, {518, 542, 548}, {523, 543, 549}, {515, 539, 545}, {517, 541, 547}, {524, 544, 550},
};

struct Mouse {
    bool present = false;
    uint8_t buttons = 0;
    int row = -1, col = -1;
    // Tick of the last press, release or repeat, from which double clicks and repeats are
    // measured.
    uint32_t time = 0;
    bool repeating = false;
    int last_pressed = -1;
    bool active = false;
    int cell_state = 2;  // 1 shown, 2 hidden
    // Counts nested suspensions; the mouse cell is left alone until it is back to 0.
    int suspend = 0;
} g_mouse;

struct Cursor {
    int row = 0, col = 0, type = 0;
    uint16_t normal = 0x0B0C, insert = 0x070C;
} g_cursor;

int ButtonIndex(uint8_t bits) {
    if (bits & 1) return 0;
    if (bits & 2) return 1;
    return 2;
}

int RingPop() {
    if (g_ring.head != g_ring.tail) {
        int code = g_ring.slots[g_ring.head];
        g_ring.head = (g_ring.head + 1) % 5;
        return code;
    }
    // A kept end request comes out after the queued codes, in the order it was made.
    if (g_ring.shutdown) {
        g_ring.shutdown = false;
        return UIEventShutdown;
    }
    return 0;
}

// Compares the mouse with the state of the last call and answers at most one code, or 0 for no
// change.
int MouseCode() {
    if (!g_mouse.present) return 0;
    uint8_t buttons;
    int row, col;
    uint32_t now;
    UIMouseRead(&buttons, &row, &col, &now);
    int cr = row / std::max<int>(1, uiData->mouse_cell_height);
    int cc = col / std::max<int>(1, uiData->mouse_cell_width);
    int code = 0;
    // Movement is looked at first and leaves g_mouse.buttons alone, so a button that changed in
    // the same reading is still found on the next call.
    if (cr != g_mouse.row || cc != g_mouse.col) {
        if (g_mouse.buttons) {
            code = kMouseCodes[Moved][ButtonIndex(g_mouse.buttons)];
        } else {
            code = UIEventMouseMove;
            g_mouse.active = true;
        }
        g_mouse.last_pressed = -1;
    } else if (buttons != g_mouse.buttons) {
        uint8_t changed = buttons ^ g_mouse.buttons;
        int button = ButtonIndex(changed);
        // True when all changed buttons are now down: from 0 to 1 is a press, from 1 to 0 a
        // release.
        if ((changed & buttons) == changed) {
            // The release also sets the time, so the span runs from the last release to this
            // press. Moving to another cell clears last_pressed and rules out a double click.
            if (button == g_mouse.last_pressed && now - g_mouse.time < uiData->double_click_time) {
                code = kMouseCodes[Double][button];
            } else {
                code = kMouseCodes[Press][button];
                g_mouse.last_pressed = button;
            }
        } else {
            UIHostDrainKeys();
            code = kMouseCodes[Release][button];
        }
        g_mouse.time = now;
        g_mouse.repeating = false;
        g_mouse.active = true;
        g_mouse.buttons = buttons;
    } else if (buttons) {
        int button = ButtonIndex(buttons);
        if (uiData->flags_a & UIFlagIdleNow) {
            UIFlushScreen();
            code = kMouseCodes[Held][button];
        }
        // Unsigned subtraction stays right when the tick counter wraps. The first repeat waits for
        // the delay, later ones for the rate.
        uint32_t since = now - g_mouse.time;
        if ((!g_mouse.repeating && since > uiData->mouse_repeat_delay) ||
            (g_mouse.repeating && since > uiData->mouse_repeat_rate)) {
            code = kMouseCodes[Repeat][button];
            g_mouse.time = now;
            g_mouse.repeating = true;
        }
    }
    g_mouse.row = cr;
    g_mouse.col = cc;
    return code;
}

// Ticks to milliseconds at 1193182 / 65536 ticks per second, rounded up.
int TicksToMs(uint32_t ticks) { return int((uint64_t(ticks) * 65536000 + 1193181) / 1193182); }

void SetCellState(int state) {
    // Does nothing while suspended, so a caller that wants the cell hidden must do it before
    // suspending.
    if (!g_mouse.present || g_mouse.suspend > 0 || g_mouse.cell_state == state) return;
    g_mouse.cell_state = state;
    UIMouseCellSet(state);
}

}  // namespace

// ---- start and end ----

void UIStart() {
    // A stack already present in uiData is kept, but its lists are dropped.
    if (!uiData->event_stack) uiData->event_stack = &g_stack;
    uiData->event_stack->lists.clear();
    uiData->event_stack->lists.reserve(64);
    g_held = 0;
    g_armed = false;
    g_ring = Ring{};
    UIFillGraphics();
    uiData->mouse_cell_width = uiData->mouse_cell_height = 1;
    UIFillAttributes();
    UIBackgroundOpen();
}

void UIStop() { UIBackgroundClose(); }

// ---- getting events ----

bool uiReportResize = false;

// Waits for the next code of any source. When nothing comes it answers UIEventAfterInput once
// after each input, and later UIEventIdle when idle_time has passed since the call.
int UIGetRawEvent(bool flush) {
    uint32_t start = UIClockTicks();
    for (;;) {
        UIHostPump();
        int code = RingPop();
        if (!code) code = MouseCode();
        if (!code) {
            code = UIHostGetKeyEvent();
            // A key puts the mouse out of use, so the next UIMouseShow hides its cell until the
            // mouse is used again.
            if (code) g_mouse.active = false;
        }
        if (code) {
            g_armed = true;
            return code;
        }
        if (uiReportResize && UIHostResizeToReport()) return UIEventScreenResized;
        if (g_armed) {
            g_armed = false;
            return UIEventAfterInput;
        }
        // Reached only when no input is pending, so a burst of keys is not slowed by a screen
        // update for each.
        if (flush) UIFlushScreen();
        uint32_t now = UIClockTicks();
        if (now - start >= uiData->idle_time) return UIEventIdle;
        if (uiData->flags_a & UIFlagIdleNow) return UIEventIdleNow;
        if (UIHostInputWaiting()) continue;
        uint32_t deadline = start + uiData->idle_time;
        if (g_mouse.present && g_mouse.buttons) {
            uint32_t step = g_mouse.repeating ? uiData->mouse_repeat_rate : uiData->mouse_repeat_delay;
            // Wakes in time for the next repeat while a button is down. The extra tick is needed
            // because MouseCode wants more than the delay, not just as much.
            deadline = std::min(deadline, g_mouse.time + step + 1);
        }
        UIHostWait(deadline > now ? TicksToMs(deadline - now) : 0);
        // Input still waiting is read first. The pushed code is then found by RingPop on the next
        // pass.
        if (UIHostInputClosed() && !UIHostInputWaiting()) {
            // Nobody can type any more: end the program as a close would.
            UIPushEvent(UIEventShutdown);
        }
    }
}

// A positive held code is answered again without waiting, so peeking twice gives the same event.
// Only 0 or a consumed, negative code leads to a new read.
int UIPeekEvent(UIVScreen* vs) {
    if (g_held <= 0) {
        UIVScreenSetCursor(vs);
        if (uiGuiHooks.before_wait) uiGuiHooks.before_wait();
        g_held = UIGetRawEvent(true);
        if (uiGuiHooks.after_wait) uiGuiHooks.after_wait();
    }
    return g_held;
}

void UISetHeldEvent(int code) { g_held = code; }

// Taking 65 leaves -65, which makes the next peek read afresh. A code no list accepts is dropped
// and 0 answered, so callers must be ready for 0.
int UITakeAcceptedEvent() {
    if (g_held > 0 && UIEventAccepted(g_held)) {
        int code = g_held;
        g_held = -g_held;
        return code;
    }
    g_held = 0;
    return 0;
}

int UIMenuBarGetEvent(UIVScreen* vs);

int UIGetEvent(UIVScreen* vs) {
    if (uiGuiHooks.event_source) return uiGuiHooks.event_source(vs);
    // The answer is not used; what counts is the code in g_held afterwards.
    UIMenuBarGetEvent(vs);
    return UITakeAcceptedEvent();
}

// Drops the held event and waiting keys, but codes in the ring stay.
void UIFlushInput() {
    g_held = 0;
    UIHostDrainKeys();
}

// ---- the ring ----

bool UIPushEvent(int code) {
    int next = (g_ring.tail + 1) % 5;
    if (next == g_ring.head) {
        if (code == UIEventShutdown) {
            g_ring.shutdown = true;
            return true;
        }
        return false;
    }
    // A pushed 0 would read back as no event.
    g_ring.slots[g_ring.tail] = uint16_t(code);
    g_ring.tail = next;
    return true;
}

// Empties the ring but carries over an end request, whether queued or kept aside. Pushing it again
// cannot fail, as the ring is empty by then.
void UIResetRing() {
    bool shutdown = g_ring.shutdown;
    for (int i = g_ring.head; i != g_ring.tail; i = (i + 1) % 5)
        if (g_ring.slots[i] == UIEventShutdown) shutdown = true;
    g_ring.head = g_ring.tail = 0;
    g_ring.shutdown = false;
    if (shutdown) UIPushEvent(UIEventShutdown);
}

bool UIRingWaiting() { return g_ring.head != g_ring.tail || g_ring.shutdown; }

// ---- event lists ----

void UIPushEventList(const uint16_t* list) {
    if (!uiData->event_stack) uiData->event_stack = &g_stack;
    // Only the pointer is kept, so the list must live until it is popped. A null is allowed and
    // hides all lists below it.
    uiData->event_stack->lists.push_back(list);
}

const uint16_t* UIPopEventList() {
    auto& lists = uiData->event_stack->lists;
    if (lists.empty()) return nullptr;
    const uint16_t* top = lists.back();
    lists.pop_back();
    return top;
}

// The list needs both closing zeros, even without ranges, as in {0, 516, 0}. In {1, 254, 0, 264,
// 0} the code 65 is found in the range and 264 among the single codes.
bool UIListHolds(const uint16_t* list, int code) {
    const uint16_t* p = list;
    for (; *p; p += 2)
        if (code >= p[0] && code <= p[1]) return true;
    for (++p; *p; ++p)
        if (*p == code) return true;
    return false;
}

// Searches from the newest list down to the first null, so a modal caller can shut out the lists
// of those beneath it. The end request passes whatever the lists say.
bool UIEventAccepted(int code) {
    if (code == UIEventShutdown) return true;
    if (!uiData->event_stack) return false;
    auto& lists = uiData->event_stack->lists;
    for (size_t i = lists.size(); i-- > 0;) {
        if (!lists[i]) return false;
        if (UIListHolds(lists[i], code)) return true;
    }
    return false;
}

// ---- clock ----

uint32_t UIClockTicks() {
    if (uiClockHook) return uiClockHook();
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    uint64_t ms = uint64_t(ts.tv_sec) * 1000 + uint64_t(ts.tv_nsec) / 1000000;
    // About 18.2 ticks a second: 1000 ms gives 18. The result wraps at 32 bits, so compare times
    // by subtracting.
    return uint32_t(ms * 1193182 / 65536000);
}

// ---- mouse ----

void UIMouseStateReset(bool present) {
    g_mouse = Mouse{};
    g_mouse.present = present;
    if (present) {
        uint8_t b;
        int r, c;
        uint32_t t;
        UIMouseRead(&b, &r, &c, &t);
        // Starting from the present state keeps a button that is already down from being reported
        // as a new press.
        g_mouse.buttons = b;
        g_mouse.row = r;
        g_mouse.col = c;
    }
}

bool UIMousePresent() { return g_mouse.present; }

// Answers the screen under the mouse and the position relative to vs. The position is clamped even
// when the mouse is elsewhere, so compare the answer with vs before trusting it.
UIVScreen* UIGetMousePosition(UIVScreen* vs, int* row, int* col) {
    int r = g_mouse.row, c = g_mouse.col;
    UIVScreen* under = static_cast<UIVScreen*>(UIFindVScreenAt(r, c));
    if (vs) {
        // Relative to the inside; the frame (row or column -1 and one past
        // the end) stays reachable for dragging by the title and gadgets.
        int lo = (vs->flags & UIVNoFrame) ? 0 : -1;
        // For a framed screen at row 5 with height 10 the rows run from -1 to 10: mouse row 3
        // gives -1 and row 20 gives 10.
        int hr = vs->area.height - 1 - lo, hc = vs->area.width - 1 - lo;
        r = std::clamp(r - vs->area.row, lo, hr);
        c = std::clamp(c - vs->area.col, lo, hc);
    }
    *row = r;
    *col = c;
    return under;
}

bool UIMouseCell(int* row, int* col) {
    *row = g_mouse.row;
    *col = g_mouse.col;
    return g_mouse.active;
}

void UIMouseShow() {
    if (uiData->flags_a & UIFlagMouseHidden) return;
    SetCellState(g_mouse.active ? 1 : 2);
}

void UIMouseHide() { SetCellState(2); }

void UIMouseSuspend() {
    // Must come before the count goes up, since SetCellState ignores changes while suspended.
    UIMouseHide();
    ++g_mouse.suspend;
}

void UIMouseResume() {
    // Does not show the cell again; that takes a call of UIMouseShow.
    if (g_mouse.suspend > 0) --g_mouse.suspend;
}

// ---- cursor ----

void UICursorInit() {
    g_cursor.normal = uiData->height == 25 ? 0x0B0C : 0x0607;
    int start = g_cursor.normal >> 8, end = g_cursor.normal & 0xFF;
    // The high byte is the start line and the low byte the end line. For 0x0B0C the start 11
    // becomes 7, giving 0x070C; for 0x0607 it becomes 4, giving 0x0407. The insert cursor is thus
    // taller.
    g_cursor.insert = uint16_t((((start + 1) >> 1) + 1) << 8 | end);
    g_cursor.type = 0;
}

void UICursorSet(int row, int col, int type) {
    g_cursor.row = row;
    g_cursor.col = col;
    g_cursor.type = type;
}

void UICursorOff() { g_cursor.type = 0; }

void UICursorState(int* row, int* col, int* type) {
    *row = g_cursor.row;
    *col = g_cursor.col;
    *type = g_cursor.type;
}

uint16_t UICursorShape(int type) { return type == 2 ? g_cursor.insert : g_cursor.normal; }

// ---- keys to the gui ----

namespace {
enum GuiShift { GuiAlt = 0x01, GuiShiftKey = 0x02, GuiCtrl = 0x04 };
struct Split { uint16_t code, base; uint8_t shift; };
// Each entry splits a combined key code into its base key and shift: 271 is key 9 with shift.
constexpr Split kSplits[] = {
    {264, 8, 0}, {265, 9, 0}, {269, 13, 0}, {271, 9, GuiShiftKey}, {283, 27, 0}, {310, 32, GuiAlt},
    {371, 331, GuiCtrl}, {372, 333, GuiCtrl}, {373, 335, GuiCtrl}, {374, 337, GuiCtrl}, {375, 327, GuiCtrl},
    {388, 329, GuiCtrl}, {397, 328, GuiCtrl}, {401, 336, GuiCtrl}, {402, 338, GuiCtrl}, {403, 339, GuiCtrl},
    {404, 9, GuiCtrl}, {391, 389, GuiShiftKey}, {392, 390, GuiShiftKey}, {393, 389, GuiCtrl},
    {394, 390, GuiCtrl}, {395, 389, GuiAlt}, {396, 390, GuiAlt}, {407, 327, GuiAlt}, {409, 329, GuiAlt},
    {415, 335, GuiAlt}, {417, 337, GuiAlt}, {418, 338, GuiAlt}, {419, 339, GuiAlt},
    {448, 327, GuiShiftKey}, {449, 335, GuiShiftKey}, {450, 328, GuiShiftKey}, {451, 336, GuiShiftKey},
    {452, 331, GuiShiftKey}, {453, 333, GuiShiftKey}, {454, 329, GuiShiftKey}, {455, 337, GuiShiftKey},
};
}  // namespace

uint8_t UIGuiShiftState() {
    uint8_t host = UIHostShiftState(), gui = 0;
    if (host & UIShiftBoth) gui |= GuiShiftKey;
    if (host & UIAltBit) gui |= GuiAlt;
    if (host & UICtrlBit) gui |= GuiCtrl;
    return gui;
}

// Offers a key to the gui window first. If the hook takes it the answer is 0, otherwise the code
// comes back whole, not as its base. Codes from 511 up skip the hook, and keys not in kSplits go
// with shift 0.
int UIKeyToGui(int code) {
    if (code >= 511) return code;
    int base = code, shift = 0;
    for (const Split& s : kSplits)
        if (s.code == code) {
            base = s.base;
            shift = s.shift;
            break;
        }
    if (uiGuiHooks.key_to_window && uiGuiHooks.key_to_window(base, shift, UIGuiShiftState())) return 0;
    return code;
}
