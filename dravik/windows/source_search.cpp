// The all-modules source search: every module with line information gives
// its source files; the files are searched in name order, a file named by
// several modules once, and the first matching line of each is a hit.
#include "dravik/windows/source_search.h"

#include <algorithm>
#include <vector>

#include "dig/ascii_case.h"
#include "dravik/h/source_files.h"
#include "dravik/h/startup.h"
#include "hosting/dip_manager.h"

namespace {

// How many lines are read between two questions whether to stop.
constexpr uint32_t kLinesBetweenChecks = 256;
// A walk routine's answer that lets the walk go on.
constexpr DipWalkResult kWalkGoOn = 0;

struct SourceFileEntry {
    std::string name;
    std::vector<uint8_t> cue;  // DIPHandleBytes(kHandleCue) bytes
};

struct FileWalk {
    std::vector<SourceFileEntry> *files;
};

DipWalkResult CollectFile(DipCueHandle *cue, void *data) {
    auto *walk = static_cast<FileWalk *>(data);
    SourceFileEntry entry;
    uint16_t n = DIPCueFile(cue, nullptr, 0);
    std::vector<char> name(static_cast<size_t>(n) + 1, '\0');
    DIPCueFile(cue, name.data(), static_cast<uint16_t>(name.size()));
    entry.name = name.data();
    if (entry.name.empty()) return kWalkGoOn;
    const auto *bytes = reinterpret_cast<const uint8_t *>(cue);
    entry.cue.assign(bytes, bytes + DIPHandleBytes(kHandleCue));
    walk->files->push_back(std::move(entry));
    return kWalkGoOn;
}

DipWalkResult CollectModule(DipModHandle mod, void *data) {
    if (DIPModInfo(mod, kHandleCue) == 0) DIPWalkFileList(mod, CollectFile, data);
    return kWalkGoOn;
}

bool Cancelled(const SourceSearchHooks &hooks) {
    if (PendingInterrupt()) return true;
    return hooks.cancelled != nullptr && hooks.cancelled(hooks.data);
}

std::string ModuleName(DipModHandle mod) {
    char name[kSourceSearchLineBytes];
    DIPModName(mod, name, sizeof name);
    return name;
}

// Searches one file for its first matching line; false when stopped.
bool SearchFile(SourceFileEntry &entry, const SourceSearchHooks &hooks, std::vector<SourceSearchHit> *hits) {
    auto *cue = reinterpret_cast<DipCueHandle *>(entry.cue.data());
    TextFile *file = OpenModuleSource(cue);
    if (file == nullptr) return true;  // a file that cannot be opened is skipped
    if (hooks.showFile != nullptr) hooks.showFile(hooks.data, entry.name.c_str());
    char line[kSourceSearchLineBytes + 1];
    bool stopped = false;
    for (uint32_t n = 1;; ++n) {
        if (n % kLinesBetweenChecks == 0 && Cancelled(hooks)) {
            stopped = true;
            break;
        }
        long length = FileTextReadLine(file, n, 0, line, kSourceSearchLineBytes);
        if (length < 0) break;
        line[length] = '\0';
        if (!hooks.match(hooks.data, line)) continue;
        DipModHandle mod = DIPCueMod(cue);
        hits->push_back(SourceSearchHit{line, entry.name, ModuleName(mod), mod, DIPCueFileId(cue), 0});
        break;
    }
    FileTextClose(file);
    return !stopped;
}

}  // namespace

bool ModuleNameBefore(const std::string &a, const std::string &b) {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return text::AsciiLower(x) < text::AsciiLower(y);
    });
}

bool SearchAllSourceFiles(const SourceSearchHooks &hooks, std::vector<SourceSearchHit> *hits) {
    std::vector<SourceFileEntry> files;
    FileWalk walk{&files};
    DIPWalkModList(0, CollectModule, &walk);
    std::stable_sort(files.begin(), files.end(),
                     [](const SourceFileEntry &a, const SourceFileEntry &b) { return a.name < b.name; });
    bool finished = true;
    for (size_t i = 0; i < files.size(); ++i) {
        if (i > 0 && files[i].name == files[i - 1].name) continue;
        if (Cancelled(hooks) || !SearchFile(files[i], hooks, hits)) {
            finished = false;
            break;
        }
    }
    std::stable_sort(hits->begin(), hits->end(), [](const SourceSearchHit &a, const SourceSearchHit &b) {
        return ModuleNameBefore(a.module_name, b.module_name);
    });
    return finished;
}
