// pellor, the profiler in its window: the command line, the main window
// with its menu, the about window and box, opening sample files into
// sample windows, converting, help and exit.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "hosting/dip_manager.h"
#include "aui/aui.h"
#include "aui/aui_build.h"
#include "aui/aui_menus.h"
#include "aui/aui_services.h"
#include "aui/aui_status.h"
#include "gui/gui.h"
#include "gui/gui_scroll_contents.h"
#include "gui/gui_window_list.h"
#include "gui/windows/gui_win.h"
#include "gui/windows/gui_win_dialog.h"
#include "gui/windows/gui_win_window.h"
#include "hosting/mad_manager.h"
#include "pellor/attribution.h"
#include "pellor/executable.h"
#include "pellor/plugin_clients.h"
#include "pellor/prof_error.h"
#include "pellor/report.h"
#include "pellor/sample_reader.h"
#include "pellor/sample_release.h"
#include "pellor/windows/prof_dialogs.h"
#include "pellor/windows/prof_main.h"
#include "pellor/windows/prof_options.h"
#include "pellor/windows/sample_window.h"

namespace {

// Starts the windowed profiler and carries out its menu commands. main joins the arguments into
// one text and lets the GUI library run; ProfMain then reads the options, starts the list windows
// with main_menu and opens the sample file, or asks for one. Later, menu ids arrive at
// ProfMenuCommand, which declines the sample window's own and handles the rest. The shared path is
// g_prof_settings.sample_name: options or the file dialog set it, SampleFileExists may complete
// it, and OpenSampleFileAndWindow loads it. main releases files and libraries once GUIMain
// returns.
enum MenuId : uint16_t {
    kMenuFile = 1000, kMenuOpen = 1001, kMenuClose = 1002, kMenuOptions = 1005, kMenuExit = 1006,
    kMenuConvert = 2000, kMenuWindows = 3000, kMenuActions = 4000,
    kMenuHelp = 8000, kMenuContents = 8001, kMenuOnHelp = 8002, kMenuSearch = 8003, kMenuAbout = 8004,
};

constexpr char kAppName[] = "Open Kelmor Profiler";
constexpr char kEnvironmentVariable[] = "PELLOR";
constexpr char kMsgNoFile[] = "File '%s' does not exist";
constexpr char kHelpTitle[] = "Open Kelmor Profiler Help";
constexpr uint16_t kOkInformation = 0x0020 | 0x0004;
constexpr uint16_t kOkStop = 0x0020 | 0x0010;

constexpr const char *kAboutLines[] = {
    "",
    "Open Kelmor Execution Profiler Version 1.6",
    "Copyright (c) the Open Kelmor developers.",
    "",
    "Free software: you may use, share and change it.",
    "It comes with no warranty of any kind.",
};

constexpr char kHelpFile[] = "pellor.ihp";
constexpr char kHelpOnHelpTopic[] = "Help on Help";
constexpr char kSearchTopic[] = "Contents";
constexpr char kMsgNoHelpFile[] = "Unable to open helpfile \"%s\".";

GUIMenuItem file_items[] = {
    {"&Open...", kMenuOpen, 0, "Open a sample file", 0, nullptr},
    {"&Close", kMenuClose, 0, "Close the current sample information", 0, nullptr},
    {"", 0, GUIMenuSeparator, nullptr, 0, nullptr},
    {"Op&tions...", kMenuOptions, 0, "Set Profiler Options", 0, nullptr},
    {"", 0, GUIMenuSeparator, nullptr, 0, nullptr},
    {"E&xit", kMenuExit, 0, "Exit the profiler", 0, nullptr},
};
GUIMenuItem convert_items[] = {
    {"Current &Module...", kConvertModule, 0, "Convert the current module", 0, nullptr},
    {"Current &Image...", kConvertImage, 0, "Convert the current image", 0, nullptr},
    {"&All Images...", kConvertAllImages, 0, "Convert all of the images", 0, nullptr},
};
GUIMenuItem help_items[] = {
    {"&Contents", kMenuContents, 0, "Show help contents", 0, nullptr},
    {"&On Help", kMenuOnHelp, 0, "Show Help about Help", 0, nullptr},
    {"&Search", kMenuSearch, 0, "Search help for a topic", 0, nullptr},
    {"", 0, GUIMenuSeparator, nullptr, 0, nullptr},
    {"&About", kMenuAbout, 0, "Display program information", 0, nullptr},
};
// The counts 6, 3 and 5 are written by hand and must follow their item arrays: too large a count
// would reach past the end, too small a one would leave out the last items.
GUIMenuItem main_menu[] = {
    {"&File", kMenuFile, 0, nullptr, 6, file_items},
    {"&Convert", kMenuConvert, 0, "Convert the data to an output format", 3, convert_items},
    {"&Windows", kMenuWindows, GUIMenuWindowList, "Select an active window", 0, nullptr},
    // The active sample window's popup, mirrored by the list windows.
    {"&Actions", kMenuActions, kAUIMirrorStyle, "Select an action for the active window", kSamplePopupCount,
     kSamplePopup},
    {"&Help", kMenuHelp, 0, "Display profiler help", 5, help_items},
};

// The main list window's window of the layer, for dialogs and boxes.
GUIWinRecord *main_window = nullptr;
AUIWindow *about_window = nullptr;
bool about_shown = true;

// ---- the about window and box

bool AboutEvent(AUIWindow *, int event, void *) {
    // Without this OpenAboutWindow would show, and CloseAboutWindow close, a window already
    // destroyed.
    if (event == GUIEventDestroyed) about_window = nullptr;
    return event == GUIEventCreated || event == GUIEventDestroyed;
}

int AboutRows(AUIWindow *) { return about_shown ? static_cast<int>(std::size(kAboutLines)) : 0; }

// One centred piece a line.
bool AboutLine(AUIWindow *w, int row, int piece, AUIPiece *out) {
    if (row < 0 || row >= AboutRows(w) || piece > 0) return false;
    out->text = kAboutLines[row];
    // Half of the free width goes to the left: a client width of 600 and a text of 200 give an
    // indent of 200. For a line wider than the window the difference is negative, and it starts at
    // 0 instead.
    out->indent = static_cast<int16_t>(std::max(0, (w->clientWidth - AUIStrWidth(out->text)) / 2));
    return true;
}

const AUIWindowInfo kAboutInfo = {
    AboutEvent, AUIDefaultRefresh, AboutLine, AUIDefaultMenuItem, AUIDefaultScroll, AUINoPaint, AUINoPaint,
    AUIDefaultModify, AboutRows, AUIDefaultNextRow, AUINoNotify, 0, 0, nullptr,
};
// Black on white, as the sample windows.
constexpr GUIColourPair kAboutColours[kAUIColourCount] = {
    {0, 15}, {0, 15}, {0, 15}, {0, 15}, {0, 15}, {0, 15}, {0, 15}, {0, 15},
    {0, 15}, {0, 15}, {0, 15}, {0, 15}, {0, 15}, {0, 15}, {15, 1}, {15, 1},
};

void OpenAboutWindow() {
    if (about_window == nullptr) {
        AUIWindowCreate c;
        AUIWndInitCreate(&c);
        c.title = kAppName;
        c.info = &kAboutInfo;
        // The profiler's windows are made hidden and then shown.
        c.guiStyle = static_cast<uint16_t>(c.guiStyle | GUIStyleHidden);
        about_window = AUIWndCreate(c);
        if (about_window != nullptr) AUIWndSetColours(about_window, kAUIColourCount, kAboutColours);
    }
    if (about_window != nullptr) AUIWndShow(about_window);
}

void CloseAboutWindow() {
    if (about_window != nullptr) AUIWndClose(about_window);
}

void ProfShowAboutBox() {
    std::string text;
    for (const char *line : kAboutLines) text += std::string(line) + "\r";
    GUIMessageBoxWin(main_window, text.c_str(), "About PELLOR", kOkInformation);
}

// ---- sample files

bool Exists(const std::string &path) {
    struct stat st{};
    return stat(path.c_str(), &st) == 0;
}

// Answers for the name in the settings and may change it: a name without an extension that does
// not exist gets .smp, and keeps it even when that file is missing too. So "big" becomes
// "big.smp", and a later error shows the longer name.
bool SampleFileExists() {
    std::string &name = g_prof_settings.sample_name;
    if (name.empty()) return false;
    if (Exists(name)) return true;
    size_t slash = name.find_last_of('/');
    size_t dot = name.find_last_of('.');
    // A dot counts as an extension only after the last slash: in "/tmp/a.b/run" it belongs to a
    // directory and .smp is still tried, whereas a missing "run.dat" is given up here.
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) return false;
    std::string with = ChangeExtension(name, ".smp");
    name = with.substr(0, kProfNameLimit);
    return Exists(name);
}

void OpenSampleFileAndWindow() {
    CloseAboutWindow();
    // LoadSampleFile takes no argument: the path is handed over in g_sample_name, and after
    // success the file is found in g_current_sample.
    g_sample_name = g_prof_settings.sample_name;
    AUIBusyOn();
    if (LoadSampleFile()) OpenSampleWindow(*g_current_sample);
    AUIBusyOff();
}

void OpenSampleFileDialog() {
    const std::vector<GUIWinFileFilter> filters = {{"Sample Files (*.smp)", "*.smp"}, {"All Files", "*.*"}};
    while (true) {
        std::string name = g_prof_settings.sample_name;
        if (!GUIRunFileDialogWin("Enter Sample File Name", filters, name)) return;
        g_prof_settings.sample_name = name.substr(0, kProfNameLimit);
        // Each miss asks again, starting from the name just tried; an existing file or cancelling
        // ends the loop.
        if (SampleFileExists()) return OpenSampleFileAndWindow();
        ProfError(kMsgNoFile, g_prof_settings.sample_name.c_str());
    }
}

// The sample window the commands act on: the current window when it is
// one, else the front one.
SampleWindow *ActiveSampleWindow() {
    if (SampleWindow *w = SampleWindowOf(AUIGetActiveWindow())) return w;
    return FirstSampleWindow();
}

void CloseSample() {
    SampleWindow *w = ActiveSampleWindow();
    if (w == nullptr || w->view.file == nullptr) return;
    ReleaseSampleFile(w->view.file);
    // Cleared before the window closes, so that anything run during the close finds no file rather
    // than the released one; the commands here test for null.
    w->view.file = nullptr;
    AUIWndClose(w->aui);
    AUIActivateLastWindow();
}

void Convert(ConvertScope scope) {
    SampleWindow *w = ActiveSampleWindow();
    if (w == nullptr || w->view.file == nullptr) return;
    std::string path;
    ConvertFormat format = ConvertFormat::Dif;
    if (ConvertDialog(*w, path, format)) ConvertToFile(*w->view.file, scope, format, path);
}

// The help file: beside the program, else in the current directory, the
// PATH or QWINHELP.
std::string HelpFilePath() {
    char exe[4096];
    // readlink adds no final zero, so the text is built from the returned length.
    ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n > 0) {
        std::string beside = std::string(exe, static_cast<size_t>(n));
        // Keeps everything up to and including the last slash: "/opt/bin/pellor" leads to
        // "/opt/bin/pellor.ihp".
        beside = beside.substr(0, beside.find_last_of('/') + 1) + kHelpFile;
        if (Exists(beside)) return beside;
    }
    return FindFileInDirectories(kHelpFile, g_help_list);
}

void ShowHelp(const char *topic) {
    std::string path = HelpFilePath();
    if (!GUIShowHelpWin(path.c_str(), topic, kHelpTitle)) ProfError(kMsgNoHelpFile, kHelpFile);
}

void ProfExit() { GUIDestroyWindowFwd(nullptr); }

}  // namespace

// The main menu's commands; the sample window's own go to the active one
// with the row its popup was opened on.
bool ProfMenuCommand(AUIWindow *, int id) {
    if (IsSampleCommand(id)) return false;
    switch (id) {
    case kMenuOpen: OpenSampleFileDialog(); return true;
    case kMenuClose: CloseSample(); return true;
    case kMenuOptions: ProfOptionsDialog(ActiveSampleWindow()); return true;
    case kMenuExit: ProfExit(); return true;
    case kConvertModule:
    case kConvertImage:
    // The three convert menu ids are the ConvertScope values themselves, so the cast is the whole
    // translation. A new scope needs its own case here as well as a menu item.
    case kConvertAllImages: Convert(static_cast<ConvertScope>(id)); return true;
    case kMenuContents: ShowHelp(""); return true;
    case kMenuOnHelp: ShowHelp(kHelpOnHelpTopic); return true;
    case kMenuSearch: ShowHelp(kSearchTopic); return true;
    case kMenuAbout: ProfShowAboutBox(); return true;
    default: return false;
    }
}

namespace {

// ---- start-up

std::string CommandLine(int argc, char **argv) {
    // Gives the parser one text of the same form as the environment variable's: the arguments
    // "-dip=x" and "big.smp" become "-dip=x big.smp". The program's own name is left out.
    std::string line;
    for (int i = 1; i < argc; ++i) line += (i > 1 ? " " : "") + std::string(argv[i]);
    return line;
}

// The environment variable, then the command line; usage and a bad
// option end the program here.
void ProfProcessOptions(const std::string &command_line) {
    g_prof_settings.sample_name.clear();
    BuildDirectoryLists();
    // The order gives the command line the last word: its file name replaces the variable's, while
    // readers named in both add up.
    const char *texts[] = {std::getenv(kEnvironmentVariable), command_line.c_str()};
    for (const char *text : texts) {
        if (text == nullptr) continue;
        std::string bad;
        switch (ProfParseOptions(text, bad)) {
        case ProfParse::Done: break;
        case ProfParse::Usage:
            for (const char *line : kProfUsage) ProfError("%s", line);
            // The gui is shut down before the program ends.
            WlClose();
            std::exit(0);
        case ProfParse::Invalid:
            ProfError(kMsgBadOption, bad.c_str());
            WlClose();
            ProfFatal("%s", kProfUsage[0]);
        }
    }
    g_prof_gui_started = true;
    InitMachineInterface();
    // An empty list is passed as null. Otherwise the text holds several zero-ended names closed by
    // an empty one, so it must be handed over as a pointer to the whole buffer, not as one
    // ordinary string.
    StartDebugInterfaces(g_prof_settings.readers.empty() ? nullptr : g_prof_settings.readers.c_str());
}

std::string g_command_line;

}  // namespace

bool ProfAcceleratorKey(AUIWindow *w, int key) { return SampleWindowKey(w, key); }
// main_window is null until ProfMain has started the list windows, so an earlier box is given no
// window.
void ProfErrorBox(const char *text) { GUIMessageBoxWin(main_window, text, "Error", kOkStop); }
void ProfShutDown() { WlClose(); }

void ProfMain() {
    // Options come first: a usage request or a bad option ends the program before the main window
    // is made, and the sample name they set is needed below.
    ProfProcessOptions(g_command_line);
    if (!AUIStart(kAppName, main_menu, static_cast<int>(std::size(main_menu)))) return;
    AUIWindow *main = AUIMainWindow();
    GUIRetitleWindow(main->gui, kAppName);
    // Inside the screen's edge by a twentieth of it.
    GUISetRect(main->gui, GUIRect{AUIUserExtent / 20, AUIUserExtent / 20, AUIUserExtent * 9 / 10, AUIUserExtent * 9 / 10});
    // Set before the sample file is opened, as the error boxes from then on are given this record.
    main_window = GUIWinRecordOfWindow(main->gui);
    // The status line shows the menus' hints.
    AUICreateStatusWindow("");
    OpenAboutWindow();
    // A missing file brings no message of its own here: the file dialog just opens with the name
    // that was tried.
    if (SampleFileExists()) OpenSampleFileAndWindow();
    else OpenSampleFileDialog();
}

int main(int argc, char **argv) {
    g_command_line = CommandLine(argc, argv);
    // Must come before GUIMain, which reaches ProfMain through this wiring.
    WireProfiler();
    int status = GUIMain(argc, argv);
    // A usage request does not get here, as it leaves through std::exit in ProfProcessOptions. The
    // sample files go first, while what the next two calls take down is still there.
    ReleaseAllSampleFiles();
    DIPUnloadAll();
    MADFiniAll();
    return status;
}
