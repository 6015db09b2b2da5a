// setrowin's main window under a private Xvfb: the real sampler started
// with -Window on a real 32-bit program, its window read from the layer's
// dump, the menu driven with xdotool, and the file it writes checked.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/wl/tests/ask_to_close.h"
#include "platform/wl/tests/icon_check.h"
#include "tests/support/xvfb_fixture.h"
#include "sampler/sample_check.h"
#include "tests/support/shell.h"

extern char **environ;

namespace {

// Absolute, as a sampler may start in another directory.
std::string Build() {
    const char *k = std::getenv("KELMOR");
    char here[PATH_MAX];
    return realpath(k ? k : ".", here) ? here : ".";
}

// Where the bar's Help and the items of its popup are (the window sits at
// the screen's corner: there is no window manager).
constexpr int kBarY = 10, kHelpX = 20, kOptionsY = 40, kAboutY = 62;
// The start window's corner, and its File menu's Exit below a separator.
constexpr int kStartX = 100, kStartY = 100, kExitY = 75;

bool Shell(const std::string &command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }
void Click(int x, int y) { ASSERT_TRUE(Shell("xdotool mousemove " + std::to_string(x) + " " + std::to_string(y) + " click 1")); }

std::string Read(const std::string &path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The file a run at -r=1 wrote, walked by the checker: it must be sound.
SampleFileCheck CheckedAt1Ms(const std::string &path) {
    std::vector<uint8_t> bytes;
    EXPECT_TRUE(ReadWholeFile(path, bytes)) << path;
    SampleFileCheck c = CheckSampleFile(bytes);
    EXPECT_TRUE(c.problems.empty()) << (c.problems.empty() ? "" : c.problems[0]);
    EXPECT_EQ(c.period_us, 1000u);
    return c;
}

class SamplerWindow : public XvfbTest {
protected:
    void SetUp() override {
        XvfbTest::SetUp();
        if (IsSkipped()) return;
        if (!Shell("command -v xdotool")) {
            GTEST_SKIP() << "xdotool missing";
        }
        ASSERT_NE(mkdtemp(dir_), nullptr);
        made_ = true;
        dump_ = std::string(dir_) + "/dump";
        setenv("WL_DUMP", dump_.c_str(), 1);
        setenv("QLANG", "english", 1);
    }
    void TearDown() override {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        unsetenv("WL_DUMP");
        unsetenv("QLANG");
        if (made_) {
            EXPECT_TRUE(Shell(std::string("rm -rf ") + dir_));
        }
    }
    void Start(const std::vector<std::string> &args) {
        std::vector<std::string> all{Build() + "/binw/setrowin", "-Window"};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char *> argv;
        for (std::string &a : all) argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t files;
        posix_spawn_file_actions_init(&files);
        posix_spawn_file_actions_addopen(&files, 1, "/dev/null", O_WRONLY, 0);
        if (!cwd_.empty()) posix_spawn_file_actions_addchdir_np(&files, cwd_.c_str());
        ASSERT_EQ(posix_spawn(&pid_, argv[0], &files, nullptr, argv.data(), environ), 0);
        posix_spawn_file_actions_destroy(&files);
    }
    // The exit code, or -1 when the sampler is still running after ten seconds.
    int Wait() {
        for (int i = 0; i < 1000; ++i) {
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return -1;
    }
    // Waits until the dump holds (or, with absent, no longer holds) a text.
    bool DumpHas(const std::string &text, bool absent = false) {
        for (int i = 0; i < 500; ++i) {
            if ((Read(dump_).find(text) != std::string::npos) != absent) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ADD_FAILURE() << (absent ? "still " : "no ") << text << " in\n" << Read(dump_);
        return false;
    }
    // A region of the screen against its golden image (UPDATE_GOLDEN=1
    // makes the shot the golden); a few pixels may differ in anti-aliasing.
    void ExpectLooksLikeGolden(const std::string &name, int x, int y, int width, int height) {
        std::string shot = std::string(dir_) + "/" + name;
        std::string golden = std::string(SUITE_SOURCE_DIR) + "/sampler/tests/golden/" + name;
        std::string crop = std::to_string(width) + "x" + std::to_string(height) + "+" + std::to_string(x) + "+" +
                           std::to_string(y);
        ASSERT_TRUE(Shell("import -window root -crop " + crop + " +repage " + shot));
        if (std::getenv("UPDATE_GOLDEN")) {
            ASSERT_TRUE(Shell("cp " + shot + " " + golden));
        }
        std::string differ = RunCommand("compare -metric AE -fuzz 10% " + shot + " " + golden + " null:").output;
        EXPECT_LE(std::atoi(differ.c_str()), 40) << name << " differs from its golden image in " << differ << " pixels";
    }
    char dir_[64] = "/tmp/sampler_window_XXXXXX";
    bool made_ = false;
    std::string dump_;
    std::string cwd_;  // where the sampler starts, when not here
    pid_t pid_ = -1;
};

// A whole run in the window: the Messages list shows the run's messages as
// it goes, a close while the program runs is refused, the window closes by
// itself once the file is finished, and the file is sound.
TEST_F(SamplerWindow, RunShowsMessagesAndWritesTheFile) {
    std::string smp = std::string(dir_) + "/spin.smp";
    Start({"-r=1", "-f=" + smp, Build() + "/m32/smp_spin", "6"});
    ASSERT_TRUE(DumpHas("class=\"SetrowinClass\" title=\"Open Kelmor Sampler for Windows\" rect=0,0,800,600"));
    EXPECT_TRUE(DumpHas("  menu 0 \"&Help\"\n    menu 9 \"&Options\"\n    menu 5 \"&About Sampler...\"\n"));
    EXPECT_TRUE(DumpHas("class=\"SetrowinList\" title=\"Messages\" rect=15,20,600,450"));
    EXPECT_TRUE(DumpHas("\"Timer rate set to 1 ms\""));
    EXPECT_TRUE(DumpHas("\"Determining what other modules are present...\""));
    EXPECT_TRUE(DumpHas("other modules\""));
    AskToClose("Open Kelmor Sampler for Windows");
    EXPECT_TRUE(DumpHas("\"Cannot close sampler!\""));
    // The last lines are painted before the window goes.
    EXPECT_TRUE(DumpHas("\"Execution finished, total time="));
    EXPECT_TRUE(DumpHas("\"The program exited with status 0\""));
    EXPECT_EQ(Wait(), 0);
    SampleFileCheck c = CheckedAt1Ms(smp);
    EXPECT_GT(c.samples.size(), 50u);
    EXPECT_EQ(c.final_tick, c.samples.size());
}

// A run that fails keeps its window and the reason in the list; Options
// shows the usage text there (without the -c line), About its box, which
// Escape closes; then a close is obeyed and the exit code is the failure's.
TEST_F(SamplerWindow, FailureStaysShownWithMenuAndAbout) {
    Start({"no_such_program_here"});
    ASSERT_TRUE(DumpHas("\"Can't find program: no_such_program_here\""));
    EXPECT_EQ(WindowIcon("Open Kelmor Sampler for Windows"),
              IconOfText(std::string(SUITE_SOURCE_DIR) + "/sampler/appl_icon.txt"));

    Click(kHelpX, kBarY);
    ASSERT_TRUE(DumpHas("popup owner="));
    Click(kHelpX + 5, kOptionsY);
    EXPECT_TRUE(DumpHas("\"Usage: setrow [options] program [program arguments]\""));
    EXPECT_TRUE(DumpHas("\"    -r=<rate> specify the sampling rate\""));
    EXPECT_TRUE(DumpHas("\"   '#' may be used instead of '=' in options (eg. -b#10)\""));
    EXPECT_EQ(Read(dump_).find("callgraph"), std::string::npos);

    Click(kHelpX, kBarY);
    ASSERT_TRUE(DumpHas("popup owner="));
    Click(kHelpX + 5, kAboutY);
    ASSERT_TRUE(DumpHas("class=\"WlDialog\" title=\"About Open Kelmor Sampler\""));
    EXPECT_TRUE(DumpHas("\"Open Kelmor Sampler for Windows\""));
    EXPECT_TRUE(DumpHas("\"Version 2.1\""));
    EXPECT_TRUE(DumpHas("\"OK\""));
    EXPECT_TRUE(IconShownInWindow(Read(dump_), "About Open Kelmor Sampler",
                                  IconOfText(std::string(SUITE_SOURCE_DIR) + "/sampler/appl_icon.txt"), 0xC0C0C0));
    ASSERT_TRUE(Shell("xdotool key Escape"));
    ASSERT_TRUE(DumpHas("About Open Kelmor Sampler", true));

    // The sampler asked to end, as the window's close would.
    kill(pid_, SIGTERM);
    EXPECT_EQ(Wait(), 1);
}

// "?" answers the usage text, which stays in the window until it is closed.
TEST_F(SamplerWindow, UsageStaysUntilClosed) {
    Start({"?"});
    ASSERT_TRUE(DumpHas("\"Open Kelmor Execution Sampler Version 1.6\""));
    EXPECT_TRUE(DumpHas("\"Usage: setrow [options] program [program arguments]\""));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(waitpid(pid_, nullptr, WNOHANG), 0);
    AskToClose("Open Kelmor Sampler for Windows");
    EXPECT_EQ(Wait(), 0);
}

// The start window: -Window alone asks for the command line; what is typed
// there, with Enter, runs as if it had been given.
TEST_F(SamplerWindow, StartWindowRunsWhatIsTyped) {
    std::string smp = std::string(dir_) + "/typed_name.smp";
    Start({});
    ASSERT_TRUE(DumpHas("class=\"SetrowStart\" title=\"Open Kelmor Sampler\" rect=100,100,600,300"));
    std::vector<uint32_t> icon = IconOfText(std::string(SUITE_SOURCE_DIR) + "/sampler/appl_icon.txt");
    ASSERT_EQ(icon.size(), 2u + 32 * 32);
    EXPECT_EQ(WindowIcon("Open Kelmor Sampler"), icon);
    EXPECT_TRUE(DumpHas("    menu 7 \"&Get File name\"\n    menu separator\n    menu 6 \"&Exit\"\n"));
    EXPECT_TRUE(DumpHas("\"Sampler Options:\""));
    // The buttons drawn as the dialogs' are: raised, the "&" not shown and
    // the mnemonic's letter underlined.
    EXPECT_TRUE(DumpHas("\"Select File...\""));
    EXPECT_TRUE(DumpHas("\"Start Sampling\""));
    EXPECT_EQ(Read(dump_).find("&Select"), std::string::npos);
    ExpectLooksLikeGolden("start_window.png", kStartX, kStartY, 420, 140);
    std::string line = "-r#1 -f=" + smp + " " + Build() + "/m32/smp_spin 2";
    ASSERT_TRUE(Shell("xdotool type --delay 5 -- '" + line + "'"));
    EXPECT_TRUE(DumpHas("\"" + line + "|\""));
    ASSERT_TRUE(Shell("xdotool key Return"));
    ASSERT_TRUE(DumpHas("title=\"Messages\""));
    EXPECT_TRUE(DumpHas("\"Timer rate set to 1 ms\""));
    EXPECT_EQ(Wait(), 0);
    CheckedAt1Ms(smp);
}

// Select File (Alt+S) and Get File name open the file dialog on the
// current directory, listing its folders and the files that run; the path
// chosen is added to what was typed, and the run goes on from there.
TEST_F(SamplerWindow, FileDialogAddsTheChosenProgram) {
    std::string progs = std::string(dir_) + "/progs", smp = std::string(dir_) + "/picked.smp";
    ASSERT_TRUE(Shell("mkdir -p " + progs + "/sub && cp " + Build() + "/m32/smp_spin " + progs + "/spin && touch " +
                      progs + "/notes.txt"));
    cwd_ = progs;
    Start({});
    ASSERT_TRUE(DumpHas("class=\"SetrowStart\""));

    // Select File: the program picked in the list with the keys.
    ASSERT_TRUE(Shell("xdotool key alt+s"));
    ASSERT_TRUE(DumpHas("class=\"WlFileDialog\" title=\"Open Kelmor Sampler - File Open\""));
    EXPECT_TRUE(DumpHas("\"" + progs + "\""));
    EXPECT_TRUE(DumpHas("\"../\""));
    EXPECT_TRUE(DumpHas("\"sub/\""));
    EXPECT_TRUE(DumpHas("\"spin\""));
    EXPECT_TRUE(DumpHas("\"Executable Files\""));
    EXPECT_EQ(Read(dump_).find("notes.txt"), std::string::npos);
    ASSERT_TRUE(Shell("xdotool key Tab Down Down Down Return"));
    ASSERT_TRUE(DumpHas("WlFileDialog", true));
    std::string path = progs + "/spin";
    ASSERT_TRUE(DumpHas("\"" + path + "|\""));
    ASSERT_TRUE(Shell("xdotool key --repeat " + std::to_string(path.size()) + " BackSpace"));
    ASSERT_TRUE(DumpHas("\"|\""));

    // Get File name from the File menu adds to what is typed: names typed
    // in the dialog, a folder browsed into and out of again, the program.
    std::string typed = "-r=1 -f=" + smp + " ";
    ASSERT_TRUE(Shell("xdotool type --delay 5 -- '" + typed + "'"));
    ASSERT_TRUE(DumpHas("\"" + typed + "|\""));
    Click(kStartX + kHelpX, kStartY + kBarY);
    ASSERT_TRUE(DumpHas("popup owner="));
    Click(kStartX + kHelpX + 5, kStartY + kOptionsY);
    ASSERT_TRUE(DumpHas("class=\"WlFileDialog\""));
    ASSERT_TRUE(Shell("xdotool type sub && xdotool key Return"));
    ASSERT_TRUE(DumpHas("\"" + progs + "/sub\""));
    ASSERT_TRUE(Shell("xdotool type ../spin && xdotool key Return"));
    ASSERT_TRUE(DumpHas("WlFileDialog", true));
    ASSERT_TRUE(DumpHas("\"" + typed + path + "|\""));

    // A path longer than the sampler takes (144 characters) is refused and
    // the dialog stays; Escape then leaves the field as it was.
    ASSERT_TRUE(Shell("xdotool key alt+s"));
    ASSERT_TRUE(DumpHas("class=\"WlFileDialog\""));
    std::string deep = progs + "/" + std::string(150 - progs.size(), 'd');
    ASSERT_TRUE(Shell("mkdir " + deep + " && cp " + progs + "/spin " + deep));
    ASSERT_TRUE(Shell("xdotool type " + deep + "/spin && xdotool key Return"));
    ASSERT_TRUE(DumpHas("\"" + deep + "/spin\""));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_TRUE(DumpHas("class=\"WlFileDialog\""));
    ASSERT_TRUE(Shell("xdotool key Escape"));
    ASSERT_TRUE(DumpHas("WlFileDialog", true));
    EXPECT_TRUE(DumpHas("\"" + typed + path + "|\""));

    // The run of what the field says.
    ASSERT_TRUE(Shell("xdotool type --delay 5 -- ' 2' && xdotool key Return"));
    ASSERT_TRUE(DumpHas("title=\"Messages\""));
    EXPECT_EQ(Wait(), 0);
    CheckedAt1Ms(smp);
}

// The file dialog's list of a folder longer than it shows scrolls by its
// bar: the down arrow a line, the track below the thumb a page, the thumb
// dragged to the end the last lines; a click then picks the line under it.
TEST_F(SamplerWindow, FileDialogListScrollsByItsBar) {
    std::string progs = std::string(dir_) + "/many";
    ASSERT_TRUE(Shell("mkdir " + progs + " && cd " + progs + " && for i in $(seq 10 40); do touch p$i; done && chmod +x p*"));
    cwd_ = progs;
    Start({});
    ASSERT_TRUE(DumpHas("class=\"SetrowStart\""));
    ASSERT_TRUE(Shell("xdotool key alt+s"));
    ASSERT_TRUE(DumpHas("class=\"WlFileDialog\""));
    // Thirty-two lines, twelve shown: "../" first.
    ASSERT_TRUE(DumpHas("\"p20\""));
    EXPECT_TRUE(DumpHas("\"../\""));
    EXPECT_EQ(Read(dump_).find("\"p21\""), std::string::npos);

    // The dialog's corner on the screen (centred, no window manager), and
    // its file list's bar: x 326-342, the arrows at y 52 and 284, the thumb
    // travelling 200 pixels from 68 for 20 lines.
    constexpr int kX = 152, kY = 103, kBarX = kX + 334, kDownY = kY + 292;
    Click(kBarX, kDownY);
    ASSERT_TRUE(DumpHas("\"p21\""));
    EXPECT_TRUE(DumpHas("\"../\"", true));
    Click(kBarX, kY + 250);
    ASSERT_TRUE(DumpHas("\"p33\""));
    EXPECT_TRUE(DumpHas("\"p21\"", true));
    // The thumb (its top at 68 + 13 * 200 / 20) dragged past the end.
    ASSERT_TRUE(Shell("xdotool mousemove " + std::to_string(kBarX) + " " + std::to_string(kY + 205) +
                      " mousedown 1 mousemove " + std::to_string(kBarX) + " 590 sleep 0.1 mouseup 1"));
    ASSERT_TRUE(DumpHas("\"p40\""));
    EXPECT_TRUE(DumpHas("\"p28\"", true));
    // The sunken list with its lines p29 to p40 and the bar's thumb at the end.
    ExpectLooksLikeGolden("file_dialog_list.png", kX + 8, kY + 50, 336, 252);

    // The seventh line shown is p35: a click names it, Enter chooses it.
    Click(kX + 100, kY + 52 + 6 * 21 + 10);
    ASSERT_TRUE(Shell("xdotool key Return"));
    ASSERT_TRUE(DumpHas("WlFileDialog", true));
    EXPECT_TRUE(DumpHas("\"" + progs + "/p35|\""));
    AskToClose("Open Kelmor Sampler");
    EXPECT_EQ(Wait(), 0);
}

// Alt+T starts as Enter does; with nothing typed the main window shows the
// usage text and keeps it.
TEST_F(SamplerWindow, StartWindowAltTWithNothingTypedShowsUsage) {
    Start({});
    ASSERT_TRUE(DumpHas("class=\"SetrowStart\""));
    ASSERT_TRUE(Shell("xdotool key alt+t"));
    ASSERT_TRUE(DumpHas("\"Usage: setrow [options] program [program arguments]\""));
    EXPECT_EQ(Read(dump_).find("SetrowStart"), std::string::npos);
    AskToClose("Open Kelmor Sampler for Windows");
    EXPECT_EQ(Wait(), 1);
}

// Exit in the start window's File menu, and a close, end without a run.
TEST_F(SamplerWindow, StartWindowExitRunsNothing) {
    for (bool by_menu : {true, false}) {
        SCOPED_TRACE(by_menu ? "menu" : "close");
        unlink(dump_.c_str());
        Start({});
        ASSERT_TRUE(DumpHas("class=\"SetrowStart\""));
        if (by_menu) {
            Click(kStartX + kHelpX, kStartY + kBarY);
            ASSERT_TRUE(DumpHas("popup owner="));
            Click(kStartX + kHelpX + 5, kStartY + kExitY);
        } else {
            AskToClose("Open Kelmor Sampler");
        }
        EXPECT_EQ(Wait(), 0);
        EXPECT_EQ(Read(dump_).find("Messages"), std::string::npos);
    }
}

// With the Japanese language the menus and the messages are Japanese, in
// the window tree and drawn on the screen in a font that has the glyphs.
TEST_F(SamplerWindow, JapaneseMenusAndMessages) {
    setenv("QLANG", "japanese", 1);
    Start({"no_such_program_here"});
    ASSERT_TRUE(DumpHas("\"プログラムが見つかりません: no_such_program_here\""));
    EXPECT_TRUE(DumpHas("  menu 0 \"ヘルプ(&H)\"\n    menu 9 \"オプション(&O)\"\n    menu 5 \"サンプラについて(&A)...\"\n"));
    // The bar, the list's caption and the message; then the open popup.
    ExpectLooksLikeGolden("japanese_list.png", 0, 0, 400, 90);
    Click(kHelpX, kBarY);
    ASSERT_TRUE(DumpHas("popup owner="));
    ExpectLooksLikeGolden("japanese_menu.png", 0, 0, 200, 90);
    ASSERT_TRUE(Shell("xdotool key Escape"));
    AskToClose("Open Kelmor Sampler for Windows");
    EXPECT_EQ(Wait(), 1);

    unlink(dump_.c_str());
    Start({});
    EXPECT_TRUE(DumpHas("  menu 0 \"ファイル(&F)\"\n    menu 7 \"ファイル名の取得(&G)\"\n    menu separator\n"
                        "    menu 6 \"終了(&E)\"\n"));
    AskToClose("Open Kelmor Sampler");
    EXPECT_EQ(Wait(), 0);
}

// The Messages list scrolls once longer than its height: it follows the
// last line until its bar's up arrow takes it back a line, stays there while
// lines arrive, and its thumb dragged to the top shows the first line.
TEST_F(SamplerWindow, MessagesListScrolls) {
    // The list: 600x450 at 15,20 under the 25-pixel menu bar; its bar's
    // strip is x 599-614 on the screen, the up arrow y 45-60.
    constexpr int kBarX = 607, kUpY = 52, kThumbTopY = 69;
    Start({"no_such_program_here"});
    ASSERT_TRUE(DumpHas("\"Can't find program: no_such_program_here\""));
    for (int i = 0; i < 4; ++i) {
        Click(kHelpX, kBarY);
        ASSERT_TRUE(DumpHas("popup owner="));
        Click(kHelpX + 5, kOptionsY);
        ASSERT_TRUE(DumpHas("popup owner=", true));
    }
    // Far more lines than the 25 rows: the first is scrolled out.
    ASSERT_TRUE(DumpHas("\"Can't find program: no_such_program_here\"", true));
    std::string dump = Read(dump_);
    size_t at = dump.find("vscroll 0..");
    ASSERT_NE(at, std::string::npos) << dump;
    int last = std::atoi(dump.c_str() + at + 11);
    ASSERT_GT(last, 0);
    EXPECT_TRUE(DumpHas("vscroll 0.." + std::to_string(last) + " pos " + std::to_string(last) + "\n"));

    Click(kBarX, kUpY);
    EXPECT_TRUE(DumpHas("pos " + std::to_string(last - 1) + "\n"));
    // New lines leave the view where it is; the range grows.
    Click(kHelpX, kBarY);
    ASSERT_TRUE(DumpHas("popup owner="));
    Click(kHelpX + 5, kOptionsY);
    EXPECT_TRUE(DumpHas("pos " + std::to_string(last - 1) + "\n"));
    EXPECT_EQ(Read(dump_).find("vscroll 0.." + std::to_string(last) + " "), std::string::npos);

    // The thumb dragged up past the top: the first line again.
    dump = Read(dump_);
    at = dump.find("vscroll 0..");
    int now_last = std::atoi(dump.c_str() + at + 11);
    // The thumb travels the track (450 less two arrows) less its own 16.
    int thumb_y = kThumbTopY + (now_last > 0 ? (last - 1) * (450 - 48) / now_last : 0);
    ASSERT_TRUE(Shell("xdotool mousemove " + std::to_string(kBarX) + " " + std::to_string(thumb_y) +
                      " mousedown 1 mousemove " + std::to_string(kBarX) + " 10 sleep 0.1 mouseup 1"));
    EXPECT_TRUE(DumpHas(" pos 0\n"));
    EXPECT_TRUE(DumpHas("\"Can't find program: no_such_program_here\""));

    kill(pid_, SIGTERM);
    EXPECT_EQ(Wait(), 1);
}

// Without a display the window option fails at once, with a message, and
// runs nothing.
TEST(SamplerWindowNoDisplay, FailsWithAMessage) {
    CommandResult run = RunCommand("DISPLAY= " + Build() + "/binw/setrowin -Window " + Build() + "/m32/smp_spin");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.output, "Open Kelmor Sampler: No display answers: the window cannot open\n");
}

}  // namespace
