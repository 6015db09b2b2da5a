// File names from the user: the file dialog with the filter list of its
// use, started from the name last chosen for that use.
#include <cstring>
#include <string>

#include "dravik/h/brk_points.h"
#include "dravik/h/engine_state.h"
#include "dravik/h/errors.h"
#include "dravik/h/file_layer.h"
#include "dravik/h/format.h"
#include "dravik/h/memory.h"
#include "dravik/h/replay.h"
#include "dravik/h/set_options.h"
#include "dravik/h/ui_services.h"
#include "dravik/windows/debugger_dialogs.h"
#include "dravik/windows/source_window.h"
#include "gui/gui_file_dialog.h"

namespace {

constexpr size_t kFileNameSize = 512;
// The file dialog's flags in save mode: ask before replacing, hide
// read-only files.
constexpr uint16_t kSaveFlags = GUIFileAskReplace | GUIFileHideReadOnly;

// Each entry is a heap copy owned by this table, or null before InitFileNames and after
// FreeFileNames. Outside those two, entries are replaced only through Remember.
char *g_names[kRememberedFileSlots] = {};

// Entries go in pairs, a label and then its patterns. The empty text adds the extra NUL that ends
// the block built by FilterBlock, and the null pointer ends the loop there; every list needs both.
const char *const kSourceFilters[] = {
    "C/C++ Files (*.c *.cpp *.cc *.h *.hpp)", "*.c;*.cpp;*.cc;*.h;*.hpp", "Fortran Files (*.for *.f *.fi)",
    "*.for;*.f;*.fi", "Asm Files (*.asm *.inc)", "*.asm;*.inc", "All Files", "*.*", "", nullptr};
const char *const kDebuggerFilters[] = {"Debugger Files (*.dbg)", "*.dbg", "All Files", "*.*", "", nullptr};
const char *const kProgramFilters[] = {"EXE Files (*.exe *exp *.com)", "*.exe;*.exp;*.com", "All Files", "*.*", "",
                                       nullptr};
const char *const kProgramAndLibraryFilters[] = {"EXE Files (*.exe *exp *.com *.dll)",
                                                 "*.exe;*.exp;*.com;*.dll",
                                                 "SYM Files (*.sym)",
                                                 "*.sym",
                                                 "All Files",
                                                 "*.*",
                                                 "",
                                                 nullptr};
const char *const kAllFilters[] = {"All Files", "*.*", "", nullptr};

// A chosen name as the item of a command (a path may begin with '/', which
// would start an option, and may hold blanks).
std::string AsItem(const std::string &name) { return "{" + name + "}"; }

// The file dialog takes its filters as one block of NUL-ended texts.
std::string FilterBlock(FileFilterKind kind) {
    std::string block;
    // The NUL is added by hand because append copies only the characters before it. kAllFilters
    // becomes "All Files", NUL, "*.*", NUL, NUL.
    for (const char *const *p = FileFilterList(kind); *p != nullptr; ++p) block.append(*p).push_back('\0');
    return block;
}

void Remember(int slot, const char *name) {
    if (slot < 0 || slot >= kRememberedFileSlots) return;
    // The old copy is freed before the new one is made, so the name passed in must not point into
    // the same slot.
    MemFree(g_names[slot]);
    g_names[slot] = DupString(name);
}

}  // namespace

void CompleteConfigFileName() {
    // A name chosen earlier goes before the default configuration name.
    const char *name = RememberedFileName(kSlotConfig);
    if (*name == '\0') name = ConfigFileName();
    char found[kFileNameSize];
    // The slot receives the name as found, or an empty text when the search fails, so the dialog
    // does not start from a file that could not be located.
    if (*name != '\0' && FindFileViaHome(name, found, sizeof found)) Remember(kSlotConfig, found);
    else Remember(kSlotConfig, "");
}

namespace {

constexpr char kConfigTitle[] = "Enter Configuration File Name";
constexpr char kBreakTitle[] = "Enter Breakpoint File Name";
constexpr char kReplayTitle[] = "Enter Replay File Name";
constexpr char kFileTitle[] = "Enter File Name";

}  // namespace

// The returned list belongs to this file and ends with a null pointer. A kind without a list of
// its own gets the one for all files.
const char *const *FileFilterList(FileFilterKind kind) {
    switch (kind) {
    case kFilterSource: return kSourceFilters;
    case kFilterDebugger: return kDebuggerFilters;
    case kFilterPrograms: return kProgramFilters;
    case kFilterProgramsAndLibraries: return kProgramAndLibraryFilters;
    case kFilterAll: break;
    }
    return kAllFilters;
}

// The pointers are overwritten without being freed, so call this once, or again only after
// FreeFileNames.
void InitFileNames() {
    for (char *&name : g_names) name = DupString("");
}

void FreeFileNames() {
    for (char *&name : g_names) {
        MemFree(name);
        // Null makes RememberedFileName return an empty text after shutdown instead of freed
        // memory.
        name = nullptr;
    }
}

// The result is not null, even for a slot out of range. It points at the table's own copy and is
// valid only until that slot is remembered again.
const char *RememberedFileName(int slot) {
    if (slot < 0 || slot >= kRememberedFileSlots || g_names[slot] == nullptr) return "";
    return g_names[slot];
}

void RememberProgramFileName(const char *name) { Remember(kSlotProgram, name); }

// On success the name is both remembered in the slot and left in the shared text buffer, where the
// callers pick it up. On cancel both keep their earlier contents.
bool PromptForFileName(int slot, const char *title, FileFilterKind filters, bool save) {
    char path[kFileNameSize];
    // The dialog edits a local copy, so the remembered name changes only once a choice is made.
    // Names longer than the array are cut.
    StrCopyEndBounded(RememberedFileName(slot), path, path + sizeof path);
    std::string block = FilterBlock(filters);
    if (!GUIRunFileDialog(title, block.c_str(), path, sizeof path, save ? kSaveFlags : 0, save)) return false;
    Remember(slot, path);
    StrCopyEndBounded(path, SharedTextBuffer(), SharedTextBuffer() + kSharedTextSize);
    return true;
}

void SaveOrLoadSetup(bool save) {
    CompleteConfigFileName();
    if (!PromptForFileName(kSlotConfig, kConfigTitle, kFilterDebugger, save)) return;
    // The name is copied at once because the buffer is shared, and the command run next may use it
    // for something else.
    std::string name = SharedTextBuffer();
    if (save) SaveConfigFile(AsItem(name).c_str());
    else RunConfigFile(AsItem(name).c_str());
}

void SaveOrLoadBreakPoints(bool save) {
    if (!PromptForFileName(kSlotBreakPoints, kBreakTitle, kFilterDebugger, save)) return;
    // Saving passes a command item, so /tmp/a.dbg goes out as {/tmp/a.dbg}; loading passes the
    // bare name. SaveOrLoadReplay makes the same distinction.
    std::string name = SharedTextBuffer();
    if (save) SaveBreakPoints(AsItem(name).c_str());
    else LoadBreakPoints(name.c_str());
}

void SaveOrLoadReplay(bool save) {
    // Checked before the dialog, so the user is not asked for a name when the check returns false.
    if (!CheckAsyncReplay()) return;
    if (!PromptForFileName(kSlotReplay, kReplayTitle, kFilterDebugger, save)) return;
    std::string name = SharedTextBuffer();
    if (save) SaveReplayFile(AsItem(name).c_str());
    else ReplayFromFile(name.c_str());
}

bool PromptViewFile() {
    if (!PromptForFileName(kSlotViewed, kFileTitle, kFilterSource, false)) return false;
    std::string name = SharedTextBuffer();
    // A file view of the file or module (never the temporary file view,
    // which removes its file when it closes).
    ShowFileOrModule(name.c_str(), false);
    return true;
}

// The buffer is both the starting name and the result, and on cancel it is left as it was. No slot
// is used, so the choice does not affect the name remembered for viewed files.
bool PromptSourceFile(char *buffer, size_t size) {
    char path[kFileNameSize];
    StrCopyEndBounded(buffer, path, path + sizeof path);
    std::string block = FilterBlock(kFilterSource);
    if (!GUIRunFileDialog(kFileTitle, block.c_str(), path, sizeof path, 0, false)) return false;
    StrCopyEndBounded(path, buffer, buffer + size);
    return true;
}

// The caller chooses the slot, so different uses can keep separate last names; the chosen name is
// read from the shared text buffer.
bool PromptSymbolFile(int slot) {
    return PromptForFileName(slot, "Enter Symbol File Name", kFilterProgramsAndLibraries, false);
}

// Save mode makes the dialog ask before replacing a file. The result points into the shared text
// buffer, so it must be used or copied before the next prompt; null means that no file was chosen.
const char *PromptDumpFileName() {
    if (!PromptForFileName(kSlotDump, kFileTitle, kFilterAll, true)) return nullptr;
    return SharedTextBuffer();
}
