// The debug information of the program's images: the readers are offered
// each image's file, and the data symbols the loader needs are looked up in
// what they took.
#include <cstdio>
#include <cstring>

#include "dig/hosting/dip_manager.h"
#include "dravik/h/errors.h"
#include "dravik/h/file_layer.h"
#include "dravik/h/mstate.h"
#include "dravik/h/plugin_hosting.h"
#include "dravik/h/prog_load.h"
#include "dravik/h/startup.h"
#include "dravik/h/ui_services.h"

namespace {

DipProcess *g_process = nullptr;

constexpr size_t kSymbolNoticeSize = 2300;  // a 2048-byte name and the reason
constexpr char kSymbolsRejected[] = "The debugging information of '%s' was not loaded: %s";

// Reader addresses of a flat program are link-time offsets in the readers'
// own segment numbers: the program's data segment holds them all.
bool FindData(const char *name, ImageEntry *image, AddressRecord *out) {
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

// The debug-information readers start with the engine, so that every image
// the program loads is offered to them.
struct Registration {
    Registration() {
        ProgramSymbolLookupTable().FindData = FindData;
        RegisterReaderStartup();
    }
} g_registration;

}  // namespace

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

bool LoadImageSymbols(ImageEntry *entry) {
    if (!Options().symbols || entry->name[0] == '\0' || g_process == nullptr) return false;
    const DipHostTable &host = DebuggerDipHostTable();
    PluginFile file = host.open(entry->name, kOpenRead);
    if (file == kPluginNoFile) return false;
    DipModHandle image = 0;
    DIPHostStatus(0);
    for (uint16_t p = DIPNextPriority(0); p != 0 && p <= 100 && image == 0; p = DIPNextPriority(p))
        image = DIPLoadInfo(file, 0, p);
    if (image == 0) {
        host.close(file);
        // A reader that knew the information but rejected it says why; an
        // image no reader knows stays quiet.
        DipStatus status = DIPLastStatus();
        if (DipIsError(status)) {
            char text[kSymbolNoticeSize];
            std::snprintf(text, sizeof text, kSymbolsRejected, entry->name, DIPStatusText(status));
            ShowNotice(text);
        }
        return false;
    }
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
