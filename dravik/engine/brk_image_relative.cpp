// Break points kept relative to an image: found again at the image's
// address whenever it is loaded, wherever it is placed; and the saved form
// of the break points, which keeps so every one not known by its line.
#include <cstring>

#include "dravik/h/brk_points.h"
#include "dravik/engine/cmdloop.h"
#include "dravik/engine/log_file.h"
#include "dravik/h/input.h"
#include "dravik/h/memory.h"
#include "dravik/h/prog_load.h"
#include "dravik/h/scanner.h"
#include "dravik/h/ui_services.h"

namespace {

const char *BaseName(const char *path) {
    const char *slash = std::strrchr(path, '/');
    return slash != nullptr ? slash + 1 : path;
}

// The image of that name once the trap has given its handle (an entry is
// made before it has one); null while there is none.
ImageEntry *LoadedImageNamed(const char *name) {
    for (ImageEntry *e = ImageList(); e != nullptr; e = e->next)
        if (e->module_handle != 0 && !(e->flags & kImageInfoDropped) && std::strcmp(BaseName(e->name), name) == 0)
            return e;
    return nullptr;
}

bool HasPlaceByLine(const BreakPointRecord *bp) { return bp->module_name != nullptr && bp->line_text != nullptr; }

}  // namespace

void ResolveImageRelative(BreakPointRecord *bp) {
    ImageEntry *image = LoadedImageNamed(bp->location_image);
    if (image == nullptr) {
        if (bp->flags1 & kBrkActive) bp->flags2 |= kBrkDeactivatedUnresolved;
        bp->flags1 &= static_cast<uint8_t>(~kBrkActive);
        bp->flags1 |= kBrkUnresolved;
        return;
    }
    AddressRecord at = bp->relative;
    MapImageAddress(image, &at);
    bp->address = at;
    bp->mapped_at = NullAddress;
    bp->flags1 &= static_cast<uint8_t>(~kBrkUnresolved);
    if (bp->flags2 & kBrkDeactivatedUnresolved) bp->flags1 |= kBrkActive;
    bp->flags2 &= static_cast<uint8_t>(~kBrkDeactivatedUnresolved);
}

bool MakeImageRelative(BreakPointRecord *bp) {
    if (bp->watch_type != kCodeBreakType || (bp->flags1 & kBrkUnresolved)) return false;
    for (ImageEntry *e = ImageList(); e != nullptr; e = e->next) {
        const char *name = BaseName(e->name);
        // The Break command's image word ends at a blank.
        if ((e->flags & kImageInfoDropped) || *name == '\0' || std::strpbrk(name, " \t") != nullptr) continue;
        for (SectionMapEntry *m = e->sections; m != nullptr; m = m->next) {
            uint32_t linked = bp->address.offset - m->mapped.offset;
            if (m->first_use_pending || m->mapped.segment != bp->address.segment || linked < m->low || linked > m->high)
                continue;
            MemFree(bp->location_image);
            bp->location_image = DupString(name);
            if (bp->location_image == nullptr) return false;
            bp->relative = AddressRecord{linked, m->key.segment, 0};
            return true;
        }
    }
    return false;
}

void SaveBreakPoints(const char *name) {
    // Those known by line are found by it (in a rebuilt program too); the
    // others by their image, wherever it is loaded. Only for the file: the
    // break points stay as they were.
    for (BreakPointRecord *bp = BreakPointList(); bp != nullptr; bp = bp->next)
        if (!HasPlaceByLine(bp) && bp->location_image == nullptr && MakeImageRelative(bp)) bp->flags2 |= kBrkSavedRelative;
    auto back = [] {
        for (BreakPointRecord *bp = BreakPointList(); bp != nullptr; bp = bp->next) {
            if (!(bp->flags2 & kBrkSavedRelative)) continue;
            bp->flags2 &= static_cast<uint8_t>(~kBrkSavedRelative);
            MemFree(bp->location_image);
            bp->location_image = nullptr;
        }
    };
    struct Restore {
        void (*back)();
        ~Restore() { back(); }
    } restore{back};
    ScanTextScope scope(name);
    LogSaveScope save;
    ListBreakPoints();
}

void LoadBreakPoints(const char *name) {
    RemoveAllBreakPoints();
    InvokeCommandFile(name, std::strlen(name), nullptr);
    RunQueuedCommands();
    ResolveUnresolvedBreakPoints();
}
