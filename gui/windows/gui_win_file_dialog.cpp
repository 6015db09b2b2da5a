// The windowed build's file dialog is the window layer's common file
// dialog: the filters become its block of pairs, the name its buffer.
#include <climits>
#include <cstring>

#include "gui/windows/gui_win_dialog.h"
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
