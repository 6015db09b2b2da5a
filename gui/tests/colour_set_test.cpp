// The ui attributes a dialog's colour set takes over while the dialog shows:
// afterwards the windows draw with what they drew with before, and the
// background the application chose shows from the start.
#include <gtest/gtest.h>

#include <array>
#include <cstring>

#include "gui/gui_colour_set.h"
#include "gui/gui_paint.h"
#include "ui/ui_screen.h"

namespace {

std::array<uint8_t, UIAttrCount> Attributes() {
    std::array<uint8_t, UIAttrCount> a{};
    std::memcpy(a.data(), uiData->attrs, a.size());
    return a;
}

TEST(GuiColourSet, ADialogLeavesTheWindowsAttributesAsTheyWere) {
    UIFillAttributes();
    GUISetBackgroundColour(GUIColourPair{0, 0});
    // The application's background at once, before any dialog.
    EXPECT_EQ(uiData->attrs[UIAttrNormal], GUIPairAttr(0, 0));
    std::array<uint8_t, UIAttrCount> fresh = Attributes();

    GUIColourSet set;
    GUIDefaultColourSet(&set);
    set.pairs[3] = GUIColourPair{14, 4};  // the scroll gadget slot
    GUISetUIColourSet(set);
    EXPECT_EQ(Attributes(), fresh) << "a new set shows with the next dialog, not before";

    GUIInitUIColours();
    EXPECT_EQ(uiData->attrs[UIAttrNormal], GUIPairAttr(7, 1));
    EXPECT_EQ(uiData->attrs[UIAttrGadget], GUIPairAttr(14, 4));
    GUIInitUIColours();  // a nested dialog: the first one's colours stay
    GUIRestoreBackground();
    EXPECT_EQ(Attributes(), fresh) << "scroll bars and empty rows changed colour after a dialog";

    // A second dialog comes and goes the same way.
    GUIInitUIColours();
    GUIRestoreBackground();
    EXPECT_EQ(Attributes(), fresh);
    // The library's defaults back for the other tests.
    GUIDefaultColourSet(&set);
    GUISetUIColourSet(set);
    GUISetBackgroundColour(GUIColourPair{GUIWhite, GUIBlue});
}

}  // namespace
