// aui-demo: list windows of the application UI library for the tests.
//   aui-demo [--events FILE] [--rows N]
//       a main window with a menu bar and a status line, and a list window
//       of N rows (100000 unless given): a number and a name per row, one
//       title row. Search > Find asks for a text in the search dialog and
//       searches as its button says, Next and Previous search again, Go to
//       asks for a row; typing matches the start of the names.
//       File > Open and Save As run the file dialog in the current
//       directory. What happens goes to FILE.
//   aui-demo --pieces [--events FILE]
//       instead of the rows, a window of drawn pieces: a tree with its
//       connectors and a glyph, a rule, two bars, vertical rules, a
//       button that turns the busy indication on and off, and a row wider
//       than the window. A drag with the left button selects.
//   aui-demo --toolbar [--events FILE]
//       the rows window with a floating tool bar of two buttons (Go and
//       Step) that log their commands.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <unistd.h>

#include "aui/aui.h"
#include "aui/aui_dialogs.h"
#include "aui/aui_search.h"
#include "aui/aui_search_dialog.h"
#include "aui/aui_services.h"
#include "aui/aui_status.h"
#include "aui/demo/aui_demo_rows.h"
#include "gui/demo/demo_terminal.h"
#include "gui/gui.h"
#include "gui/gui_events.h"
#include "gui/gui_file_dialog.h"
#include "gui/gui_services.h"
#include "ui/ui_host.h"

namespace {

using demo_rows::GetLine;
using demo_rows::kNamePiece;
using demo_rows::Log;
using demo_rows::NumRows;

enum MenuId : uint16_t {
    kFind = 5, kNext = 1, kPrevious = 2, kExit = 4, kOpen = 3, kSaveAs = 6, kGoTo = 7, kToolGo = 20, kToolStep = 21,
};
bool floating_tool_bar = false;
const GUIToolBarButton kToolButtons[] = {{"Go", 0, kToolGo, "Run on"}, {"Step", 0, kToolStep, "One step"}};
GUIMenuItem search_items[] = {
    {"&Find ...", kFind, 0, nullptr, 0, nullptr},
    {"&Next", kNext, 0, nullptr, 0, nullptr},
    {"&Previous", kPrevious, 0, nullptr, 0, nullptr},
    {"&Go to ...", kGoTo, 0, nullptr, 0, nullptr},
};
GUIMenuItem file_items[] = {
    {"&Open ...", kOpen, 0, nullptr, 0, nullptr},
    {"Save &As ...", kSaveAs, 0, nullptr, 0, nullptr},
    {"E&xit", kExit, 0, nullptr, 0, nullptr},
};
const char kFilters[] = "C sources\0*.c;*.h\0All files\0*\0";
// The rows window's popup, shown in the Window menu while it is current.
enum PopupId : uint16_t { kMark = 8, kCopyName = 9 };
GUIMenuItem row_popup[] = {
    {"&Mark row", kMark, 0, "Mark the current row", 0, nullptr},
    {"&Copy name", kCopyName, 0, "The selected name", 0, nullptr},
};
GUIMenuItem main_menu[] = {
    {"&File", 100, 0, nullptr, 3, file_items},
    {"&Search", 101, 0, nullptr, 4, search_items},
    {"&Window", 102, 0x40, nullptr, 0, nullptr},
};

void LogCurrent(AUIWindow *w, const char *what) { demo_rows::LogCurrent(w, what, true); }

// ---- the pieces window ----

bool pieces_mode = false;
bool busy = false;
const GUIHotSpotSource kGlyphs[] = {{0, "[-]"}, {0, "[+]"}};
const char kOpenGlyph[] = {1, 0};
AUIBarRecord bars{AUIBarShadowed, 10, 12, 0, AUIBarTwo};  // the second bar is 6 cells
constexpr uint16_t kSel = AUIPieceSelectable | AUIPieceSearchable;

struct DemoPiece {
    const char *text;
    int cells;  // indent in cells
    uint16_t flags;
    int extent;  // cells; -1 the rest of the row
    const char *hint;
};
const DemoPiece kTree[][3] = {
    {{kOpenGlyph, 1, AUIPieceHotSpot, 0, "Close the folder"}, {"project", 5, kSel, 0, ""}, {}},
    {{"", 2, AUIPieceTee, 0, ""}, {"alpha.c", 5, kSel, 0, ""}, {}},
    {{"", 2, AUIPieceCorner, 0, ""}, {"beta.c", 5, kSel, 0, ""}, {}},
    {{"", 1, AUIPieceRule, 20, ""}, {}, {}},
    {{reinterpret_cast<const char *>(&bars), 1, AUIPieceBar, 20, ""}, {}, {}},
    {{"", 1, AUIPieceVerticalRule, 0, ""}, {"column", 3, kSel, 0, ""}, {"", 10, AUIPieceVerticalRule, 0, ""}},
    {{"[ Busy ]", 1, AUIPieceButton, 0, "Show busy on the status line"}, {}, {}},
    {{"wide", 1, kSel, 0, ""}, {"far right piece", 60, kSel, 0, ""}, {}},
};
constexpr int kTreeRows = sizeof kTree / sizeof kTree[0];
constexpr int kBusyRow = 6;

bool PiecesLine(AUIWindow *w, int row, int piece, AUIPiece *out) {
    if (row < 0) {
        if (piece > 0) return false;
        out->text = " Pieces";
        out->flags = 0;
        return true;
    }
    if (row >= kTreeRows || piece >= 3 || kTree[row][piece].text == nullptr) return false;
    const DemoPiece &d = kTree[row][piece];
    out->text = d.text;
    out->indent = static_cast<int16_t>(d.cells * w->cellWidth);
    out->extent = static_cast<int16_t>(d.extent > 0 ? d.extent * w->cellWidth : d.extent);
    out->flags = d.flags;
    out->hint = d.hint;
    if (d.flags & AUIPieceHotSpot) out->length = 1;
    bars.secondLength = static_cast<int16_t>(6 * w->cellWidth);
    return true;
}

int PiecesRows(AUIWindow *) { return kTreeRows; }

bool Event(AUIWindow *w, int event, void *) {
    switch (event) {
    case AUIEventCurrentMoved:
    case GUIEventCreated:
        AUITypeAheadStart(w, kNamePiece);
        return true;
    default:
        return AUIBasicEvent(w, event, nullptr);
    }
}

AUIWindow *rows_window = nullptr;
AUIHistoryBuffer *history = nullptr;

void Search(int direction) {
    if (rows_window == nullptr) return;
    if (pieces_mode) rows_window->flags[0] |= AUIF1PressSelects;
    bool found = AUIWndSearch(rows_window, direction, false);
    LogCurrent(rows_window, found ? "found" : "not found");
}

bool MenuCommand(AUIWindow *, int id) {
    switch (id) {
    case kFind: {
        AUISearchDlgState state{rows_window, 0, history, rows_window->searchFlags};
        int direction = AUIDlgSearch(&state);
        Log("find " + std::to_string(direction) + " " + (rows_window->searchText != nullptr ? rows_window->searchText : ""));
        if (direction != 0) Search(direction);
        return true;
    }
    case kGoTo: demo_rows::GoToRow(rows_window, true); return true;
    case kNext: Search(1); return true;
    case kPrevious: Search(-1); return true;
    case kOpen:
    case kSaveAs: {
        char path[256] = "";
        bool chosen = GUIRunFileDialog(id == kOpen ? "Open" : "Save As", kFilters, path, sizeof path,
                                       id == kSaveAs ? GUIFileAskReplace : 0, id == kSaveAs);
        char here[256];
        Log(std::string(chosen ? "chose " : "no file ") + path);
        Log(std::string("cwd ") + (getcwd(here, sizeof here) != nullptr ? here : "?"));
        return true;
    }
    case kExit: GUIDestroyWindowFwd(nullptr); return true;
    case kToolGo:
    case kToolStep: Log("command " + std::to_string(id)); return true;
    default: return false;
    }
}

void Modify(AUIWindow *w, int row, int piece) {
    if (pieces_mode && row == kBusyRow) {
        busy = !busy;
        if (busy) AUIBusyOn();
        else AUIBusyOff();
        Log(std::string("busy ") + (busy ? "on" : "off"));
        return;
    }
    if (pieces_mode) {
        Log("modify row " + std::to_string(row) + " piece " + std::to_string(piece));
        return;
    }
    LogCurrent(w, "modify");
}

void PopupItem(AUIWindow *w, int id, int row, int piece) {
    Log("popup " + std::to_string(id) + " row " + std::to_string(row) + " piece " + std::to_string(piece) +
        " selected \"" + (w->selectedText != nullptr ? w->selectedText : "") + "\"");
}

const AUIWindowInfo kRowsInfo = {
    Event, AUIDefaultRefresh, GetLine, PopupItem, AUIDefaultScroll, AUINoPaint, AUINoPaint,
    Modify, NumRows, AUIDefaultNextRow, AUINoNotify, 0, 2, row_popup,
};

const AUIWindowInfo kPiecesInfo = {
    AUIBasicEvent, AUIDefaultRefresh, PiecesLine, PopupItem, AUIDefaultScroll, AUINoPaint, AUINoPaint,
    Modify, PiecesRows, AUIDefaultNextRow, AUINoNotify, 0, 2, row_popup,
};

void DemoMain() {
    if (!demo_rows::StartMain(MenuCommand, main_menu, 3)) return;
    history = AUIHistoryCreate();
    UIHostMouseOn(1);
    AUIWindowCreate c;
    AUIWndInitCreate(&c);
    c.info = &kRowsInfo;
    c.title = "Rows";
    if (pieces_mode) {
        GUIHotSpotTableSet(2, kGlyphs);
        c.info = &kPiecesInfo;
        c.title = "Pieces";
    }
    c.titleRows = 1;
    c.guiStyle = static_cast<uint16_t>(GUIStyleFramed | GUIStyleSystemMenu | GUIStyleMaximise | GUIStyleMinimise |
                                       GUIStyleResize);
    c.area = GUIRect{static_cast<int16_t>(AUIUserExtent / 8), 0, static_cast<int16_t>(AUIUserExtent / 2),
                     static_cast<int16_t>(AUIUserExtent * 3 / 4)};
    // Below the floating tool bar, which opens at the top left.
    if (floating_tool_bar) c.area.y = static_cast<int16_t>(AUIUserExtent / 5);
    rows_window = AUIWndCreate(c);
    if (rows_window == nullptr) return;
    if (pieces_mode) rows_window->flags[0] |= AUIF1PressSelects;
    AUIWndFirstCurrent(rows_window);
    if (floating_tool_bar) {
        const GUIColourPair plain{0, 7}, lit{15, 1};
        GUIToolBarCreate(AUIMainWindow()->gui, false, 1, 2, kToolButtons, &plain, &lit);
    }
    AUIUpdateWindows();
    UIRefreshArea(UIArea{0, 0, uiData->height, uiData->width});
    UIHostPresent();
    Log("ready");
}

void Shutdown() {
    demo::CloseScreen();
    Log("shutdown");
}

}  // namespace

int main(int argc, char **argv) {
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--pieces") == 0) pieces_mode = true;
        else if (std::strcmp(argv[i], "--toolbar") == 0) floating_tool_bar = true;
    demo_rows::count = 100000;
    demo_rows::special = 77777;
    if (!demo_rows::ReadArguments(argc, argv)) return 1;
    demo::Register(DemoMain, Shutdown);
    int status = GUIMain(argc, argv);
    demo_rows::CloseLog();
    return status;
}
