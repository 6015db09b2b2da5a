/*
 * Shows a window with one text field in which the user puts together the sampler's command line,
 * and hands that text back with the choice made. Menu items, button clicks and keys all end in
 * Command, which opens a dialog or calls Finish. Finish stores the choice and sets g_done, which
 * stops the message loop in RunStartWindow. The window procedure and its helpers share their state
 * through the file's globals, so there can be one such window at a time.
 */
#include "sampler/start_window.h"

#include "platform/wl/wl.h"
#include "platform/wl/wl_file_dialog.h"
#include "platform/wl/wl_typed.h"
#include "sampler/about_box.h"
#include "sampler/appl_icon.h"
#include "sampler/menu_texts.h"
#include "sampler/messages.h"

namespace {

constexpr const char *kStartClass = "SetrowStart";
constexpr const char *kOptionsLabel = "Sampler Options:";
constexpr const char *kSelectLabel = "&Select File...";
constexpr const char *kStartLabel = "S&tart Sampling";
constexpr uint32_t kOverlapped = WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;

// Commands of the menu, the buttons and the keys.
constexpr unsigned kCommandAbout = 5, kCommandExit = 6, kCommandGetFileName = 7;
constexpr unsigned kCommandStart = 101, kCommandSelectFile = 102, kCommandEnterInField = 103;

constexpr int kVkBack = 8, kVkReturn = 13;
constexpr size_t kFieldLimit = 255;  // characters kept of the field
constexpr size_t kPathLimit = 144;   // of a path the file dialog gives

constexpr const char *kFileDialogTitle = "Open Kelmor Sampler - File Open";
// Programs here carry no extension: the filter lists the files that run.
constexpr const char kProgramFilter[] = "Executable Files\0*\0";

constexpr WlColour kWhite = WlRGB(255, 255, 255), kBlack = WlRGB(0, 0, 0), kFace = WlRGB(192, 192, 192);

WlHandle g_start = 0;
// The typed text, edited only at its end: there is no caret position, and the bar shown after it
// is added when painting.
std::string g_field;
// Nothing here sets it back to false, so RunStartWindow is meant to be called once in a process.
bool g_done = false;
// Starts as Exit, so a message loop that ends without Finish counts as leaving.
StartChoice g_choice = StartChoice::Exit;

struct Layout {
    WlRect label, field, select, start;
};

// Works the places out afresh from the text size and the client area; painting and mouse clicks
// both use it, so they agree after a resize. With characters 8 wide and 16 high the field spans y
// 32 to 56 and the buttons 72 to 96, Select from x 8 to 168 and Start from 184 to 344.
Layout Place() {
    int cw, ch;
    WlTextMetrics(&cw, &ch);
    WlRect client;
    WlGetClientRect(g_start, &client);
    int fieldTop = 2 * ch, fieldBottom = fieldTop + ch * 3 / 2;
    int buttonTop = fieldBottom + ch, buttonBottom = buttonTop + ch * 3 / 2;
    return Layout{WlRect{cw, ch / 2, client.right - cw, ch / 2 + ch},
                  WlRect{cw, fieldTop, client.right - cw, fieldBottom},
                  WlRect{cw, buttonTop, cw + 20 * cw, buttonBottom},
                  WlRect{cw + 22 * cw, buttonTop, cw + 42 * cw, buttonBottom}};
}

// The right and bottom edges lie outside, as is usual for window rectangles.
bool Inside(const WlRect &r, int x, int y) { return x >= r.left && x < r.right && y >= r.top && y < r.bottom; }

// Indents by half a character and centres vertically: 16-high text in a field from y 32 to 56
// starts at y 36.
void Text(WlDC dc, const WlRect &r, const char *text, WlColour back) {
    int cw, ch;
    WlTextMetrics(&cw, &ch);
    WlSetTextColor(dc, kBlack);
    WlSetBkColor(dc, back);
    WlTextOut(dc, r.left + cw / 2, r.top + (r.bottom - r.top - ch) / 2, text, static_cast<int>(std::string(text).size()));
}

void Paint() {
    WlRect dirty, client;
    WlDC dc = WlBeginPaint(g_start, &dirty);
    WlGetClientRect(g_start, &client);
    WlFillRect(dc, client, kWhite);
    Layout l = Place();
    Text(dc, l.label, kOptionsLabel, kWhite);
    WlFillRect(dc, l.field, kWhite);
    WlDrawEdge(dc, l.field, kWlEdgeSunken);
    Text(dc, l.field, (g_field + "|").c_str(), kWhite);
    WlDrawButton(dc, l.select, kSelectLabel, kBlack, kFace);
    WlDrawButton(dc, l.start, kStartLabel, kBlack, kFace);
    WlEndPaint(g_start, dc);
}

// The choice and g_done are set before the window goes. StartProc posts no quit message when it is
// destroyed, so g_done is what ends the loop.
void Finish(StartChoice choice) {
    g_choice = choice;
    g_done = true;
    WlDestroyWindow(g_start);
}

// The file dialog over the current directory: the chosen path is added to
// what is typed.
void SelectFile() {
    char path[kPathLimit] = {};
    WlOpenFileName ofn;
    ofn.owner = g_start;
    ofn.filter = kProgramFilter;
    ofn.file = path;
    ofn.maxFile = sizeof path;
    ofn.initialDir = ".";
    ofn.title = kFileDialogTitle;
    ofn.flags = kWlOfnExecutables;
    // Without a chosen file the field stays as it was.
    if (!WlGetOpenFileName(&ofn)) return;
    // The path is joined on directly, with no space put in between, and the whole is cut to 255
    // characters: after 200 typed characters, at most 55 of the path are kept.
    g_field = (g_field + path).substr(0, kFieldLimit);
    WlInvalidateRect(g_start, nullptr);
}

void Command(unsigned id) {
    switch (id) {
    case kCommandAbout: ShowAboutBox(g_start, false); break;
    case kCommandGetFileName:
    case kCommandSelectFile: SelectFile(); break;
    case kCommandStart:
    case kCommandEnterInField: Finish(StartChoice::Start); break;
    case kCommandExit: Finish(StartChoice::Exit); break;
    default: break;
    }
}

// The Alt letters match the ones marked with & in the button labels, so a changed label needs a
// change here too. Other Alt keys are swallowed, as StartProc returns 0 for them.
void Key(int vk, bool alt) {
    if (alt) {
        if (vk == 'T') Command(kCommandStart);
        if (vk == 'S') Command(kCommandSelectFile);
        return;
    }
    // Returns at once, since Finish has destroyed the window and there is nothing left to repaint.
    if (vk == kVkReturn) return Command(kCommandEnterInField);
    if (vk == kVkBack) {
        if (!g_field.empty()) g_field.pop_back();
    } else if (char c = WlTypedChar(vk); c != 0 && g_field.size() < kFieldLimit) {
        g_field += c;
    } else {
        // Reached when the key gives no character or the field is full; nothing changed, so no
        // repaint.
        return;
    }
    WlInvalidateRect(g_start, nullptr);
}

WlResult StartProc(WlHandle window, unsigned message, WlParam wparam, WlParam lparam) {
    switch (message) {
    case WM_PAINT: Paint(); return 0;
    // Handled here rather than by the default procedure, so that closing the window also records a
    // choice and ends the loop.
    case WM_CLOSE: Finish(StartChoice::Exit); return 0;
    case WM_COMMAND: Command(static_cast<unsigned>(wparam)); return 0;
    case WM_KEYDOWN: Key(static_cast<int>(wparam), false); return 0;
    case WM_SYSKEYDOWN: Key(static_cast<int>(wparam), true); return 0;
    case WM_LBUTTONDOWN: {
        Layout l = Place();
        int x = WlLowWord(lparam), y = WlHighWord(lparam);
        if (Inside(l.start, x, y)) Command(kCommandStart);
        else if (Inside(l.select, x, y)) Command(kCommandSelectFile);
        return 0;
    }
    default: break;
    }
    return WlDefWindowProc(window, message, wparam, lparam);
}

WlMenu BuildMenu() {
    WlMenu bar = WlCreateMenu(), file = WlCreateMenu();
    WlAppendMenu(file, MF_STRING, kCommandGetFileName, MenuText(SamplerMenuText::GetFileName));
    WlAppendMenu(file, MF_SEPARATOR, 0, "");
    WlAppendMenu(file, MF_STRING, kCommandExit, MenuText(SamplerMenuText::Exit));
    WlAppendMenu(file, MF_SEPARATOR, 0, "");
    WlAppendMenu(file, MF_STRING, kCommandAbout, MenuText(SamplerMenuText::AboutSampler));
    WlAppendMenu(bar, MF_POPUP, file, MenuText(SamplerMenuText::File));
    return bar;
}

}  // namespace

// Fills command_line for Start and Exit alike, so the caller must go by the returned choice; on
// NoDisplay the string is left untouched.
StartChoice RunStartWindow(std::string &command_line) {
    if (!WlOpen()) return StartChoice::NoDisplay;
    if (!WlClassRegistered(kStartClass)) WlRegisterClass(WlClass{kStartClass, 0, StartProc, 0});
    int width = WlScreenWidth(), height = WlScreenHeight();
    // On a 1920 by 1080 screen the window is placed at 240, 180 and measures 1440 by 540.
    g_start = WlCreateWindow(kStartClass, kSamplerTitle, kOverlapped, width / 8, height / 6, width * 6 / 8, height / 2,
                             0, BuildMenu(), nullptr);
    if (g_start == 0) {
        WlClose();
        return StartChoice::NoDisplay;
    }
    SetApplIcon(g_start);
    WlShowWindow(g_start, SW_SHOWNORMAL);
    WlSetFocus(g_start);
    // The loop tests g_done before asking for another message; otherwise it could wait for one
    // after the window is gone.
    WlMsg msg;
    while (!g_done && WlGetMessage(&msg)) WlDispatchMessage(msg);
    command_line = g_field;
    // The main window opens on the same connection; without a run none is needed.
    if (g_choice != StartChoice::Start) WlClose();
    return g_choice;
}
