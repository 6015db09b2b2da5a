// Dialogs from DIALOG resources in the windowed build: a child of a class
// with no control is left out while the dialog opens, and only the
// resource's automatic buttons check themselves (real X input by xdotool).
#include "dig/bytes.h"
#include "gui/gui.h"
#include "gui/gui_dialog.h"
#include "gui/gui_events.h"
#include "gui/gui_internal.h"
#include "gui/windows/gui_win_dialog.h"
#include "tests/support/xvfb_fixture.h"

#include <climits>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

enum : uint16_t { kDialog = 40, kAuto = 11, kPlain = 12, kCustom = 13, kManual = 14, kRadio = 15, kExtra = 16 };
constexpr unsigned kAlarmSeconds = 20;

void Put16(std::vector<uint8_t> &t, uint16_t v) {
    uint8_t b[2];
    bytes::put16(b, v);
    t.insert(t.end(), b, b + 2);
}
void Put32(std::vector<uint8_t> &t, uint32_t v) {
    uint8_t b[4];
    bytes::put32(b, v);
    t.insert(t.end(), b, b + 4);
}

// A template of one dialog whose children name their classes.
std::vector<uint8_t> NamedTemplate(const std::vector<std::pair<std::string, uint32_t>> &children) {
    std::vector<uint8_t> t;
    Put32(t, 0);
    t.push_back(static_cast<uint8_t>(children.size()));
    for (uint16_t v : {0, 0, 160, 84}) Put16(t, v);
    t.insert(t.end(), {0, 0, 'N', 0});  // no menu, no class, caption "N"
    uint16_t id = 1;
    for (const auto &[cls, style] : children) {
        for (uint16_t v : {4, 0, 40, 7}) Put16(t, v);
        Put16(t, id++);
        Put32(t, 0x50000000 | style);
        t.insert(t.end(), cls.begin(), cls.end());
        t.insert(t.end(), {0, 'x', 0, 0});  // text "x", no extra data
    }
    return t;
}

TEST(ResourceTemplateRules, UnknownChildrenLeftOutAndAutomaticChecksMarked) {
    auto t = NamedTemplate({{"Button", 2}, {"gauge", 0}, {"BUTTON", 3}, {"edit", 0}, {"listbox", 0}});
    GUICreateInfo caller, info;
    GUIControlInfo *controls = nullptr;
    int count = 0;
    ASSERT_TRUE(GUIControlsFromTemplate(t.data(), t.size(), caller, &info, &controls, &count));
    ASSERT_EQ(count, 4);
    const struct {
        uint16_t id, kind;
        bool automatic;
    } expected[] = {{1, GUIControlCheckBox, false},
                    {3, GUIControlCheckBox, true},
                    {4, GUIControlEditText, false},
                    {5, GUIControlListBox, false}};
    for (int i = 0; i < count; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(controls[i].id, expected[i].id);
        EXPECT_EQ(controls[i].kind, expected[i].kind);
        EXPECT_EQ((controls[i].style & GUIControlAutomatic) != 0, expected[i].automatic);
    }
    GUIFreeTemplateControls(&info, controls, count);
    // A template cut inside a child it would leave out is still refused.
    for (size_t n = t.size() - 30; n < t.size(); n += 4)
        EXPECT_FALSE(GUIControlsFromTemplate(t.data(), n, caller, &info, &controls, &count)) << n;
}

struct Seen {
    bool dialogState = false, fromResource = false;
    bool customRefused = false, customAbsent = false;
    bool programSetsPlain = false;
    std::vector<std::pair<uint16_t, bool>> clicked;  // id and its check state then
    std::vector<bool> atClose;                      // each button's state at Escape
};
Seen seen;

bool Callback(GUIWindow *w, int event, void *param) {
    switch (event) {
    case GUIEventDialogInitialised: {
        seen.dialogState = (w->state & GUIStateDialog) != 0;
        seen.fromResource = GUIDialogFromResourceWin(w);
        seen.customRefused = !GUIControlSetText(w, kCustom, "no");
        seen.customAbsent = !GUIIsControl(w, kCustom);
        // The program checks a plain box itself, and clears it again.
        seen.programSetsPlain = GUIControlSetChecked(w, kPlain, 1) && GUIControlIsChecked(w, kPlain) &&
                                GUIControlSetChecked(w, kPlain, 0);
        std::string command = "(sleep 0.3; xdotool key alt+a alt+p alt+m alt+r alt+x; xdotool sleep 0.2 key Escape)"
                              " >/dev/null 2>&1 &";
        return std::system(command.c_str()) == 0;
    }
    case GUIEventControlClicked: {
        uint16_t id = static_cast<GUIControlEvent *>(param)->id;
        seen.clicked.emplace_back(id, GUIControlIsChecked(w, id));
        return true;
    }
    case GUIEventDialogClosing:
        for (uint16_t id : {kAuto, kPlain, kManual, kRadio, kExtra}) seen.atClose.push_back(GUIControlIsChecked(w, id));
        return true;
    default: return false;
    }
}

void Body() {
    GUICreateInfo info;
    info.callback = Callback;
    EXPECT_TRUE(GUIDialogFromResource(info, kDialog));
}

class ResourceDialogTest : public XvfbTest {
protected:
    void SetUp() override {
        XvfbTest::SetUp();
        if (IsSkipped()) return;
        if (std::system("command -v xdotool >/dev/null") != 0) GTEST_SKIP() << "xdotool is not installed";
        alarm(kAlarmSeconds);
    }
    void TearDown() override { alarm(0); }
};

TEST_F(ResourceDialogTest, OpensWithoutTheUnknownChildAndLeavesPlainButtonsToTheProgram) {
    char path[PATH_MAX] = {};
    ASSERT_GT(readlink("/proc/self/exe", path, sizeof path - 1), 0);
    ASSERT_TRUE(GUIOpenResources(path));
    char *argv[] = {path, nullptr};
    seen = Seen{};
    EXPECT_EQ(GUIMainWin(1, argv, Body), 0);
    GUICloseResourceFile();
    EXPECT_TRUE(seen.dialogState);
    EXPECT_TRUE(seen.fromResource);
    EXPECT_TRUE(seen.customRefused);
    EXPECT_TRUE(seen.customAbsent);
    EXPECT_TRUE(seen.programSetsPlain);
    const std::vector<std::pair<uint16_t, bool>> clicked = {
        {kAuto, true}, {kPlain, false}, {kManual, false}, {kRadio, true}, {kExtra, true}};
    EXPECT_EQ(seen.clicked, clicked);
    // The automatic radio buttons are one group: the later press cleared the earlier.
    EXPECT_EQ(seen.atClose, (std::vector<bool>{true, false, false, false, true}));
}

}  // namespace
