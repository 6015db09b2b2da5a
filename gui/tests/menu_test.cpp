// Menus from MENU resources, read under a real start-up from the demo's
// block, and the ui items built from them.
#include <gtest/gtest.h>

#include <string>

#include "gui/gui.h"
#include "gui/gui_menu.h"

namespace {

// The closing entry has a null name and no separator flag. A separator may lack a name too, so its
// flag is tested before the name is used.
std::string Dump(const UIMenuItem *items, int depth = 0) {
    std::string s;
    for (const UIMenuItem *m = items; m->name != nullptr || (m->flags & UIMenuSeparator); ++m) {
        s += std::string(static_cast<size_t>(depth) * 2, ' ');
        if (m->flags & UIMenuSeparator) {
            s += "-\n";
            continue;
        }
        s += std::string(m->name) + " " + std::to_string(m->id) + " hot " + std::to_string(m->hot);
        if (m->flags & UIMenuGrey) s += " grey";
        if (m->flags & UIMenuChecked) s += " checked";
        s += "\n";
        if (m->submenu != nullptr) s += Dump(m->submenu, depth + 1);
    }
    return s;
}

std::string loaded, with_empty_popup;
bool missing_refused = false;

// The text is taken while both arrays still exist, and the ui items are released before the
// descriptions they were built from.
std::string LoadMenu(uint16_t id) {
    GUIMenuItem *items = nullptr;
    int count = 0;
    if (!GUIMenuFromResource(id, &items, &count)) return "not read";
    UIMenuItem *ui = GUIBuildUIMenu(items, count);
    std::string s = Dump(ui);
    GUIFreeUIMenu(ui);
    GUIMenuFreeItems(items, count);
    return s;
}

// Runs inside GUIMain as appMain and leaves its results in the globals, which the test compares
// once GUIMain has returned.
void LoadMenus() {
    loaded = LoadMenu(1);
    with_empty_popup = LoadMenu(3);
    missing_refused = LoadMenu(2) == "not read";
}

TEST(GuiMenus, FromTheMenuResource) {
    ASSERT_TRUE(GUISetResourceFileName(SUITE_BUILD_DIR "/gui/gui-demo.blk"));
    GUIApplication app;
    app.appMain = LoadMenus;
    GUISetApplication(app);
    char name[] = "gui_tests";
    char *argv[] = {name, nullptr};
    ASSERT_EQ(GUIMain(1, argv), 0);
    // Ids are shifted by 1124: Open is 101 and shows as 1225, a popup counts as 0 and shows as
    // 1124. The hot value is the index of the marked letter, 1 for the x of Exit.
    EXPECT_EQ(loaded,
              "File 1124 hot 0\n  Open 1225 hot 0\n  Close 1226 hot 0\n  -\n  Exit 1227 hot 1\n"
              "Window 1124 hot 0\n  New 1325 hot 0\n");
    EXPECT_TRUE(missing_refused);
    EXPECT_EQ(with_empty_popup, "Action 1124 hot 0\nHelp 1124 hot 0\n  Contents 1425 hot 0\n");
    GUISetApplication(GUIApplication{});
}

TEST(GuiMenus, UiItemsFromDescriptions) {
    GUIMenuItem popup[] = {
        {"&Go", 7, GUIMenuChecked, nullptr, 0, nullptr},
        {"Hidden", 8, GUIMenuNotShown, nullptr, 0, nullptr},
        {"Plain", 9, GUIMenuGreyed, nullptr, 0, nullptr},
    };
    GUIMenuItem top[] = {{"&Run", 1, 0, nullptr, 3, popup}};
    UIMenuItem *ui = GUIBuildUIMenu(top, 1);
    // The hidden item is left out although the count of 3 includes it, and a label without & gets
    // hot 255.
    EXPECT_EQ(Dump(ui), "Run 1125 hot 0\n  Go 1131 hot 0 checked\n  Plain 1133 hot 255 grey\n");
    GUIFreeUIMenu(ui);
}

// A template cut anywhere, or nested past any sensible depth, is refused
// and leaks nothing; a whole one reads.
TEST(GuiMenus, DamagedTemplatesAreRefused) {
    // A header of four bytes, popup Top without an id, its item 5, then top-level item 6. Flag
    // 0x80 marks the last entry of a level, so it occurs once inside the popup and once outside.
    static const char bytes[] = "\0\0\0\0\x10\0Top\0\x80\0\x05\0Item\0\x80\0\x06\0Last";
    const std::string whole(bytes, sizeof bytes);  // with the final NUL
    for (size_t cut = 0; cut < whole.size(); ++cut) {
        GUIMenuItem *items = nullptr;
        int count = 0;
        EXPECT_FALSE(GUIMenuFromTemplate(whole.data(), cut, &items, &count)) << cut;
    }
    GUIMenuItem *items = nullptr;
    int count = 0;
    ASSERT_TRUE(GUIMenuFromTemplate(whole.data(), whole.size(), &items, &count));
    ASSERT_EQ(count, 2);
    EXPECT_EQ(items[0].childCount, 1);
    EXPECT_EQ(items[0].children[0].id, 5);
    EXPECT_EQ(items[1].id, 6);
    GUIMenuFreeItems(items, count);
    std::string deep(4, '\0');
    // Each record opens a popup inside the one before, 20 levels in all. The explicit length of 4
    // keeps the embedded zeros.
    for (int i = 0; i < 20; ++i) deep += std::string("\x10\0P\0", 4);
    EXPECT_FALSE(GUIMenuFromTemplate(deep.data(), deep.size(), &items, &count));
}

}  // namespace
