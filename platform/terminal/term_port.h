// The terminal the character-mode screen runs on: a port (a table of
// functions, so tests can put a fake terminal in place of the real one) and
// the real one on /dev/tty, with the switch between the program's screen
// (the normal screen, cooked mode) and the debugger's screen (the alternate
// screen, raw mode, mouse reporting on).
#pragma once
#include <cstddef>
#include <cstdint>

struct TermPort {
    void* self;
    // Reads up to n bytes, waiting at most timeout_ms (-1: forever).
    // Answers the count, 0 on timeout or wake-up, -1 when the input is gone.
    int (*read)(void* self, uint8_t* buf, int n, int timeout_ms);
    // Writes all n bytes; false when the terminal refuses them.
    bool (*write)(void* self, const uint8_t* buf, size_t n);
    // The terminal's size in cells; false when it cannot tell.
    bool (*size)(void* self, int* rows, int* cols);
    // Enters (true) or leaves (false) the debugger's screen; idempotent.
    void (*screen)(void* self, bool debugger_screen);
};

// Pending notices from signals, read and cleared by the screen layer.
enum TermNotice : unsigned {
    TermNoticeResized = 0x01,  // the window changed size: redraw everything
    TermNoticeResumed = 0x02,  // came back from a suspend: enter the debugger's screen again, redraw
};

// The real terminal: /dev/tty (close-on-exec), or null when there is none.
// The first call also installs the restore-on-exit machinery: atexit, the
// ending signals (TERM, INT, HUP, QUIT), the crash signals (SEGV, ABRT, BUS,
// FPE, ILL), suspend (TSTP) and resume (CONT), and window changes (WINCH).
TermPort* TermTtyPort();

// Takes the pending notices (a TermNotice mask) and clears them.
unsigned TermTakeNotices();

// Restores the terminal as it was before the first switch: the normal
// screen, mouse reporting off, the cursor visible, the saved line settings.
// Safe to call at any time, any number of times, and from a signal handler.
void TermRestore();
