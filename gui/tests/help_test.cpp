// Help requests: which kinds are taken, and the gui's event list is back on
// the ui's stack afterwards even when the help file cannot be opened.
#include <gtest/gtest.h>

#include "gui/gui_help.h"
#include "gui/tests/gui_fixture.h"
#include "ui/ui_events.h"

namespace {

using GuiHelp = GuiTest;

TEST_F(GuiHelp, KindsAndTheEventListAroundAMissingFile) {
    static const uint16_t kList[] = {1, 2, 0};
    uint32_t handle = GUIHelpInit(nullptr, "Help");
    ASSERT_NE(handle, 0u);
    struct Case {
        int kind;
        const char *topic;
        bool taken;
    } cases[] = {
        {GUIHelpContents, nullptr, true}, {GUIHelpContentsToo, nullptr, true}, {GUIHelpOnHelp, nullptr, true},
        {3, "x", false},                  {GUIHelpKey, "Break", true},         {GUIHelpKey, nullptr, true},
        {5, nullptr, false},
    };
    for (const Case &c : cases) {
        UIPushEventList(kList);
        EXPECT_EQ(GUIHelpRequest(handle, nullptr, c.kind, "/nonexistent/none.ihp", c.topic), c.taken) << c.kind;
        EXPECT_EQ(UIPopEventList(), kList) << c.kind;
    }
    GUIHelpFini(handle, "none.ihp");
}

}  // namespace
