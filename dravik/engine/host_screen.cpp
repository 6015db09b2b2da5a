// The choice of the debugger's screen and the host hooks of the user interface.
#include "dravik/engine/host_screen.h"

#include <unistd.h>

#include <string>

#include "dravik/h/format.h"
#include "dravik/h/keywords.h"
#include "dravik/h/literals.h"
#include "dravik/h/memory.h"
#include "dravik/h/startup.h"
#include "dravik/h/trap_link.h"
#include "dravik/h/ui_services.h"

namespace {

HostScreenState g_screen;
// Null makes Probe() fall back to the terminal's probe. Only the pointer is kept, so a probe set
// here must outlive its use.
const VideoProbe *g_probe = nullptr;
// Changed only by the two swap functions, and read by HostFlushScreen to decide whether it may
// draw.
bool g_programScreenShowing = false;
// Remembers that InitHostScreen showed the mouse, so FiniHostScreen hides it only then, whatever
// the option says by that time.
bool g_mouseShown = false;
const char *g_commandLine = nullptr;
std::string g_title;

constexpr KeywordList kScreenOptions =
    "Monochrome\0" "Color\0" "Colour\0" "Ega43\0" "FAstswap\0" "Vga50\0" "Overwrite\0" "Page\0" "Swap\0" "Two\0"
    "NOSNow\0" "Popups\0";
// These are positions in kScreenOptions counted from 1, so a word added to the list needs its
// entry at the same place here. Page, for instance, is eighth in both.
enum ScreenWord : unsigned {
    kMonochrome = 1, kColor, kColour, kEga43, kFastSwap, kVga50, kOverwrite, kPage, kSwap, kTwo, kNoSnow, kPopups
};

constexpr uint16_t kMonoIndexPort = 0x3B4;
constexpr uint16_t kColourIndexPort = 0x3D4;

bool IsMonoVideoMode(uint8_t mode) { return mode == 7 || mode == 15; }

const VideoProbe &Probe() { return g_probe ? *g_probe : TerminalVideoProbe(); }

}  // namespace

HostScreenState &HostScreen() { return g_screen; }
void ResetHostScreen() { g_screen = HostScreenState{}; }
void SetVideoProbe(const VideoProbe *probe) { g_probe = probe; }

// The first answer already names an adapter, so ProbeAdapters stops there and asks this probe
// nothing more. The static object lives to the end of the program, which makes the returned
// reference lasting.
const VideoProbe &TerminalVideoProbe() {
    static const VideoProbe probe = {
        [](uint8_t *active, uint8_t *alternate) {
            *active = kAdapterVgaColour;
            *alternate = kAdapterNone;
            return true;
        },
        []() -> uint8_t { return 3; },
        [](uint8_t *, uint8_t *, uint8_t *) { return false; },
        [](uint16_t port) { return port == kColourIndexPort; },
        true,
    };
    return probe;
}

// Asks from the most telling service to the least: the display combination, then the EGA
// information, then the bare controller ports. Each later step runs only when the earlier one gave
// no usable answer.
void ProbeAdapters(const VideoProbe &probe, uint8_t *active, uint8_t *alternate) {
    *active = kAdapterNone;
    *alternate = kAdapterNone;
    if (probe.displayCombination(active, alternate) && *active != kAdapterNone) return;
    *active = *alternate = kAdapterNone;
    // The top bit is no part of the mode number: 0x87 compares as mode 7.
    uint8_t mode = probe.currentVideoMode() & 0x7F;
    // The 0xFF start value fails the range check below, so a probe that returns true without
    // filling bh is not taken for an EGA.
    uint8_t bh = 0xFF, bl = 0, cl = 0;
    if (probe.egaInformation(&bh, &bl, &cl) && cl < 12 && bl <= 3 && bh <= 1) {
        if (bh == 0) {
            *active = kAdapterEgaColour;
            // The EGA itself is a colour one here, so a controller at the mono port must belong to
            // a second adapter.
            if (probe.controllerAt(kMonoIndexPort)) *alternate = kAdapterMono;
        } else {
            *active = kAdapterEgaMono;
            if (probe.controllerAt(kColourIndexPort)) *alternate = kAdapterCga;
        }
        // The current mode shows which display is in use. A colour EGA with a mono adapter beside
        // it in mode 7 ends as active kAdapterMono and alternate kAdapterEgaColour.
        if ((*active == kAdapterEgaColour && IsMonoVideoMode(mode)) ||
            (*active == kAdapterEgaMono && !IsMonoVideoMode(mode))) {
            uint8_t t = *active;
            *active = *alternate;
            *alternate = t;
        }
        return;
    }
    if (!probe.controllerAt(kMonoIndexPort)) {
        *active = kAdapterCga;
        return;
    }
    *active = kAdapterMono;
    // With both controllers present the mode decides: 7 keeps mono active, while 3 makes the CGA
    // active and mono the alternate.
    if (probe.controllerAt(kColourIndexPort)) {
        if (mode == 7) {
            *alternate = kAdapterCga;
        } else {
            *active = kAdapterCga;
            *alternate = kAdapterMono;
        }
    }
}

// Options apply in the order given, and a later one overrides only the fields it sets: Ega43
// followed by Two keeps 43 lines but ends in kDisplayTwo.
bool ScreenOption(const char *word, size_t length, bool hasValue, unsigned value) {
    switch (LookupKeyword(kScreenOptions, word, static_cast<int>(length))) {
    case kMonochrome: case kColor: case kColour:
        // Only these three words use the value; the other options ignore it.
        if (hasValue) g_screen.lines = g_screen.askedLines = value;
        return true;
    case kEga43: g_screen.displayMode = kDisplayShared, g_screen.lines = g_screen.askedLines = 43; return true;
    case kFastSwap: g_screen.fastSwap = true; return true;
    case kVga50: g_screen.displayMode = kDisplayShared, g_screen.lines = g_screen.askedLines = 50; return true;
    case kOverwrite: case kPage: case kSwap: g_screen.displayMode = kDisplayShared; return true;
    case kTwo: g_screen.displayMode = kDisplayTwo; return true;
    // Accepted so that the word is not refused, but it changes nothing.
    case kNoSnow: return true;
    case kPopups: g_screen.popups = true; return true;
    default: return false;
    }
}

// A count below 43 is only noted in askedLines: 30 leaves lines at 25 until ChooseScreen runs. A
// count of 45 sets lines to 43 and askedLines to 45, and 0 changes nothing.
void SetScreenLinesFromCount(unsigned count) {
    if (count != 0) g_screen.askedLines = count;
    if (count < 43) return;
    g_screen.displayMode = kDisplayShared;
    g_screen.lines = count < 50 ? 43 : 50;
}

void SetScreenColumns(unsigned count) {
    if (count != 0) g_screen.columns = g_screen.askedColumns = count;
}

// Call this once the options are parsed and before InitHostScreen, which relies on the mode and
// line count settled here.
void ChooseScreen() {
    ProbeAdapters(Probe(), &g_screen.active, &g_screen.alternate);
    // Two displays are kept only when the alternate is a mono adapter. This path leaves the line
    // count alone and sends no video mode; every other case becomes shared.
    if (g_screen.displayMode == kDisplayTwo && g_screen.alternate == kAdapterMono) {
        g_screen.monoScreen = true;
        return;
    }
    g_screen.displayMode = kDisplayShared;
    switch (g_screen.active) {
    case kAdapterEgaColour: case kAdapterEgaMono:
        // More than 25 lines becomes the one tall size of this class, so Vga50 on an EGA drops
        // from 50 to 43.
        if (g_screen.lines > 25) g_screen.lines = 43;
        g_screen.videoKind = 2;
        break;
    case kAdapterVgaMono: case kAdapterVgaColour:
        if (g_screen.lines > 25) g_screen.lines = 50;
        g_screen.videoKind = 3;
        break;
    default:
        g_screen.videoKind = 2;
        break;
    }
    // A terminal shows the lines asked for, not a text mode's 43 or 50.
    if (Probe().anySize && g_screen.askedLines != 0) g_screen.lines = g_screen.askedLines;
    Ui().HostSetVideoMode(g_screen.videoKind);
}

void InitHostScreen() {
    if (g_screen.displayMode == kDisplayShared) {
        Ui().HostSetFastSwap(g_screen.fastSwap);
        Ui().HostEnterDebuggerScreen();
    }
    // A size the options asked for reaches the screen, or the debugger does
    // not start: a screen larger than its terminal would be cut off unseen.
    unsigned rows = g_screen.askedLines != 0 ? g_screen.lines : 0;
    // A 0 stands for a dimension no option asked for: 132 columns alone are passed as 0 rows and
    // 132 columns, and with neither asked the size call is skipped.
    unsigned columns = g_screen.askedColumns != 0 ? g_screen.columns : 0;
    if ((rows != 0 || columns != 0) && !Ui().HostSetScreenSize(rows, columns)) {
        char text[300];
        FormatString(text, sizeof text, Literal(LiteralId::TheTerminalCannotShowAScreen), rows, columns);
        Ui().FatalStartupError(text);
    }
    Ui().HostInit();
    Ui().HostSetScreenLines(g_screen.lines);
    if (Options().mouse) {
        Ui().HostShowMouse();
        g_mouseShown = true;
    }
}

// Undoes InitHostScreen in reverse: the mouse first, then the character-mode layer, and last the
// display, which was taken over only in shared mode.
void FiniHostScreen() {
    if (g_mouseShown) {
        Ui().HostHideMouse();
        g_mouseShown = false;
    }
    Ui().HostFini();
    if (g_screen.displayMode == kDisplayShared) {
        Ui().HostScreenFini();
        Ui().HostRepaintDesktop();
    }
}

void HostShutdown() { FiniAll(); }

// Never while the program's screen shows: the debugger would draw over the
// program's output.
void HostFlushScreen() {
    if (!g_programScreenShowing) Ui().HostFlushChangedScreen();
}

void *HostUIAlloc(size_t size) { return MemAlloc(size); }

void HostUIFree(void *block) {
    if (block != nullptr) MemFree(block);
}

bool IsOptionIntroducer(char c) { return c == '-'; }

bool HostScreenInitOk() { return true; }
bool HostIsGraphical() { return false; }
bool HostProgramScreenIntact() { return true; }
void HostConfigSaved() {}
unsigned HostScreenLines() { return g_screen.lines; }

// True means there was nothing to swap, as the debugger has its own display; false means the swap
// was made. The flag falls after the repaint, so a HostFlushScreen call during it draws nothing if
// the program's screen was showing.
bool HostSwapInDebuggerScreen() {
    if (g_screen.displayMode != kDisplayShared) return true;
    Ui().HostEnterDebuggerScreen();
    Ui().RepaintAllWindows();
    g_programScreenShowing = false;
    return false;
}

// Returns as HostSwapInDebuggerScreen does. From here until that function runs, HostFlushScreen
// holds back its drawing.
bool HostSwapInProgramScreen() {
    if (g_screen.displayMode != kDisplayShared) return true;
    Ui().HostSwapInProgramScreen();
    g_programScreenShowing = true;
    return false;
}

bool HostProgramScreenShowing() { return g_programScreenShowing; }

int HostDIPStartup() { return 0; }

// A bell that cannot be written is no error, so the result is dropped; the negation counts as a
// use of it where the library warns about ignoring write's result.
void HostBeep() {
    // The bell belongs on the terminal, never in redirected output.
    if (isatty(STDERR_FILENO)) (void)!write(STDERR_FILENO, "\a", 1);
}

const char *HostCommandLine(int index) { return index == 0 ? g_commandLine : nullptr; }
// The pointer is stored, not the text, so the caller's string must stay valid as long as
// HostCommandLine may be asked.
void HostSetCommandLine(const char *text) { g_commandLine = text; }

void BuildProgramTitle() { g_title = "Open Kelmor Debugger Version 1.6."; }
void FreeProgramTitle() { g_title.clear(); }
// The pointer belongs to g_title and may not be kept across BuildProgramTitle or FreeProgramTitle.
const char *ProgramTitle() { return g_title.c_str(); }
