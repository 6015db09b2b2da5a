// The window classes' table against the command language's window names,
// and menu item references: label matching, lookup and key texts.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "dravik/h/keywords.h"
#include "dravik/h/literals.h"
#include "dravik/keyword_lists.h"
#include "dravik/windows/main_menu.h"
#include "dravik/windows/menu_references.h"
#include "dravik/windows/window_classes.h"
#include "gui/gui.h"
#include "gui/gui_internal.h"

namespace {

TEST(WindowClasses, NamesAreTheWindowNameKeywordsInOrder) {
    // ScanWindowName's class is the keyword's number less one: the class
    // table must list the same words in the same order.
    char word[64];
    for (unsigned n = 1; n <= kWindowNameWords; ++n) {
        const char *name = WindowClassName(static_cast<WindowClassId>(n - 1));
        ASSERT_NE(name, nullptr) << n;
        GetKeywordName(kWindowNameList, n, word);
        EXPECT_EQ(LookupKeyword(kWindowNameList, name, static_cast<int>(std::strlen(name))), n) << name;
        EXPECT_STRCASEEQ(word, name);
    }
    EXPECT_EQ(WindowClassName(kClassNone), nullptr);
}

TEST(WindowClasses, ClassesWithoutOpenerOpenNothing) {
    for (WindowClassId cls : {kClassAll, kClassFileView, kClassBinary, kClassTmpFile, kClassCurrent, kClassSearch,
                              kClassNone})
        EXPECT_EQ(WindowOpenerOf(cls)(), nullptr) << cls;
}

TEST(MenuReferences, LabelMatching) {
    struct Case {
        const char *typed, *label;
        bool match;
    } const cases[] = {
        {"cl", "&Clear All", true},          // a prefix, '&' skipped
        {"CLEAR all", "&Clear All", true},   // case ignored
        {"  clear  ", "&Clear All", true},   // blanks around
        {"&T", "S&tep Over", true},          // the hot key, whatever the text
        {"&t", "&Go", false},
        {"Clear All Now", "&Clear All", false},  // longer than the label
        {"lear", "&Clear All", false},
        {"", "&Go", true},
    };
    for (const Case &c : cases)
        EXPECT_EQ(MenuLabelMatches(c.typed, std::strlen(c.typed), c.label), c.match) << c.typed << " / " << c.label;
}

TEST(MenuReferences, FindLabelAndKeyText) {
    int count;
    GUIMenuItem *menu = MainMenuItems(&count);
    ASSERT_EQ(count, 10);
    // Depth first: "Next" is Run's Next Sequential before Search's Next.
    GUIMenuItem *item = FindMenuItemByLabel("next", 4, menu, count);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->id, 206);
    char buffer[64];
    ASSERT_NE(GetMenuLabelText(menu, count, 206, buffer, sizeof buffer, true), nullptr);
    EXPECT_STREQ(buffer, "Next Sequential");
    EXPECT_EQ(GetMenuLabelText(menu, count, 9999, buffer, sizeof buffer, false), nullptr);

    // A key text follows a tab; setting another replaces it; an empty one
    // gives the plain label back, and labels compare up to the tab.
    SetMenuAccelText(item, false, "F8");
    EXPECT_STREQ(item->label, "&Next Sequential\tF8");
    SetMenuAccelText(item, false, "CTRL-N");
    EXPECT_STREQ(item->label, "&Next Sequential\tCTRL-N");
    GetMenuLabelText(menu, count, 206, buffer, sizeof buffer, false);
    EXPECT_STREQ(buffer, "&Next Sequential");
    SetMenuAccelText(item, false, "");
    EXPECT_STREQ(item->label, "&Next Sequential");
    FreeMenuLabels(menu, count);
    EXPECT_FALSE(item->style & kMenuOwnsLabel);
}

// The resource block dravik carries (appended after every link) holds every
// message of the engine's table, as the debugger reads them at start-up.
TEST(ResourceBlock, DravikCarriesEveryMessage) {
    std::string block = std::string(SUITE_BUILD_DIR) + "/dravik/windows/dravik.blk";
    ASSERT_TRUE(GUISetResourceFileName(block.c_str()));
    ASSERT_TRUE(GUIOpenResources(nullptr));
    for (unsigned id = kFirstMessageId; id <= kLastMessageId; ++id) {
        // (an id without a text reads as the empty text)
        const char *table = LiteralResourceText(static_cast<uint16_t>(id));
        char text[256] = "";
        GUILoadStringBuffer(id, text, sizeof text);
        EXPECT_STREQ(text, table != nullptr ? table : "") << id;
    }
    GUICloseResourceFile();
    GUISetResourceFileName("");
}

}  // namespace
