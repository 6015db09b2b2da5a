// Break points by module: on every routine of a module, found by line,
// cleared together.
#include <cstring>
#include <vector>

#include "hosting/dip_manager.h"
#include "dravik/h/brk_points.h"
#include "dravik/h/code_position.h"
#include "dravik/h/name_lists.h"
#include "dravik/h/plugin_hosting.h"

namespace {

// Sets, finds and clears break points by the module their address lies in. A break point is
// matched to a module by looking its address up each time, so nothing about the module has to be
// kept in step here. Setting on a whole module takes its first source file as a filter, then walks
// its code names.
bool InModule(const BreakPointRecord *bp, uint32_t module) {
    DipModHandle mod = 0;
    return AddrToMod(bp->address, &mod) != kSearchNone && mod == module;
}

}  // namespace

void DisableAllBreakPoints() { EnableAllBreakPoints(false); }

// The cue is filled only when the result is true; the caller must supply
// DIPHandleBytes(kHandleCue) bytes for it.
bool ModuleFirstCue(uint32_t module, DipCueHandle *cue) {
    struct First {
        DipCueHandle *cue;
        bool found;
    } first{cue, false};
    DIPWalkFileList(module,
                    [](DipCueHandle *c, void *data) -> DipWalkResult {
                        auto *f = static_cast<First *>(data);
                        std::memcpy(static_cast<void *>(f->cue), c, DIPHandleBytes(kHandleCue));
                        f->found = true;
                        return 1;  // the first file is enough
                    },
                    &first);
    return first.found;
}

void BreakOnModuleRoutines(uint32_t module) {
    std::vector<uint8_t> storage(DIPHandleBytes(kHandleCue) + 8);
    auto *cue = reinterpret_cast<DipCueHandle *>(storage.data());
    bool own_file = ModuleFirstCue(module, cue);
    uint32_t file = own_file ? DIPCueFileId(cue) : 0;
    NameList list;
    NameListInit(&list, kNameListCode);
    NameListBuild(&list, module, false, true);
    for (uint32_t n = 0; n < NameListCount(&list); ++n) {
        DipSymInfo info;
        if (DIPSymInfo(NameListSymHandle(&list, n), nullptr, &info) != 0 ||
            (info.kind() != kSymKindCode && info.kind() != kSymKindFunction))
            continue;
        AddressRecord at = NameListAddr(&list, n);
        SourceLineKey key;
        // An address that already has a break point is passed over, because SetBreakPointAt would
        // switch a disabled one on again.
        if (AddrIsNull(at) || FindBreakPoint(at) != nullptr) continue;
        // A routine with a line in another file is left out; one without line information still
        // gets its break point.
        if (own_file && SourceLineAt(at, &key) && key.file != file) continue;
        SetBreakPointAt(at);
    }
    NameListFree(&list);
}

BreakPointRecord *FindBreakPointAtLine(uint32_t module, uint32_t file, uint32_t line) {
    for (BreakPointRecord *bp = BreakPointList(); bp != nullptr; bp = bp->next) {
        SourceLineKey key;
        if (InModule(bp, module) && SourceLineAt(bp->address, &key) && key.file == file && key.line == line)
            return bp;
    }
    return nullptr;
}

void ClearModuleBreakPoints(uint32_t module) {
    for (BreakPointRecord *bp = BreakPointList(); bp != nullptr;) {
        // The successor is read first, since RemoveBreakPoint frees the record.
        BreakPointRecord *next = bp->next;
        if (InModule(bp, module)) RemoveBreakPoint(bp);
        bp = next;
    }
}
