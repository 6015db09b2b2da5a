// What the engine needs of the user interface, as one table of routines.
//
// The engine never touches a window: every screen, message, dialog and window
// service it uses goes through the UiServices table installed here. The
// headless runner (dravik/batch) installs one that writes tagged text lines;
// the character-mode user interface installs its own. Any slot left null
// falls back to a quiet default (see ui_services.cpp), so a front end fills
// only what it has.
#pragma once

#include <cstddef>
#include <cstdint>

struct AddressRecord;
struct ImageEntry;
struct LocationContext;
struct LookupResultRecord;

// Change bits announced with NotifyUpdate and read by every window's update
// mask at the next refresh pass.
enum UpdateFlag : uint32_t {
    kUpdMemoryWritten = 0x1,
    kUpdExecutionPoint = 0x2,
    kUpdBreakPoints = 0x4,
    kUpdModuleShown = 0x8,
    kUpdSourcePath = 0x10,
    kUpdRegisters = 0x20,
    kUpdRadix = 0x40,
    kUpdCodePosition = 0x80,
    kUpdSymbols = 0x100,
    kUpdProgramRan = 0x200,
    kUpdThreads = 0x400,
    kUpdImageList = 0x800,
    kUpdLog = 0x1000,
    kUpdNewProgram = 0x2000,
    kUpdProgramStopped = 0x8000,
    kUpdKeyBindings = 0x10000,
    kUpdStackPosition = 0x20000,
    kUpdReplayList = 0x40000,
    kUpdArchitecture = 0x80000,
    kUpdRegisterDisplay = 0x100000,
    kUpdDisasmDisplay = 0x200000,
    kUpdVariableTrees = 0x400000,
};
using UpdateFlags = uint32_t;

using UiWindow = void *;     // an open window of the user interface
using UiMenuItem = void *;   // a menu item of the user interface

struct UiServices {
    // Start, end and refresh.
    void (*InitDebuggerUI)();
    void (*FiniDebuggerUI)();
    void (*PreallocateHeapForUI)();
    void (*OpenBannerWindow)();
    void (*CloseBannerWindow)();
    void (*ShowUserInterface)();
    bool (*RequestQuit)();
    // Shows the text the way a fatal start-up error is shown and ends the
    // program with exit code 1. Must not return.
    void (*FatalStartupError)(const char *text);
    // Called by NotifyUpdate after the engine's own reactions.
    void (*UpdateNotified)(UpdateFlags flags);
    void (*RefreshAllWindows)();
    void (*RepaintAllWindows)();
    void (*DirtyWindowsOfClass)(int window_class);
    void *(*SetBusyIndicator)(void *token);
    void (*SetProgramRunningFlag)(uint16_t running);
    bool (*ReleaseWindowMemory)();
    void (*SetRegisterMenuStates)();
    void (*ApplyColourSettings)();

    // Screens.
    void (*SwitchToDebuggerScreen)();
    void (*SwitchToProgramScreen)();
    void (*SwitchToProgramScreenIfFlipping)();
    void (*BeginOutsideCommand)();
    void (*EndOutsideCommand)(bool success);

    // Texts and messages.
    // The string resource of an id (at most 255 characters), or null when
    // the id has none. The default reads the compiled table.
    const char *(*LoadStringResource)(uint16_t id);
    void (*ShowStatusText)(const char *text);
    void (*ResetStatusLine)();
    void (*ShowInfoBox)(const char *text);
    void (*ShowErrorBox)(const char *text);
    // One call per WriteLogLine; the text may hold line feeds.
    void (*WriteLogLine)(const char *text);
    void (*ReportMessageText)(const char *text);
    void (*OpenLogWindow)();
    void (*WarningBeep)();
    void (*FlushKeyboard)();

    // Dialogs and prompts. Confirmations answer true for Yes.
    void (*PromptForCommand)();
    // An empty buffer on return means cancelled.
    void (*PromptForText)(const char *title, char *buffer, size_t size);
    bool (*ConfirmAsyncReplay)();
    bool (*ConfirmDiscardRedo)(bool some_not_undoable);
    bool (*ConfirmPartialUndo)();
    bool (*AskOutOfDebugRegisters)(uint32_t multiplier);
    void (*EditBreakPointDialog)(const AddressRecord &address);
    // Asked before a run while a caller's level of the call stack is viewed:
    // true lets the program run (on from where it stands).
    bool (*RewindStackBeforeRun)();
    // Returns the chosen row counted from 0, or -1 when cancelled.
    int (*ChooseSymbolDialog)(LookupResultRecord *record, int count);

    // Windows.
    void (*OpenMemoryView)(const AddressRecord &address, uint32_t machine_type, const char *follow, unsigned count);
    // Examine with an I/O type: an I/O port window at the port.
    void (*OpenIoPortView)(const AddressRecord &port, uint32_t machine_type);
    void (*OpenAssemblyView)(const AddressRecord &address);
    void (*OpenSourceView)(const AddressRecord &address);
    void (*ShowCodeAddress)(const AddressRecord &address);
    void (*ShowDataAddress)(const AddressRecord &address);
    void (*ShowFileInSource)(const char *name);
    void (*AddWatchExpression)(const char *text);
    void (*PrintToVariableWindow)();
    void (*ResetVariableWindows)();
    void (*ImageLoadNotify)(ImageEntry *image, bool loaded, bool stopping, uint8_t *stop);
    void (*ImageAdded)(ImageEntry *image);
    void (*RememberProgramFile)(const char *name);
    void (*ApplyWindowOptions)(int window_class);

    // Screen facts.
    bool (*IsColourScreen)();
    int (*LogicalScreenHeight)();
    int (*LogicalScreenWidth)();
    bool (*IsDBCSEnabled)();

    // Application UI library services the engine reads (double-click rate
    // in milliseconds, window lookup by class).
    unsigned (*GetDoubleClickRate)();
    void (*SetDoubleClickRate)(unsigned ms);
    UiWindow (*GetActiveWindow)();
    UiWindow (*FindWindowByClass)(UiWindow after, int window_class);
    void (*ActivateWindow)(UiWindow window);
    // The class of the current window (a window name's word number less
    // one), or -1 when there is none or it has no class.
    int (*ActiveWindowClass)();

    // Full-screen host services.
    void (*HostEnterDebuggerScreen)();
    void (*HostSwapInProgramScreen)();
    void (*HostScreenFini)();    // the last switch back at shutdown (shared display)
    void (*HostFini)();          // ends the character-mode layer
    void (*HostSetFastSwap)(bool on);
    void (*HostSetVideoMode)(uint16_t kind);  // 2: 43-line class, 3: 50-line class
    void (*HostInit)();          // starts the character-mode layer
    void (*HostSetScreenLines)(unsigned lines);
    // The rows and columns the options asked for (0: the terminal's own);
    // false when the terminal cannot show them.
    bool (*HostSetScreenSize)(unsigned rows, unsigned columns);
    void (*HostShowMouse)();
    void (*HostHideMouse)();
    void (*HostRepaintDesktop)();  // the system redraws what lay under the debugger
    // Brings the changed areas of the debugger's screen up to date.
    void (*HostFlushChangedScreen)();
    // The character-mode layer's event hook, handed to the trap at the end
    // of the application entry (the trap calls it with input events while
    // the program runs).
    void (*InputEventHook)();
};

// Installs a front end's table (copied: null slots keep their defaults).
void InstallUiServices(const UiServices &services);
// The table in use; every slot is non-null.
// The log file's writer: every text the Log window receives goes to it too.
void SetLogFileWriter(void (*writer)(const char *text));
const UiServices &Ui();

// ORs the flags into the pending set, runs the engine's immediate reactions
// (break points, location context, stack position, completion lists, current
// module: see EngineUpdateReactions) and tells the user interface.
void NotifyUpdate(UpdateFlags flags);
// The pending set, readable until the windows have been refreshed.
UpdateFlags PendingUpdateFlags();
void ClearPendingUpdateFlags();
// The window update pass: runs the front end's refresh and clears the set
// unless the refresh lock holds it back.
void RefreshAllWindows();
// Holds back (true) or releases (false) the update pass; returns the old lock.
bool SetRefreshLock(bool hold);

// Reactions of other parts of the engine to update flags, filled in by those
// parts at start-up (null: nothing to do).
struct EngineUpdateReactions {
    void (*RefreshBreakPoints)();        // flags 0x0900
    void (*RebuildLocationContext)();    // flags 0x0022
    void (*ResetStackPosition)();        // flag 0x2000
    void (*FreeCompletionLists)();       // flags 0x8922 or 0x20000
    void (*RecomputeCurrentModule)();    // flags 0x8922 or 0x20000
};
EngineUpdateReactions &UpdateReactions();

// LoadLiteral: the text of a string id as a newly allocated copy (MemFree it),
// at most 255 characters, the empty text when the id has none.
char *LoadLiteral(uint16_t id);
