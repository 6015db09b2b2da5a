// ui-demo: shows a scene of the character-mode ui on the terminal and logs
// every event it receives, one per line (mouse events with their cell), so
// that tests in a real terminal can drive it and check what arrived.
//
//   ui-demo [--scene events|overlap|menu|msgbox|dialog] [--events FILE] [--attrs FILE]
//
// The log starts with "ready" once the scene is on the screen. Idle codes
// (537, 538, 568) are not logged. The program ends on the end event (577)
// or when the terminal goes away.
#include <cstdio>
#include <cstring>
#include <string>

#include "ui/ui_dialog.h"
#include "ui/ui_events.h"
#include "ui/ui_host.h"
#include "ui/ui_menu.h"
#include "ui/ui_screen.h"

namespace {

// Stays null unless --events names a file, and Log then drops its text, so the scenes can log
// without checking.
FILE* g_log = nullptr;

// Flushes after each line so that a test reading the file while the program still runs sees the
// event at once.
void Log(const char* text) {
    if (!g_log) return;
    std::fputs(text, g_log);
    std::fputc('\n', g_log);
    std::fflush(g_log);
}

// What is left of 515 to 550 after the exclusions is 515 to 518, 520, 523, 524 and 539 to 550,
// with 570 added: 520 counts as a mouse event, 530 does not.
bool IsMouse(int e) { return (e >= 515 && e <= 550 && e != 519 && !(e >= 521 && e <= 522) && !(e >= 525 && e <= 538)) || e == 570; }

// An event code carries no position, so the cell is asked for here, at logging time, and not when
// the event arrived.
void LogEvent(int e) {
    if (e == UIEventIdle || e == UIEventIdleNow || e == UIEventAfterInput) return;
    char line[64];
    if (IsMouse(e)) {
        int row, col;
        UIMouseCell(&row, &col);
        std::snprintf(line, sizeof line, "%d %d %d", e, row, col);
    } else {
        std::snprintf(line, sizeof line, "%d", e);
    }
    Log(line);
}

constexpr uint16_t kEverything[] = {1, 11124, 11125, 11150, 0, 0};

// ---- scenes ----

UIVScreen g_windows[3];

// Resets the whole UIVScreen first, so pass one that is not open. The text array must end with
// nullptr and have no more lines than the window has rows, as the loop does not look at the
// height. Text starts in column 1, hence the limit of width - 1: 39 cells in a window 40 wide.
void OpenWindow(UIVScreen* vs, const char* title, UIArea inside, uint8_t attr, const char* const* text) {
    *vs = UIVScreen{};
    vs->title = title;
    vs->area = inside;
    vs->flags = UIVNoZoom;
    UIVScreenOpen(vs);
    UIVScreenFill(vs, 0, 0, inside.height, inside.width, attr, ' ');
    for (int i = 0; text[i]; ++i) UIVScreenText(vs, i, 1, attr, text[i], inside.width - 1);
}

void SceneOverlap() {
    static const char* const a[] = {"int main(void)", "{", "    return fib(10);", "}", "\xb0\xb1\xb2\xdb shades", nullptr};
    static const char* const b[] = {"EAX 0000000A", "EBX 00000000", "ECX F7FB2000", "EIP 08049176", nullptr};
    // The space after \x10 ends the escape; without it the c of "current" would be read as one
    // more hex digit.
    static const char* const c[] = {"Locals", "  n = 10", "  i = 3  \x10 current", "Caf\x82 \x9c 12", nullptr};
    OpenWindow(&g_windows[0], "Source: fib.c", UIArea{2, 2, 12, 40}, 0x17, a);
    OpenWindow(&g_windows[1], "Registers", UIArea{6, 30, 8, 24}, 0x4E, b);
    OpenWindow(&g_windows[2], "A title much longer than its little window", UIArea{11, 12, 6, 20}, 0x2F, c);
    // Lands just right of the closing brace, which sits in column 1 of row 3, and is written after
    // the two other windows have opened over this one.
    UIVScreenPutCell(&g_windows[0], 3, 2, 0x9E, '*');
}

// A separator has a null text too, so only its flag tells it from the entry that ends the table.
UIMenuItem g_file[] = {
    {"New", 1134, 0, 0, nullptr},       {"Open...\tF3", 1135, 0, 0, nullptr},
    {"Save\tF2", 1136, 0, UIMenuChecked, nullptr}, {"Save As...", 1137, 5, 0, nullptr},
    {nullptr, 0, 0, UIMenuSeparator, nullptr}, {"Exit\tAlt-X", 1138, 1, 0, nullptr},
    {nullptr, 0, 0, 0, nullptr}};
UIMenuItem g_edit[] = {
    {"Undo", 1144, 0, UIMenuGrey, nullptr}, {"Copy", 1145, 0, 0, nullptr}, {"Paste", 1146, 0, 0, nullptr},
    {nullptr, 0, 0, 0, nullptr}};
UIMenuItem g_titles[] = {
    {"File", 1130, 0, 0, g_file}, {"Edit", 1140, 0, 0, g_edit}, {"Run", 1150, 0, 0, nullptr},
    {nullptr, 0, 0, 0, nullptr}};
UIMenuBar g_bar = {g_titles, 0, 0, 0, 0};

void SceneMenu() {
    static const char* const a[] = {"Alt+F opens the File menu.", nullptr};
    OpenWindow(&g_windows[0], "Menus", UIArea{4, 10, 6, 40}, 0x17, a);
    UIMenuBarInstall(&g_bar);
}

const char* kLongMessage =
    "The program stopped at a break point in a routine with no debugging information, so the "
    "source cannot be shown (use the assembly window).";

// The radios hold the address of this object's group and the list that of its items, so a copy
// would still point into the original.
struct DialogScene {
    char* name = nullptr;
    UIEditRecord edit{};
    UICheck check{0, 0, "&Case sensitive", 0};
    UIRadioGroup group{1};
    UIRadio r1{1, "&Forward", &group, 0}, r2{2, "&Backward", &group, 0};
    const char* items[6] = {"main", "fib", "printf", "malloc", "exit", nullptr};
    UIList list{0, items, nullptr, nullptr};
    UIButton ok{"OK", 269, -1, 4, 0, 0}, cancel{"&Cancel", 283, -1, -4, 0, 0};
} g_dialog;

void SceneDialog() {
    // The length set below must match this text: 3 for "fib".
    UIStringDup("fib", &g_dialog.edit.text);
    g_dialog.edit.length = 3;
    static UIField fields[] = {
        {1, 2, 1, 7, UIFieldPrompt, const_cast<char*>("Name")},
        {1, 10, 1, 20, UIFieldEdit, &g_dialog.edit},
        {3, 2, 1, 24, UIFieldCheck, &g_dialog.check},
        {4, 2, 1, 14, UIFieldRadio, &g_dialog.r1},
        {5, 2, 1, 14, UIFieldRadio, &g_dialog.r2},
        {3, 32, 4, 12, UIFieldList, &g_dialog.list},
        {0, 0, 0, 0, UIFieldButton, &g_dialog.ok},
        {0, 0, 0, 0, UIFieldButton, &g_dialog.cancel},
        {0, 0, 0, 0, UIFieldEnd, nullptr},
    };
    UIPushEventList(nullptr);
    UIDialog* d = UIDialogCreate("Find", fields, 10, 48, nullptr);
    if (!d) return;
    static const uint16_t kResults[] = {0, 269, 283, 571, 574, 578, 0};
    UIPushEventList(kResults);
    // Each result is logged before it is tested, so the closing 269 or 283 reaches the log as
    // well.
    for (;;) {
        int e = UIDialogProcessEvent(d);
        LogEvent(e);
        if (e == 269 || e == 283) break;
    }
    // The lists come off in the reverse order of their pushes: kResults here, the null one after
    // the dialog is closed.
    UIPopEventList();
    UIDialogClose(d);
    UIPopEventList();
    Log(g_dialog.edit.text ? g_dialog.edit.text : "");
}

void DumpAttributes(const char* path) {
    FILE* f = std::fopen(path, "w");
    if (!f) return;
    for (int r = 0; r < uiData->height; ++r) {
        // Two hex digits per cell with no gap, so column c starts at character 2 * c of its line.
        for (int c = 0; c < uiData->width; ++c)
            std::fprintf(f, "%02X", UICellAttr(*UIBufferCell(&uiData->screen, r, c)));
        std::fputc('\n', f);
    }
    std::fclose(f);
}

}  // namespace

int main(int argc, char** argv) {
    std::string scene = "events";
    const char* events = nullptr;
    const char* attrs = nullptr;
    for (int i = 1; i < argc; ++i) {
        // An option given last without its value fails the i + 1 test and ends in the usage
        // message.
        if (!std::strcmp(argv[i], "--scene") && i + 1 < argc) scene = argv[++i];
        else if (!std::strcmp(argv[i], "--events") && i + 1 < argc) events = argv[++i];
        else if (!std::strcmp(argv[i], "--attrs") && i + 1 < argc) attrs = argv[++i];
        else {
            std::fprintf(stderr, "usage: ui-demo [--scene events|overlap|menu|msgbox|dialog] [--events FILE] [--attrs FILE]\n");
            return 2;
        }
    }
    if (events) {
        // Opened before the debugger screen is entered, so a failure is reported on the ordinary
        // terminal.
        g_log = std::fopen(events, "w");
        if (!g_log) {
            std::perror(events);
            return 1;
        }
    }
    UIHostSetColour(3);
    UIHostEnterDebuggerScreen();
    UIHostInit();
    UIHostMouseOn(1);
    UIPushEventList(kEverything);
    if (scene == "overlap") SceneOverlap();
    else if (scene == "menu") SceneMenu();
    UIFlushScreen();
    UIHostPresent();
    if (attrs) DumpAttributes(attrs);
    Log("ready");
    // These two scenes wait for input themselves, so they start only after "ready" is logged; the
    // others merely draw and leave the events to the loop below.
    if (scene == "msgbox") {
        UIMessageBox("Notice", kLongMessage);
        Log("269");
    } else if (scene == "dialog") {
        SceneDialog();
    }
    for (;;) {
        int e = UIGetEvent(nullptr);
        if (e == 0) continue;
        if (e == UIEventShutdown) break;
        LogEvent(e);
    }
    UIPopEventList();
    UIHostFini();
    UIHostLeaveDebuggerScreen();
    if (g_log) std::fclose(g_log);
    return 0;
}
