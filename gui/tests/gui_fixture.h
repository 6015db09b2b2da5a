// A fake terminal with the gui's frame characters, an 80x25 screen area
// and one user unit per cell; windows opened through it are destroyed at
// the end of each test.
#pragma once

#include "gui/gui.h"
#include "gui/gui_frame.h"
#include "gui/gui_window_list.h"
#include "ui/tests/ui_fixture.h"

class GuiTest : public UITest {
protected:
    void SetUp() override {
        UITest::SetUp();
        GUISelectFrameChars();
        GUISetScreenArea(GUICellRect{0, 0, 25, 80});
        GUISetUserScale(GUIRect{0, 0, 80, 25});
    }
    void TearDown() override {
        GUIDestroyWindowFwd(nullptr);
        GUISetUserScale(GUIRect{});
        UITest::TearDown();
    }
    // A framed window titled "w".
    static GUIWindow *OpenFramed(GUICallback callback, GUIWindow *parent, GUIRect rect, uint16_t style,
                                 uint16_t scroll = 0) {
        GUICreateInfo info;
        info.title = "w";
        info.rect = rect;
        info.style = static_cast<uint16_t>(GUIStyleFramed | style);
        info.parent = parent;
        info.scrollFlags = scroll;
        info.callback = callback;
        return GUICreateWindow(info);
    }
};
