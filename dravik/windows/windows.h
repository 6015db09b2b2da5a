// The full-screen front end's windows on the GUI library: the main window
// with its menu bar, the start-up banner, the Log window and the command
// window, and the screen switch between the debugger and the program.
#pragma once

#include <cstdint>

struct GUIWindow;

// Window layout and colours shared by the windows.
int16_t ColumnsToUser(int columns);
int16_t RowsToUser(int rows);
// The windows' colour set: the library's defaults and the text colours.
struct GUIColourPair;
const GUIColourPair *WindowColours(uint16_t *count);
inline constexpr int kColourText = 13;
inline constexpr int kColourPrompt = 14;
inline constexpr int kColourMessage = 15;

// The main window: the menu bar and the parent of every other window.
bool OpenMainWindow();
// A child of the main window as wide as it, over rows of its use area;
// null when it cannot be made.
using GUICallback = bool (*)(GUIWindow *window, int event, void *param);
GUIWindow *OpenChildWindow(const char *title, int first_row, int rows, uint16_t style, GUICallback callback);
int MainWindowRows();
// Ends the event loop by closing every window.
void CloseAllWindows();

// The start-up banner over the whole screen area.
void OpenBanner();
void CloseBanner();

// The Log window: every log line, the latest at the bottom.
void OpenLogWindow();
void AppendLogText(const char *text);
// Moves the view back (positive) or forward by pages, within the log.
void ScrollLogPages(int pages);

// The command window: a message row (errors, notices, the status) over the
// line the user types commands in; Page Up and Page Down page the Log.
void OpenCommandWindow();
// False when the command window is closed.
bool FocusCommandWindow();
// The command window back at the bottom of the main window's area (after
// the status line came or went).
void PlaceCommandWindow();
void ShowCommandMessage(const char *text);
// Runs one command line as typed, then brings the debugger's screen back.
void RunCommandFromWindow(const char *line);
// After a command from a window: the debugger's screen back, or the end
// once Quit was given.
void AfterWindowCommand();

// Runs a main-menu command; false for an id it does not know.
bool DoMainMenuCommand(uint16_t id);
// Greys or enables the menu items the changes concern.
void UpdateMenuItemStates(uint32_t flags);
// The FPU, MMX and XMM register items: enabled exactly when the machine
// architecture has a register set of that kind.
void SetRegisterMenuStates();
// Whether the Data menu's register-window item of this id has a register set
// to show on the active architecture (items of other ids always do).
bool RegisterMenuItemOffered(uint16_t id);
// On Debug Message: the engine's switch turned over, the item's check to match.
void ToggleStopOnDebugMessage();
// The first lines of the banner in an information box.
void ShowAboutBox();

// The dialogs module: its services put into the engine's table, and the
// main-menu items that open dialogs (false for other ids).
void InstallDialogServices();
bool DoDialogMenuCommand(uint16_t id);
// The New Program dialog.
void PromptForProgram();
// The file a window dump goes to, asked for; null when cancelled.
const char *PromptDumpFileName();

// The WIndow command: an action on the active window.
void WindowCommand();
// The Help command: the help contents.
void HelpCommand();
// The View command: a file or a module in a file view.
void ViewCommand();
// A line added to the log repaints an open Log window (the log's hook).
void LogWindowChanged();
// Command files not found along the path are looked for in the "setup"
// folder beside the program.
void SetShippedSetupFolder();
// The search dialog on the window's search text, then the search.
struct AUIWindow;
void SearchWindowWithDialog(AUIWindow *w);

// The windowed form of the engine's user-interface services.
void InstallWindowedUi();
bool WindowedQuitRequested();
// After a command: the windows refreshed, the debugger's screen again when
// the program's showed.
void ReturnToDebuggerScreen();
// Every window painted again whole, on a cleared terminal.
void RepaintEveryWindow();
