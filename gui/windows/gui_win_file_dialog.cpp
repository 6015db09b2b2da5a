// The common file dialog on the dialog runner: a file name field, the
// browsed directory, its subdirectories and the files that match the
// chosen filter, and the filters. A directory typed or chosen is browsed
// into; a file name ends the dialog with its full path.
#include <fnmatch.h>

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "gui/windows/gui_win_dialog.h"

namespace {

namespace fs = std::filesystem;

enum FileDialogId { kIdOk = 1, kIdCancel = 2, kIdName = 3, kIdFiles = 4, kIdTypes = 5, kIdFolder = 6 };
constexpr int kColumns = 60, kRows = 18;

struct Browse {
    fs::path folder;
    const std::vector<GUIWinFileFilter> *filters;
    std::string *result;
};

void Fill(GUIWinDialog &d, Browse &b) {
    GUIWinControl *files = GUIDialogControlWin(d, kIdFiles);
    GUIWinControl *types = GUIDialogControlWin(d, kIdTypes);
    GUIDialogControlWin(d, kIdFolder)->text = b.folder.string();
    const char *pattern = "*";
    if (types->selected >= 0 && static_cast<size_t>(types->selected) < b.filters->size())
        pattern = (*b.filters)[static_cast<size_t>(types->selected)].pattern;
    std::vector<std::string> dirs, names;
    std::error_code ec;
    for (const fs::directory_entry &e : fs::directory_iterator(b.folder, ec)) {
        std::string name = e.path().filename().string();
        if (e.is_directory(ec)) dirs.push_back(name + "/");
        else if (fnmatch(pattern, name.c_str(), 0) == 0 || std::string(pattern) == "*.*") names.push_back(name);
    }
    std::sort(dirs.begin(), dirs.end());
    std::sort(names.begin(), names.end());
    files->items.clear();
    if (b.folder.has_parent_path() && b.folder != b.folder.root_path()) files->items.push_back("../");
    files->items.insert(files->items.end(), dirs.begin(), dirs.end());
    files->items.insert(files->items.end(), names.begin(), names.end());
    files->selected = -1;
    files->top = 0;
}

// A typed or chosen name: a directory is browsed into (true), a file ends
// the dialog.
bool Choose(GUIWinDialog &d, Browse &b, const std::string &typed) {
    if (typed.empty()) return false;
    fs::path p = fs::path(typed).is_absolute() ? fs::path(typed) : b.folder / typed;
    p = p.lexically_normal();
    std::error_code ec;
    if (fs::is_directory(p, ec)) {
        b.folder = p.has_filename() ? p : p.parent_path();
        GUIDialogControlWin(d, kIdName)->text.clear();
        Fill(d, b);
        GUIDialogChangedWin(d);
        return false;
    }
    *b.result = p.string();
    return true;
}

bool Handler(GUIWinDialog &d, int id, bool twice, void *data) {
    Browse &b = *static_cast<Browse *>(data);
    GUIWinControl *name = GUIDialogControlWin(d, kIdName);
    switch (id) {
    case kIdOk: return Choose(d, b, name->text);
    case kIdCancel: return true;
    case kIdFiles: {
        GUIWinControl *files = GUIDialogControlWin(d, kIdFiles);
        if (files->selected < 0) return false;
        std::string line = files->items[static_cast<size_t>(files->selected)];
        if (!line.empty() && line.back() == '/') {
            if (twice) return Choose(d, b, line);
            return false;
        }
        name->text = line;
        return twice ? Choose(d, b, line) : false;
    }
    case kIdTypes: Fill(d, b); return false;
    default: return false;
    }
}

}  // namespace

bool GUIRunFileDialogWin(const char *title, const std::vector<GUIWinFileFilter> &filters, std::string &name) {
    std::error_code ec;
    Browse b{fs::current_path(ec), &filters, &name};
    std::string start = name;
    if (!start.empty()) {
        fs::path p = fs::path(start).is_absolute() ? fs::path(start) : b.folder / start;
        if (fs::is_directory(p.parent_path(), ec)) b.folder = p.parent_path().lexically_normal(), start = p.filename().string();
    }
    GUIWinDialog d;
    d.title = title;
    d.columns = kColumns;
    d.rows = kRows;
    d.cancelId = kIdCancel;
    d.handler = Handler;
    d.data = &b;
    d.controls = {
        {GUIWinControlKind::Static, -1, "File &name:", 0, 0, 12, 1},
        {GUIWinControlKind::Edit, kIdName, start, 12, 0, 48, 1},
        {GUIWinControlKind::Static, kIdFolder, "", 0, 1, 60, 1},
        {GUIWinControlKind::List, kIdFiles, "", 0, 2, 42, 12},
        {GUIWinControlKind::DefaultButton, kIdOk, "OK", 46, 2, 14, 1},
        {GUIWinControlKind::Button, kIdCancel, "Cancel", 46, 4, 14, 1},
        {GUIWinControlKind::Static, -1, "List files of &type:", 0, 14, 30, 1},
        {GUIWinControlKind::List, kIdTypes, "", 0, 15, 42, 3},
    };
    GUIWinControl *types = GUIDialogControlWin(d, kIdTypes);
    for (const GUIWinFileFilter &f : filters) types->items.push_back(std::string(f.description));
    types->selected = filters.empty() ? -1 : 0;
    Fill(d, b);
    std::string before = name;
    bool ok = GUIRunDialogWin(d) == kIdOk;
    if (!ok) name = before;
    return ok;
}
