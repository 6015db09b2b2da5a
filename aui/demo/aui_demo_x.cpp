// aui-demo-x: a list window of the application UI library over the
// windowed gui build, for the tests under a virtual X server.
//   aui-demo-x [--events FILE] [--rows N] [--tools]
//       a main window with a menu bar and a status line, and a list window
//       of N rows (1000 unless given): a number and a name per row, one
//       title row. Search > Next finds the next name holding "zulu",
//       Search > Go to asks for a row in the prompt dialog;
//       typing matches the start of the names; the rows' popup (Enter or
//       the right button) and the Window menu's mirror of it log their
//       choices with the row and piece. With --tools the main window has
//       a fixed tool bar of three bitmap buttons (Next, Go to, Mark, with
//       their hints) and the title row shows the three hot-spot pictures.
//       What happens goes to FILE.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "aui/aui.h"
#include "aui/aui_dialogs.h"
#include "aui/aui_popup.h"
#include "aui/aui_search.h"
#include "aui/aui_services.h"
#include "aui/aui_status.h"
#include "aui/aui_tool_bar.h"
#include "aui/demo/aui_demo_rows.h"
#include "gui/gui.h"
#include "gui/gui_events.h"
#include "gui/gui_services.h"

namespace {

using demo_rows::GetLine;
using demo_rows::kNamePiece;
using demo_rows::Log;
using demo_rows::NumRows;

enum MenuId : uint16_t { kNext = 1, kExit = 4, kGoTo = 7 };
GUIMenuItem file_items[] = {{"E&xit", kExit, 0, "Leave the demo", 0, nullptr}};
GUIMenuItem search_items[] = {
    {"&Next", kNext, 0, "Find the next zulu", 0, nullptr},
    {"&Go to ...", kGoTo, 0, "Go to a row", 0, nullptr},
};
enum PopupId : uint16_t { kMark = 8, kCopyName = 9 };
GUIMenuItem row_popup[] = {
    {"&Mark row", kMark, 0, "Mark the current row", 0, nullptr},
    {"&Copy name", kCopyName, 0, "The selected name", 0, nullptr},
};
GUIMenuItem main_menu[] = {
    {"&File", 100, 0, nullptr, 1, file_items},
    {"&Search", 101, 0, nullptr, 2, search_items},
    {"&Window", 102, 0x40, nullptr, 0, nullptr},
};

AUIWindow *rows_window = nullptr;

// ---- the tool bar and hot spots (--tools) ----

bool tools_mode = false;
enum ToolId : uint16_t { kToolMark = 11 };
const GUIToolBarButton kToolButtons[] = {
    {"Next", 2001, kNext, "Find the next zulu"},
    {"Go to", 2002, kGoTo, "Go to a row"},
    {"Mark", 2003, kToolMark, "Mark the current row"},
};
const GUIHotSpotSource kSpots[] = {{2011, "[-]"}, {2012, "[+]"}, {2013, "(*)"}};
constexpr int kSpotCount = 3;
const char kSpotText[kSpotCount][2] = {{1, 0}, {2, 0}, {3, 0}};

// The title row with the hot spots after its text, a cell apart.
bool ToolsLine(AUIWindow *w, int row, int piece, AUIPiece *out) {
    if (!tools_mode || row >= 0 || piece == 0) return GetLine(w, row, piece, out);
    if (piece > kSpotCount) return false;
    GUIPoint size{};
    GUITableRect(piece, &size);
    out->text = kSpotText[piece - 1];
    out->length = 1;
    out->flags = AUIPieceHotSpot;
    out->indent = static_cast<int16_t>(w->cellWidth * 14 + (piece - 1) * (size.x + w->cellWidth));
    return true;
}

void LogCurrent(AUIWindow *w, const char *what) { demo_rows::LogCurrent(w, what, false); }

bool Event(AUIWindow *w, int event, void *) {
    switch (event) {
    case AUIEventCurrentMoved:
        if (w == rows_window) LogCurrent(w, "current");
        AUITypeAheadStart(w, kNamePiece);
        return true;
    case GUIEventCreated:
        AUITypeAheadStart(w, kNamePiece);
        return true;
    default: return AUIBasicEvent(w, event, nullptr);
    }
}

bool MenuCommand(AUIWindow *, int id) {
    switch (id) {
    case kNext: {
        if (tools_mode) Log("command next");
        AUIWndSetSearchText(rows_window, "zulu", 0);
        bool found = AUIWndSearch(rows_window, 1, false);
        LogCurrent(rows_window, found ? "found" : "not found");
        return true;
    }
    case kGoTo: demo_rows::GoToRow(rows_window, false); return true;
    // With the state the tool bar's last event left (37 fixed, 38 floating).
    case kToolMark: Log("tool mark, tool bar " + std::to_string(AUIToolBarState())); return true;
    case kExit: GUIDestroyWindowFwd(nullptr); return true;
    default: return false;
    }
}

void Modify(AUIWindow *w, int row, int piece) {
    if (row == w->current.row && piece == w->current.piece) AUIWndPopupAtCurrent(w);
    else AUIDefaultModify(w, row, piece);
}

void PopupItem(AUIWindow *, int id, int row, int piece) {
    if (id == AUIPopupPrepareId) return;  // the items' states never change
    Log("popup " + std::to_string(id) + " row " + std::to_string(row) + " piece " + std::to_string(piece));
}

const AUIWindowInfo kRowsInfo = {
    Event, AUIDefaultRefresh, ToolsLine, PopupItem, AUIDefaultScroll, AUINoPaint, AUINoPaint,
    Modify, NumRows, AUIDefaultNextRow, AUINoNotify, 0, 2, row_popup,
};

void DemoMain() {
    if (!demo_rows::StartMain(MenuCommand, main_menu, 3)) return;
    if (tools_mode) {
        const GUIColourPair plain{0, 7}, lit{15, 1};
        GUIHotSpotTableSet(kSpotCount, kSpots);
        GUIToolBarCreate(AUIMainWindow()->gui, true, 0, 3, kToolButtons, &plain, &lit);
    }
    AUIWindowCreate c;
    AUIWndInitCreate(&c);
    c.info = &kRowsInfo;
    c.title = "Rows";
    c.titleRows = 1;
    c.guiStyle = static_cast<uint16_t>(GUIStyleFramed | GUIStyleSystemMenu | GUIStyleResize);
    c.area = GUIRect{static_cast<int16_t>(AUIUserExtent / 8), 0, static_cast<int16_t>(AUIUserExtent / 2),
                     static_cast<int16_t>(AUIUserExtent / 2)};
    rows_window = AUIWndCreate(c);
    if (rows_window == nullptr) return;
    AUIWndFirstCurrent(rows_window);
    AUIUpdateWindows();
    Log("ready");
}

}  // namespace

int main(int argc, char **argv) {
    demo_rows::count = 1000;
    demo_rows::special = 777;
    if (!demo_rows::ReadArguments(argc, argv)) return 1;
    for (int i = 1; i < argc; ++i) tools_mode = tools_mode || std::strcmp(argv[i], "--tools") == 0;
    GUIApplication app;
    app.appMain = DemoMain;
    GUISetApplication(app);
    int status = GUIMain(argc, argv);
    Log("exit " + std::to_string(status));
    demo_rows::CloseLog();
    return status;
}
