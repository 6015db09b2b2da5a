// Multi-line edit fields of the windowed build's dialogs, driven by real X
// input (xdotool): lines broken and joined at the caret, Up and Down
// between lines, Return left to an owner that takes it, the lines shown
// one a row and scrolled by the field's bar; the text read back through
// the common control-text call, its lines joined by CR LF.
#include "gui/gui_dialog.h"
#include "gui/gui_events.h"
#include "gui/gui_input.h"
#include "gui/gui_message_box.h"
#include "gui/windows/gui_win_dialog.h"
#include "gui/windows/gui_win_window.h"
#include "tests/support/xdotool_fixture.h"
#include "platform/wl/wl_dialog.h"

#include <cstdlib>
#include <string>
#include <vector>

namespace {

enum : uint16_t { kCancel = 2, kLines = 10, kOk = 1 };
constexpr int kRowGap = 4;
constexpr GUIRect kArea{1000, 1000, 5000, 4000};
// The field: columns 2..21, rows 0..2.
constexpr int kFieldColumn = 2, kFieldWidth = 20, kFieldRows = 3;

constexpr int16_t Col(int n) { return static_cast<int16_t>(kGUIColumnUnits + n); }
constexpr int16_t Row(int n) { return static_cast<int16_t>(kGUIRowUnits + n); }

GUIControlInfo Info(uint16_t kind, uint16_t id, const char *text, int col, int row, int width, int height = 1) {
    GUIControlInfo c{};
    c.kind = kind;
    c.id = id;
    c.text = text;
    c.rect = GUIRect{Col(col), Row(row), Col(width), Row(height)};
    c.style = GUIControlTabStop;
    return c;
}

struct Scenario {
    const char *start;       // the field's text set as the dialog opens
    // xdotool's commands, made once the dialog is open (the cells are
    // measured in the layer's font).
    std::string (*script)();
    bool takeReturn = false;  // event 12 answers true for Return
    std::string text;        // the field's text as the dialog closes
    std::vector<int> keys;   // what event 12 carried
};
Scenario *scenario = nullptr;

// Screen pixels of a cell of the dialog, centred on the screen with no
// window manager around it.
std::string Click(int col, int row) {
    int cw, ch;
    WlTextMetrics(&cw, &ch);
    int left = (WlScreenWidth() - GUIWinUserToPixelsX(kArea.width)) / 2;
    int top = (WlScreenHeight() - GUIWinUserToPixelsY(kArea.height)) / 2;
    int m = GUIDialogMarginWin();
    int x = left + m + col * cw + cw / 2, y = top + m + row * (ch + kRowGap) + (ch + kRowGap) / 2;
    return "xdotool mousemove " + std::to_string(x) + " " + std::to_string(y) + " click 1 sleep 0.6; ";
}

bool Callback(GUIWindow *w, int event, void *param) {
    Scenario &s = *scenario;
    switch (event) {
    case GUIEventDialogInitialised: {
        EXPECT_TRUE(GUIControlSetText(w, kLines, s.start));
        std::string command = "(sleep 0.3; " + s.script() + "; xdotool key Escape) >/dev/null 2>&1 &";
        return std::system(command.c_str()) == 0;
    }
    case GUIEventDialogListKey: {
        auto *e = static_cast<GUIControlEvent *>(param);
        EXPECT_EQ(e->id, kLines);
        s.keys.push_back(e->key);
        return s.takeReturn && e->key == 13;
    }
    case GUIEventDialogClosing: {
        char *text = GUIControlTextCopy(w, kLines);
        s.text = text != nullptr ? text : "(null)";
        GUIMemFree(text);
        return true;
    }
    default: return false;
    }
}

void OpenDialog() {
    static const GUIControlInfo controls[] = {
        Info(GUIControlMultiLineEdit, kLines, "", kFieldColumn, 0, kFieldWidth, kFieldRows),
        Info(GUIControlDefaultButton, kOk, "OK", 2, 4, 8),
        Info(GUIControlPushButton, kCancel, "Cancel", 12, 4, 8),
    };
    GUICreateInfo info;
    info.title = "Lines";
    info.rect = kArea;
    info.callback = Callback;
    EXPECT_TRUE(GUIDialogFromControls(info, 3, controls));
}

class MultiLineEditTest : public XdotoolTest {
public:
    MultiLineEditTest() : XdotoolTest(false) {}
    static void Run(Scenario &s) {
        scenario = &s;
        char name[] = "test";
        char *argv[] = {name, nullptr};
        EXPECT_EQ(GUIMainWin(1, argv, OpenDialog), 0);
        scenario = nullptr;
    }
};

// The caret starts at the text's end. Up keeps the column where the line
// above is long enough and stops at its end where it is not; Return
// breaks the line at the caret; Backspace at a line's start joins it to
// the line before. Up, Return and Down each reach the owner first.
void EditLines(bool takeReturn, const char *expected) {
    auto keys = []() -> std::string {
        return "xdotool type x; xdotool key Up; xdotool type y; xdotool key Return; xdotool type z; "
               "xdotool key Down BackSpace BackSpace";
    };
    Scenario s{"ab\r\ncdef", keys, takeReturn, {}, {}};
    MultiLineEditTest::Run(s);
    EXPECT_EQ(s.text, expected);
    EXPECT_EQ(s.keys, (std::vector<int>{328, 13, 336}));
}

// One program run a test: the layer opens once in each process.
TEST_F(MultiLineEditTest, KeysEditLinesAtTheCaret) { EditLines(false, "aby\r\nzdefx"); }
// An owner taking Return keeps the line whole.
TEST_F(MultiLineEditTest, ReturnTakenByTheOwnerKeepsTheLine) { EditLines(true, "abyz\r\ncdx"); }

// Five lines in a three-row field: two presses on the bar's down arrow
// show lines 2..4, so a press on the first row puts the caret before
// line 2. Down at the last line and Up at the first stay.
TEST_F(MultiLineEditTest, LongTextScrollsByTheBar) {
    auto script = []() -> std::string {
        int lastColumn = kFieldColumn + kFieldWidth - 1, lastRow = kFieldRows - 1;
        return Click(lastColumn, lastRow) + Click(lastColumn, lastRow) + Click(kFieldColumn, 0) +
               "xdotool type Q; xdotool key Down Down Down Down; xdotool type E; "
               "xdotool key Up Up Up Up Up Up; xdotool type S";
    };
    Scenario s{"l0\r\nl1\r\nl2\r\nl3\r\nl4", script, false, {}, {}};
    Run(s);
    EXPECT_EQ(s.text, "l0S\r\nl1\r\nQl2\r\nl3\r\nlE4");
}

}  // namespace
