// The host layer's choice of the debugger's screen and the hooks the user
// interface asks of it.
//
// The screen options of the command line ("Monochrome", "Color", "Colour",
// "Ega43", "FAstswap", "Vga50", "Overwrite", "Page", "Swap", "Two",
// "NOSNow", "Popups") and the LInes option set a display mode and a line
// count; ChooseScreen settles them against the adapters found. The adapter
// probe sits behind VideoProbe: the terminal host answers as a colour VGA.
#pragma once

#include <cstddef>
#include <cstdint>

// Display modes.
inline constexpr uint8_t kDisplayShared = 1;  // one display, swapped with the program
inline constexpr uint8_t kDisplayTwo = 3;     // the debugger keeps its own monitor

// Display-combination codes of the video adapters.
inline constexpr uint8_t kAdapterNone = 0, kAdapterMono = 1, kAdapterCga = 2, kAdapterEgaColour = 4,
                         kAdapterEgaMono = 5, kAdapterVgaMono = 7, kAdapterVgaColour = 8;

struct HostScreenState {
    uint8_t displayMode = kDisplayTwo;  // the command-line parser starts in mode 3
    bool fastSwap = false;
    unsigned lines = 25;
    // The COlumns option: the screen's width where the front end's screen
    // can take one (the character screen of the Part's host could not).
    unsigned columns = 80;
    // The size the options asked for (0: not asked): a terminal shows that
    // many rows and columns exactly, or the debugger refuses to start.
    unsigned askedLines = 0;
    unsigned askedColumns = 0;
    uint8_t active = kAdapterNone;
    uint8_t alternate = kAdapterNone;
    uint16_t videoKind = 2;  // 2: 43-line class, 3: 50-line class
    bool monoScreen = false;  // the debugger took the monochrome second display
    bool popups = false;
};
HostScreenState &HostScreen();

// What the video services of a machine answer.
struct VideoProbe {
    // The display-combination service: false when the adapter lacks it.
    bool (*displayCombination)(uint8_t *active, uint8_t *alternate);
    uint8_t (*currentVideoMode)();
    // The EGA information service: false when no EGA answers (BH, BL, CL
    // outside their ranges).
    bool (*egaInformation)(uint8_t *bh, uint8_t *bl, uint8_t *cl);
    // Whether a 6845 controller answers at the index port (0x3B4 mono, 0x3D4 colour).
    bool (*controllerAt)(uint16_t port);
    // A terminal shows any number of rows: the count asked for is kept
    // (no 43- or 50-line text mode to round it to).
    bool anySize = false;
};
// The probe of this host: a terminal, which answers as a colour VGA of any size.
const VideoProbe &TerminalVideoProbe();
// For tests: the probe ChooseScreen uses (null: the terminal's).
void SetVideoProbe(const VideoProbe *probe);

// Fills the active and alternate codes from the probe.
void ProbeAdapters(const VideoProbe &probe, uint8_t *active, uint8_t *alternate);

// True when the word (length characters) is a screen option, applied. A
// value that followed the word on the command line is passed with hasValue.
bool ScreenOption(const char *word, size_t length, bool hasValue = false, unsigned value = 0);
// The LInes option: 43 to 49 give shared mode with 43 lines, 50 or more 50.
void SetScreenLinesFromCount(unsigned count);
// The COlumns option: 0 keeps the default width.
void SetScreenColumns(unsigned count);
// At the end of the command line: settles the mode and the lines and hands
// the video kind to the character-mode layer.
void ChooseScreen();
// The host screen's start-up (in the initialisation order) and its shutdown
// (in the end routine): the display switch, the character-mode layer, the
// line count and the mouse.
void InitHostScreen();
void FiniHostScreen();
// Starts the parser's state again (display mode 3, 25 lines, no options).
void ResetHostScreen();

// An option starts only with '-' on this host ('/' begins absolute paths).
bool IsOptionIntroducer(char c);

// The hooks the user interface asks.
bool HostScreenInitOk();
bool HostIsGraphical();
bool HostProgramScreenIntact();
void HostConfigSaved();
unsigned HostScreenLines();
bool HostSwapInDebuggerScreen();
bool HostSwapInProgramScreen();
bool HostProgramScreenShowing();
int HostDIPStartup();
// The end routine, for the GUI library's exit path.
void HostShutdown();
// While the debugger's screen is in use, its changed areas are brought up
// to date on the terminal; while the program's shows, nothing is drawn.
void HostFlushScreen();
// The allocator of the character-mode library: null when memory runs out;
// freeing null does nothing.
void *HostUIAlloc(size_t size);
void HostUIFree(void *block);
void HostBeep();

// The command-line text: piece 0 only.
const char *HostCommandLine(int index);
void HostSetCommandLine(const char *text);

// The program title: "Open Kelmor Debugger Version 1.6.", or "" when none is built.
void BuildProgramTitle();
void FreeProgramTitle();
const char *ProgramTitle();
