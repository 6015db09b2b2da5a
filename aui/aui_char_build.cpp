// The character-mode build: the status line is a line the gui draws in
// the main window; tree connectors are line characters.
#include "aui/aui_build.h"
#include "aui/aui_status.h"
#include "gui/gui_frame.h"
#include "gui/gui_paint.h"
#include "gui/gui_terminal.h"

namespace {

// Entries of the gui's line-character table.
constexpr int kLineCorner = 29, kLineTee = 37, kLineAcross = 30;

}  // namespace

bool AUIUsesNativeStatus() { return false; }
// Busy shows on the status line.
void AUIBusyCursor(bool) {}
uint16_t AUIMainWindowStyle(uint16_t) { return 0; }
void AUIPreparePopup(AUIWindow *, int, int) {}
void AUIFlushStatus() { GUIFlushScreenAreas(); }

void AUIDrawConnector(AUIWindow *w, int window_row, const AUIPiece &p, int colour) {
    const char pair[3] = {static_cast<char>(GUIDrawingChar((p.flags & AUIPieceCorner) ? kLineCorner : kLineTee)),
                          static_cast<char>(GUIDrawingChar(kLineAcross)), '\0'};
    GUIDrawText(w->gui, pair, 2, window_row, p.indent, colour);
}

bool AUIShowGui(GUIWindow *gui) { return GUIShowWindowScreen(gui); }
GUIRect AUIDefaultArea() { return GUIRect{0, 0, AUIUserExtent, AUIUserExtent}; }
