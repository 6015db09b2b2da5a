// Break points by module and line: kept when a break point is set, used to
// find it again when the program is loaded anew.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "hosting/dip_manager.h"
#include "dravik/h/brk_points.h"
#include "dravik/h/code_position.h"
#include "dravik/h/memory.h"
#include "dravik/h/prog_load.h"
#include "dravik/h/prs_parse.h"
#include "dravik/h/ui_services.h"

namespace {

constexpr size_t kSymbolicTextSize = 512;

void ClearSymbolic(BreakPointRecord *bp) {
    for (char **text : {&bp->image_name, &bp->module_name, &bp->line_text}) {
        MemFree(*text);
        *text = nullptr;
    }
    bp->line_delta = bp->address_delta = 0;
}

struct ModuleSearch {
    DipModHandle module;
    bool found;
};

// The name of the image holding the module (without its folder), or null:
// null too for a name with a blank, which the break command's image word
// could not carry.
const char *ImageNameOfModule(DipModHandle module) {
    for (const ImageEntry *e = ImageList(); e != nullptr; e = e->next) {
        if (e->dip_image == 0) continue;
        ModuleSearch search{module, false};
        DIPWalkModList(
            e->dip_image,
            [](DipModHandle mod, void *data) -> DipWalkResult {
                auto *s = static_cast<ModuleSearch *>(data);
                s->found = mod == s->module;
                return s->found ? 1 : 0;
            },
            &search);
        if (!search.found) continue;
        const char *name = std::strrchr(e->name, '/');
        name = name != nullptr ? name + 1 : e->name;
        return *name == '\0' || std::strpbrk(name, " \t") != nullptr ? nullptr : name;
    }
    return nullptr;
}

// At the start of its line, the line's text (without its leading blanks) is
// what the windows show of a code break point.
void KeepLineText(BreakPointRecord *bp) {
    MemFree(bp->source_text);
    bp->source_text = nullptr;
    char *text = SourceLineTextAt(bp->address);
    if (text == nullptr) return;
    bp->source_text = DupString(text + std::strspn(text, " \t"));
    MemFree(text);
}

}  // namespace

void SetSymbolicLocation(BreakPointRecord *bp) {
    ClearSymbolic(bp);
    if (bp->watch_type == kCodeBreakType) {
        MemFree(bp->source_text);
        bp->source_text = nullptr;
    }
    SourceLineKey key;
    // Only lines of the module's own file are found again by module and line.
    if (bp->watch_type != kCodeBreakType || !SourceLineAt(bp->address, &key) || key.file != 1) return;
    char module[256] = {};
    if (DIPModName(key.module, module, sizeof module) == 0) return;
    char line[16];
    std::snprintf(line, sizeof line, "%u", static_cast<unsigned>(key.line));
    bp->module_name = DupString(module);
    bp->line_text = DupString(line);
    const char *image = ImageNameOfModule(key.module);
    if (image != nullptr) bp->image_name = DupString(image);
    bp->address_delta = bp->address.offset - key.start.offset;
    if (key.at_start) KeepLineText(bp);
    // Kept only when the texts name the line again as the language reads
    // it: image@module@line (module@line without an image name).
    char location[kSymbolicTextSize];
    std::snprintf(location, sizeof location, "%s%s%s@%s", image != nullptr ? image : "", image != nullptr ? "@" : "",
                  module, line);
    AddressRecord found{};
    if (!EvalTextAsAddress(location, &found)) ClearSymbolic(bp);
}

namespace {

// Finds the record's module and line again: its address there, or, when
// they are gone, the record deactivated until they come back.
void ResolveOne(BreakPointRecord *bp) {
    uint32_t module = ModuleNamed(bp->module_name);
    uint32_t line = static_cast<uint32_t>(std::strtoul(bp->line_text, nullptr, 10)) + bp->line_delta;
    AddressRecord at = module != 0 ? ModuleLineAddress(module, line) : NullAddress;
    if (AddrIsNull(at)) {
        if (bp->flags1 & kBrkActive) bp->flags2 |= kBrkDeactivatedUnresolved;
        bp->flags1 &= static_cast<uint8_t>(~kBrkActive);
    } else {
        at.offset += bp->address_delta;
        bp->address = at;
        // The line may read otherwise in a rebuilt program.
        if (bp->address_delta == 0) KeepLineText(bp);
        bp->flags1 &= static_cast<uint8_t>(~kBrkUnresolved);
        if (bp->flags2 & kBrkDeactivatedUnresolved) bp->flags1 |= kBrkActive;
        bp->flags2 &= static_cast<uint8_t>(~kBrkDeactivatedUnresolved);
    }
}

bool HasSymbolicLocation(const BreakPointRecord *bp) { return bp->module_name != nullptr && bp->line_text != nullptr; }

}  // namespace

void ResolveBreakPointsBySymbol() {
    bool changed = false;
    for (BreakPointRecord *bp = BreakPointList(); bp != nullptr; bp = bp->next) {
        if (bp->location_image != nullptr) ResolveImageRelative(bp);
        else if (HasSymbolicLocation(bp)) ResolveOne(bp);
        else continue;
        changed = true;
    }
    if (changed) NotifyUpdate(kUpdBreakPoints);
}

void ResolveUnresolvedBreakPoints() {
    bool changed = false;
    for (BreakPointRecord *bp = BreakPointList(); bp != nullptr; bp = bp->next) {
        if (!(bp->flags1 & kBrkUnresolved)) continue;
        if (bp->location_image != nullptr) ResolveImageRelative(bp);
        else if (HasSymbolicLocation(bp)) ResolveOne(bp);
        else continue;
        changed = changed || !(bp->flags1 & kBrkUnresolved);
    }
    if (changed) NotifyUpdate(kUpdBreakPoints);
}
