// The library's dialogs through real X input from xdotool: Alt and a
// control's mnemonic letter, a letter alone away from the edit field, and
// a list longer than its height scrolled by its bar.
#include "gui/windows/gui_win_dialog.h"
#include "tests/support/xdotool_fixture.h"

#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr int kEdit = 10, kVerbose = 11, kLeft = 12, kRight = 13, kList = 14, kOk = 1, kCancel = 2;
constexpr int kColumns = 40, kRows = 12, kListLines = 5, kListItems = 30;
constexpr int kMargin = 8, kRowGap = 4;  // the dialog's own layout

struct Script {
    std::string script;  // xdotool's commands, run by the shell once the dialog is open
    std::vector<int> offered;
};

bool Handler(GUIWinDialog &, int id, bool, void *data) {
    auto *run = static_cast<Script *>(data);
    if (id == 0) {
        std::string command = "(sleep 0.3; " + run->script + ") >/dev/null 2>&1 &";
        return std::system(command.c_str()) != 0;
    }
    run->offered.push_back(id);
    return id == kOk || id == kCancel;
}

GUIWinDialog Make(Script &run) {
    GUIWinDialog d;
    d.title = "Input";
    d.columns = kColumns;
    d.rows = kRows;
    d.handler = Handler;
    d.data = &run;
    d.cancelId = kCancel;
    d.controls = {
        {GUIWinControlKind::Static, -1, "&Name:", 1, 0, 8, 1},
        {GUIWinControlKind::Edit, kEdit, "", 10, 0, 20, 1},
        {GUIWinControlKind::Check, kVerbose, "&Verbose", 1, 2, 15, 1},
        {GUIWinControlKind::Radio, kLeft, "&Left", 1, 3, 15, 1},
        {GUIWinControlKind::Radio, kRight, "&Right", 1, 4, 15, 1},
        {GUIWinControlKind::List, kList, "", 1, 5, 30, kListLines},
        {GUIWinControlKind::DefaultButton, kOk, "&OK", 1, 11, 8, 1},
        {GUIWinControlKind::Button, kCancel, "&Cancel", 12, 11, 8, 1},
    };
    d.controls[3].checked = true;
    for (int i = 0; i < kListItems; ++i) d.controls[5].items.push_back("Item " + std::to_string(i));
    return d;
}

// Screen pixels of the list's scroll bar: the dialog is centred on the
// 800x600 screen with no window manager around it.
struct Bar {
    int x, top, bottom;
};

Bar ListBar() {
    int cw, ch;
    WlTextMetrics(&cw, &ch);
    int rh = ch + kRowGap;
    int left = (WlScreenWidth() - (kColumns * cw + 2 * kMargin)) / 2;
    int top = (WlScreenHeight() - (kRows * rh + 2 * kMargin)) / 2;
    int right = left + kMargin + 31 * cw;
    return Bar{right - 2 - kWlScrollBarSize / 2, top + kMargin + 5 * rh + 2, top + kMargin + 10 * rh - 2};
}

std::string Click(int x, int y) {
    return "xdotool mousemove " + std::to_string(x) + " " + std::to_string(y) + " click 1 && ";
}

using DialogInputTest = XdotoolTest;

TEST_F(DialogInputTest, MnemonicsPressCheckAndFocusTheirControls) {
    Script run;
    // Alt+V checks Verbose, Alt+R takes Right, Alt+N's label passes the
    // focus to the edit field after it; Alt+O presses OK.
    run.script = "xdotool key alt+v alt+r alt+n && xdotool type ab && xdotool key alt+o";
    GUIWinDialog d = Make(run);
    EXPECT_EQ(GUIRunDialogWin(d), kOk);
    EXPECT_EQ(GUIDialogControlWin(d, kEdit)->text, "ab");
    EXPECT_TRUE(GUIDialogControlWin(d, kVerbose)->checked);
    EXPECT_TRUE(GUIDialogControlWin(d, kRight)->checked);
    EXPECT_FALSE(GUIDialogControlWin(d, kLeft)->checked);
}

TEST_F(DialogInputTest, ListScrollsByArrowsAndPageWithoutChoosing) {
    Script run;
    Bar bar = ListBar();
    // Two clicks on the down arrow, one in the track just above it (below
    // the thumb): a page of five lines. Then C alone, the list having the
    // focus, presses Cancel.
    run.script = Click(bar.x, bar.bottom - 4) + Click(bar.x, bar.bottom - 4) + Click(bar.x, bar.bottom - 20) +
                 "xdotool sleep 0.1 key c";
    GUIWinDialog d = Make(run);
    EXPECT_EQ(GUIRunDialogWin(d), kCancel);
    const GUIWinControl *list = GUIDialogControlWin(d, kList);
    EXPECT_EQ(list->top, 7);
    EXPECT_EQ(list->selected, -1);
    EXPECT_EQ(run.offered, std::vector<int>{kCancel});
}

TEST_F(DialogInputTest, ListThumbDraggedToTheEndShowsTheLastPage) {
    Script run;
    Bar bar = ListBar();
    int thumb = bar.top + kWlScrollBarSize + kWlScrollBarSize / 2;
    run.script = "xdotool mousemove " + std::to_string(bar.x) + " " + std::to_string(thumb) + " mousedown 1 mousemove " +
                 std::to_string(bar.x) + " " + std::to_string(bar.bottom + 100) + " sleep 0.1 mouseup 1 sleep 0.1 key Escape";
    GUIWinDialog d = Make(run);
    EXPECT_EQ(GUIRunDialogWin(d), kCancel);
    EXPECT_EQ(GUIDialogControlWin(d, kList)->top, kListItems - kListLines);
}

// The down arrow held for a second: after its delay the list goes on
// scrolling a line at a time, and stops at the release.
TEST_F(DialogInputTest, ListArrowHeldRepeats) {
    Script run;
    Bar bar = ListBar();
    run.script = "xdotool mousemove " + std::to_string(bar.x) + " " + std::to_string(bar.bottom - 4) +
                 " mousedown 1 sleep 1 mouseup 1 sleep 0.3 key Escape";
    GUIWinDialog d = Make(run);
    EXPECT_EQ(GUIRunDialogWin(d), kCancel);
    int top = GUIDialogControlWin(d, kList)->top;
    EXPECT_GE(top, 5);
    EXPECT_LT(top, kListItems - kListLines);
}

}  // namespace

namespace {

constexpr int kThree = 20, kTwo = 21;

struct States {
    std::string script;
    std::vector<int> three, two;
};

bool RecordStates(GUIWinDialog &d, int id, bool, void *data) {
    auto *s = static_cast<States *>(data);
    if (id == 0) return std::system(("(sleep 0.3; " + s->script + ") >/dev/null 2>&1 &").c_str()) != 0;
    if (id == kThree) s->three.push_back(GUIDialogControlWin(d, kThree)->checked);
    if (id == kTwo) s->two.push_back(GUIDialogControlWin(d, kTwo)->checked);
    return false;
}

TEST_F(DialogInputTest, ThreeStateBoxCyclesAndPlainBoxToggles) {
    States s;
    s.script = "xdotool key space space space Tab space space Escape";
    GUIWinDialog d;
    d.title = "Boxes";
    d.columns = 30;
    d.rows = 3;
    d.handler = RecordStates;
    d.data = &s;
    d.cancelId = kCancel;
    d.controls = {{GUIWinControlKind::Check, kThree, "Three", 1, 0, 15, 1}, {GUIWinControlKind::Check, kTwo, "Two", 1, 1, 15, 1}};
    d.controls[0].threeState = true;
    EXPECT_EQ(GUIRunDialogWin(d), kCancel);
    EXPECT_EQ(s.three, (std::vector<int>{1, 2, 0}));
    EXPECT_EQ(s.two, (std::vector<int>{1, 0}));
}

}  // namespace
