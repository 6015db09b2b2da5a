// The windows' wiring table: the commands and SHow words the user
// interface answers, and the parts that fill the engine's user-interface
// services and the log's hook.
#include "dravik/windows/windows_wiring.h"

#include "dravik/h/commands.h"
#include "dravik/windows/display_paint_font.h"
#include "dravik/windows/log_buffer.h"
#include "dravik/windows/menu_references.h"
#include "dravik/windows/windows.h"

namespace {

constexpr WordKind kCommand = WordKind::kCommand;
constexpr WordKind kShow = WordKind::kShowWord;

const WordWiring kWindowsWords[] = {
    {kCommand, kCmdAccelerate, AccelerateCommand, nullptr, "windows/menu_references"},
    {kCommand, kCmdDisplay, DisplayCommand, nullptr, "windows/display_paint_font"},
    {kCommand, kCmdHelp, HelpCommand, nullptr, "windows/dialog_wiring"},
    {kCommand, kCmdPaint, PaintCommand, nullptr, "windows/display_paint_font"},
    {kCommand, kCmdFont, FontCommand, nullptr, "windows/display_paint_font"},
    {kCommand, kCmdView, ViewCommand, nullptr, "windows/file_view"},
    {kCommand, kCmdWindow, WindowCommand, nullptr, "windows/window_command"},
    {kShow, kShowPaint, PaintConfigWriter, nullptr, "windows/display_paint_font"},
    {kShow, kShowDisplay, DisplayConfigWriter, nullptr, "windows/display_paint_font"},
    {kShow, kShowFont, FontConfigWriter, nullptr, "windows/display_paint_font"},
};

}  // namespace

void WireWindows() {
    WireWords(kWindowsWords);
    // The engine's user-interface services: the windowed ones
    // (windowed_ui), then the dialogs' over them (dialog_wiring).
    InstallWindowedUi();
    InstallDialogServices();
    SetLogChangedHook(LogWindowChanged);  // log_window
    SetShippedSetupFolder();              // setup_files
}

const WordWiring *WindowsWordRows(size_t *count) {
    *count = sizeof kWindowsWords / sizeof kWindowsWords[0];
    return kWindowsWords;
}
