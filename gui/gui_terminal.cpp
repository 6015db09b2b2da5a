// The terminal services of the character build, passed on to the screen
// layer.
#include "gui/gui_terminal.h"

#include "ui/ui_host.h"
#include "ui/ui_screen.h"

// Hands calls on to the screen layer and keeps no state here, so results and failures are that
// layer's own. Refreshing, flushing and presenting are separate steps: the windows' changes reach
// the screen buffer first, and the terminal gets the buffer when it is presented. A window's own
// screen is reached through its screen member.
void GUITerminalSetMonochrome() { UIHostSetMonochrome(); }
void GUITerminalSetColour(int kind) { UIHostSetColour(kind); }
void GUITerminalSetPlaneSwap(bool on) { UIHostSetPlaneSwap(on); }
bool GUITerminalFixScreenSize(int rows, int columns) { return UIHostFixScreenSize(rows, columns); }
void GUITerminalFini() { UIHostFini(); }

void GUIEnterDebuggerScreen() { UIHostEnterDebuggerScreen(); }
void GUILeaveDebuggerScreen() { UIHostLeaveDebuggerScreen(); }
bool GUIDebuggerScreenShowing() { return UIHostDebuggerScreenShowing(); }

void GUIMouseOn(int arg) { UIHostMouseOn(arg); }
void GUIShowMouse() { UIHostShowMouse(); }
void GUIHideMouse() { UIHostHideMouse(); }
void GUIHideMouseIfShown() { UIHostHideMouseIfShown(); }

void GUIPresentScreen() { UIHostPresent(); }
bool GUIHoldPresent(bool hold) { return UIHostHoldPresent(hold); }
void GUIForceRedraw() { UIHostForceRedraw(); }
// Takes the size from uiData, which must be set up before this or the row and column counts are
// asked for.
void GUIRefreshWholeScreen() { UIRefreshArea(UIArea{0, 0, uiData->height, uiData->width}); }
void GUIFlushScreenAreas() { UIFlushScreen(); }
int GUIScreenRows() { return static_cast<int>(uiData->height); }
int GUIScreenColumns() { return static_cast<int>(uiData->width); }

void GUIPumpInput() { UIHostPump(); }
bool GUIInputWaiting() { return UIHostInputWaiting(); }
int GUINextInputEvent() { return UIHostGetKeyEvent(); }

bool GUIShowWindowScreen(GUIWindow *w) { return UIVScreenShow(&w->screen); }
void GUIRaiseWindowScreen(GUIWindow *w) { UIVScreenToFront(&w->screen); }
