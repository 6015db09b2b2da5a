// Flipping between the debugger's screen and the program's: which one is
// up, and whether the trap must be told when each comes back.
#pragma once

#include <cstdint>

enum ScreenFlipBits : uint8_t {
    kFlipDebuggerUp = 0x01,
    kFlipDebuggerNoTell = 0x02,  // the trap need not be told the debugger's screen is back
    kFlipProgramUp = 0x04,
    kFlipProgramNoTell = 0x08,   // the trap need not be told the program's screen is up
};

void InitScreenFlipState();
uint8_t ScreenFlipState();
void SwitchToProgramScreen();
void SwitchToDebuggerScreen();
// The program ran since the last switch: the debugger's screen may need a
// whole repaint (when the program wrote over it).
void NoteProgramRan();

// Around a system command: the terminal back to the shell, then the
// debugger's screen painted again whole.
void SuspendScreenForShell();
void ResumeScreenAfterShell();
