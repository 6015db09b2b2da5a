// The common file dialog, in the shape of GetOpenFileName: a file name
// field, the browsed folder, its subfolders and the files that match the
// chosen filter, and the filters. A folder typed or chosen is browsed
// into; a file name ends the dialog with its full path. The dialog browses
// a folder of its own: the process's current directory never changes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/wl/wl.h"

// Only files the user may run are listed (programs here carry no
// extension a pattern could pick).
constexpr uint32_t kWlOfnExecutables = 0x1;
// A file that exists is chosen only when the user agrees to replace it.
constexpr uint32_t kWlOfnOverwritePrompt = 0x2;
// Files the user may not write are not listed.
constexpr uint32_t kWlOfnHideReadOnly = 0x4;
// A name is taken only when its folder exists, or the file itself.
constexpr uint32_t kWlOfnPathMustExist = 0x0800;
constexpr uint32_t kWlOfnFileMustExist = 0x1000;
// Several files may be chosen (Ctrl and Shift with a press or Up/Down in
// the file list). With more than one the buffer holds the folder, then
// each name, each ended by a NUL, and a second NUL after the last; with
// one it holds that file's path.
constexpr uint32_t kWlOfnAllowMultiSelect = 0x0200;

struct WlOpenFileName {
    WlHandle owner = 0;
    // Pairs of a description and a pattern, each ended by a NUL, the list
    // by a second NUL: "Sample Files\0*.smp\0All Files\0*.*\0". A pattern
    // may hold several, split by ';'; "*.*" matches every name.
    const char *filter = nullptr;
    unsigned filterIndex = 1;  // the pair shown first, from 1
    // In: the start name (a path whose folder exists starts the browsing
    // there). Out: the chosen path, which must fit in maxFile bytes with
    // its NUL (a longer one is refused with a beep and the dialog stays).
    char *file = nullptr;
    size_t maxFile = 0;
    // Out: where the (first) file's name starts in `file`; several files
    // chosen have a NUL just before it.
    size_t fileOffset = 0;
    const char *initialDir = nullptr;  // null: the current directory
    const char *title = nullptr;
    uint32_t flags = 0;
};

// True when a file was chosen; false for Cancel, Escape, a close, or a
// dialog that cannot open (the buffer is then unchanged).
bool WlGetOpenFileName(WlOpenFileName *ofn);
