// The busy indication on the status line: "Busy ..." while busy, nested,
// and the text set meanwhile shown when busy ends.
#include <string>

#include "aui/aui_status.h"
#include "aui/tests/aui_fixture.h"
#include "gui/gui.h"
#include "gui/gui_internal.h"

namespace {

// Reads the status line back from the screen buffer while busy calls nest, then checks string
// loading and the main window's tool bar. SetUp opens the resource file before it creates the
// status window, and TearDown runs the base teardown before closing that file. The tests expect
// the line to start as "ready".
class AuiStatus : public AuiTest {
protected:
    void SetUp() override {
        AuiTest::SetUp();
        ASSERT_TRUE(GUISetResourceFileName(SUITE_BUILD_DIR "/aui/aui-demo.blk"));
        ASSERT_TRUE(GUIOpenResources(nullptr));
        ASSERT_TRUE(AUICreateStatusWindow("ready"));
    }
    void TearDown() override {
        AuiTest::TearDown();
        GUICloseResourceFile();
    }
    // Takes n cells from the status line's origin in the main window's buffer, blanks included, so
    // the expected texts are padded: "ready" read over 8 cells ends in three blanks.
    static std::string StatusLine(int n) {
        GUIWindow *g = AUIMainWindow()->gui;
        std::string s;
        for (int c = 0; c < n; ++c)
            s += static_cast<char>(UICellChar(*UIBufferCell(&g->screen.buffer, g->statusLine->area.row, g->statusLine->area.col + c)));
        return s;
    }
};

TEST_F(AuiStatus, BusyShowsItsTextUntilTheLastOff) {
    EXPECT_EQ(StatusLine(8), "ready   ");
    AUIBusyOn();
    EXPECT_TRUE(AUIIsBusy());
    EXPECT_EQ(StatusLine(8), "Busy ...");
    AUIBusyOn();
    AUISetStatusText("halfway");
    EXPECT_EQ(StatusLine(8), "Busy ...");
    // Two ons need two offs: after this one the busy text still hides "halfway".
    AUIBusyOff();
    EXPECT_EQ(StatusLine(8), "Busy ...");
    AUIBusyOff();
    EXPECT_FALSE(AUIIsBusy());
    EXPECT_EQ(StatusLine(8), "halfway ");
    // An off without an on changes nothing.
    AUIBusyOff();
    EXPECT_FALSE(AUIIsBusy());
    EXPECT_EQ(StatusLine(8), "halfway ");
}

}  // namespace

#include "aui/aui_tool_bar.h"
#include "gui/gui_events.h"

namespace {

TEST_F(AuiStatus, StringsAndTheMainWindowsToolBar) {
    char *busy = AUILoadString(402);
    EXPECT_STREQ(busy, "Busy ...");
    AUIFree(busy);
    // An id without a string gives an empty string, not null, and it is freed like a found one.
    char *missing = AUILoadString(60000);
    EXPECT_STREQ(missing, "");
    AUIFree(missing);

    const GUIToolBarButton buttons[] = {{"Go", 0, 61, "Run"}};
    const GUIColourPair plain{0, 7}, lit{15, 1};
    ASSERT_TRUE(AUIToolBarCreate(buttons, 1, false, plain, lit));
    EXPECT_TRUE(AUIHasToolBar());
    EXPECT_FALSE(AUIToolBarIsFixed());
    EXPECT_EQ(AUIToolBarState(), GUIEventFloatingToolBarCreated);
    // A second replaces the first: one tool-bar window.
    ASSERT_TRUE(AUIToolBarCreate(buttons, 1, false, plain, lit));
    // Counts the windows whose parent is the main window; a tool bar left over from the first
    // create would make it 2.
    int windows = 0;
    for (GUIWindow *g = GUIGetFirstWindow(); g != nullptr; g = GUIGetNextWindow(g))
        if (g->parent == AUIMainWindow()->gui) ++windows;
    EXPECT_EQ(windows, 1);
    AUIToolBarClose();
    EXPECT_FALSE(AUIHasToolBar());
    EXPECT_EQ(AUIToolBarState(), GUIEventToolBarClosed);
}

}  // namespace
