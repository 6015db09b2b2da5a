#include <cstring>
#include <string>
#include <vector>

#include "ui/tests/ui_fixture.h"
#include "ui/ui_controls.h"
#include "ui/ui_dialog.h"
#include "ui/ui_menu.h"

namespace {

class Controls : public UITest {};

struct EditCase {
    const char* text;
    int cursor;
    uint8_t flags;
    int key;
    const char* want_text;
    int want_cursor;
    int want_answer;
    const char* what;
};

TEST_F(Controls, EditFieldKeys) {
    const EditCase cases[] = {
        {"abcd", 1, UIEditInsert, 'x', "abcd", 1, 0, "insert into a full field is ignored"},
        {"abc ", 1, UIEditInsert, 'x', "axbc", 2, 0, "insert shifts the rest right"},
        {"abcd", 1, 0, 'x', "axcd", 2, 0, "overwrite"},
        {"abcd", 3, 0, 'x', "abcx", 4, UIEventEditEnd, "reaching the end"},
        {"abcd", 0, UIEditReplace, 'x', "x   ", 1, 0, "the first key replaces the text"},
        {"abcd", 0, 0, UIEventBackspace, "abcd", 0, UIEventEditBackAtStart, "Backspace at the start"},
        {"abcd", 0, 0, UIEventLeft, "abcd", 0, UIEventEditLeftAtStart, "Left at the start"},
        {"abcd", 2, 0, UIEventBackspace, "acd ", 1, 0, "Backspace deletes before the cursor"},
        {"ab  ", 2, 0, UIEventDel, "ab  ", 2, UIEventEditDeleteBlank, "Delete in a blank tail"},
        {"ab  ", 2, 0, UIEventRight, "ab  ", 2, UIEventEditEnd, "Right before blanks only"},
        {"ab c", 0, 0, UIEventEnd, "ab c", 4, 0, "End after the last non-blank"},
        {"foo bar_1 x", 11, 0, UIEventCtrlLeft, "foo bar_1 x", 10, 0, "Ctrl-Left to the word start"},
        {"foo bar_1 x", 0, 0, UIEventCtrlRight, "foo bar_1 x", 4, 0, "Ctrl-Right to the next word"},
        {"abcd", 2, 0, UIEventCtrlEnd, "ab  ", 2, 0, "Ctrl-End blanks the rest"},
        {"abcd", 2, 0, UIEventF1, "abcd", 2, UIEventF1, "other keys pass"},
    };
    for (const EditCase& c : cases) {
        char buf[32];
        std::strcpy(buf, c.text);
        UIEditField f{buf, uint16_t(std::strlen(c.text)), uint16_t(c.cursor), c.flags};
        int answer = UIEditFieldKey(c.key, &f);
        EXPECT_EQ(std::string(buf, f.length), c.want_text) << c.what;
        EXPECT_EQ(f.cursor, c.want_cursor) << c.what;
        EXPECT_EQ(answer, c.want_answer) << c.what;
    }
    // The replace flag goes after the first key; it keeps only on 553-556.
    char buf[] = "abcd";
    UIEditField f{buf, 4, 0, UIEditReplace};
    UIEditFieldKey('x', &f);
    UIEditFieldKey('y', &f);
    EXPECT_EQ(std::string(buf, 4), "xy  ");
}

TEST_F(Controls, EditLineGrowsItsBuffer) {
    UIVScreen vs{};
    vs.area = UIArea{2, 2, 3, 20};
    vs.flags = UIVNoFrame;
    ASSERT_TRUE(UIVScreenOpen(&vs));
    char* text = static_cast<char*>(std::malloc(3));
    std::strcpy(text, "ab");
    UIEditLine* line = UIEditLineOpen(&vs, 0, 0, 5, 0x1F, text, 2, 2, 0, false, 0, false);
    ASSERT_NE(line, nullptr);
    for (const char* p = "cdefghijklmnop"; *p; ++p) UIEditLineEvent(*p);
    EXPECT_TRUE(UIEditLineText());
    EXPECT_STREQ(line->view.buffer, "abcdefghijklmnop");
    EXPECT_EQ(line->view.first, 16 - 5 + 1);  // the view scrolled with the cursor
    char* grown = line->view.buffer;  // the line's buffer belongs to its opener
    UIEditLineClose();
    std::free(grown);
    UIVScreenClose(&vs);
}

// A list box's gadget: the thumb never sits on the first track cell unless
// the view is at the top, and a list that fits shows no thumb.
TEST_F(Controls, ListBoxGadgetAndLetters) {
    static const char* items[] = {"a0", "a1", "a2", "a3", "a4", "a5", "a6", "a7", "a8", "a9", nullptr};
    UIList list{0, items, nullptr, nullptr};
    UIVScreen* vs = static_cast<UIVScreen*>(std::calloc(1, sizeof(UIVScreen)));
    ASSERT_TRUE(UIOpenFramedPopup(vs, nullptr, UIArea{3, 3, 4, 10}, true));
    UIListBox* lb = UIListBoxCreate(vs, UIArea{0, 0, 4, 10}, &list);
    ASSERT_NE(lb, nullptr);
    for (int top = 0; top <= 6; ++top) {
        UIGadgetSetPosition(&lb->gadget, top, false);
        EXPECT_EQ(lb->gadget.thumb == lb->gadget.first + 1, top == 0) << top;
    }
    EXPECT_EQ(UIListBoxEvent(UIEventDown, true, &list), UIEventListChanged);
    EXPECT_EQ(UIListBoxEvent(UIEventPgDn, true, &list), UIEventListChanged);
    EXPECT_EQ(lb->cur, 3);
    EXPECT_EQ(UIListBoxEvent(UIEventPgDn, true, &list), UIEventListChanged);
    EXPECT_EQ(lb->top, 3);
    UIListBoxClose(&list);

    static const char* letters[] = {"Apple", "banana", "Berry", nullptr};
    UIList small{1, letters, nullptr, nullptr};
    vs = static_cast<UIVScreen*>(std::calloc(1, sizeof(UIVScreen)));
    ASSERT_TRUE(UIOpenFramedPopup(vs, nullptr, UIArea{3, 3, 4, 10}, true));
    lb = UIListBoxCreate(vs, UIArea{0, 0, 4, 10}, &small);
    EXPECT_EQ(lb->gadget.total, 4);  // fewer items than rows: no thumb
    EXPECT_EQ(UIListBoxEvent('b', true, &small), UIEventListChanged);
    EXPECT_EQ(small.choice, 2);
    EXPECT_EQ(UIListBoxEvent('b', true, &small), UIEventListChanged);
    EXPECT_EQ(small.choice, 1);
    EXPECT_EQ(UIListBoxEvent('z', true, &small), 0);
    UIListBoxClose(&small);
}

TEST_F(Controls, TextBreaking) {
    std::string words;
    while (words.size() < 120) words += "word, (x) ";
    words.resize(120);
    UITextLine lines[8];
    int n = UIBreakText(words.c_str(), 78, lines, 8);
    ASSERT_EQ(n, 2);
    // After the last blank, "," or ")" among the first 78 characters.
    int end = lines[0].length;
    EXPECT_LE(end, 78);
    char last = words[size_t(end - 1)];
    EXPECT_TRUE(last == ' ' || last == ',' || last == ')');
    for (int i = end; i < 78; ++i) EXPECT_TRUE(words[size_t(i)] != ' ' && words[size_t(i)] != ',' && words[size_t(i)] != ')');

    std::string seventy(70, 'a');
    seventy[10] = '\r';
    EXPECT_EQ(UIBreakText(seventy.c_str(), 78, lines, 8), 1);  // the CR shows as a blank

    std::string with_cr = std::string(30, 'b') + "\r" + std::string(100, 'c');
    n = UIBreakText(with_cr.c_str(), 78, lines, 8);
    EXPECT_EQ(lines[0].length, 30);  // ends at the CR, which is not shown
    EXPECT_EQ(lines[1].start, 31);

    std::string word(100, 'w');
    n = UIBreakText(word.c_str(), 78, lines, 8);
    ASSERT_EQ(n, 2);
    EXPECT_EQ(lines[0].length, 78);
    EXPECT_EQ(lines[1].length, 22);

    EXPECT_EQ(UIBreakText("one\ntwo", 78, lines, 8), 2);
    EXPECT_EQ(lines[1].start, 4);
}

TEST_F(Controls, DialogNavigation) {
    UIRadioGroup group{2};
    UIRadio r1{1, "&One", &group, 0}, r2{2, "&Two", &group, 0}, r3{3, "T&hree", &group, 0};
    UICheck check{0, 0, "&Check", 0};
    UIEditRecord secret{nullptr, 0};
    UIStringDup("123456789012", &secret.text);
    secret.length = 12;
    UIButton ok{"OK", 269, -1, 2, 0, 0};
    UIField fields[] = {
        {0, 1, 1, 10, UIFieldStatic, const_cast<char*>("Static")},
        {1, 1, 1, 10, UIFieldHidden, &secret},
        {2, 1, 1, 12, UIFieldRadio, &r1},
        {3, 1, 1, 12, UIFieldRadio, &r2},
        {4, 1, 1, 12, UIFieldRadio, &r3},
        {5, 1, 1, 12, UIFieldCheck, &check},
        {0, 0, 0, 0, UIFieldButton, &ok},
        {0, 0, 0, 0, UIFieldEnd, nullptr},
    };
    UIPushEventList(nullptr);
    static const uint16_t results[] = {0, 269, 578, 0};
    UIPushEventList(results);
    UIDialog* d = UIDialogCreate("Test", fields, 9, 30, nullptr);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->current, &fields[1]);
    // A hidden text of 12 characters in a 10-column field shows 10 "*".
    UIFlushScreen();
    int stars = 0;
    for (int c = 0; c < 12; ++c)
        stars += UICellChar(*UIBufferCell(&d->vs->buffer, 1, 1 + c)) == '*';
    EXPECT_EQ(stars, 10);
    // Tab enters the radio group at its checked button; Down moves to the
    // next button of the group and checks it.
    Type("\t\x1b[B");
    EXPECT_EQ(UIDialogProcessEvent(d), UIEventFieldChanged);
    EXPECT_EQ(d->current, &fields[4]);
    EXPECT_EQ(group.value, 3);
    // Down on the last of the group does nothing; Space keeps it checked.
    Type("\x1b[B ");
    EXPECT_EQ(UIDialogProcessEvent(d), UIEventFieldChanged);
    EXPECT_EQ(d->current, &fields[4]);
    // The check box by its hot key.
    Type("\tc");
    EXPECT_EQ(UIDialogProcessEvent(d), UIEventFieldChanged);
    EXPECT_NE(check.value, check.reference);
    // Tab from the last field wraps to the first; Enter there is the default button's.
    Type("\t\t\r");
    EXPECT_EQ(UIDialogProcessEvent(d), UIEventEnter);
    EXPECT_EQ(d->current, &fields[1]);
    UIDialogClose(d);
    UIPopEventList();
    UIPopEventList();
    std::free(secret.text);
}

TEST_F(Controls, ComboTakesTheChosenItemIntoItsEditLine) {
    static const char* items[] = {"alpha", "beta", "gamma", nullptr};
    struct Row {
        uint16_t always;
        uint16_t choice;
        const char* text;
        const char* what;
    } rows[] = {
        {1, 1, "beta", "Down in the list shown always moves to the next item and takes it"},
        {0, 0, "alpha", "Down opens the drop-down list and takes its current item"},
    };
    for (const Row& r : rows) {
        UICombo combo{{0, items, nullptr, nullptr}, {nullptr, 0}, r.always};
        UIStringDup("typed", &combo.edit.text);
        combo.edit.length = 5;
        UIButton ok{"OK", 269, -1, 2, 0, 0};
        UIField fields[] = {
            {1, 1, 4, 12, UIFieldCombo, &combo},
            {0, 0, 0, 0, UIFieldButton, &ok},
            {0, 0, 0, 0, UIFieldEnd, nullptr},
        };
        UIPushEventList(nullptr);
        static const uint16_t results[] = {0, 269, 578, 0};
        UIPushEventList(results);
        UIDialog* d = UIDialogCreate("Combo", fields, 9, 30, nullptr);
        ASSERT_NE(d, nullptr);
        ASSERT_EQ(d->current, &fields[0]);
        Type("\x1b[B\r");
        EXPECT_EQ(UIDialogProcessEvent(d), UIEventEnter) << r.what;
        EXPECT_EQ(combo.list.choice, r.choice) << r.what;
        EXPECT_EQ(std::string(combo.edit.text, combo.edit.length), r.text) << r.what;
        EXPECT_NE(d->flags & UIDialogChanged, 0) << r.what;
        UIDialogClose(d);
        UIPopEventList();
        UIPopEventList();
        std::free(combo.edit.text);
    }
}

TEST_F(Controls, DialogWithoutFocusableFields) {
    UIField fields[] = {
        {0, 1, 1, 10, UIFieldStatic, const_cast<char*>("Only text")},
        {0, 0, 0, 0, UIFieldEnd, nullptr},
    };
    UIDialog* d = UIDialogCreate("T", fields, 3, 20, nullptr);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->current, nullptr);
    UIPushEventList(nullptr);
    static const uint16_t results[] = {0, 265, 271, 540, 0};
    UIPushEventList(results);
    Type("\t");
    EXPECT_EQ(UIDialogProcessEvent(d), UIEventTab);  // nothing to move to: Tab passes
    // Dragged by its title: press on the top frame row, move, release.
    UIHostMouseOn(1);
    UIArea before = d->vs->area;
    auto at = [](int row, int col, const char* b, bool up) {
        return "\x1b[<" + std::string(b) + ";" + std::to_string(col + 1) + ";" + std::to_string(row + 1) + (up ? "m" : "M");
    };
    int top = before.row - 1, col = before.col + 3;
    Type(at(top, col, "35", false) + at(top, col, "0", false) + at(top + 2, col + 5, "32", false) +
         at(top + 2, col + 5, "0", true) + at(top + 2, col + 5, "2", false));
    // (A key typed here would be dropped by the release: a right press ends the run.)
    EXPECT_EQ(UIDialogProcessEvent(d), UIEventRightPress);
    EXPECT_EQ(d->vs->area.row, before.row + 2);
    EXPECT_EQ(d->vs->area.col, before.col + 5);
    UIPopEventList();
    UIPopEventList();
    UIDialogClose(d);
}

UIMenuItem g_sub[] = {{"First", 1200, 0, 0, nullptr}, {"Second\tCtrl+S", 1201, 0, 0, nullptr},
                      {"Third", 1202, 0, UIMenuGrey, nullptr}, {nullptr, 0, 0, 0, nullptr}};
UIMenuItem g_titles[] = {{"File", 1300, 0, 0, g_sub}, {"Edit", 1301, 0, 0, g_sub}, {"Run", 1302, 0, 0, nullptr},
                         {nullptr, 0, 0, 0, nullptr}};

TEST_F(Controls, MenuBarAltAloneAndWrapping) {
    UIMenuBar bar{g_titles, 0, 0, 0, 0};
    UIMenuBarInstall(&bar);
    static const uint16_t all[] = {1, 11150, 0, 0};
    UIPushEventList(all);
    auto next = [] {
        for (int i = 0; i < 20; ++i) {
            int e = UIGetEvent(nullptr);
            if (e && e != UIEventIdle && e != UIEventAfterInput) return e;
        }
        return 0;
    };
    // Alt pressed and released alone activates the first title...
    UIPushEvent(UIEventAltPress);
    UIPushEvent(UIEventAltRelease);
    EXPECT_EQ(next(), UIEventMenuBarActive);
    EXPECT_EQ(bar.current, 1);
    // ... and Left from the first title wraps to the last.
    UIPushEvent(UIEventLeft);
    next();
    EXPECT_EQ(bar.current, 3);
    // A title without a popup, chosen with Enter, answers its own id.
    UIPushEvent(UIEventEnter);
    EXPECT_EQ(next(), 1302);
    EXPECT_EQ(bar.current, 0);
    // Alt with a key in between does not toggle.
    UIPushEvent(UIEventAltPress);
    UIPushEvent('x');
    UIPushEvent(UIEventAltRelease);
    EXPECT_EQ(next(), 'x');
    EXPECT_EQ(bar.current, 0);
    UIPopEventList();
    UIMenuBarRemove();
}

TEST_F(Controls, PopupBoxSizeAndPlacement) {
    UIMenuBox box{};
    ASSERT_TRUE(UIPopupMenuBox(g_sub, &box, 10, 75, UIScreenArea(), nullptr));
    // Label 6, accelerators 6 + 1, frame and margins 4.
    EXPECT_EQ(box.width, 6 + 7 + 4);
    EXPECT_EQ(box.height, 5);
    EXPECT_LE(box.col + box.width, 80);  // moved left to fit
    UIArea tiny{0, 0, 3, 10};
    EXPECT_FALSE(UIPopupMenuBox(g_sub, &box, 0, 0, tiny, nullptr));
    // A popup wider than the screen keeps its accelerator column.
    static char wide[120];
    std::memset(wide, 'w', 100);
    std::strcpy(wide + 100, "\tF1");
    UIMenuItem items[] = {{wide, 1, 0, 0, nullptr}, {nullptr, 0, 0, 0, nullptr}};
    ASSERT_TRUE(UIPopupMenuBox(items, &box, 1, 0, UIScreenArea(), nullptr));
    EXPECT_EQ(box.width, 80);
    EXPECT_EQ(box.label_width, 80 - (3 + 4) + 1);
}

}  // namespace


namespace {

// The list's scroll bar by mouse: a press on the track pages, a drag of the
// thumb moves the view when the button goes up.
TEST_F(Controls, GadgetPressAndDrag) {
    static const char* items[] = {"a0", "a1", "a2", "a3", "a4", "a5", "a6", "a7", "a8", "a9", nullptr};
    UIList list{0, items, nullptr, nullptr};
    UIVScreen* vs = static_cast<UIVScreen*>(std::calloc(1, sizeof(UIVScreen)));
    ASSERT_TRUE(UIOpenFramedPopup(vs, nullptr, UIArea{3, 3, 4, 10}, true));
    UIListBox* lb = UIListBoxCreate(vs, UIArea{0, 0, 4, 10}, &list);
    UIHostMouseOn(1);
    // The bar is the right frame column (screen column 13), rows 3 to 6.
    auto mouse = [&](const char* b, int row, int col, bool up = false) {
        Type("\x1b[<" + std::string(b) + ";" + std::to_string(col + 1) + ";" + std::to_string(row + 1) + (up ? "m" : "M"));
        return UIListBoxEvent(NextInput(), true, &list);
    };
    mouse("35", 5, 13);
    EXPECT_EQ(mouse("0", 5, 13), 0);  // below the thumb: a page down
    EXPECT_EQ(lb->top, 4);
    EXPECT_EQ(lb->cur, 0);  // the view moves, not the current item
    mouse("0", 5, 13, true);
    EXPECT_EQ(lb->gadget.thumb, 5 - 3);  // now under the mouse
    mouse("0", 5, 13);                    // press on the thumb
    mouse("32", 3, 13);                   // drag to the top arrow
    EXPECT_EQ(lb->gadget.position, 0);
    EXPECT_EQ(lb->top, 4);  // not yet: the view follows on release
    mouse("0", 3, 13, true);
    EXPECT_EQ(lb->top, 0);
    // A click on an item makes it current; its release makes it the choice.
    mouse("35", 5, 6);
    EXPECT_EQ(mouse("0", 5, 6), UIEventLeftPress);
    EXPECT_EQ(mouse("0", 5, 6, true), UIEventListChanged);
    EXPECT_EQ(list.choice, 2);
    UIListBoxClose(&list);
}

}  // namespace
