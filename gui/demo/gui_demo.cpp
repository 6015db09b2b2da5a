// gui-demo: a program under the GUI library for the tests.
//   gui-demo --string <id>...     prints each string of the resource block
//   gui-demo --menu <id>          prints the length of a MENU template
//   gui-demo --resources <file>   reads a separate resource file instead
//   gui-demo --scene windows [--events FILE] [--attrs FILE]
//       windows with titles and gadgets, painted with text, bars and lines;
//       the events the windows receive go to FILE, the screen's attributes
//       to the attribute file once the screen is up.
//   gui-demo --scene dialogs [--events FILE]
//       the DIALOG resource with every kind of control, then the same
//       controls from an array, then a message box; what the dialogs
//       report goes to FILE.
//   gui-demo --scene help --help-file FILE [--topic TOPIC] [--events FILE]
//       the help viewer on FILE at TOPIC (without one, its contents).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "gui/demo/demo_terminal.h"
#include "gui/gui.h"
#include "gui/gui_help.h"
#include "gui/gui_dialog.h"
#include "gui/gui_events.h"
#include "gui/gui_message_box.h"
#include "gui/gui_input.h"
#include "gui/gui_paint.h"
#include "gui/gui_window_list.h"
#include "ui/ui_host.h"
#include "ui/ui_screen.h"

namespace {

// Runs the GUI library on scenes chosen from the command line and writes what happens as plain
// text lines that can be compared. The main routine reads the options into the shared variables
// here, registers DemoMain and Shutdown, and hands control to GUIMain; DemoMain then picks a scene
// or prints resources. Windows made by Open report to Callback, dialogs to DialogProc, and both
// write through Log. Positions are given in character cells and turned into user units by Cols and
// Rows, so a scene must start the library and set its user scale before it places anything.
int demo_argc;
char **demo_argv;
std::string scene;
FILE *event_log = nullptr;
const char *attrs_file = nullptr;

// Without --events there is no file and the call does nothing, so callers need no check of their
// own. Each line is flushed at once, so another process can follow the log while the program still
// runs.
void Log(const std::string &line) {
    if (event_log == nullptr) return;
    std::fprintf(event_log, "%s\n", line.c_str());
    std::fflush(event_log);
}

// What a window shows: lines of text in colour 12 and bars below them.
struct Contents {
    // The name opens each log line of the window, which is how events of several windows in one
    // log are told apart.
    const char *name;
    // Ends with a null entry, which is where Paint stops; null itself means no text.
    const char *const *lines;
    // Paint shortens each bar by 4 cells starting from 12, so 3 is the largest count that gives
    // every bar a width.
    int bars;
};

const char *const source_lines[] = {"int fib(int n)", "{", "    if (n < 2) return n;",
                                    "    return fib(n - 1) + fib(n - 2);", "}", nullptr};
const char *const register_lines[] = {"EAX 0000000A", "EBX 00000000", "EIP 08049176", nullptr};
const char *const profile_lines[] = {"fib     71%", "main    20%", "printf   9%", nullptr};
// These four objects are handed to the library by address as the windows' extra data. They have
// static lifetime, so Callback can still read the name while a window is being destroyed.
Contents source{"source", source_lines, 0};
Contents registers{"registers", register_lines, 0};
Contents profile{"profile", profile_lines, 3};
Contents main_window{"main", nullptr, 0};

// Colours of the demo windows: the library's 13 defaults and two of ours.
const GUIColourPair demo_colours[] = {{7, 1}, {15, 1}, {8, 1}, {7, 0}, {15, 0}, {1, 7}, {14, 1}, {8, 7},
                                      {1, 3}, {8, 7}, {15, 4}, {8, 0}, {8, 3}, {0, 7}, {4, 7}};
// Index into demo_colours: the defaults take 0 to 12, so the first added pair, {0, 7}, is 13 and
// the next, {4, 7}, is 14. Inserting a pair earlier in the table shifts both.
constexpr int kTextColour = 13;
constexpr int kBarColour = 14;
// The demo's menu bar (MENU 1 of its resources); Exit closes every window.
constexpr uint16_t kMenuBarResource = 1;
constexpr uint16_t kExitId = 103;

// Width of n character cells in user units: with a cell 125 units wide, Cols(3) is 375. Gives 0
// when the library cannot tell the cell size. The product must fit 16 bits.
int16_t Cols(int n) {
    GUIPoint cell;
    return GUIUnitRectToUser(&cell) ? static_cast<int16_t>(n * cell.x) : 0;
}
int16_t Rows(int n) {
    GUIPoint cell;
    return GUIUnitRectToUser(&cell) ? static_cast<int16_t>(n * cell.y) : 0;
}

// Text starts one cell in, one line per row. Bars share the rows of the text from column 13 on,
// with widths 12, 8 and 4 for three bars. After the loop, row holds the number of text lines, so
// the rule under a three-line profile lies at Rows(4), leaving row 3 blank.
void Paint(GUIWindow *w, const Contents &c) {
    int row = 0;
    for (; c.lines != nullptr && c.lines[row] != nullptr; ++row)
        GUIDrawText(w, c.lines[row], static_cast<int>(std::strlen(c.lines[row])), row, Cols(1), kTextColour);
    for (int b = 0; b < c.bars; ++b)
        GUIDrawBar(w, b, Cols(13), Cols(12 - 4 * b), 1, kBarColour, false);
    if (c.bars > 0) GUIDrawLine(w, GUIPoint{0, Rows(row + 1)}, GUIPoint{Cols(30), Rows(row + 1)}, kTextColour);
}

// The type behind param depends on the event, so each case casts it for itself. The extra data
// must be a Contents object, since it is dereferenced before the event is looked at. True reports
// the event as handled; false leaves it to the library.
bool Callback(GUIWindow *w, int event, void *param) {
    const Contents &c = *static_cast<const Contents *>(GUIGetExtra(w));
    switch (event) {
    case GUIEventCreated:
        Log(std::string(c.name) + " created");
        return true;
    case GUIEventPaint:
        Paint(w, c);
        return true;
    // Logged but answered with false, unlike the other logged events.
    case GUIEventCurrent:
        Log(std::string(c.name) + " current");
        return false;
    case GUIEventMenuCommand: {
        // The id is copied out first, so nothing reads param once the windows have been destroyed.
        uint16_t id = *static_cast<uint16_t *>(param);
        Log("menu " + std::to_string(id));
        if (id == kExitId) GUIDestroyWindowFwd(nullptr);
        return true;
    }
    case GUIEventMoved:
        Log(std::string(c.name) + " moved");
        return true;
    case GUIEventResized:
        Log(std::string(c.name) + " resized");
        return true;
    case GUIEventMinimised:
        Log(std::string(c.name) + " minimised");
        return true;
    case GUIEventDestroyed:
        Log(std::string(c.name) + " destroyed");
        return true;
    case GUIEventKeyDown:
    case GUIEventKeyUp: {
        const GUIKeyRecord &k = *static_cast<const GUIKeyRecord *>(param);
        Log(std::string(c.name) + (event == GUIEventKeyDown ? " key " : " keyup ") + std::to_string(k.code) + " " +
            std::to_string(k.modifiers));
        return true;
    }
    default:
        break;
    }
    // Relies on the mouse events having consecutive values from GUIEventLeftDown to
    // GUIEventMouseMoved.
    if (event >= GUIEventLeftDown && event <= GUIEventMouseMoved) {
        // The point in cells of the use area, which the tests can count.
        const GUIPoint &p = *static_cast<const GUIPoint *>(param);
        GUIPoint cell;
        // The cell size is checked before it divides. Division drops the part within a cell: x =
        // 260 with cells of 125 units logs column 2. Without a usable size nothing is logged, yet
        // the event still counts as handled.
        if (GUIUnitRectToUser(&cell) && cell.x > 0 && cell.y > 0)
            Log(std::string(c.name) + " mouse " + std::to_string(event) + " " + std::to_string(p.x / cell.x) + " " +
                std::to_string(p.y / cell.y));
        return true;
    }
    if ((event >= GUIEventLineUp && event <= GUIEventHThumbMoved) || event == GUIEventScrolledHorizontally ||
        event == GUIEventScrolledVertically) {
        Log(std::string(c.name) + " scroll " + std::to_string(event));
        return true;
    }
    return false;
}

// Expects rect in user units under the scale in force at the call. The Contents object is kept by
// pointer as extra data and must outlive the window. Callers treat a null result as failure.
GUIWindow *Open(const char *title, Contents *c, GUIWindow *parent, GUIRect rect, uint16_t style, uint16_t menu = 0) {
    GUICreateInfo info;
    info.title = title;
    info.rect = rect;
    info.style = style;
    info.parent = parent;
    info.colours = demo_colours;
    info.colourCount = sizeof demo_colours / sizeof demo_colours[0];
    info.callback = Callback;
    info.extra = c;
    info.menuResource = menu;
    return GUICreateWindow(info);
}

// Writes one text line per screen row with two hex digits per cell, so 80 columns give 160
// characters. It reads the ui's screen buffer, so the windows must have been painted into it
// first. A file that cannot be opened is skipped silently.
void DumpAttributes(const char *path) {
    FILE *f = std::fopen(path, "w");
    if (f == nullptr) return;
    for (int r = 0; r < uiData->height; ++r) {
        for (int c = 0; c < uiData->width; ++c) std::fprintf(f, "%02X", UICellAttr(*UIBufferCell(&uiData->screen, r, c)));
        std::fputc('\n', f);
    }
    std::fclose(f);
}

void SceneWindows() {
    if (!GUIInit(300, 0)) return;
    UIHostMouseOn(1);
    GUIPoint extent{10000, 10000};
    // The extent is adjusted in place, so later code uses extent rather than 10000 for the full
    // size.
    GUIRoundUserScale(&extent);
    GUISetUserScale(GUIRect{0, 0, extent.x, extent.y});
    const uint16_t gadgets = GUIStyleFramed | GUIStyleSystemMenu | GUIStyleCloseable | GUIStyleMaximise |
                             GUIStyleMinimise;
    // The main window takes the whole screen area, below its menu bar.
    GUIWindow *top = Open("GUI demo", &main_window, nullptr, GUIRect{0, 0, extent.x, extent.y}, gadgets,
                          kMenuBarResource);
    if (top == nullptr) return;
    // The menu bar took a row: round the scale again so that every cell of
    // the smaller area is a whole number of user units.
    extent = GUIPoint{10000, 10000};
    GUIRoundUserScale(&extent);
    GUISetUserScale(GUIRect{0, 0, extent.x, extent.y});
    // Takes column, row, width and height in cells. Cols and Rows look up the cell size at each
    // call, so these rectangles follow the second scale, not the one the main window was opened
    // under.
    auto cells = [](int col, int row, int width, int height) {
        return GUIRect{Cols(col), Rows(row), Cols(width), Rows(height)};
    };
    Open("Profile", &profile, top, cells(3, 12, 44, 8), gadgets | GUIStyleResize);
    Open("Registers", &registers, top, cells(48, 1, 26, 7), gadgets);
    Open("Source: fib.c", &source, top, cells(2, 0, 42, 10), gadgets | GUIStyleResize);
    UIRefreshArea(UIArea{0, 0, uiData->height, uiData->width});
    UIHostPresent();
    if (attrs_file != nullptr) DumpAttributes(attrs_file);
    // Written after the attribute file has been closed, so whoever waits for this line finds that
    // file complete. The scene returns with its windows still open.
    Log("ready");
}

// The controls of the demo's dialogs, by id.
enum : uint16_t {
    // DialogProc serves both the resource dialog and the array dialog, so the DIALOG resource must
    // use these same ids.
    kOk = 1, kCancel = 2, kAlpha = 3, kBeta = 4, kGamma = 5, kCheck = 6, kDrop = 7, kEdit = 8, kList = 10,
    kStatic = 11, kGroup = 12, kCombo = 13, kMulti = 14,
};
constexpr uint16_t kDialogResource = 10;

// The library's copy belongs to the caller: it is moved into a string and released here. A null
// result becomes an empty string.
std::string Text(GUIWindow *w, uint16_t id) {
    char *t = GUIControlTextCopy(w, id);
    std::string s = t != nullptr ? t : "";
    GUIMemFree(t);
    return s;
}

// Handles both dialogs; the extra data is the name that opens their log lines.
bool DialogProc(GUIWindow *w, int event, void *param) {
    const char *name = static_cast<const char *>(GUIGetExtra(w));
    // The id is read only when there is a param and the event is not the destruction of the
    // dialog; otherwise it is 0, which matches no control of the enum.
    uint16_t id = param != nullptr && event != GUIEventDestroyed ? static_cast<GUIControlEvent *>(param)->id : 0;
    switch (event) {
    case GUIEventDialogInitialised:
        for (const char *t : {"one", "two", "three"}) GUIListAppendText(w, kList, t);
        for (const char *t : {"red", "green"}) GUIListAppendText(w, kDrop, t);
        for (const char *t : {"x", "y"}) GUIListAppendText(w, kCombo, t);
        GUIListChoose(w, kList, 1);
        Log(std::string(name) + " open");
        return true;
    case GUIEventControlClicked:
        Log(std::string(name) + " click " + std::to_string(id));
        // The controls are read before GUICloseDialog, while they still exist. With no radio
        // button checked, radio stays 0; with Beta checked it is 4, the button's id.
        if (id == kOk) {
            int radio = 0;
            for (uint16_t r : {kAlpha, kBeta, kGamma})
                if (GUIControlIsChecked(w, r)) radio = r;
            Log(std::string(name) + " ok edit=" + Text(w, kEdit) + " check=" + std::to_string(GUIControlIsChecked(w, kCheck)) +
                " radio=" + std::to_string(radio) + " list=" + Text(w, kList) + " drop=" + Text(w, kDrop) +
                " combo=" + Text(w, kCombo) + " lines=" + std::to_string(GUIListItemCount(w, kMulti)));
            // Cancel closes the dialog the same way but logs only the click, not the values.
            GUICloseDialog(w);
        } else if (id == kCancel) {
            GUICloseDialog(w);
        }
        return true;
    case GUIEventControlChanged:
        Log(std::string(name) + " left " + std::to_string(id));
        return true;
    case GUIEventDialogClosing:
        Log(std::string(name) + " escape");
        return true;
    default:
        return false;
    }
}

// Row comes before column and height before width, the reverse of GUIRect. Row 1, column 24,
// height 5, width 14 becomes x = Cols(24), y = Rows(1), width Cols(14), height Rows(5). The text
// is kept as a pointer, and fields not set here stay zero.
GUIControlInfo Control(uint16_t kind, const char *text, int row, int col, int h, int w, uint32_t style, uint16_t id) {
    GUIControlInfo c{};
    c.kind = kind;
    c.text = text;
    c.rect = GUIRect{Cols(col), Rows(row), Cols(w), Rows(h)};
    c.style = style;
    c.id = id;
    return c;
}

// The library started and one framed window over the whole screen.
GUIWindow *OpenDemoWindow() {
    // Null means the library did not start or the window was not made; "ready" is then missing
    // from the log and the callers end their scene.
    if (!GUIInit(300, 0)) return nullptr;
    GUIPoint extent{10000, 10000};
    GUIRoundUserScale(&extent);
    GUISetUserScale(GUIRect{0, 0, extent.x, extent.y});
    GUIWindow *top = Open("GUI demo", &main_window, nullptr, GUIRect{0, 0, extent.x, extent.y}, GUIStyleFramed);
    if (top == nullptr) return nullptr;
    UIRefreshArea(UIArea{0, 0, uiData->height, uiData->width});
    UIHostPresent();
    Log("ready");
    return top;
}

void SceneDialogs() {
    GUIWindow *top = OpenDemoWindow();
    if (top == nullptr) return;
    GUICreateInfo info;
    info.callback = DialogProc;
    // The cast is needed because extra is not const; DialogProc reads it back as const char, so
    // the literal is not written to.
    info.extra = const_cast<char *>("resource");
    if (!GUIDialogFromResource(info, kDialogResource)) Log("resource dialog refused");
    // Built after OpenDemoWindow because Control converts cells with the current user scale;
    // earlier, the rectangles could come out as zero.
    const GUIControlInfo controls[] = {
        Control(GUIControlGroupBox, "Group", 0, 0, 5, 20, 0, kGroup),
        Control(GUIControlRadioButton, "&Alpha", 1, 1, 1, 12, GUIControlGroup, kAlpha),
        Control(GUIControlRadioButton, "&Beta", 2, 1, 1, 12, GUIControlChecked | GUIControlAutomatic, kBeta),
        Control(GUIControlRadioButton, "&Gamma", 3, 1, 1, 12, GUIControlGroup, kGamma),
        Control(GUIControlCheckBox, "&Check", 6, 1, 1, 12, 0, kCheck),
        Control(GUIControlDropDownList, nullptr, 7, 1, 4, 12, 0, kDrop),
        Control(GUIControlEditText, "secret", 9, 1, 1, 12, GUIControlPassword | GUIControlFocus, kEdit),
        Control(GUIControlListBox, nullptr, 1, 24, 5, 14, 0, kList),
        Control(GUIControlStaticText, "Static", 8, 24, 1, 10, 0, kStatic),
        Control(GUIControlComboBox, "combo", 9, 24, 4, 12, 0, kCombo),
        Control(GUIControlMultiLineEdit, "one\r\ntwo", 11, 24, 2, 12, 0, kMulti),
        Control(GUIControlDefaultButton, "OK", 12, 2, 1, 8, 0, kOk),
        Control(GUIControlPushButton, "Cancel", 12, 12, 1, 10, 0, kCancel),
    };
    // The same info is used again, so DialogProc stays its callback. Title and rectangle are
    // filled in now, and the new extra name separates this dialog's log lines from those of the
    // first.
    info.title = "From an array";
    info.rect = GUIRect{Cols(14), Rows(3), Cols(52), Rows(16)};
    info.extra = const_cast<char *>("array");
    if (!GUIDialogFromControls(info, sizeof controls / sizeof controls[0], controls)) Log("array dialog refused");
    Log("answer " + std::to_string(GUIMessageBox("Replace the file?", "Question", GUIMBYesNo)));
    GUIDestroyWindowFwd(nullptr);
}

// Needs no screen: it prints to standard output without calling GUIInit. Arguments it does not
// know are passed over.
void PrintResources() {
    for (int i = 1; i < demo_argc; ++i) {
        std::string arg = demo_argv[i];
        if (arg == "--string") {
            // Takes ids up to the next argument that begins with a dash, so "--string 1 2 --menu
            // 1" prints strings 1 and 2 and leaves --menu to the outer loop. Each copy is freed
            // after printing.
            while (i + 1 < demo_argc && demo_argv[i + 1][0] != '-') {
                unsigned id = static_cast<unsigned>(std::strtoul(demo_argv[++i], nullptr, 10));
                char *text = GUILoadStringCopy(id);
                std::printf("%u [%s]\n", id, text);
                GUIFreeString(text);
            }
        } else if (arg == "--menu" && i + 1 < demo_argc) {
            void *data = nullptr;
            uint16_t length = 0;
            // Only the low 16 bits of the number are kept, so 65537 asks for menu 1.
            uint16_t id = static_cast<uint16_t>(std::strtoul(demo_argv[++i], nullptr, 10));
            if (GUILoadMenuResource(id, &data, &length)) {
                std::printf("menu %u: %u bytes\n", id, length);
                GUIFreeResource(data);
            } else {
                std::printf("menu %u: none\n", id);
            }
        }
    }
}

// The help viewer on a file and a topic over the demo's main window.
void SceneHelp() {
    GUIWindow *top = OpenDemoWindow();
    if (top == nullptr) return;
    const char *file = "", *topic = nullptr;
    // The bound leaves room for a value after each option, so an option given last is ignored.
    // When one is repeated, the last value wins.
    for (int i = 1; i + 1 < demo_argc; ++i) {
        if (std::strcmp(demo_argv[i], "--help-file") == 0) file = demo_argv[i + 1];
        if (std::strcmp(demo_argv[i], "--topic") == 0) topic = demo_argv[i + 1];
    }
    uint32_t help = GUIHelpInit(top, "GUI demo help");
    // A topic makes this a key request; without one the contents are asked for. The help handle
    // must come from GUIHelpInit and is given back by GUIHelpFini before the window is destroyed.
    bool taken = GUIHelpRequest(help, top, topic != nullptr ? GUIHelpKey : GUIHelpContents, file, topic);
    GUIHelpFini(help, file);
    Log(taken ? "help closed" : "help refused");
    GUIDestroyWindowFwd(top);
}

// An unknown scene name also ends in PrintResources, as does a run without --scene.
void DemoMain() {
    if (scene == "windows") SceneWindows();
    else if (scene == "dialogs") SceneDialogs();
    else if (scene == "help") SceneHelp();
    else PrintResources();
}

// The screen is closed before the line is logged. The log is still open here because main closes
// it only after GUIMain returns.
void Shutdown() {
    demo::CloseScreen();
    Log("shutdown");
}

}  // namespace

// The options are read before GUIMain so that an event file that cannot be opened ends the program
// with status 1 before the library starts.
int main(int argc, char **argv) {
    demo_argc = argc;
    demo_argv = argv;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--scene") == 0) scene = argv[i + 1];
        if (std::strcmp(argv[i], "--attrs") == 0) attrs_file = argv[i + 1];
        if (std::strcmp(argv[i], "--events") == 0 && (event_log = std::fopen(argv[i + 1], "w")) == nullptr) {
            std::perror(argv[i + 1]);
            return 1;
        }
    }
    // Recognised only as the first argument. The name must be set before GUIMain, which opens the
    // resources during start-up.
    if (argc > 2 && std::strcmp(argv[1], "--resources") == 0 && !GUISetResourceFileName(argv[2])) {
        std::fprintf(stderr, "gui-demo: resource file name too long\n");
        return 2;
    }
    // Registration has to come before GUIMain, which calls these routines. DemoMain takes no
    // arguments, which is why argc and argv are kept in variables above.
    demo::Register(DemoMain, Shutdown);
    int status = GUIMain(argc, argv);
    if (event_log != nullptr) std::fclose(event_log);
    return status;
}
