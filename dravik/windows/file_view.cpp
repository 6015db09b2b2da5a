// File views: a module or source file opened by name (the View command),
// and a plain text file shown in a window that removes the file when it
// closes.
#include <fcntl.h>
#include <unistd.h>

#include <cstring>

#include "hosting/dip_manager.h"
#include "dravik/h/brk_points.h"
#include "dravik/h/code_position.h"
#include "dravik/h/commands.h"
#include "dravik/h/errors.h"
#include "dravik/h/file_layer.h"
#include "dravik/h/keywords.h"
#include "dravik/h/literals.h"
#include "dravik/h/memory.h"
#include "dravik/h/mstate.h"
#include "dravik/h/scanner.h"
#include "dravik/h/source_files.h"
#include "dravik/windows/memory_window.h"
#include "dravik/windows/source_window.h"
#include "dravik/windows/window_classes.h"
#include "dravik/windows/windows.h"

namespace {

constexpr size_t kCueBytes = 64;
constexpr KeywordList kViewOptions = "Binary\0";
constexpr DipWalkResult kWalkGoOn = 0, kWalkDone = 1;

// The first module with a source file of that name (the whole name, or its
// base name); 0 when none has one.
DipModHandle ModuleWithSourceFile(const char *name) {
    struct Search {
        const char *name;
        DipModHandle found;
    } search{name, 0};
    DIPWalkModList(0,
                   [](DipModHandle mod, void *data) -> DipWalkResult {
                       auto *s = static_cast<Search *>(data);
                       DIPWalkFileList(mod,
                                       [](DipCueHandle *cue, void *d) -> DipWalkResult {
                                           auto *s = static_cast<Search *>(d);
                                           char file[512] = {};
                                           DIPCueFile(cue, file, sizeof file);
                                           if (std::strcmp(file, s->name) != 0 &&
                                               std::strcmp(PathBaseName(file, 0), s->name) != 0)
                                               return kWalkGoOn;
                                           s->found = DIPCueMod(cue);
                                           return kWalkDone;
                                       },
                                       s);
                       return s->found != 0 ? kWalkDone : kWalkGoOn;
                   },
                   &search);
    return search.found;
}

}  // namespace

// View [/Binary] [name]: a module or file by name, else the current code
// position in a new module source window.
void ViewCommand() {
    bool binary = false;
    // "view /usr/src/x.c": a slash that begins no option words begins the name.
    if (SlashStartsOptions(kViewOptions)) {
        ScanToken();
        binary = ScanKeyword(kViewOptions) == 1;
    }
    const char *start = nullptr;
    size_t length = 0;
    ScanItem(false, &start, &length);
    RequireEndOfCommand();
    if (start == nullptr || length == 0) {
        ShowAddressInSource(GetCodeAddress(), false);
        return;
    }
    char *name = DupStringN(start, length);
    ShowFileOrModule(name, binary);
    MemFree(name);
}

AUIWindow *ShowFileOrModule(const char *name, bool binary) {
    if (binary) {
        // The memory windows' file view reads (and at the end closes) a
        // descriptor of the debugger's own machine.
        int fd = open(name, O_RDONLY | O_CLOEXEC);
        if (fd < 0) ReportError(0, LiteralId::CannotOpenFile, name);
        AUIWindow *w = OpenBinaryFileView(name, fd);
        if (w == nullptr) close(fd);
        return w;
    }
    DipModHandle module = ModuleNamed(name);
    if (module == 0) module = ModuleWithSourceFile(name);
    alignas(8) uint8_t storage[kCueBytes] = {};
    auto *cue = reinterpret_cast<DipCueHandle *>(storage);
    bool has_cue = module != 0 && DIPHandleBytes(kHandleCue) <= sizeof storage && ModuleFirstCue(module, cue);
    TextFile *file = has_cue ? OpenModuleSource(cue) : OpenSourceFileByName(name);
    if (file == nullptr) ReportError(0, LiteralId::CannotOpenFile, name);
    return CreateSourceWindow(name, file, has_cue ? cue : nullptr, false, false, kClassFileView);
}

AUIWindow *ShowFileInSource(const char *name) {
    TextFile *file = FileTextOpen(name, 0, 0);
    if (file == nullptr) ReportError(0, LiteralId::CannotOpenFile, name);
    return CreateSourceWindow(name, file, nullptr, false, true, kClassTmpFile);
}
