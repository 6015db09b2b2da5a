// Gui dialogs on a fake terminal: every control kind built from an array
// and from a DIALOG template, the controls' texts and check states, list
// items, the events a dialog sends, and the message box's lines.
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "gui/gui_colour_set.h"
#include "gui/gui_dialog.h"
#include "gui/gui_dialog_internal.h"
#include "gui/gui_events.h"
#include "gui/gui_file_dialog.h"
#include "gui/gui_message_box.h"
#include "gui/tests/gui_fixture.h"

namespace {

// Opens dialogs on a fake terminal and checks what they hold, draw, send and answer. Most tests
// hand their checks to Proc as a function in a DialogRun, which travels through the window's extra
// pointer; Proc runs it on the initialised event, while the controls exist, and then normally
// closes the dialog. The event log in the same DialogRun is compared once the call has returned.
// Keys have to be queued with Type before the call that opens a dialog, because that call comes
// back only after the dialog has closed. The template tests decode bytes built in memory and open
// no window.
enum : uint16_t {
    kOk = 1, kCancel = 2, kRadioA = 3, kRadioB = 4, kRadioC = 5, kCheck = 6, kDrop = 7, kEdit = 8, kPassword = 9,
    kList = 10, kStatic = 11, kGroup = 12, kCombo = 13, kMulti = 14,
};

// Row, column, height, width in cells (one user unit per cell here).
GUIControlInfo Control(uint16_t kind, const char *text, int row, int col, int h, int w, uint32_t style, uint16_t id) {
    GUIControlInfo c{};
    c.kind = kind;
    c.text = text;
    // The arguments come as row, column, height, width, but GUIRect takes x, y, width, height, so
    // both pairs swap here: row 1, column 24, height 5, width 14 becomes {24, 1, 14, 5}.
    c.rect = GUIRect{static_cast<int16_t>(col), static_cast<int16_t>(row), static_cast<int16_t>(w), static_cast<int16_t>(h)};
    c.style = style;
    c.id = id;
    return c;
}

// The order matters to several tests. Enumeration is expected to run from the last entry back to
// the first, and entry 12 is picked by index as a valid button. The group flags on Alpha and Gamma
// mark the first and last button of one radio run, with Beta inside it. A new entry also changes
// the count of 14 that the tests pass along with the array.
const GUIControlInfo kEveryKind[] = {
    Control(GUIControlGroupBox, "Group", 0, 0, 5, 20, 0, kGroup),
    Control(GUIControlRadioButton, "&Alpha", 1, 1, 1, 12, GUIControlGroup, kRadioA),
    Control(GUIControlRadioButton, "&Beta", 2, 1, 1, 12, GUIControlChecked | GUIControlAutomatic, kRadioB),
    Control(GUIControlRadioButton, "&Gamma", 3, 1, 1, 12, GUIControlGroup, kRadioC),
    Control(GUIControlCheckBox, "&Check", 6, 1, 1, 12, GUIControlChecked | GUIControlAutomatic, kCheck),
    Control(GUIControlDropDownList, nullptr, 7, 1, 4, 12, 0, kDrop),
    Control(GUIControlEditText, "start", 9, 1, 1, 12, GUIControlFocus, kEdit),
    Control(GUIControlEditText, "secret", 10, 1, 1, 12, GUIControlPassword, kPassword),
    Control(GUIControlListBox, nullptr, 1, 24, 5, 14, 0, kList),
    Control(GUIControlStaticText, "Static", 8, 24, 1, 10, 0, kStatic),
    Control(GUIControlComboBox, "combo", 9, 24, 4, 12, 0, kCombo),
    Control(GUIControlMultiLineEdit, "a\r\nb", 11, 24, 3, 12, 0, kMulti),
    Control(GUIControlDefaultButton, "OK", 12, 2, 1, 8, 0, kOk),
    Control(GUIControlPushButton, "Cancel", 12, 12, 1, 10, 0, kCancel),
};

// The state of one dialog run. The test owns it on its stack and the window only holds its
// address, so it has to outlive the dialog. With close_at_init left true the dialog ends by itself
// and needs no typed keys; a test that types sets it to false.
struct DialogRun {
    std::vector<std::string> events;
    std::function<void(GUIWindow *)> on_init;
    bool close_at_init = true;
};

// Logs each event as its number, followed by a colon and the control id when a parameter comes
// with it: "43:8" is event 43 from kEdit. The destroyed event is logged bare, and its parameter is
// not read as a control event.
bool Proc(GUIWindow *w, int event, void *param) {
    DialogRun &run = *static_cast<DialogRun *>(GUIGetExtra(w));
    std::string e = std::to_string(event);
    if (param != nullptr && event != GUIEventDestroyed) e += ":" + std::to_string(static_cast<GUIControlEvent *>(param)->id);
    // The event is logged before on_init runs, so events that on_init itself sets off, such as the
    // focus change, come after the "2" in the log.
    run.events.push_back(e);
    if (event == GUIEventDialogInitialised) {
        if (run.on_init) run.on_init(w);
        if (run.close_at_init) GUICloseDialog(w);
    }
    // Only the OK button closes the dialog from here; clicks on other controls are just logged.
    if (event == GUIEventControlClicked && static_cast<GUIControlEvent *>(param)->id == kOk) GUICloseDialog(w);
    return true;
}

// Returns a control's text and frees the copy the library made. A null copy becomes "(null)",
// which keeps "no text" apart from an empty text: a cleared static gives "", a list without items
// gives "(null)".
std::string Text(GUIWindow *w, uint16_t id) {
    char *t = GUIControlTextCopy(w, id);
    std::string s = t != nullptr ? t : "(null)";
    GUIMemFree(t);
    return s;
}

// The same for one list item. The overload further down with eight parameters builds template
// bytes and is unrelated.
std::string Item(GUIWindow *w, uint16_t id, int i) {
    char *t = GUIListItemTextCopy(w, id, i);
    std::string s = t != nullptr ? t : "(null)";
    GUIMemFree(t);
    return s;
}

class GuiDialog : public GuiTest {
protected:
    // Returns the library's verdict on whether the dialog could be built and run. The caller gives
    // the count because the array arrives as a bare pointer. The dialog is 44 cells wide, which is
    // the limit the tests for controls that do not fit rely on.
    bool RunDialog(DialogRun &run, const GUIControlInfo *controls, int count) {
        GUICreateInfo info;
        info.title = "Every control";
        info.rect = GUIRect{10, 3, 44, 16};
        info.callback = Proc;
        info.extra = &run;
        return GUIDialogFromControls(info, count, controls);
    }
};

TEST_F(GuiDialog, EveryControlKindHoldsAndReturnsItsContents) {
    DialogRun run;
    run.on_init = [](GUIWindow *w) {
        // Texts: labels, edit buffers (the password's real text), statics.
        EXPECT_EQ(Text(w, kEdit), "start");
        EXPECT_EQ(Text(w, kPassword), "secret");
        EXPECT_EQ(Text(w, kStatic), "Static");
        EXPECT_EQ(Text(w, kRadioA), "&Alpha");
        EXPECT_EQ(Text(w, kCombo), "combo");
        EXPECT_TRUE(GUIControlSetText(w, kEdit, "changed"));
        EXPECT_EQ(Text(w, kEdit), "changed");
        EXPECT_TRUE(GUIControlClearText(w, kStatic));
        EXPECT_EQ(Text(w, kStatic), "");
        // A list box takes no text of its own, and 99 is an id no control has; both are refused
        // rather than ignored.
        EXPECT_FALSE(GUIControlSetText(w, kList, "x"));
        EXPECT_FALSE(GUIControlSetText(w, 99, "x"));

        // One radio group of three: B starts checked; checking C clears it.
        EXPECT_FALSE(GUIControlIsChecked(w, kRadioA));
        EXPECT_TRUE(GUIControlIsChecked(w, kRadioB));
        EXPECT_TRUE(GUIControlSetChecked(w, kRadioC, 1));
        EXPECT_FALSE(GUIControlIsChecked(w, kRadioB));
        EXPECT_TRUE(GUIControlIsChecked(w, kRadioC));
        // A checked radio button can be cleared directly, without another one being checked in its
        // place.
        EXPECT_TRUE(GUIControlSetChecked(w, kRadioC, 0));
        EXPECT_FALSE(GUIControlIsChecked(w, kRadioC));
        // The check box starts checked; 2 counts as 1.
        EXPECT_TRUE(GUIControlIsChecked(w, kCheck));
        EXPECT_TRUE(GUIControlSetChecked(w, kCheck, 2));
        EXPECT_TRUE(GUIControlIsChecked(w, kCheck));
        EXPECT_TRUE(GUIControlSetChecked(w, kCheck, 0));
        EXPECT_FALSE(GUIControlIsChecked(w, kCheck));

        // The multi-line edit is one item per CR LF piece.
        EXPECT_EQ(GUIListItemCount(w, kMulti), 2);
        // "a\r\nb" is split into "a" and "b", so index 1 is the second piece.
        EXPECT_EQ(Item(w, kMulti, 1), "b");

        // Focus, classes, enumeration from the last control added.
        uint16_t focus = 0;
        // The focus starts on kEdit because its entry carries GUIControlFocus, not because of its
        // place in the array.
        EXPECT_TRUE(GUIGetFocusControl(w, &focus));
        EXPECT_EQ(focus, kEdit);
        // This move is what puts "43:8" into the event log compared after the dialog has closed.
        EXPECT_TRUE(GUIFocusControl(w, kList));
        EXPECT_TRUE(GUIGetFocusControl(w, &focus));
        EXPECT_EQ(focus, kList);
        GUIControlClass kind;
        EXPECT_TRUE(GUIGetControlClass(w, kCombo, &kind));
        EXPECT_EQ(kind, GUIControlComboBox);
        EXPECT_FALSE(GUIIsControl(w, 99));
        std::vector<uint16_t> ids;
        GUIEnumControls(w, [](GUIWindow *, uint16_t id, void *d) { static_cast<std::vector<uint16_t> *>(d)->push_back(id); },
                        &ids);
        // A fatal check, because front and back on an empty vector would be undefined.
        ASSERT_EQ(ids.size(), 14u);
        EXPECT_EQ(ids.front(), kCancel);
        EXPECT_EQ(ids.back(), kGroup);
        GUIRect r;
        EXPECT_TRUE(GUIGetControlRect(w, kStatic, &r));
        EXPECT_EQ(r.x, 24);
        EXPECT_EQ(r.y, 8);
        // Column 40 plus width 10 ends at 50, beyond the 44 cells of the dialog. The move below
        // keeps column 24 and ends at 34, so it is accepted.
        EXPECT_FALSE(GUISetControlRect(w, kStatic, GUIRect{40, 8, 10, 1}));  // past the right edge
        EXPECT_TRUE(GUISetControlRect(w, kStatic, GUIRect{24, 7, 10, 1}));
    };
    // The checks above have all run by the time this returns, since Proc calls them before it
    // closes the dialog.
    ASSERT_TRUE(RunDialog(run, kEveryKind, 14));
    // Moving the focus off the edit field told the procedure.
    EXPECT_EQ(run.events, (std::vector<std::string>{"2", "43:8", "40"}));
}

TEST_F(GuiDialog, ListsHoldTheirItemsAndNeverReadPastTheEnd) {
    DialogRun run;
    run.on_init = [](GUIWindow *w) {
        // The three list classes have to behave alike, so one sequence runs on each; the trace
        // names the id that failed.
        for (uint16_t id : {kList, kDrop, kCombo}) {
            SCOPED_TRACE(id);
            // A fresh list: no items, choice 0 (not -1).
            EXPECT_EQ(GUIListItemCount(w, id), 0);
            EXPECT_EQ(GUIListChoice(w, id), 0);
            EXPECT_EQ(Item(w, id, 0), "(null)");
            EXPECT_TRUE(GUIListAppendText(w, id, "b"));
            EXPECT_TRUE(GUIListInsertText(w, id, 0, "a"));
            // An index of -1 appends. The list grows from "b" to "a,b", then "a,b,d", and
            // inserting at 2 puts "c" before "d" to give "a,b,c,d".
            EXPECT_TRUE(GUIListInsertText(w, id, -1, "d"));
            EXPECT_TRUE(GUIListInsertText(w, id, 2, "c"));
            static const char *const more[] = {"e", nullptr};
            // The library asks the function for items 0 and 1 and passes the array back as d. The
            // const_cast is there only because that parameter is a plain void pointer; the
            // function restores the const and writes nothing.
            EXPECT_TRUE(GUIListAddItems(w, id, 2, [](void *d, int i) { return static_cast<const char *const *>(d)[i]; },
                                        const_cast<char **>(more)));
            ASSERT_EQ(GUIListItemCount(w, id), 6);
            std::string all;
            for (int i = 0; i < 6; ++i) all += Item(w, id, i) + ",";
            EXPECT_EQ(all, "a,b,c,d,e,,");  // a null text is an empty item
            // Beyond the end: nothing, whatever the index.
            EXPECT_EQ(Item(w, id, 6), "(null)");
            EXPECT_EQ(Item(w, id, 1000), "(null)");
            EXPECT_EQ(Item(w, id, -1), "(null)");
            // Choosing the count is accepted, one more refused.
            EXPECT_TRUE(GUIListChoose(w, id, 6));
            EXPECT_FALSE(GUIListChoose(w, id, 7));
            EXPECT_TRUE(GUIListChoose(w, id, 5));
            // Index 6 equals the count. Choosing accepts that value, but deleting needs an item
            // that exists.
            EXPECT_FALSE(GUIListDeleteItem(w, id, 6));
            // Deleting the chosen last item makes the choice 0.
            EXPECT_TRUE(GUIListDeleteItem(w, id, 5));
            EXPECT_EQ(GUIListChoice(w, id), 0);
            EXPECT_TRUE(GUIListChoose(w, id, 2));
            // The text of a list control is that of its chosen item, here index 2 of "a,b,c,d,e".
            EXPECT_EQ(Text(w, id), "c");
            EXPECT_TRUE(GUIListEmpty(w, id));
            EXPECT_EQ(GUIListItemCount(w, id), 0);
            EXPECT_EQ(Text(w, id), id == kCombo ? "(null)" : "(null)");
        }
        // An edit field has no list, which -1 tells apart from the 0 that an empty list gives.
        EXPECT_EQ(GUIListChoice(w, kEdit), -1);
        EXPECT_FALSE(GUIListAppendText(w, kEdit, "x"));
        EXPECT_EQ(GUIListGetTop(w, kDrop), -1);  // no drop-down open
        EXPECT_EQ(GUIListGetTop(w, kList), 0);
    };
    ASSERT_TRUE(RunDialog(run, kEveryKind, 14));
}

TEST_F(GuiDialog, AScrollBarCannotBeBuilt) {
    DialogRun run;
    // A valid OK button stands first, so the scroll bar alone can be the reason for the refusal.
    GUIControlInfo controls[] = {kEveryKind[12], Control(GUIControlScrollBar, nullptr, 1, 1, 5, 1, 0, 20)};
    EXPECT_FALSE(RunDialog(run, controls, 2));
    EXPECT_TRUE(run.events.empty());
    // A control that does not fit fails the same way.
    GUIControlInfo wide[] = {Control(GUIControlStaticText, "x", 1, 30, 1, 20, 0, 20)};
    // Column 30 plus width 20 ends at 50 in a dialog 44 wide. The empty log shows that the
    // procedure was not called even once.
    EXPECT_FALSE(RunDialog(run, wide, 1));
    EXPECT_TRUE(run.events.empty());
}

TEST_F(GuiDialog, TypingAndTheDefaultButtonReachTheProcedure) {
    DialogRun run;
    // The dialog has to stay open after its first event so that it reads the queued keys.
    run.close_at_init = false;
    std::string typed;
    // Without this the field would still hold "start" from the array, and the text read back would
    // not be just the typed letters.
    run.on_init = [](GUIWindow *w) { GUIControlClearText(w, kEdit); };
    // Typed text goes to the focus field; Up in an edit field is event 12;
    // Enter presses the default button.
    Type("xyz\x1b[A\r");
    struct Keep {
        // Reads the edit field on a click and only then passes the event to Proc, which closes the
        // dialog when the button is OK. That order puts "text xyz" ahead of "44:1" in the log.
        static bool Proc2(GUIWindow *w, int event, void *param) {
            DialogRun &run = *static_cast<DialogRun *>(GUIGetExtra(w));
            if (event == GUIEventControlClicked) {
                char *t = GUIControlTextCopy(w, kEdit);
                run.events.push_back(std::string("text ") + (t != nullptr ? t : ""));
                GUIMemFree(t);
            }
            return Proc(w, event, param);
        }
    };
    // Filled in by hand because RunDialog always installs Proc as the callback.
    GUICreateInfo info;
    info.title = "Typing";
    info.rect = GUIRect{10, 3, 44, 16};
    info.callback = Keep::Proc2;
    info.extra = &run;
    ASSERT_TRUE(GUIDialogFromControls(info, 14, kEveryKind));
    // In turn: initialised, Up in the edit field, the text read at the click, the click on OK,
    // destroyed. The letters themselves leave no entry.
    EXPECT_EQ(run.events, (std::vector<std::string>{"2", "12:8", "text xyz", "44:1", "40"}));
}

TEST_F(GuiDialog, PasswordFieldsShowAsterisks) {
    DialogRun run;
    run.on_init = [](GUIWindow *w) {
        // Reads the cells of the dialog's own ui screen, since GUIControlTextCopy returns the real
        // password and could not show what is drawn.
        UIVScreen *vs = GUIDialogInfoOf(w)->dialog->vs;
        auto row = [vs](int r, int c, int n) {
            std::string s;
            for (int k = c; k < c + n; ++k) s += static_cast<char>(UICellChar(*UIBufferCell(&vs->buffer, r, k)));
            return s;
        };
        // Row 10, column 1 is where the array puts the password field, and "secret" has six
        // letters. The plain field on row 9 shows that only the password is masked.
        EXPECT_EQ(row(10, 1, 6), "******");
        EXPECT_EQ(row(9, 1, 5), "start");
    };
    ASSERT_TRUE(RunDialog(run, kEveryKind, 14));
}

TEST_F(GuiDialog, TheDialogColoursShowWhileItRuns) {
    uint8_t before = uiData->attrs[UIAttrPopupFrame];
    DialogRun run;
    run.on_init = [](GUIWindow *) { EXPECT_EQ(uiData->attrs[UIAttrPopupFrame], GUIPairAttr(1, 3)); };
    ASSERT_TRUE(RunDialog(run, kEveryKind, 14));
    EXPECT_FALSE(GUIUIColoursActive());
    // Puts the saved attribute back so that the tests after this one start from the same value.
    uiData->attrs[UIAttrPopupFrame] = before;
}

// A DIALOG template as the resource compiler writes it.
std::vector<uint8_t> Template(const std::vector<std::vector<uint8_t>> &items, const char *caption, uint8_t count) {
    // The item count is taken as given and not from the size of items, so the caller must keep the
    // two in step. The values 160 and 140 are the dialog's width and height, each a 16-bit word
    // with its low byte first.
    std::vector<uint8_t> t = {0, 0, 0, 0, count, 0, 0, 0, 0, 160, 0, 140, 0, 0, 0};
    for (const char *c = caption; *c != '\0'; ++c) t.push_back(static_cast<uint8_t>(*c));
    t.push_back(0);
    for (const auto &i : items) t.insert(t.end(), i.begin(), i.end());
    return t;
}
// Lays out one template item: five 16-bit words and a 32-bit style, low byte first, then the class
// byte, the text and a zero. Style 0x50010001 goes out as 01 00 01 50. The text must bring its own
// ending, because a string closes with a zero while a numeric text is 0xFF and two bytes.
std::vector<uint8_t> Item(uint16_t x, uint16_t y, uint16_t cx, uint16_t cy, uint16_t id, uint32_t style, uint8_t cls,
                          std::vector<uint8_t> text) {
    std::vector<uint8_t> i;
    for (uint16_t v : {x, y, cx, cy, id}) {
        i.push_back(static_cast<uint8_t>(v));
        i.push_back(static_cast<uint8_t>(v >> 8));
    }
    for (int k = 0; k < 4; ++k) i.push_back(static_cast<uint8_t>(style >> (8 * k)));
    i.push_back(cls);
    i.insert(i.end(), text.begin(), text.end());
    i.push_back(0);  // no extra data
    return i;
}

TEST_F(GuiDialog, TemplatesBecomeControls) {
    // A class byte and the low style bits, with the control kind and gui style they should turn
    // into. GUIControlTabStop is left out of gui_style because every case expects it, and the
    // check adds it.
    struct Case {
        uint8_t cls;
        uint32_t style;
        uint16_t kind;
        uint32_t gui_style;
    };
    const Case cases[] = {
        {0x80, 0x0, GUIControlPushButton, 0},
        {0x80, 0x1, GUIControlDefaultButton, 0},
        {0x80, 0x3, GUIControlCheckBox, GUIControlGroup},
        {0x80, 0x5, GUIControlCheckBox, GUIControlGroup | GUIControlThreeState},
        {0x80, 0x6, GUIControlCheckBox, GUIControlGroup | GUIControlThreeState | GUIControlAutomatic},
        {0x80, 0x7, GUIControlGroupBox, 0},
        {0x80, 0x9, GUIControlRadioButton, GUIControlAutomatic | GUIControlGroup},
        {0x81, 0x0, GUIControlEditText, 0},
        {0x81, 0x4, GUIControlMultiLineEdit, GUIControlMultiLine},
        {0x82, 0x1, GUIControlStaticText, GUIControlCentred},
        {0x83, 0x2, GUIControlListBox, GUIControlSorted},
        {0x84, 0x0, GUIControlScrollBar, 0},
        {0x85, 0x3, GUIControlDropDownList, 0},
        {0x85, 0x0, GUIControlComboBox, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "class " << int(c.cls) << " style " << c.style);
        // The high half 0x5001 is the same for every case and includes the Windows tab stop bit
        // 0x00010000, which is why GUIControlTabStop is expected each time.
        auto t = Template({Item(10, 20, 40, 12, 7, 0x50010000 | c.style, c.cls, {'h', 'i', 0})}, "Cap", 1);
        GUICreateInfo caller, info;
        caller.callback = Proc;
        GUIControlInfo *controls = nullptr;
        int count = 0;
        // Fatal, because the lines below read controls[0] and would otherwise follow a null
        // pointer.
        ASSERT_TRUE(GUIControlsFromTemplate(t.data(), t.size(), caller, &info, &controls, &count));
        ASSERT_EQ(count, 1);
        EXPECT_EQ(controls[0].kind, c.kind);
        EXPECT_EQ(controls[0].style, c.gui_style | GUIControlTabStop);
        // x 10, y 20, cx 40, cy 12 in dialog units: row 1, column 2, height 1, width 10.
        EXPECT_EQ(controls[0].rect.x, 2);
        EXPECT_EQ(controls[0].rect.y, 1);
        EXPECT_EQ(controls[0].rect.width, 10);
        EXPECT_EQ(controls[0].rect.height, 1);
        EXPECT_STREQ(controls[0].text, "hi");
        EXPECT_STREQ(info.title, "Cap");
        // 160 by 140 units: 42 columns by 12 rows with the frame, centred.
        EXPECT_EQ(info.rect.width, 42);
        // The 40 units of the item made 10 columns, so 160 make 40 and the frame adds two. The
        // height is likewise 10 rows and two for the frame.
        EXPECT_EQ(info.rect.height, 12);
        // The callback cannot come from the template; it is carried over from the caller's info.
        EXPECT_EQ(info.callback, Proc);
        // Has to come after the last look at the title and texts, and before the next round stores
        // new results in the pointer.
        GUIFreeTemplateControls(&info, controls, count);
    }
    // A numeric text is its digits; radio runs get their boundaries.
    auto t = Template({Item(0, 0, 40, 12, 1, 9, 0x80, {0xFF, 42, 1}), Item(0, 14, 40, 12, 2, 9, 0x80, {'b', 0}),
                       Item(0, 28, 40, 12, 3, 9, 0x80, {'c', 0}), Item(0, 42, 40, 12, 4, 0, 0x80, {'d', 0})},
                      "R", 4);
    GUICreateInfo caller, info;
    GUIControlInfo *controls = nullptr;
    int count = 0;
    ASSERT_TRUE(GUIControlsFromTemplate(t.data(), t.size(), caller, &info, &controls, &count));
    // The bytes after 0xFF are a 16-bit number, low byte first: 42 + 1 * 256 = 298.
    EXPECT_STREQ(controls[0].text, "298");
    EXPECT_TRUE(controls[0].style & GUIControlGroup);
    EXPECT_FALSE(controls[1].style & GUIControlGroup);
    // None of the items has a group bit in its style. The flags come from the run itself: the
    // first and third radio buttons are its ends, the second lies inside, and the push button
    // after them closes it.
    EXPECT_TRUE(controls[2].style & GUIControlGroup);
    // Released here because the calls below are handed the same info, controls and count.
    GUIFreeTemplateControls(&info, controls, count);
    // Cut short, or an unknown class: refused.
    for (size_t n = 0; n + 1 < t.size(); n += 3)
        EXPECT_FALSE(GUIControlsFromTemplate(t.data(), n, caller, &info, &controls, &count)) << n;
    // The item is complete and its class is one above 0x85, the highest in the table, so the class
    // alone causes the refusal.
    auto bad = Template({Item(0, 0, 4, 4, 1, 0, 0x86, {'x', 0})}, "B", 1);
    EXPECT_FALSE(GUIControlsFromTemplate(bad.data(), bad.size(), caller, &info, &controls, &count));
}

TEST(GuiMessageLines, SplitAtTheWidthsAndSeparators) {
    // Turns the start and length pairs into strings cut from the original text. The length is
    // passed separately from the text, 80 is the screen width the limits are taken from, and 64 is
    // the room in the array.
    auto lines = [](const std::string &text, int given) {
        GUIMessageLine l[64];
        int n = GUIMessageLines(text.c_str(), given, 80, l, 64);
        std::vector<std::string> out;
        for (int i = 0; i < n; ++i) out.push_back(text.substr(static_cast<size_t>(l[i].start), static_cast<size_t>(l[i].length)));
        return out;
    };
    // A carriage return and a new line leave an empty line between.
    EXPECT_EQ(lines("one\r\ntwo", 8), (std::vector<std::string>{"one", "", "two"}));
    EXPECT_EQ(lines("", 0), (std::vector<std::string>{""}));
    // 200 characters break at two thirds of 80 (53), 300 at seven eighths (70).
    std::string words;
    while (words.size() < 300) words += "abcd ";
    // The loop above ends at exactly 300 characters, 60 words of five, so 200 characters are 40
    // whole words.
    auto short_lines = lines(words.substr(0, 200), 200);
    auto long_lines = lines(words, 300);
    EXPECT_LE(short_lines[0].size(), 53u);
    // The lower bounds show that a line is filled before it breaks. Ten words with their blanks
    // take 50 of the 53 places, and fourteen take 70 of 70.
    EXPECT_GT(short_lines[0].size(), 45u);
    EXPECT_LE(long_lines[0].size(), 70u);
    EXPECT_GT(long_lines[0].size(), 62u);
    // No blank after the first character: the line is cut at the limit.
    EXPECT_EQ(lines(std::string(60, 'x'), 60)[0].size(), 53u);
}

}  // namespace

namespace {

TEST_F(GuiDialog, MessageBoxesAnswerTheButtonChosen) {
    // No comes before Yes and has the focus; Tab moves on to Yes.
    Type("\r");
    // The key is already waiting when the box opens. Enter alone gives No, so the focus starts on
    // the first button.
    EXPECT_EQ(GUIMessageBox("Replace it?", "Ask", GUIMBYesNo), GUIMBNo);
    Type("\t\r");
    EXPECT_EQ(GUIMessageBox("Replace it?", "Ask", GUIMBYesNo), GUIMBYes);
    Type("\r");
    EXPECT_EQ(GUIMessageBox("Done", "Note", GUIMBOkC), GUIMBOk);
    Type("\t\r");
    EXPECT_EQ(GUIMessageBox("Again?", "Retry", GUIMBRetryCancel), GUIMBRetry);
    Type("\t\t\r");
    // Two tabs are needed to get to Yes, which makes it the third button in the focus order.
    EXPECT_EQ(GUIMessageBox("Save?", "Quit", GUIMBYesNoCancel), GUIMBYes);
    // Escape closes the box without a button: Cancel.
    Type("\x1b");
    EXPECT_EQ(GUIMessageBox("Replace it?", "Ask", GUIMBYesNo), GUIMBCancel);
}

}  // namespace

namespace {

// Shared by ResourceProc and the application's main function, and compared as a whole after
// GUIMain has returned.
std::vector<std::string> resource_log;

bool ResourceProc(GUIWindow *w, int event, void *) {
    if (event != GUIEventDialogInitialised) return true;
    for (uint16_t id = 1; id <= 14; ++id) {
        GUIControlClass kind;
        // Ids without a control are skipped, which is why 9 is absent from the expected lines.
        if (!GUIGetControlClass(w, id, &kind)) continue;
        char *t = GUIControlTextCopy(w, id);
        resource_log.push_back(std::to_string(id) + " " + std::to_string(kind) + " " + (t != nullptr ? t : "-"));
        GUIMemFree(t);
    }
    // Closing on the first event lets the dialog finish without any typed key.
    GUICloseDialog(w);
    return true;
}

// The demo's DIALOG resource, written by the resource compiler: every kind
// of control, and the high half of the id is not looked at.
TEST_F(GuiDialog, DialogsFromTheDialogResource) {
    ASSERT_TRUE(GUISetResourceFileName(SUITE_BUILD_DIR "/gui/gui-demo.blk"));
    GUIApplication app;
    app.appMain = [] {
        GUICreateInfo info;
        info.callback = ResourceProc;
        // The procedure logs its lines while the call runs, so "ran" follows them.
        resource_log.push_back(GUIDialogFromResource(info, 10) ? "ran" : "refused");
        resource_log.push_back(GUIDialogFromResource(info, 11) ? "ran" : "refused");
        // The low 16 bits of 0x1000A are 0x000A, or 10, so this shows the first dialog again.
        resource_log.push_back(GUIDialogFromResource(info, 0x1000A) ? "ran" : "refused");
        // The id is good but there is no callback, and that is enough for a refusal.
        resource_log.push_back(GUIDialogFromResource(GUICreateInfo{}, 10) ? "ran" : "refused");
    };
    GUISetApplication(app);
    // A writable array, because argv holds pointers to non-const char and a string literal would
    // not do.
    char name[] = "gui_tests";
    char *argv[] = {name, nullptr};
    ASSERT_EQ(GUIMain(1, argv), 0);
    // An empty application goes back in so that this main function does not stay installed for
    // later tests.
    GUISetApplication(GUIApplication{});
    const std::vector<std::string> once = {"1 1 OK", "2 0 Cancel", "3 2 &Alpha", "4 2 &Beta", "5 2 &Gamma",
                                           "6 3 &Check", "7 4 -", "8 5 start", "10 6 -", "11 8 Static",
                                           "12 9 Group", "13 10 combo", "14 11 lines", "ran"};
    // Four calls, four results: the full listing, a refusal, the full listing again, a refusal.
    std::vector<std::string> want = once;
    want.push_back("refused");
    want.insert(want.end(), once.begin(), once.end());
    want.push_back("refused");
    EXPECT_EQ(resource_log, want);
}

}  // namespace

namespace {

// The tree of a directory: the path from the root down, then its
// subdirectories one level deeper, each level indented by one 0xFF.
TEST(GuiFileDialog, TheDirectoryTree) {
    auto tree = GUIDirectoryTree("/A/B", {"Y", "X"});
    // Entries on the open path carry "-" and the subdirectories "+". X comes before Y although
    // they were given the other way round, so the tree sorts them.
    const std::vector<std::string> want = {"-/", "\xFF-A", "\xFF\xFF-B", "\xFF\xFF\xFF+X", "\xFF\xFF\xFF+Y"};
    EXPECT_EQ(tree, want);
    EXPECT_EQ(GUIDirectoryTree("/", {}), std::vector<std::string>{"-/"});
}

}  // namespace
