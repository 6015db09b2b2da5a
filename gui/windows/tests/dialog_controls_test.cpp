// Dialogs from control arrays in the windowed build: the events the
// dialog's callback hears from real X input (xdotool), the control
// operations and their refusals, and the dialog's size.
#include "gui/gui_dialog.h"
#include "gui/gui_events.h"
#include "gui/gui_input.h"
#include "gui/gui_message_box.h"
#include "gui/windows/gui_win_dialog.h"
#include "gui/windows/gui_win_window.h"
#include "tests/support/xdotool_fixture.h"
#include "platform/wl/wl_dialog.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace {

enum : uint16_t {
    kOk = 1, kCancel = 2, kZero = 0, kEdit = 10, kPlain = 11, kFirst = 13, kSecond = 14, kThird = 15, kOther = 16,
    kOtherChecked = 17, kList = 18, kCombo = 19, kStatic = 20, kHidden = 21, kDrop = 22, kSorted = 23, kSecret = 24, kRaw = 25, kKeyed = 26, kAdded = 30,
};
constexpr int kRowGap = 4;
constexpr GUIRect kArea{1000, 1000, 6000, 7000};

constexpr int16_t Col(int n) { return static_cast<int16_t>(kGUIColumnUnits + n); }
constexpr int16_t Row(int n) { return static_cast<int16_t>(kGUIRowUnits + n); }

GUIControlInfo Info(uint16_t kind, uint16_t id, const char *text, int col, int row, int width, uint32_t style = 0,
                    int height = 1, uint16_t flags = 0) {
    GUIControlInfo c{};
    c.kind = kind;
    c.id = id;
    c.text = text;
    c.rect = GUIRect{Col(col), Row(row), Col(width), Row(height)};
    c.style = style;
    c.flags = flags;
    return c;
}

const std::vector<GUIControlInfo> &Controls() {
    static const std::vector<GUIControlInfo> controls = {
        Info(GUIControlEditText, kEdit, "", 2, 0, 20),
        Info(GUIControlCheckBox, kPlain, "Plain", 2, 2, 12),
        Info(GUIControlRadioButton, kFirst, "First", 2, 4, 12, GUIControlGroup | GUIControlChecked),
        Info(GUIControlRadioButton, kSecond, "Second", 2, 5, 12),
        Info(GUIControlRadioButton, kThird, "Third", 2, 6, 12, GUIControlGroup),
        Info(GUIControlRadioButton, kOther, "Other", 2, 7, 12, GUIControlGroup),
        Info(GUIControlRadioButton, kOtherChecked, "Checked", 2, 8, 12, GUIControlGroup | GUIControlChecked),
        Info(GUIControlListBox, kList, "", 2, 9, 20, 0, 3),
        Info(GUIControlComboBox, kCombo, "", 24, 9, 10, 0, 3),
        Info(GUIControlStaticText, kStatic, "Label", 24, 0, 10),
        Info(GUIControlPushButton, kHidden, "Hidden", 24, 2, 10, 0, 1, GUIControlHidden),
        Info(GUIControlDropDownList, kDrop, "", 24, 4, 10, 0, 3),
        Info(GUIControlListBox, kSorted, "", 36, 4, 8, GUIControlSorted, 3),
        Info(GUIControlEditText, kSecret, "abc", 36, 8, 8, GUIControlPassword),
        Info(GUIControlStaticText, kRaw, "A&B", 36, 10, 8, GUIControlNoPrefix),
        Info(GUIControlListBox, kKeyed, "", 46, 4, 8, GUIControlWantKeys, 3),
        Info(GUIControlPushButton, kZero, "Zero", 2, 13, 8),
        Info(GUIControlDefaultButton, kOk, "OK", 12, 13, 8),
        Info(GUIControlPushButton, kCancel, "Cancel", 22, 13, 8),
    };
    return controls;
}

struct Seen {
    int event;
    int id;  // the control, the key (event 12) or -1
    bool operator==(const Seen &o) const { return event == o.event && id == o.id; }
};
void PrintTo(const Seen &s, std::ostream *os) { *os << "{" << s.event << ", " << s.id << "}"; }

struct Scenario {
    // xdotool's commands, made once the dialog is open (the cells are
    // measured in the layer's font).
    std::function<std::string()> script;
    bool takeReturn = false;  // event 12 answers true for Return
    void (*atOpen)(GUIWindow *) = nullptr;
    void (*onChanged)(GUIWindow *) = nullptr;  // when a control is left
    std::vector<Seen> seen;
    std::vector<GUIPoint> sizes;
    bool closeOn44 = false;
};
Scenario *scenario = nullptr;

// Screen pixels of a cell of the dialog: it is centred on the 800x600
// screen, with no window manager around it.
struct Cell {
    int x, y;
};
Cell At(int col, int row) {
    int cw, ch;
    WlTextMetrics(&cw, &ch);
    int left = (WlScreenWidth() - GUIWinUserToPixelsX(kArea.width)) / 2;
    int top = (WlScreenHeight() - GUIWinUserToPixelsY(kArea.height)) / 2;
    int m = GUIDialogMarginWin();
    return Cell{left + m + col * cw + cw / 2, top + m + row * (ch + kRowGap) + (ch + kRowGap) / 2};
}
std::string Move(int col, int row) {
    Cell c = At(col, row);
    return "xdotool mousemove " + std::to_string(c.x) + " " + std::to_string(c.y);
}
std::string Click(int col, int row, int button = 1) { return Move(col, row) + " click " + std::to_string(button) + "; "; }

bool Callback(GUIWindow *w, int event, void *param) {
    Scenario &s = *scenario;
    switch (event) {
    case GUIEventDialogInitialised: {
        if (s.atOpen != nullptr) s.atOpen(w);
        std::string command = "(sleep 0.3; " + s.script() + ") >/dev/null 2>&1 &";
        return std::system(command.c_str()) == 0;
    }
    case GUIEventListKey: {
        uint16_t code = static_cast<GUIKeyRecord *>(param)->code;
        s.seen.push_back({event, code});
        return code == 'a';
    }
    case GUIEventDialogListKey: {
        auto *e = static_cast<GUIControlEvent *>(param);
        s.seen.push_back({event, e->key});
        return s.takeReturn && e->key == 13;
    }
    case GUIEventControlClicked:
    case GUIEventControlDoubleClicked:
    case GUIEventControlChanged:
    case GUIEventControlRightClicked: {
        uint16_t id = static_cast<GUIControlEvent *>(param)->id;
        s.seen.push_back({event, id});
        if (event == GUIEventControlChanged && s.onChanged != nullptr) s.onChanged(w);
        if (event == GUIEventControlClicked && s.closeOn44 && (id == kOk || id == kAdded)) GUICloseDialog(w);
        return true;
    }
    case GUIEventResized: s.sizes.push_back(*static_cast<GUIPoint *>(param)); return true;
    case GUIEventLeftDown:
    case GUIEventLeftUp:
    case GUIEventRightDown:
    case GUIEventRightUp:
    case GUIEventDialogClosing:
    case GUIEventDestroyed: s.seen.push_back({event, -1}); return true;
    default: return false;
    }
}

// The controls' dialog, its events to `callback`.
void OpenControlsDialog(GUICallback callback) {
    GUICreateInfo info;
    info.title = "Controls";
    info.rect = kArea;
    info.callback = callback;
    const auto &c = Controls();
    EXPECT_TRUE(GUIDialogFromControls(info, static_cast<int>(c.size()), c.data()));
}

void RunDialog() { OpenControlsDialog(Callback); }

// GUIMainWin opens and closes the layer itself.
class DialogControlsTest : public XdotoolTest {
protected:
    DialogControlsTest() : XdotoolTest(false) {}
    // The scenario under a program whose body opens a dialog.
    static void Run(Scenario &s, void (*body)() = RunDialog) {
        scenario = &s;
        char name[] = "test";
        char *argv[] = {name, nullptr};
        EXPECT_EQ(GUIMainWin(1, argv, body), 0);
        scenario = nullptr;
    }
};

void FillLists(GUIWindow *w) {
    for (const char *t : {"one", "two", "three"}) GUIListAppendText(w, kList, t);
}

TEST_F(DialogControlsTest, InputGivesTheControlEvents) {
    Scenario s;
    s.takeReturn = true;
    s.atOpen = FillLists;
    // The edit field has the focus first: Return (taken) and Up reach the
    // owner, a press on the bare surface does not. Then the plain box,
    // the second radio button, right presses on a control with an id and
    // on one without, a list line, a button with id 0, presses on the
    // surface, Escape.
    s.script = [] {
        return "xdotool type ab; xdotool key Return Up; " + Click(36, 12) + Click(3, 2) + Click(3, 5) + Click(3, 2, 3) +
               Click(3, 13, 3) + Click(3, 10) + Click(3, 13) + Click(36, 12) + Click(36, 12, 3) +
               "xdotool sleep 0.2 key Escape";
    };
    Run(s);
    const std::vector<Seen> expected = {
        {GUIEventDialogListKey, 13}, {GUIEventDialogListKey, 328},
        {GUIEventControlChanged, kEdit}, {GUIEventControlClicked, kPlain},
        {GUIEventControlClicked, kSecond},
        {GUIEventControlRightClicked, kPlain},
        {GUIEventControlClicked, kList},
        {GUIEventControlChanged, kList}, {GUIEventControlClicked, kZero},
        {GUIEventLeftDown, -1}, {GUIEventLeftUp, -1}, {GUIEventRightDown, -1}, {GUIEventRightUp, -1},
        {GUIEventDialogClosing, -1}, {GUIEventDestroyed, -1},
    };
    EXPECT_EQ(s.seen, expected);
}

// Read as the dialog closes, before its controls go.
struct Closing {
    std::string edit;
    std::string drop, combo;
    bool first = false, second = false, third = false, other = false, otherChecked = false, plain = false;
    int choice = -2;
} closing;

bool ReadAtClose(GUIWindow *w, int event, void *param) {
    if (event == GUIEventDialogClosing) {
        char *text = GUIControlTextCopy(w, kEdit);
        closing.edit = text != nullptr ? text : "(null)";
        GUIMemFree(text);
        for (auto [id, out] : {std::pair{kDrop, &closing.drop}, std::pair{kCombo, &closing.combo}}) {
            text = GUIControlTextCopy(w, id);
            *out = text != nullptr ? text : "(null)";
            GUIMemFree(text);
        }
        closing.plain = GUIControlIsChecked(w, kPlain);
        closing.first = GUIControlIsChecked(w, kFirst);
        closing.second = GUIControlIsChecked(w, kSecond);
        closing.third = GUIControlIsChecked(w, kThird);
        closing.other = GUIControlIsChecked(w, kOther);
        closing.otherChecked = GUIControlIsChecked(w, kOtherChecked);
        closing.choice = GUIListChoice(w, kList);
    }
    return Callback(w, event, param);
}

void RunReadingDialog() { OpenControlsDialog(ReadAtClose); }

TEST_F(DialogControlsTest, CancelButtonClosesAsEscapeAndStatesStay) {
    Scenario s;
    s.atOpen = FillLists;
    // The plain box toggled twice, the second radio button then the third
    // (one group by its marks; the marked pair after it is another), the
    // list's third line, then the button with id 2.
    s.script = [] {
        return "xdotool type x; " + Click(3, 2) + "xdotool sleep 0.6; " + Click(3, 2) + Click(3, 5) + Click(3, 6) +
               Click(3, 11) + Click(23, 13);
    };
    closing = Closing{};
    Run(s, RunReadingDialog);
    EXPECT_EQ(closing.edit, "x");
    EXPECT_FALSE(closing.plain);
    EXPECT_FALSE(closing.first);
    EXPECT_FALSE(closing.second);
    EXPECT_TRUE(closing.third);
    EXPECT_FALSE(closing.other);
    EXPECT_TRUE(closing.otherChecked);
    EXPECT_EQ(closing.choice, 2);
    ASSERT_GE(s.seen.size(), 2u);
    // No click event for id 2: the dialog closes as Escape closes it.
    EXPECT_EQ(s.seen[s.seen.size() - 2], (Seen{GUIEventDialogClosing, -1}));
    EXPECT_EQ(s.seen.back(), (Seen{GUIEventDestroyed, -1}));
    for (const Seen &e : s.seen) EXPECT_FALSE(e.event == GUIEventControlClicked && e.id == kCancel);
}

// A default button added to the running dialog takes Return from the
// first; the edit field's owner declined the Return.
void AddDefault(GUIWindow *w) {
    GUIControlInfo added = Info(GUIControlDefaultButton, kAdded, "Added", 32, 13, 8);
    EXPECT_TRUE(GUIAddControl(added, w));
    EXPECT_FALSE(GUIAddControl(added, w));  // the id is taken
    EXPECT_TRUE(GUIIsControl(w, kAdded));
}

TEST_F(DialogControlsTest, ReturnNotTakenPressesTheAddedDefault) {
    Scenario s;
    s.atOpen = AddDefault;
    s.closeOn44 = true;
    s.script = [] { return std::string("xdotool key Return"); };
    Run(s);
    const std::vector<Seen> expected = {
        {GUIEventDialogListKey, 13}, {GUIEventControlClicked, kAdded}, {GUIEventDestroyed, -1}};
    EXPECT_EQ(s.seen, expected);
}

char *Text(GUIWindow *w, uint16_t id, int index) { return GUIListItemTextCopy(w, id, index); }
std::string Take(char *text) {
    std::string s = text != nullptr ? text : "(null)";
    GUIMemFree(text);
    return s;
}

struct Sized {
    int dialogWidth = 0, dialogHeight = 0, windowWidth = 0, windowHeight = 0;
} sized;

// The operations of lists, checks, focus and the control table, each with
// what it refuses; then the dialog closes.
void Operations(GUIWindow *w) {
    EXPECT_EQ(GUIListItemCount(w, kList), 0);
    EXPECT_EQ(GUIListChoice(w, kList), -1);
    for (const char *t : {"a", "b", "c"}) EXPECT_TRUE(GUIListAppendText(w, kList, t));
    EXPECT_TRUE(GUIListInsertText(w, kList, 0, "z"));
    EXPECT_FALSE(GUIListInsertText(w, kList, 5, "far"));
    EXPECT_TRUE(GUIListInsertText(w, kList, -1, "end"));
    EXPECT_EQ(GUIListItemCount(w, kList), 5);
    EXPECT_FALSE(GUIListDeleteItem(w, kList, 5));
    EXPECT_FALSE(GUIListDeleteItem(w, kList, -1));
    EXPECT_TRUE(GUIListDeleteItem(w, kList, 1));
    EXPECT_EQ(Take(Text(w, kList, 0)), "z");
    EXPECT_EQ(Take(Text(w, kList, 3)), "end");
    EXPECT_EQ(Take(Text(w, kList, 4)), "(null)");
    EXPECT_EQ(Take(Text(w, kList, -1)), "(null)");
    EXPECT_EQ(Take(GUIControlTextCopy(w, kList)), "(null)");
    EXPECT_TRUE(GUIListChoose(w, kList, 2));
    EXPECT_FALSE(GUIListChoose(w, kList, 4));
    EXPECT_EQ(GUIListChoice(w, kList), 2);
    EXPECT_EQ(Take(GUIControlTextCopy(w, kList)), "c");
    // An item inserted before the choice moves it; the chosen one deleted
    // leaves none.
    EXPECT_TRUE(GUIListInsertText(w, kList, 0, "y"));
    EXPECT_EQ(GUIListChoice(w, kList), 3);
    EXPECT_TRUE(GUIListDeleteItem(w, kList, 3));
    EXPECT_EQ(GUIListChoice(w, kList), -1);
    for (const char *t : {"d", "e", "f"}) GUIListAppendText(w, kList, t);
    // Numbers kept with the lines follow them.
    uintptr_t number = 0;
    EXPECT_TRUE(GUIListSetItemDataWin(w, kList, 1, 77));
    EXPECT_FALSE(GUIListSetItemDataWin(w, kList, 9, 1));
    EXPECT_TRUE(GUIListInsertText(w, kList, 0, "w"));
    EXPECT_TRUE(GUIListItemDataWin(w, kList, 2, &number));
    EXPECT_EQ(number, 77u);
    EXPECT_TRUE(GUIListDeleteItem(w, kList, 0));
    EXPECT_TRUE(GUIListItemDataWin(w, kList, 1, &number));
    EXPECT_EQ(number, 77u);
    EXPECT_FALSE(GUIListItemDataWin(w, kEdit, 0, &number));
    // A sorted list places each line, ignoring case.
    for (const char *t : {"pear", "Apple", "fig"}) GUIListAppendText(w, kSorted, t);
    EXPECT_EQ(Take(Text(w, kSorted, 0)), "Apple");
    EXPECT_EQ(Take(Text(w, kSorted, 2)), "pear");
    EXPECT_TRUE(GUIListSetTop(w, kList, 2));
    EXPECT_EQ(GUIListGetTop(w, kList), 2);
    EXPECT_FALSE(GUIListSetTop(w, kList, 40));
    EXPECT_TRUE(GUIListEmpty(w, kList));
    EXPECT_EQ(GUIListItemCount(w, kList), 0);
    EXPECT_EQ(GUIListChoice(w, kList), -1);
    // The combo box keeps a list; its first line shown is not asked for.
    EXPECT_TRUE(GUIListAppendText(w, kCombo, "red"));
    EXPECT_EQ(GUIListGetTop(w, kCombo), -1);
    EXPECT_FALSE(GUIListSetTop(w, kCombo, 0));
    EXPECT_TRUE(GUIControlSetText(w, kCombo, "typed"));
    EXPECT_EQ(Take(GUIControlTextCopy(w, kCombo)), "typed");
    EXPECT_TRUE(GUIListChoose(w, kCombo, 0));
    EXPECT_EQ(Take(GUIControlTextCopy(w, kCombo)), "red");
    // Controls of the wrong kind and ids not in the dialog.
    for (uint16_t id : {uint16_t{kEdit}, uint16_t{kOk}, uint16_t{kStatic}, uint16_t{99}}) {
        SCOPED_TRACE(id);
        EXPECT_FALSE(GUIListAppendText(w, id, "x"));
        EXPECT_FALSE(GUIListInsertText(w, id, -1, "x"));
        EXPECT_FALSE(GUIListDeleteItem(w, id, 0));
        EXPECT_FALSE(GUIListEmpty(w, id));
        EXPECT_FALSE(GUIListChoose(w, id, 0));
        EXPECT_EQ(GUIListChoice(w, id), -1);
        EXPECT_EQ(GUIListGetTop(w, id), -1);
        EXPECT_EQ(GUIListItemCount(w, id), 0);
        EXPECT_EQ(Take(Text(w, id, 0)), "(null)");
    }
    EXPECT_FALSE(GUIControlSetText(w, 99, "x"));
    EXPECT_FALSE(GUIControlSetChecked(w, kOk, 1));
    EXPECT_FALSE(GUILimitText(w, kList, 3));
    EXPECT_EQ(Take(GUIControlTextCopy(w, kEdit)), "(null)");
    // Checks: the initially checked radio button, the rule on setting.
    EXPECT_TRUE(GUIControlIsChecked(w, kFirst));
    EXPECT_TRUE(GUIControlSetChecked(w, kThird, 1));
    EXPECT_FALSE(GUIControlIsChecked(w, kFirst));
    EXPECT_TRUE(GUIControlIsChecked(w, kOtherChecked));
    EXPECT_TRUE(GUIControlSetChecked(w, kPlain, 2));
    EXPECT_TRUE(GUIControlIsChecked(w, kPlain));
    // Focus: an edit field, not a static text or a hidden control.
    uint16_t focus = 0;
    EXPECT_TRUE(GUIFocusControl(w, kList));
    EXPECT_TRUE(GUIGetFocusControl(w, &focus));
    EXPECT_EQ(focus, kList);
    EXPECT_FALSE(GUIFocusControl(w, kStatic));
    EXPECT_FALSE(GUIFocusControl(w, kHidden));
    EXPECT_TRUE(GUIGetFocusControl(w, &focus));
    EXPECT_EQ(focus, kList);
    // The table of controls, newest first.
    GUIControlClass kind;
    EXPECT_TRUE(GUIGetControlClass(w, kCombo, &kind));
    EXPECT_EQ(kind, GUIControlComboBox);
    EXPECT_FALSE(GUIGetControlClass(w, 99, &kind));
    std::vector<uint16_t> ids;
    GUIEnumControls(w, [](GUIWindow *, uint16_t id, void *data) { static_cast<std::vector<uint16_t> *>(data)->push_back(id); },
                    &ids);
    ASSERT_EQ(ids.size(), Controls().size());
    EXPECT_EQ(ids.front(), kCancel);
    EXPECT_EQ(ids.back(), kEdit);
    EXPECT_TRUE(GUIDeleteControl(w, kCombo));
    EXPECT_FALSE(GUIIsControl(w, kCombo));
    EXPECT_FALSE(GUIDeleteControl(w, kCombo));
    EXPECT_TRUE(GUIGetFocusControl(w, &focus));
    EXPECT_EQ(focus, kList);
    // The dialog is the focused window now; a window of the same area.
    WlRect r;
    if (WlGetWindowRect(WlGetFocus(), &r)) {
        sized.dialogWidth = r.right - r.left;
        sized.dialogHeight = r.bottom - r.top;
    }
    GUICreateInfo info;
    info.title = "Same";
    info.rect = kArea;
    info.callback = [](GUIWindow *, int, void *) { return true; };
    GUIWindow *same = GUICreateWindow(info);
    if (same != nullptr && WlGetWindowRect(GUIWinRecordOfWindow(same)->outer, &r)) {
        sized.windowWidth = r.right - r.left;
        sized.windowHeight = r.bottom - r.top;
    }
    GUIDestroyWindowFwd(same);
    // A dialog resource the program does not have opens nothing.
    EXPECT_FALSE(GUIDialogFromResource(info, 4321));
    GUICloseDialog(w);
}

TEST_F(DialogControlsTest, OperationsAnswerAndRefuse) {
    Scenario s;
    s.atOpen = Operations;
    s.script = [] { return std::string("true"); };
    sized = Sized{};
    Run(s);
    EXPECT_GT(sized.dialogWidth, 0);
    EXPECT_EQ(sized.dialogWidth, sized.windowWidth);
    EXPECT_EQ(sized.dialogHeight, sized.windowHeight);
}

}  // namespace

namespace {

void FillDrops(GUIWindow *w) {
    for (const char *t : {"red", "green", "blue"}) GUIListAppendText(w, kDrop, t);
    for (const char *t : {"x", "y", "z"}) GUIListAppendText(w, kCombo, t);
}

TEST_F(DialogControlsTest, DropDownAndComboChooseTheirLines) {
    Scenario s;
    s.atOpen = FillDrops;
    // The drop-down's field drops its lines: the second is chosen, Down
    // takes the third. The combo box's arrow drops its lines: the second
    // goes to its field, a letter is typed, Down chooses the third.
    s.script = [] {
        return Click(25, 4) + Click(25, 6) + "xdotool key Down; " + Click(33, 9) + Click(25, 11) +
               "xdotool type q; xdotool key Down; xdotool sleep 0.1 key Escape";
    };
    closing = Closing{};
    Run(s, RunReadingDialog);
    const std::vector<Seen> expected = {
        {GUIEventControlChanged, kEdit},
        {GUIEventControlClicked, kDrop}, {GUIEventControlClicked, kDrop}, {GUIEventControlChanged, kDrop},
        {GUIEventControlClicked, kCombo}, {GUIEventDialogListKey, 336}, {GUIEventControlClicked, kCombo},
        {GUIEventDialogClosing, -1}, {GUIEventDestroyed, -1},
    };
    EXPECT_EQ(s.seen, expected);
    EXPECT_EQ(closing.drop, "blue");
    EXPECT_EQ(closing.combo, "z");
}

}  // namespace

namespace {

std::string dump_path, dump_at_close;

WlResult RedPlain(unsigned message, WlParam wparam, WlParam lparam) {
    if (message != WM_CTLCOLOR || WlLowWord(lparam) != kPlain || WlHighWord(lparam) != CTLCOLOR_BTN) return 0;
    WlSetTextColor(static_cast<WlDC>(wparam), WlRGB(0xFF, 0, 0));
    return 1;
}

bool ReadDumpAtClose(GUIWindow *w, int event, void *param) {
    if (event == GUIEventDialogClosing) {
        std::FILE *f = std::fopen(dump_path.c_str(), "r");
        char line[512];
        while (f != nullptr && std::fgets(line, sizeof line, f) != nullptr) dump_at_close += line;
        if (f != nullptr) std::fclose(f);
    }
    return Callback(w, event, param);
}

void RunDumpedDialog() { OpenControlsDialog(ReadDumpAtClose); }

TEST_F(DialogControlsTest, ControlColourHookPaintsOneControl) {
    char folder[] = "/tmp/dialog_colour_XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    dump_path = std::string(folder) + "/dump";
    dump_at_close.clear();
    setenv("WL_DUMP", dump_path.c_str(), 1);
    GUISetControlColourHookWin(RedPlain);
    Scenario s;
    s.script = [] { return std::string("xdotool sleep 0.3 key Escape"); };
    Run(s, RunDumpedDialog);
    GUISetControlColourHookWin(nullptr);
    unsetenv("WL_DUMP");
    std::remove(dump_path.c_str());
    rmdir(folder);
    EXPECT_NE(dump_at_close.find("fg=#ff0000 bg=#c0c0c0 \"[ ] Plain\""), std::string::npos) << dump_at_close;
    EXPECT_NE(dump_at_close.find("fg=#000000 bg=#c0c0c0 \"( ) Second\""), std::string::npos);
    // A static text without hot-key marks shows its '&'; a password field
    // shows only stars.
    EXPECT_NE(dump_at_close.find("\"A&B\""), std::string::npos);
    EXPECT_NE(dump_at_close.find("\"***\""), std::string::npos);
    EXPECT_EQ(dump_at_close.find("\"abc\""), std::string::npos);
}

}  // namespace

namespace {

TEST_F(DialogControlsTest, ResizedDialogTellsItsSizeInUserUnits) {
    Scenario s;
    static GUIPoint expected;
    s.script = [] {
        expected = GUIPoint{static_cast<int16_t>(GUIWinPixelsToUserX(500)), static_cast<int16_t>(GUIWinPixelsToUserY(400))};
        return std::string("xdotool search --name '^Controls$' windowsize 500 400; xdotool sleep 0.3 key Escape");
    };
    Run(s);
    ASSERT_EQ(s.sizes.size(), 1u);
    EXPECT_EQ(s.sizes[0].x, expected.x);
    EXPECT_EQ(s.sizes[0].y, expected.y);
}

}  // namespace

namespace {

// Many controls added while the edit field is left: the press that left
// it still reaches the box it was on.
void AddMany(GUIWindow *w) {
    for (uint16_t id = 40; id < 80; ++id) GUIAddControl(Info(GUIControlPushButton, id, "More", 40, 0, 1), w);
}

TEST_F(DialogControlsTest, ControlsAddedWhileOneIsLeftKeepThePress) {
    Scenario s;
    s.onChanged = AddMany;
    s.script = [] { return Click(3, 2) + "xdotool sleep 0.1 key Escape"; };
    Run(s);
    const std::vector<Seen> expected = {{GUIEventControlChanged, kEdit}, {GUIEventControlClicked, kPlain},
                                        {GUIEventDialogClosing, -1}, {GUIEventDestroyed, -1}};
    EXPECT_EQ(s.seen, expected);
}

}  // namespace

namespace {

void FocusKeyed(GUIWindow *w) {
    for (const char *t : {"k1", "k2"}) GUIListAppendText(w, kKeyed, t);
    GUIFocusControl(w, kKeyed);
}

// A list that wants its keys offers them first: a key its owner takes
// goes no further, one it declines moves the list as ever.
TEST_F(DialogControlsTest, ListWantingKeysOffersThemFirst) {
    Scenario s;
    s.atOpen = FocusKeyed;
    s.script = [] { return std::string("xdotool key a Down; xdotool sleep 0.1 key Escape"); };
    Run(s);
    const std::vector<Seen> expected = {{GUIEventListKey, 'a'}, {GUIEventListKey, 336}, {GUIEventControlClicked, kKeyed},
                                        {GUIEventDialogClosing, -1}, {GUIEventDestroyed, -1}};
    EXPECT_EQ(s.seen, expected);
}

}  // namespace

namespace {

const GUIControlInfo kStops[] = {
    Info(GUIControlEditText, kEdit, "", 2, 0, 20, GUIControlTabStop),
    Info(GUIControlCheckBox, kPlain, "Plain", 2, 2, 12),
    Info(GUIControlPushButton, kZero, "Zero", 2, 4, 8, GUIControlTabStop),
};

void RunStopsDialog() {
    GUICreateInfo info;
    info.title = "Stops";
    info.rect = kArea;
    info.callback = Callback;
    EXPECT_TRUE(GUIDialogFromControls(info, 3, kStops));
}

// Tab passes over a control that is no tab stop: Space then presses the
// button, not the box.
TEST_F(DialogControlsTest, TabGoesThroughTheTabStops) {
    Scenario s;
    s.script = [] { return std::string("xdotool key Tab space; xdotool sleep 0.1 key Escape"); };
    Run(s, RunStopsDialog);
    const std::vector<Seen> expected = {{GUIEventControlChanged, kEdit}, {GUIEventControlClicked, kZero},
                                        {GUIEventDialogClosing, -1}, {GUIEventDestroyed, -1}};
    EXPECT_EQ(s.seen, expected);
}

}  // namespace
