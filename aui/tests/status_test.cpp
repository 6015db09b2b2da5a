// The busy indication on the status line: "Busy ..." while busy, nested,
// and the text set meanwhile shown when busy ends.
#include <string>

#include "aui/aui_status.h"
#include "aui/tests/aui_fixture.h"
#include "gui/gui.h"
#include "gui/gui_internal.h"

namespace {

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
