// The debugger's help: the help file found along the path (or in the
// folder QWINHELP names) and shown by the GUI library's help viewer.
#include <cstdlib>
#include <string>

#include "aui/aui.h"
#include "dravik/h/commands.h"
#include "dravik/h/engine_state.h"
#include "dravik/h/errors.h"
#include "dravik/h/file_layer.h"
#include "dravik/h/format.h"
#include "dravik/h/literals.h"
#include "dravik/h/scanner.h"
#include "dravik/windows/debugger_dialogs.h"
#include "gui/gui_help.h"

namespace {

constexpr char kHelpName[] = "qz";
constexpr char kHelpExtension[] = "ihp";
constexpr char kHelpFolderVariable[] = "QWINHELP";
constexpr char kHelpTitle[] = "Open Kelmor Debugger Help";
constexpr char kHelpTopic[] = "Contents";
constexpr char kPlatformHelpName[] = "qz.hlp";
// A longer value of the folder variable is refused in FindHelpFile before any name is built from
// it.
constexpr size_t kMaxFolderVariable = 1024;

// Zero means there is no help instance: FiniHelp then does nothing, and ShowHelp reports that the
// file cannot be opened.
uint32_t g_help = 0;

GUIWindow *MainGuiWindow() {
    AUIWindow *main = AUIMainWindow();
    return main != nullptr ? main->gui : nullptr;
}

void CannotOpen(const char *name) { ReportError(0, LiteralId::CannotOpenFile, name); }

// Leaves the help file's name in the work buffer; reports when none opens.
void FindHelpFile() {
    char *path = SharedWorkBuffer();
    // The file is opened only to prove that it can be; it is closed at once because the viewer is
    // given the name, which stays in the work buffer.
    FileHandle file = OpenLocalFileOnPath(kHelpName, kHelpExtension, path, kWorkBufferSize);
    if (file != kNoFile) {
        FileClose(file);
        return;
    }
    const char *folder = std::getenv(kHelpFolderVariable);
    if (folder == nullptr || *folder == '\0' || std::char_traits<char>::length(folder) > kMaxFolderVariable)
        CannotOpen(path);
    // With the variable set to /opt/help the second candidate is /opt/help/qz.ihp. It replaces the
    // path in the work buffer, so ShowHelp finds the name there whichever search succeeded.
    std::string name = std::string(folder) + "/" + kHelpName + "." + kHelpExtension;
    StrCopyEndBounded(name.c_str(), path, path + kWorkBufferSize);
    file = FileOpen(path, kOpenRead);
    if (file == kNoFile) CannotOpen(path);
    FileClose(file);
}

}  // namespace

void InitHelp() { g_help = GUIHelpInit(MainGuiWindow(), kHelpTitle); }

// Clearing the handle makes a second call do nothing.
void FiniHelp() {
    if (g_help != 0) GUIHelpFini(g_help, kPlatformHelpName);
    g_help = 0;
}

void ShowHelp(int kind) {
    FindHelpFile();
    // The name is copied out of the shared work buffer, so the viewer and the error report use a
    // text that later use of the buffer cannot change.
    std::string file = SharedWorkBuffer();
    if (g_help != 0 && GUIHelpRequest(g_help, MainGuiWindow(), kind, file.c_str(), kHelpTopic)) return;
    CannotOpen(file.c_str());
}

void ShowHelpContents() { ShowHelp(GUIHelpContents); }
