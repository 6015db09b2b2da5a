// A dialog's list box given a horizontal extent wider than its well: a
// bar across its foot scrolls its lines sideways, seen on the real X
// screen (xdotool presses, ImageMagick's import reading the pixels).
#include "gui/gui_dialog.h"
#include "gui/gui_events.h"
#include "gui/gui_message_box.h"
#include "gui/windows/gui_win_dialog.h"
#include "gui/windows/gui_win_window.h"
#include "tests/support/xdotool_fixture.h"
#include "platform/wl/wl_dialog.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

enum : uint16_t { kOk = 1, kList = 10 };
constexpr int kRowGap = 4;
constexpr GUIRect kArea{1000, 1000, 5000, 4000};
// The list: columns 2..11, rows 0..2; its one line fills the well.
constexpr int kListColumn = 2, kListWidth = 10, kListRows = 3;
constexpr const char *kLine = "MMMMMMMMMM";
constexpr int16_t kExtent = 5000;  // half the screen

struct Scenario {
    std::string folder;
    bool refusedOnButton = false, setOnList = false;
};
Scenario *scenario = nullptr;

struct Well {
    int left, top, right, bottom, row;
};
// The list's well on the screen: the dialog is centred with no window
// manager around it.
Well ListWell() {
    int cw, ch;
    WlTextMetrics(&cw, &ch);
    int rh = ch + kRowGap, m = GUIDialogMarginWin();
    int x = (WlScreenWidth() - GUIWinUserToPixelsX(kArea.width)) / 2 + m + kListColumn * cw;
    int y = (WlScreenHeight() - GUIWinUserToPixelsY(kArea.height)) / 2 + m;
    return Well{x, y, x + kListWidth * cw, y + kListRows * rh, rh};
}

// The first row's inside, within the focus frame, as raw RGB.
std::string Capture(const Well &w, const std::string &file) {
    return "import -window root -crop " + std::to_string(w.right - w.left - 6) + "x" + std::to_string(w.row - 4) +
           "+" + std::to_string(w.left + 3) + "+" + std::to_string(w.top + 3) + " -depth 8 rgb:" + file + "; ";
}

bool Callback(GUIWindow *w, int event, void *) {
    Scenario &s = *scenario;
    if (event != GUIEventDialogInitialised) return false;
    EXPECT_TRUE(GUIListAppendText(w, kList, kLine));
    s.refusedOnButton = !GUIListSetHorizontalExtent(w, kOk, kExtent);
    s.setOnList = GUIListSetHorizontalExtent(w, kList, kExtent);
    Well well = ListWell();
    // The bar's right arrow, inside the well's border at its foot.
    int ax = well.right - 2 - kWlScrollBarSize / 2, ay = well.bottom - 2 - kWlScrollBarSize / 2;
    std::string script = "sleep 0.3; " + Capture(well, s.folder + "/before.rgb") + "xdotool mousemove " +
                         std::to_string(ax) + " " + std::to_string(ay) + " click --repeat 12 --delay 120 1; sleep 0.3; " +
                         Capture(well, s.folder + "/after.rgb") + "xdotool key Escape";
    std::string command = "(" + script + ") >/dev/null 2>&1 &";
    return std::system(command.c_str()) == 0;
}

void OpenDialog() {
    GUIControlInfo controls[2]{};
    controls[0].kind = GUIControlListBox;
    controls[0].id = kList;
    controls[0].text = "";
    controls[0].rect = GUIRect{static_cast<int16_t>(kGUIColumnUnits + kListColumn), static_cast<int16_t>(kGUIRowUnits),
                               static_cast<int16_t>(kGUIColumnUnits + kListWidth),
                               static_cast<int16_t>(kGUIRowUnits + kListRows)};
    controls[1].kind = GUIControlDefaultButton;
    controls[1].id = kOk;
    controls[1].text = "OK";
    controls[1].rect = GUIRect{static_cast<int16_t>(kGUIColumnUnits + 2), static_cast<int16_t>(kGUIRowUnits + 4),
                               static_cast<int16_t>(kGUIColumnUnits + 8), static_cast<int16_t>(kGUIRowUnits + 1)};
    GUICreateInfo info;
    info.title = "Extent";
    info.rect = kArea;
    info.callback = Callback;
    EXPECT_TRUE(GUIDialogFromControls(info, 2, controls));
}

// Pixels of a capture that are not the well's white paper; -1 when the
// capture is missing.
int Inked(const std::string &file) {
    FILE *f = std::fopen(file.c_str(), "rb");
    if (f == nullptr) return -1;
    int inked = 0;
    unsigned char rgb[3];
    while (std::fread(rgb, 1, 3, f) == 3) inked += (rgb[0] & rgb[1] & rgb[2]) != 0xFF;
    std::fclose(f);
    return inked;
}

class ListExtentTest : public XdotoolTest {
protected:
    ListExtentTest() : XdotoolTest(false) {}
};

// Twelve presses on the right arrow move the lines twelve cells: the
// ten-cell line has gone from the well.
TEST_F(ListExtentTest, WideListScrollsAcrossByItsBar) {
    if (std::system("command -v import >/dev/null") != 0) GTEST_SKIP() << "ImageMagick's import is not installed";
    char folder[] = "/tmp/list_extent_XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    Scenario s{folder};
    scenario = &s;
    char name[] = "test";
    char *argv[] = {name, nullptr};
    EXPECT_EQ(GUIMainWin(1, argv, OpenDialog), 0);
    scenario = nullptr;
    EXPECT_TRUE(s.refusedOnButton);
    EXPECT_TRUE(s.setOnList);
    EXPECT_GT(Inked(s.folder + "/before.rgb"), 0);
    EXPECT_EQ(Inked(s.folder + "/after.rgb"), 0);
    std::filesystem::remove_all(s.folder);
}

}  // namespace
