// The host layer on a terminal. Key and mouse reports from the terminal wait
// in order in one queue; a key becomes a BIOS key word only when the ui takes
// it, through the same hook rules a keyboard hook would run, with the shift
// byte set to the modifiers that came with that key (a terminal reports no
// modifier presses of their own).
#include "ui/ui_host.h"

#include <algorithm>
#include <ctime>
#include <vector>

#include "platform/terminal/term_input.h"
#include "platform/terminal/term_output.h"
#include "platform/terminal/term_port.h"
#include "ui/ui_events.h"
#include "ui/ui_screen.h"

namespace {

struct KeyInfo { uint8_t vk, scan, plain, shifted; };
constexpr KeyInfo kKeys[] = {
#define UI_KEY(vk, scan, plain, shifted) {vk, scan, plain, shifted},
#include "ui/keys.def"
#undef UI_KEY
};
constexpr char kShiftedDigits[] = ")!@#$%^&*(";

// The terminal when nothing better is there: shows nothing, sends nothing.
TermPort g_null_port = {
    nullptr, [](void*, uint8_t*, int, int) { return -1; }, [](void*, const uint8_t*, size_t) { return true; },
    [](void*, int*, int*) { return false; }, [](void*, bool) {}};

struct Record {
    TermInputKind kind;
    uint8_t vk, ch, mods, buttons;
    uint8_t row, col;
};
constexpr int kQueueSize = 256;

struct Host {
    TermPort* port = nullptr;
    TermScreen term;
    TermDecoder decoder;
    int term_rows = 25, term_cols = 80;
    int fixed_rows = 0, fixed_cols = 0;  // the size asked for at start-up; 0: the terminal's
    bool resized = false;   // a size change nobody has taken yet
    bool reported = false;  // ... and that the event source has reported
    bool showing = false;  // the debugger's screen is on the terminal
    bool closed = false;
    bool plane_swap = false;
    // Presents held back while the screen is between two consistent states,
    // and whether one was asked for meanwhile.
    bool present_held = false;
    bool present_pending = false;
    std::vector<UICell> cells;
    Record queue[kQueueSize];
    int q_head = 0, q_count = 0;
    uint8_t q_buttons = 0, q_row = 255, q_col = 255;  // the mouse after the queued reports
    // The one-slot key buffer of the hook, filled from the queue.
    uint16_t key_word = 0;
    bool key_waiting = false;
    uint8_t shift = 0;
    // Mouse as the driver keeps it.
    bool mouse_started = false;
    bool mouse_shown = false;
    int mouse_arg = 0;
    uint8_t buttons = 0;
    int mouse_row = 0, mouse_col = 0;
} g;

int64_t NowMs() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

const KeyInfo* FindKey(uint8_t vk) {
    for (const KeyInfo& k : kKeys)
        if (k.vk == vk) return &k;
    return nullptr;
}

Record& QueueAt(int i) { return g.queue[(g.q_head + i) % kQueueSize]; }
void QueuePop() {
    g.q_head = (g.q_head + 1) % kQueueSize;
    --g.q_count;
}

void Enqueue(const TermInput& in) {
    Record r{in.kind, in.vk, in.ch, in.mods, in.buttons, 0, 0};
    r.row = uint8_t(std::clamp(in.row, 0, 254));
    r.col = uint8_t(std::clamp(in.col, 0, 254));
    if (in.kind == TermInputMouse) {
        // The ui reports one change per poll, a move before a button change:
        // a press reported at a new cell comes as a move there, then the press.
        if (in.buttons != g.q_buttons && (r.row != g.q_row || r.col != g.q_col) && g.q_count < kQueueSize - 1) {
            TermInput move = in;
            move.buttons = g.q_buttons;
            move.motion = 1;
            g.q_row = r.row;
            g.q_col = r.col;
            Enqueue(move);
        }
        g.q_buttons = in.buttons;
        g.q_row = r.row;
        g.q_col = r.col;
    }
    // Of consecutive motion reports with the same buttons only the newest counts.
    if (in.kind == TermInputMouse && in.motion && g.q_count > 0) {
        Record& last = QueueAt(g.q_count - 1);
        if (last.kind == TermInputMouse && last.buttons == r.buttons && last.mods == 0xFF) {
            last = r;
            last.mods = 0xFF;
            return;
        }
    }
    if (in.kind == TermInputMouse && in.motion) r.mods = 0xFF;  // marks a motion
    QueueAt(g.q_count) = r;
    ++g.q_count;
}

void DrainDecoder() {
    TermInput in;
    int64_t now = NowMs();
    while (g.q_count < kQueueSize && TermDecoderNext(&g.decoder, &in, now)) Enqueue(in);
}

// Window size changes and resumes after a suspend: the next frame repaints.
void TakeNotices() {
    unsigned notices = TermTakeNotices();
    if (notices & TermNoticeResized) {
        int r, c;
        if (g.port->size(g.port->self, &r, &c)) {
            if (r != g.term_rows || c != g.term_cols) {
                g.resized = true;
                g.reported = false;
            }
            g.term_rows = r;
            g.term_cols = c;
        }
    }
    if ((notices & TermNoticeResumed) && g.showing) g.port->screen(g.port->self, true);
    if (notices) TermScreenInvalidate(&g.term);
}

void ReadTerminal(int timeout_ms) {
    TakeNotices();
    DrainDecoder();
    if (g.q_count >= kQueueSize || g.closed) return;
    int room = int(sizeof g.decoder.buf) - g.decoder.len;
    if (room <= 0) return;
    int esc = TermDecoderWaitMs(&g.decoder, NowMs());
    if (esc >= 0 && (timeout_ms < 0 || esc < timeout_ms)) timeout_ms = esc;
    uint8_t bytes[256];
    int n = g.port->read(g.port->self, bytes, std::min(room, int(sizeof bytes)), timeout_ms);
    if (n < 0) {
        g.closed = true;
        return;
    }
    if (n > 0) TermDecoderFeed(&g.decoder, bytes, n, NowMs());
    DrainDecoder();
}

void PhysicalUpdate() { UIHostPresent(); }

void StoreKey(uint16_t word) {
    g.key_word = word;
    g.key_waiting = true;
}

// Sets the shift byte's Shift, Ctrl and Alt bits to a key's modifiers, and
// the last reported byte with them, so no press or release code follows.
void TakeModifiers(uint8_t mods) {
    uint8_t bits = uint8_t(((mods & TermShift) ? UIShiftBoth : 0) | ((mods & TermCtrl) ? UICtrlBit : 0) |
                           ((mods & TermAlt) ? UIAltBit : 0));
    g.shift = uint8_t((g.shift & 0xF0) | bits);
    uiData->last_shift = uint8_t((uiData->last_shift & 0xF0) | bits);
}

// A typed character as the key that types it.
void TypeChar(uint8_t ch, uint8_t mods) {
    uint8_t vk = 0;
    if (ch >= 'a' && ch <= 'z') vk = uint8_t(ch - 32);
    else if (ch >= 'A' && ch <= 'Z') { vk = ch; mods |= TermShift; }
    else if (ch >= '0' && ch <= '9') vk = ch;
    else if (ch == ' ') vk = TermVkSpace;
    else {
        for (int d = 0; d < 10; ++d)
            if (kShiftedDigits[d] == ch) { vk = uint8_t('0' + d); mods |= TermShift; }
        for (const KeyInfo& k : kKeys) {
            if (k.plain == ch && ch) vk = k.vk;
            if (k.shifted == ch && ch) { vk = k.vk; mods |= TermShift; }
        }
    }
    TakeModifiers(mods);
    if (vk == 0) {
        // A character with no key of its own (a code page 437 letter).
        StoreKey(ch);
        return;
    }
    UIHostHandleEvent((mods & TermAlt) ? 0x104 : 0x100, unsigned(UIHostScanCode(vk)) << 8 | vk);
}

// Takes queued records until a key word waits in the slot.
bool FillKeySlot() {
    while (!g.key_waiting && g.q_count > 0) {
        Record r = QueueAt(0);
        if (r.kind == TermInputMouse) {
            if (UIMousePresent()) return false;  // the mouse poll takes it first
            QueuePop();
            continue;
        }
        QueuePop();
        if (r.kind == TermInputChar) {
            TypeChar(r.ch, r.mods);
        } else {
            TakeModifiers(r.mods);
            UIHostHandleEvent((r.mods & TermAlt) ? 0x104 : 0x100, unsigned(UIHostScanCode(r.vk)) << 8 | r.vk);
        }
    }
    return g.key_waiting;
}

// The key-down rules of the hook, by virtual key V with scan code S.
void KeyDown(uint8_t v, uint8_t s) {
    bool alt = g.shift & UIAltBit, ctrl = g.shift & UICtrlBit, shift = g.shift & UIShiftBoth;
    auto pick = [&](int plain, int sh, int ct, int al) { return alt ? al : ctrl ? ct : shift ? sh : plain; };
    uint8_t code = s, ch = 0;
    if (v >= 0x70 && v <= 0x79) {
        code = uint8_t(pick(v - 53, v - 28, v - 18, v - 8));
    } else if (v == 0x7A || v == 0x7B) {
        code = uint8_t(pick(0x85, 0x87, 0x89, 0x8B) + (v - 0x7A));
    } else if (v >= 0x21 && v <= 0x28) {
        static const uint8_t kNav[8][4] = {
            {0x49, 0x49, 0x84, 0x99}, {0x51, 0x51, 0x76, 0xA1}, {0x4F, 0xC1, 0x75, 0x9F}, {0x47, 0xC0, 0x77, 0x97},
            {0x4B, 0xC4, 0x73, 0x9B}, {0x48, 0xC2, 0x8D, 0x98}, {0x4D, 0xC5, 0x74, 0x9D}, {0x50, 0xC3, 0x91, 0xA0}};
        const uint8_t* n = kNav[v - 0x21];
        code = uint8_t(pick(n[0], n[1], n[2], n[3]));
    } else if (v == 0x09) {
        code = uint8_t(pick(0x09, 0x0F, 0x94, 0xA5));
    } else if (v >= 'A' && v <= 'Z') {
        bool caps = g.shift & UICapsBit;
        ch = alt ? 0 : ctrl ? uint8_t(v - 0x40) : (bool(shift) != caps) ? v : uint8_t(v + 32);
    } else if (v >= '0' && v <= '9') {
        if (alt) {
            // Alt with a digit: the BIOS codes 78h-81h. The digit keys' own
            // scan codes (02h-0Bh) would arrive as Backspace, Tab and others.
            code = uint8_t(v == '0' ? 0x81 : 0x78 + (v - '1'));
        } else {
            ch = shift ? uint8_t(kShiftedDigits[v - '0']) : v;
        }
    } else if (v == 0x0D) {
        ch = ctrl ? 0x0A : 0x0D;
    } else if (v >= 0x29 && v <= 0x2F) {
        ch = 0;
    } else if (alt) {
        if (v == 0x20) ch = ' ';  // Alt+Space keeps its character, so it reads as 310
        else if (v == 0xBD) code = 0x82;  // Alt+- and Alt+= : the BIOS codes, not
        else if (v == 0xBB) code = 0x83;  // Backspace-like 0Ch and Enter-like 0Dh
        else if (v == 0xDD) return;       // Alt+] would read as Escape: dropped
        else ch = 0;
    } else {
        const KeyInfo* k = FindKey(v);
        if (k && k->plain) ch = shift ? k->shifted : k->plain;
        else ch = v;
    }
    StoreKey(uint16_t(code << 8 | ch));
}

}  // namespace

// ---- set-up and the display switch ----

void UIHostSetPort(TermPort* port) { g.port = port; }

void UIHostSetMonochrome() {
    uiData->colour_kind = 0;
    g.term.mono = true;
}

void UIHostSetColour(int kind) {
    uiData->colour_kind = uint16_t(kind);
    g.term.mono = false;
}

// One switch serves both methods on a terminal: the alternate screen.
void UIHostSetPlaneSwap(bool on) {
    g.plane_swap = on;
    g.showing = false;
}

bool UIHostInit() {
    if (!g.port) g.port = TermTtyPort();
    if (!g.port) g.port = &g_null_port;
    g.decoder = TermDecoder{};
    g.q_head = g.q_count = 0;
    g.q_buttons = 0;
    g.q_row = g.q_col = 255;
    g.key_waiting = false;
    g.closed = false;
    g.buttons = 0;
    uiData->flags_a = uint8_t((uiData->flags_a & ~0x03) | UIFlagF10);
    int rows = 25, cols = 80;
    if (g.port->size(g.port->self, &rows, &cols)) {
        g.term_rows = rows;
        g.term_cols = cols;
    }
    // Areas are bytes: a screen holds at most 255 rows and columns.
    if (uiData->height == 0) uiData->height = uint8_t(std::clamp(g.fixed_rows ? g.fixed_rows : g.term_rows, 1, 255));
    if (uiData->width == 0) uiData->width = uint8_t(std::clamp(g.fixed_cols ? g.fixed_cols : g.term_cols, 1, 255));
    g.cells.assign(size_t(uiData->height) * uiData->width, UIMakeCell(' ', 0x07));
    uiData->screen = UIBuffer{g.cells.data(), uiData->width};
    UICursorInit();
    UIHostHookInstall();
    uiData->mouse_repeat_delay = 5;
    uiData->mouse_repeat_rate = 1;
    uiData->double_click_time = 5;
    uiData->idle_time = 9;
    uiPhysicalUpdate = PhysicalUpdate;
    UIStart();
    UIMouseStart(0);  // no mouse until the engine turns it on
    return true;
}

void UIHostFini() {
    UIStop();
    UIHostHookRemove();
}

void UIHostGuiStart() {}

// Kept to 32 bits: cut to 16 before the division, 30000 ms would be 15 ticks.
uint16_t UIHostMsToTicks(uint16_t ms) { return uint16_t(uint32_t(ms) * 18 / 1000); }

int UIHostTaskArgument(void*) { return 0; }

void UIHostEnterDebuggerScreen() {
    if (g.showing) return;
    if (!g.port) g.port = TermTtyPort();
    if (!g.port) g.port = &g_null_port;
    g.port->screen(g.port->self, true);
    TermScreenInvalidate(&g.term);
    g.showing = true;
}

void UIHostLeaveDebuggerScreen() {
    if (!g.showing) return;
    g.port->screen(g.port->self, false);
    g.showing = false;
}

void UIHostScreenFini() {
    UIHostEnterDebuggerScreen();
    UIHostLeaveDebuggerScreen();
}

bool UIHostDebuggerScreenShowing() { return g.showing; }

// ---- mouse on the host ----

void UIHostMouseOn(int arg) {
    g.mouse_arg = arg;
    UIMouseStart(arg);
    g.mouse_shown = true;
}

void UIHostHideMouse() {
    UIMouseStop();
    g.mouse_shown = false;
}

void UIHostShowMouse() {}
void UIHostHideMouseIfShown() {}

void UIHostToggleMouseHidden() {
    if (uiData->flags_a & UIFlagMouseHidden) {
        uiData->flags_a &= uint8_t(~UIFlagMouseHidden);
        UIMouseShow();
    } else {
        UIMouseHide();
        uiData->flags_a |= UIFlagMouseHidden;
    }
}

// ---- keyboard ----

void UIHostHookInstall() {}
void UIHostHookRemove() { UIHostDrainKeys(); }

void UIHostHandleEvent(unsigned message, unsigned param) {
    bool down = message == 0x100 || message == 0x104;
    bool up = message == 0x101 || message == 0x105;
    if (!down && !up) return;  // mouse reports come from the terminal directly
    uint8_t v = uint8_t(param), s = uint8_t(param >> 8);
    switch (v) {
    case 0x91: if (down) g.shift ^= UIScrollBit; return;
    case 0x90: if (down) g.shift ^= UINumBit; return;
    case 0x14: if (down) g.shift ^= UICapsBit; return;
    case 0x2D:
        if (down) {
            StoreKey(0x5200);
            g.shift ^= UIInsertBit;
        }
        return;
    case 0x12: g.shift = uint8_t(down ? g.shift | UIAltBit : g.shift & ~UIAltBit); return;
    case 0x11: g.shift = uint8_t(down ? g.shift | UICtrlBit : g.shift & ~UICtrlBit); return;
    case 0x10: g.shift = uint8_t(down ? g.shift | UIShiftBoth : g.shift & ~UIShiftBoth); return;
    default: break;
    }
    if (down) KeyDown(v, s);
}

uint16_t UIHostWaitKey() {
    for (;;) {
        UIHostPump();
        if (FillKeySlot()) {
            g.key_waiting = false;
            return g.key_word;
        }
        if (g.q_count > 0) QueuePop();  // a mouse report nobody waits for
        if (g.closed) return 0x011B;
        UIHostWait(-1);
    }
}

void UIHostDrainKeys() {
    g.key_waiting = false;
    int kept = 0;
    for (int i = 0; i < g.q_count; ++i) {
        Record r = QueueAt(i);
        if (r.kind == TermInputMouse) QueueAt(kept++) = r;
    }
    g.q_count = kept;
}

uint8_t UIHostShiftState() { return g.shift; }
void UIHostSetShiftState(uint8_t shift) { g.shift = shift; }

int UIHostGetKeyEvent() {
    if (FillKeySlot()) {
        g.key_waiting = false;
        uint8_t ch = uint8_t(g.key_word), scan = uint8_t(g.key_word >> 8);
        int code;
        if (ch != 0) {
            if (ch == ' ' && (g.shift & UIAltBit)) code = UIEventAltSpace;
            else if (scan != 0 && (ch == 0x08 || ch == 0x09 || ch == 0x0D || ch == 0x1B)) code = 256 + ch;
            else code = ch;
        } else {
            code = 256 + scan;
        }
        return code > 511 ? 0 : code;
    }
    uint8_t diff = g.shift ^ uiData->last_shift;
    if (diff == 0) return 0;
    static const uint16_t kPressed[8] = {525, 525, 527, 521, 529, 531, 533, 535};
    static const uint16_t kReleased[8] = {526, 526, 528, 522, 530, 532, 534, 536};
    int bit = 0;
    while (!(diff & (1 << bit))) ++bit;
    if (g.shift & (1 << bit)) {
        uiData->last_shift |= uint8_t(1 << bit);
        return kPressed[bit];
    }
    uiData->last_shift &= uint8_t(~(1 << bit));
    return kReleased[bit];
}

uint8_t UIHostScanCode(uint8_t vk) {
    const KeyInfo* k = FindKey(vk);
    return k ? k->scan : 0;
}

// ---- mouse driver ----

void UIMouseStart(int arg) {
    g.mouse_started = false;
    UIMouseStateReset(false);
    if (arg <= 0) return;
    uiData->mouse_cell_width = uiData->mouse_cell_height = 1;
    uiData->flags_a &= uint8_t(~UIFlagMouseHidden);
    UIMouseMoveTo(uiData->height / 2 - 1, uiData->width / 2 - 1);
    g.mouse_started = true;
    UIMouseStateReset(true);
}

void UIMouseStop() {
    if (g.mouse_started) UIMouseHide();
}

void UIMouseMoveTo(int row, int col) {
    g.mouse_row = std::clamp(row, 0, uiData->height - 1);
    g.mouse_col = std::clamp(col, 0, uiData->width - 1);
}

void UIMouseRead(uint8_t* buttons, int* row, int* col, uint32_t* ticks) {
    if (g.q_count > 0 && QueueAt(0).kind == TermInputMouse) {
        Record r = QueueAt(0);
        QueuePop();
        g.buttons = r.buttons;
        UIMouseMoveTo(r.row, r.col);
    }
    *buttons = g.buttons;
    *row = g.mouse_row;
    *col = g.mouse_col;
    *ticks = UIClockTicks();
    UIMouseCellMove(g.mouse_row, g.mouse_col);
}

// ---- the terminal ----

namespace {

void Present() {
    g.present_pending = false;
    if (!g.showing || g.cells.empty()) return;
    TakeNotices();
    int mr, mc;
    bool cell = UIMouseCellAt(&mr, &mc);
    UICell* at = cell ? UIBufferCell(&uiData->screen, mr, mc) : nullptr;
    UICell saved = at ? *at : 0;
    if (at) *at = UIMakeCell(UICellChar(saved), UIMouseCellAttr(UICellAttr(saved)));
    TermCursor cursor;
    UICursorState(&cursor.row, &cursor.col, &cursor.type);
    TermPresent(&g.term, g.port, uiData->screen.origin, uiData->height, uiData->width, uiData->screen.increment, cursor,
                g.term_rows, g.term_cols);
    if (at) *at = saved;
}

}  // namespace

void UIHostPresent() {
    if (g.present_held) g.present_pending = true;
    else Present();
}

bool UIHostHoldPresent(bool hold) {
    bool old = g.present_held;
    g.present_held = hold;
    if (!hold && g.present_pending) Present();
    return old;
}

void UIHostPump() { ReadTerminal(0); }

bool UIHostResizeToReport() {
    if (!g.resized || g.reported) return false;
    g.reported = true;
    return true;
}

bool UIHostTakeResize(int* rows, int* cols) {
    if (!g.resized) return false;
    g.resized = false;
    *rows = g.fixed_rows ? g.fixed_rows : g.term_rows;
    *cols = g.fixed_cols ? g.fixed_cols : g.term_cols;
    return true;
}

bool UIHostFixScreenSize(int rows, int cols) {
    if (!g.port) g.port = TermTtyPort();
    if (!g.port) g.port = &g_null_port;
    int term_rows = 0, term_cols = 0;
    // Areas are bytes: a screen holds at most 255 rows and columns.
    if (rows < 0 || cols < 0 || rows > 255 || cols > 255) return false;
    if (g.port->size(g.port->self, &term_rows, &term_cols) && (rows > term_rows || cols > term_cols)) return false;
    g.fixed_rows = rows;
    g.fixed_cols = cols;
    return true;
}

bool UIHostSetScreenSize(int rows, int cols) {
    // Areas are bytes: a screen holds at most 255 rows and columns.
    if (rows < 1 || cols < 1 || rows > 255 || cols > 255) return false;
    uiData->height = uint8_t(rows);
    uiData->width = uint8_t(cols);
    g.cells.assign(size_t(rows) * size_t(cols), UIMakeCell(' ', 0x07));
    uiData->screen = UIBuffer{g.cells.data(), cols};
    UIBackgroundResize();
    TermScreenInvalidate(&g.term);
    return true;
}

void UIHostWait(int ms) {
    DrainDecoder();
    if (UIHostInputWaiting()) return;
    // Waiting for the user: what is drawn must be seen, held or not (a
    // message box opened while a pass holds the screen).
    Present();
    ReadTerminal(ms);
}

bool UIHostInputWaiting() { return g.q_count > 0 || g.key_waiting; }

void UIHostForceRedraw() { TermScreenInvalidate(&g.term); }

bool UIHostInputClosed() { return g.closed; }

const TermScreen* UIHostTermScreen() { return &g.term; }
