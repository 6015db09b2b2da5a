// The screen flip state: the program's screen is the terminal's normal
// screen, the debugger's its alternate screen. The trap hears of each
// switch unless the screens are separate (nothing had to be swapped).
#include "dravik/windows/screen_flip.h"

#include "dravik/engine/host_screen.h"
#include "dravik/h/set_options.h"
#include "dravik/h/trap_link.h"
#include "dravik/h/trap_requests.h"
#include "dravik/windows/windows.h"
#include "gui/gui_terminal.h"

namespace {

uint8_t g_state = kFlipDebuggerUp | kFlipDebuggerNoTell;
bool g_program_ran = false;

// A trap request needs a trap to take it.
bool TrapConnected() { return TrapLink().entries.request != nullptr; }

}  // namespace

void InitScreenFlipState() {
    g_state = kFlipDebuggerUp | kFlipDebuggerNoTell;
    if (HostIsGraphical()) g_state |= kFlipProgramNoTell;
    // A remote program's screen is on the other machine, always up.
    if (TrapLink().remote) g_state |= kFlipProgramUp | kFlipProgramNoTell;
}

uint8_t ScreenFlipState() { return g_state; }

void NoteProgramRan() { g_program_ran = true; }

void SwitchToProgramScreen() {
    if (g_state & kFlipProgramUp) {
        g_state &= static_cast<uint8_t>(~kFlipDebuggerUp);
        return;
    }
    if (!(g_state & kFlipProgramNoTell) && TrapConnected()) TrapSetUserScreen();
    g_state |= kFlipProgramUp | kFlipProgramNoTell;
    bool separate = HostSwapInProgramScreen();
    if (separate) g_state |= kFlipDebuggerNoTell;
    else g_state &= static_cast<uint8_t>(~kFlipDebuggerNoTell);
    g_state &= static_cast<uint8_t>(~kFlipDebuggerUp);
}

void SwitchToDebuggerScreen() {
    if (g_program_ran) {
        g_program_ran = false;
        // Without flipping the program wrote over the debugger's screen.
        if (GUIDebuggerScreenShowing() && !ScreenFlipping()) {
            g_state &= static_cast<uint8_t>(~kFlipDebuggerUp);
            RepaintEveryWindow();
        }
    }
    if (!(g_state & kFlipDebuggerUp) || !GUIDebuggerScreenShowing()) {
        if (!(g_state & kFlipDebuggerNoTell) && TrapConnected()) TrapSetDebugScreen();
        g_state |= kFlipDebuggerUp | kFlipDebuggerNoTell;
        bool separate = !GUIDebuggerScreenShowing() ? HostSwapInDebuggerScreen() : true;
        if (separate) g_state |= kFlipProgramNoTell;
        else g_state &= static_cast<uint8_t>(~kFlipProgramNoTell);
        HostFlushScreen();
    }
    g_state &= static_cast<uint8_t>(~kFlipProgramUp);
}

void SuspendScreenForShell() {
    // The outside command gets the terminal as a shell has it: the normal
    // screen, line editing and echo.
    GUIHideMouseIfShown();
    GUILeaveDebuggerScreen();
}

void ResumeScreenAfterShell() {
    GUIEnterDebuggerScreen();
    GUIShowMouse();
    RepaintEveryWindow();
    HostFlushScreen();
}
