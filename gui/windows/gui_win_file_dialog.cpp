// The windowed build's file dialog is the window layer's common file
// dialog: the filters become its block of pairs, the name its buffer.
#include <cctype>
#include <climits>
#include <cstring>

#include "gui/gui_file_dialog.h"
#include "gui/windows/gui_win_dialog.h"
#include "gui/windows/gui_win_window.h"
#include "platform/wl/wl_file_dialog.h"

bool GUIRunFileDialogWin(const char *title, const std::vector<GUIWinFileFilter> &filters, std::string &name) {
    std::string block;
    for (const GUIWinFileFilter &f : filters) {
        block.append(f.description).push_back('\0');
        block.append(f.pattern).push_back('\0');
    }
    block.push_back('\0');
    char path[PATH_MAX] = {};
    std::strncpy(path, name.c_str(), sizeof path - 1);
    WlOpenFileName ofn;
    ofn.filter = block.c_str();
    ofn.file = path;
    ofn.maxFile = sizeof path;
    ofn.title = title;
    if (!WlGetOpenFileName(&ofn)) return false;
    name = path;
    return true;
}

// The library's file-dialog request on the layer's dialog. A drive letter
// before the initial directory names no drive here and is dropped. The
// process's directory stays as it is whatever the flags ask: the dialog
// browses a folder of its own.
int GUIFileDialog(GUIWindow *parent, GUIFileDialogRequest *request) {
    if (request == nullptr || request->file == nullptr || request->fileSize == 0) return GUIFileDialogNotOpened;
    request->extra = nullptr;
    const char *dir = request->initialDirectory;
    if (dir != nullptr && std::isalpha(static_cast<unsigned char>(dir[0])) && dir[1] == ':') dir += 2;
    WlOpenFileName ofn;
    GUIWinRecord *owner = GUIWinRecordOfWindow(parent);
    ofn.owner = owner != nullptr ? owner->outer : 0;
    ofn.filter = request->filters;
    ofn.filterIndex = request->filterIndex + 1u;
    ofn.file = request->file;
    ofn.maxFile = request->fileSize;
    ofn.initialDir = dir;
    ofn.title = request->title;
    if (request->flags & GUIFileAskReplace) ofn.flags |= kWlOfnOverwritePrompt;
    if (request->flags & GUIFileHideReadOnly) ofn.flags |= kWlOfnHideReadOnly;
    if (request->flags & GUIFileMustExist) ofn.flags |= kWlOfnFileMustExist;
    if (request->flags & GUIFilePathMustExist) ofn.flags |= kWlOfnPathMustExist;
    if (request->flags & GUIFileMultiSelect) ofn.flags |= kWlOfnAllowMultiSelect;
    if (!WlGetOpenFileName(&ofn)) return GUIFileDialogCancelled;
    // Several files have no one title.
    bool several = ofn.fileOffset > 0 && request->file[ofn.fileOffset - 1] == '\0';
    if (several && request->fileTitle != nullptr && request->fileTitleSize > 0) request->fileTitle[0] = '\0';
    else if (request->fileTitle != nullptr && request->fileTitleSize > 0) {
        const char *slash = std::strrchr(request->file, '/');
        std::strncpy(request->fileTitle, slash != nullptr ? slash + 1 : request->file, request->fileTitleSize - 1u);
        request->fileTitle[request->fileTitleSize - 1u] = '\0';
    }
    return GUIFileDialogChosen;
}
