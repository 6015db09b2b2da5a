// The full-screen host: the ui on a terminal in place of text video memory,
// the display switch, the keyboard hook and the mouse driver.
#pragma once
#include <cstdint>

struct TermPort;
struct TermScreen;

// Set-up and the display switch.
void UIHostSetPort(TermPort* port);  // before UIHostInit; null: the real terminal
void UIHostSetMonochrome();
void UIHostSetColour(int kind);
void UIHostSetPlaneSwap(bool on);
bool UIHostInit();
void UIHostFini();
void UIHostGuiStart();
uint16_t UIHostMsToTicks(uint16_t ms);
int UIHostTaskArgument(void* pointer);
void UIHostEnterDebuggerScreen();
void UIHostLeaveDebuggerScreen();
void UIHostScreenFini();
bool UIHostDebuggerScreenShowing();

// Mouse on the host.
void UIHostMouseOn(int arg);
void UIHostHideMouse();
void UIHostShowMouse();
void UIHostHideMouseIfShown();
void UIHostToggleMouseHidden();

// Keyboard: BIOS key words (scan code << 8 | character) and the shift byte.
enum UIShiftBits : uint8_t {
    UIShiftRight = 0x01, UIShiftLeft = 0x02, UIShiftBoth = 0x03, UICtrlBit = 0x04, UIAltBit = 0x08,
    UIScrollBit = 0x10, UINumBit = 0x20, UICapsBit = 0x40, UIInsertBit = 0x80,
};
void UIHostHookInstall();
void UIHostHookRemove();
// One event as the system hook saw it: key messages 0100h/0104h (down),
// 0101h/0105h (up) with param = scan code << 8 | virtual key.
void UIHostHandleEvent(unsigned message, unsigned param);
uint16_t UIHostWaitKey();
void UIHostDrainKeys();
uint8_t UIHostShiftState();
void UIHostSetShiftState(uint8_t shift);
int UIHostGetKeyEvent();
uint8_t UIHostScanCode(uint8_t vk);

void UIMouseStart(int arg);
void UIMouseStop();
void UIMouseMoveTo(int row, int col);
void UIMouseRead(uint8_t* buttons, int* row, int* col, uint32_t* ticks);

// The terminal underneath.
void UIHostPresent();        // the screen buffer to the terminal (changes only)
// While held, presents are only noted; releasing the hold presents once
// if one was asked for. Answers the previous setting. Waiting for input
// always presents.
bool UIHostHoldPresent(bool hold);
void UIHostWait(int ms);     // presents, then waits for input at most ms (-1: forever)
// True once for each change of the terminal's size.
bool UIHostResizeToReport();
// The terminal's new size once after it changed (false when it has not);
// taking it does not change the ui's screen.
bool UIHostTakeResize(int* rows, int* cols);
// Gives the ui a screen buffer of a new size, blank; false when the size
// is not one the ui can hold.
bool UIHostSetScreenSize(int rows, int cols);
// Before UIHostInit: the screen keeps that many rows and columns (0: the
// terminal's own), whatever size the terminal has or takes later; the rest
// of the terminal stays blank. False, and nothing fixed, when the terminal
// is too small to show it.
bool UIHostFixScreenSize(int rows, int cols);
void UIHostPump();           // takes what the terminal has sent, without waiting
bool UIHostInputWaiting();
void UIHostForceRedraw();    // the next present repaints every cell
bool UIHostInputClosed();    // the terminal went away
const TermScreen* UIHostTermScreen();
