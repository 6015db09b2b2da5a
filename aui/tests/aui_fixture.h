// A list window on the gui's fake terminal (one user unit per cell): the
// main window is made at set-up, every window is destroyed at the end, and
// the cells of a window row can be read back as text.
#pragma once

#include <string>

#include "aui/aui.h"
#include "aui/aui_services.h"
#include "gui/gui_window_list.h"
#include "gui/tests/gui_fixture.h"

class AuiTest : public GuiTest {
protected:
    void SetUp() override {
        GuiTest::SetUp();
        AUISetServices(AUIServices{});
        static const AUIWindowInfo kMain = {
            AUIBasicEvent, AUIDefaultRefresh, AUINoLine, AUIDefaultMenuItem, AUIDefaultScroll, AUINoPaint, AUINoPaint,
            AUIDefaultModify, AUIDefaultNumRows, AUIDefaultNextRow, AUINoNotify, 0, 0, nullptr,
        };
        AUIWindowCreate c;
        c.info = &kMain;
        c.guiStyle = 0;
        ASSERT_NE(AUIWndCreate(c), nullptr);
    }
    void TearDown() override {
        GUIDestroyWindowFwd(nullptr);
        AUISetServices(AUIServices{});
        GuiTest::TearDown();
    }
    static AUIWindow *Open(const AUIWindowInfo *info, GUIRect area, int title_rows = 0, uint8_t scroll = 0) {
        AUIWindowCreate c;
        c.info = info;
        c.title = "list";
        c.guiStyle = GUIStyleFramed;
        c.scrollStyle = scroll;
        c.area = area;
        c.titleRows = title_rows;
        return AUIWndCreate(c);
    }
    static const UICell *Cell(AUIWindow *w, int row, int col) {
        GUIWindow *g = w->gui;
        return UIBufferCell(&g->screen.buffer, g->use.row + row, g->use.col + col);
    }
    static std::string Text(AUIWindow *w, int row, int from, int n) {
        std::string s;
        for (int c = from; c < from + n; ++c) s += static_cast<char>(UICellChar(*Cell(w, row, c)));
        return s;
    }
    static uint8_t Attr(AUIWindow *w, int row, int col) { return UICellAttr(*Cell(w, row, col)); }
};
