// The file open and save dialog: a file list filtered by patterns, a
// directory tree, the type and drive lists, and the name typed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "gui/gui_window.h"

enum GUIFileDialogFlags : uint16_t {
    GUIFileAskReplace = 0x02,
    GUIFileHideReadOnly = 0x04,
    GUIFileKeepDirectory = 0x08,
    // Asked of the windowed build's dialog only.
    GUIFileMultiSelect = 0x0200,  // several files: the folder, then each name, NUL-ended
    GUIFilePathMustExist = 0x0800,
    GUIFileMustExist = 0x1000,
};

struct GUIFileDialogRequest {
    // Pairs of NUL-ended texts {description, pattern}, ended by an empty
    // text; a pattern may hold several separated by ";".
    const char *filters = nullptr;
    uint16_t filterIndex = 0;
    char *file = nullptr;  // in: the initial name; out: the chosen full path
    uint16_t fileSize = 0;
    char *fileTitle = nullptr;  // out: the chosen name (may be null)
    uint16_t fileTitleSize = 0;
    const char *title = nullptr;
    uint16_t flags = 0;
    uint16_t save = 0;
    const char *initialDirectory = nullptr;  // null or empty: the current one
    void *extra = nullptr;
};

enum GUIFileDialogResult : int {
    GUIFileDialogNotOpened = 0,
    GUIFileDialogCancelled = 1,
    GUIFileDialogChosen = 2,
    GUIFileDialogFailed = 3,
};

// The dialog browses directories of its own: the process's current
// directory is never changed, whatever the user browses to.
int GUIFileDialog(GUIWindow *parent, GUIFileDialogRequest *request);
// The path buffer gives the initial directory and name and receives the
// chosen path (cut to size - 1); true when a file was chosen.
bool GUIRunFileDialog(const char *title, const char *filters, char *path, size_t size, uint16_t flags, bool save);

// The directory tree's entries for a directory and its subdirectories.
std::vector<std::string> GUIDirectoryTree(const std::string &directory, const std::vector<std::string> &subdirectories);
