// The library's file-dialog request on the layer's common file dialog,
// driven by xdotool: the flags for files that must exist, read-only files
// hidden and the replace prompt, and the answers.
#include "gui/gui_file_dialog.h"
#include "tests/support/xdotool_fixture.h"
#include "platform/wl/wl.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

class FileDialogTest : public XdotoolTest {
protected:
    void SetUp() override {
        XdotoolTest::SetUp();
        if (IsSkipped()) return;
        char dir[] = "/tmp/file_dialog_XXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        folder = dir;
        std::ofstream(folder + "/here.txt") << "x";
        std::ofstream(folder + "/locked.txt") << "x";
        chmod((folder + "/locked.txt").c_str(), 0444);
    }
    void TearDown() override {
        XdotoolTest::TearDown();
        if (!folder.empty()) fs::remove_all(folder);
    }
    // Runs the dialog over the folder (named with a drive letter, which
    // names nothing here) while the script types.
    int Run(const std::string &script, uint16_t flags) {
        std::string command = "(sleep 0.4; " + script + ") >/dev/null 2>&1 &";
        EXPECT_EQ(std::system(command.c_str()), 0);
        drive = "C:" + folder;
        request = GUIFileDialogRequest{};
        request.filters = "Text Files\0*.txt\0All Files\0*.*\0";
        request.file = file;
        request.fileSize = sizeof file;
        request.fileTitle = title;
        request.fileTitleSize = sizeof title;
        request.title = "Pick";
        request.flags = flags;
        request.initialDirectory = drive.c_str();
        request.extra = this;
        file[0] = title[0] = '\0';
        return GUIFileDialog(nullptr, &request);
    }
    std::string folder, drive;
    GUIFileDialogRequest request;
    char file[512] = {}, title[64] = {};
};

TEST_F(FileDialogTest, FileThatMustExistIsAskedAgain) {
    // A missing name beeps and the dialog stays; the name typed again is
    // an existing file.
    std::string script = "xdotool type missing.txt; xdotool key Return; xdotool sleep 0.2; "
                         "xdotool key --repeat 11 BackSpace; xdotool type here.txt; xdotool key Return";
    EXPECT_EQ(Run(script, GUIFileMustExist), GUIFileDialogChosen);
    EXPECT_EQ(std::string(file), folder + "/here.txt");
    EXPECT_EQ(std::string(title), "here.txt");
    EXPECT_EQ(request.extra, nullptr);
}

TEST_F(FileDialogTest, ReadOnlyFilesHiddenOnlyWhenAsked) {
    // Into the file list, three lines down ("../", here.txt, locked.txt).
    const std::string script = "xdotool key Tab Down Down Down Return";
    struct Case {
        uint16_t flags;
        const char *chosen;
    } cases[] = {{0, "locked.txt"}, {GUIFileHideReadOnly, "here.txt"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.flags);
        EXPECT_EQ(Run(script, c.flags), GUIFileDialogChosen);
        EXPECT_EQ(std::string(title), c.chosen);
    }
}

TEST_F(FileDialogTest, ExistingFileChosenAfterTheReplacePrompt) {
    // The dump copied while the prompt is up shows it; Return answers Yes.
    std::string seen = folder + "/seen";
    setenv("WL_DUMP", (folder + "/dump").c_str(), 1);
    std::string script = "xdotool type here.txt; xdotool key Return; xdotool sleep 0.4; cp " + folder + "/dump " +
                         seen + "; xdotool key Return";
    int answer = Run(script, GUIFileAskReplace);
    unsetenv("WL_DUMP");
    EXPECT_EQ(answer, GUIFileDialogChosen);
    EXPECT_EQ(std::string(title), "here.txt");
    std::stringstream dump;
    dump << std::ifstream(seen).rdbuf();
    EXPECT_NE(dump.str().find("Do you want to replace it?"), std::string::npos) << dump.str();
    // Escape cancels.
    EXPECT_EQ(Run("xdotool key Escape", GUIFileAskReplace), GUIFileDialogCancelled);
}

// The list's lines: "../", here.txt, locked.txt. With several files
// allowed Shift marks a range and Ctrl adds or takes away a line; the
// buffer gets the folder and each name, NUL-ended, with a second NUL
// after the last, and no title. One file left marked is its path.
TEST_F(FileDialogTest, SeveralFilesChosenWithShiftAndCtrl) {
    struct Case {
        const char *keys;
        uint16_t flags;
        const char *chosen;  // after the folder, NULs shown as '|'
        const char *title;
    } cases[] = {
        {"Tab Down Down shift+Down Return", GUIFileMultiSelect, "|here.txt|locked.txt||", ""},
        {"Tab Down Down ctrl+Down ctrl+Up Return", GUIFileMultiSelect, "/locked.txt|", "locked.txt"},
        // Without the flag Shift only moves.
        {"Tab Down Down shift+Down Return", 0, "/locked.txt|", "locked.txt"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.keys);
        std::fill(std::begin(file), std::end(file), '\0');
        ASSERT_EQ(Run(std::string("xdotool key ") + c.keys, c.flags), GUIFileDialogChosen);
        std::string chosen(file, folder.size() + std::strlen(c.chosen));
        for (char &ch : chosen)
            if (ch == '\0') ch = '|';
        EXPECT_EQ(chosen, folder + c.chosen);
        EXPECT_EQ(std::string(title), c.title);
    }
}

TEST_F(FileDialogTest, RequestWithoutBufferDoesNotOpen) {
    GUIFileDialogRequest empty{};
    EXPECT_EQ(GUIFileDialog(nullptr, &empty), GUIFileDialogNotOpened);
    EXPECT_EQ(GUIFileDialog(nullptr, nullptr), GUIFileDialogNotOpened);
}

}  // namespace
