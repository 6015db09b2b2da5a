// The debug information of the program's images: the readers are offered
// each image's file, and the data symbols the loader needs are looked up in
// what they took.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "hosting/dip_manager.h"
#include "dravik/h/errors.h"
#include "dravik/h/exports_reader.h"
#include "dravik/h/file_layer.h"
#include "dravik/h/memory.h"
#include "dravik/h/mstate.h"
#include "dravik/h/plugin_hosting.h"
#include "dravik/h/prog_load.h"
#include "dravik/h/startup.h"
#include "dravik/h/ui_services.h"

namespace {

DipProcess *g_process = nullptr;

}  // namespace

// Reader addresses of a flat program are link-time offsets in the readers'
// own segment numbers: the program's data segment holds them all.
bool FindProgramData(const char *name, ImageEntry *image, AddressRecord *out) {
    if (image == nullptr || image->dip_image == 0) return false;
    LookupItem request;
    request.name = name;
    request.name_length = static_cast<uint16_t>(std::strlen(name));
    request.flags = kLookupCaseSensitive;
    DipModHandle scope = image->dip_image;
    SymLookupResultEntry *results = nullptr;
    bool found = false;
    if (DIPLookupSym(kScopeModule, &scope, &request, nullptr, &results) == kSearchExact && results != nullptr) {
        LocationList where;
        if (DIPSymLocation(SymLookupResultHandle(results), nullptr, &where) == 0 && where.count == 1 &&
            where.piece[0].kind_offset == 0) {
            *out = where.piece[0].address;
            out->segment = image->data_base.segment;
            out->section = 0;
            found = true;
        }
    }
    DIPFreeLookupResults(&results);
    return found;
}

void CreateSymbolProcess() {
    if (g_process == nullptr) g_process = DIPCreateProcess();
    DIPSetProcess(g_process);
}

void DestroySymbolProcess() {
    if (g_process == nullptr) return;
    DIPDestroyProcess(g_process);
    g_process = nullptr;
    for (ImageEntry *e = ImageList(); e != nullptr; e = e->next) e->dip_image = 0;
}

namespace {

// Readers that look inside a program's own file come before this priority;
// readers of separate symbol files up to the last one.
constexpr uint16_t kImageFileReaders = 74;
constexpr uint16_t kAllReaders = 100;
constexpr char kSymbolExtension[] = "sym";

// The last reader offered a file: under NOExports, none of the exports.
uint16_t LastReader() { return Options().no_exports ? kDipExportsPriority - 1 : kAllReaders; }

// Symbol files named before any image asked for them (LOcalinfo): each is
// looked at first for the image it belongs to.
std::vector<std::string> g_remembered;

// Set when a reader found a file damaged: the search ends there.
bool g_readerFailed = false;

// Offers an open file to the readers of priorities low to high in turn; the
// first that takes it keeps the file. 0 when none did (the file is closed).
// A reader that reports an error ends the search with a warning naming the
// file and the reader's message.
DipModHandle OfferFile(FileHandle file, const char *name, uint16_t low, uint16_t high) {
    if (file == kNoFile || g_readerFailed) return 0;
    DipModHandle image = 0;
    for (uint16_t p = DIPNextPriority(low == 0 ? 0 : low - 1); p != 0 && p <= high && image == 0;
         p = DIPNextPriority(p)) {
        DIPHostStatus(0);
        image = DIPLoadInfo(static_cast<PluginFile>(file), 0, p);
        DipStatus status = DIPLastStatus();
        if (image == 0 && DipIsError(status)) {
            std::string warning = std::string(name) + ": " + DIPStatusText(status);
            Ui().ShowInfoBox(warning.c_str());
            g_readerFailed = true;
            break;
        }
    }
    if (image == 0) FileClose(file);
    return image;
}

// The name without its directories and its extension: what ties a symbol
// file to its image.
std::string Stem(const char *name) {
    const char *base = PathBaseName(name, 0);
    return std::string(base, PathExtension(base, 0));
}

// The image's name with its extension replaced by the symbol files' one.
std::string DerivedSymbolFile(const char *image) {
    const char *base = PathBaseName(image, 0);
    return std::string(image, PathExtension(base, 0)) + "." + kSymbolExtension;
}

void SetSymbolFile(ImageEntry *entry, const char *name) {
    MemFree(entry->symbol_file);
    entry->symbol_file = name != nullptr ? DupString(name) : nullptr;
}

// A named symbol file: under its name with the default extension, then by
// its base name along the path, then under the name as given.
FileHandle OpenNamedSymbolFile(const char *name) {
    char work[kPathWorkSize], found[kPathWorkSize];
    AddDefaultExtension(work, sizeof work, name, kSymbolExtension, 0);
    FileHandle h = FileOpen(work, kOpenRead);
    if (h == kNoFile) h = OpenFileOnPath(PathBaseName(work, 0), kSymbolExtension, found, sizeof found);
    if (h == kNoFile) h = FileOpen(name, kOpenRead);
    return h;
}

// Locally, else on the program's machine.
FileHandle OpenEitherSide(const char *name) {
    FileHandle h = FileOpen(name, kOpenRead | kFileLocal);
    return h != kNoFile ? h : FileOpen(name, kOpenRead | kFileRemote);
}

DipModHandle SearchRemembered(ImageEntry *entry) {
    bool program = entry == ImageList();
    for (const std::string &text : g_remembered) {
        if (!program && Stem(text.c_str()) != Stem(entry->name)) continue;
        DipModHandle image = OfferFile(FileOpen(text.c_str(), kOpenRead | kFileLocal), text.c_str(), 0, LastReader());
        if (image == 0) continue;
        SetSymbolFile(entry, text.c_str());
        return image;
    }
    return 0;
}

DipModHandle SearchSymbolFiles(ImageEntry *entry) {
    if (DipModHandle image = SearchRemembered(entry)) return image;
    if (entry->symbol_file != nullptr)
        return OfferFile(OpenNamedSymbolFile(entry->symbol_file), entry->symbol_file, 0, LastReader());
    if (entry->name[0] == '\0') return 0;
    // The information appended to the program's own file.
    if (DipModHandle image = OfferFile(OpenEitherSide(entry->name), entry->name, 0, kImageFileReaders)) return image;
    // PROG.sym beside the program, or along the path.
    std::string derived = DerivedSymbolFile(entry->name);
    SetSymbolFile(entry, derived.c_str());
    FileHandle h = OpenEitherSide(derived.c_str());
    char found[kPathWorkSize];
    if (h == kNoFile) h = OpenFileOnPath(PathBaseName(derived.c_str(), 0), kSymbolExtension, found, sizeof found);
    if (DipModHandle image = OfferFile(h, derived.c_str(), 0, LastReader())) return image;
    SetSymbolFile(entry, nullptr);
    if (Options().defer_symbols) {
        entry->flags |= kImageSymbolsDeferred;
        return 0;
    }
    return OfferFile(FileOpen(entry->name, kOpenRead | kFileRemote), entry->name, kImageFileReaders, LastReader());
}

}  // namespace

void RememberSymbolFile(const char *name) { g_remembered.emplace_back(name); }
void ForgetRememberedSymbolFiles() { g_remembered.clear(); }

bool LoadImageSymbols(ImageEntry *entry) {
    if (!Options().symbols || g_process == nullptr) return false;
    g_readerFailed = false;
    DipModHandle image = SearchSymbolFiles(entry);
    if (image == 0) return false;
    DIPMapInfo(image, entry);
    entry->dip_image = image;
    NotifyUpdate(kUpdImageList | kUpdSymbols);
    return true;
}

void UnloadImageSymbols(ImageEntry *entry) {
    if (entry->dip_image == 0) return;
    DIPUnloadInfo(entry->dip_image);
    entry->dip_image = 0;
    NotifyUpdate(kUpdImageList | kUpdSymbols);
}
