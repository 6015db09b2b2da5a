// The show services of modules and images.
#include "dravik/windows/module_show.h"

#include <cstdint>

#include "dravik/h/address_ops.h"
#include "dravik/h/brk_points.h"
#include "dravik/windows/source_window.h"
#include "dravik/windows/symbol_windows.h"
#include "dravik/windows/window_classes.h"
#include "hosting/dip_manager.h"

namespace {

// A cue record of the reader manager's size.
constexpr size_t kCueBytes = 64;

}  // namespace

AddressRecord ModuleStartAddress(DipModHandle module) {
    alignas(8) uint8_t cue[kCueBytes] = {};
    auto *c = reinterpret_cast<DipCueHandle *>(cue);
    AddressRecord at = NullAddress;
    // The size test comes first because the reader writes its cue into this fixed buffer. If the
    // cue is too big, the module has none, or its address is nil, the reader's module address is
    // used instead.
    if (DIPHandleBytes(kHandleCue) <= sizeof cue && ModuleFirstCue(module, c)) at = DIPCueAddr(c);
    if (AddrIsNull(at)) at = DIPModAddr(module);
    return at;
}

AUIWindow *ShowModuleSource(DipModHandle module) {
    if (module == 0) return nullptr;
    AUIWindow *w = FindWindowOfClass(kClassSource);
    if (w == nullptr) {
        alignas(8) uint8_t cue[kCueBytes] = {};
        auto *c = reinterpret_cast<DipCueHandle *>(cue);
        // A new source window needs a cue to open on, so a module without line information ends
        // here with null. An open window skips this step.
        if (DIPHandleBytes(kHandleCue) > sizeof cue || DIPLineCue(module, 0, 0, 0, c) == kSearchNone) return nullptr;
        w = OpenSourceWindowForCue(c, true);
    }
    // Opening on a cue is not enough: a new or reused window is moved to the start address, and
    // failure to show it gives null.
    if (w == nullptr || !SourceWindowShowAddress(w, ModuleStartAddress(module))) return nullptr;
    return w;
}

// An open window is switched to the module rather than joined by a second one. The false passed
// when opening selects the module's functions; ShowModuleGlobalFunctions passes true.
void ShowModuleFunctions(DipModHandle module) {
    if (AUIWindow *w = FindWindowOfClass(kClassFunctions)) SetFunctionsModule(w, module);
    else OpenFunctionsWindowOf(false, module);
}

void ShowModuleGlobalFunctions(DipModHandle module) {
    if (AUIWindow *w = FindWindowOfClass(kClassGlobalFunctions)) SetFunctionsModule(w, module);
    else OpenFunctionsWindowOf(true, module);
}

void ShowModuleGlobals(DipModHandle module) {
    if (AUIWindow *w = FindWindowOfClass(kClassGlobals)) SetGlobalsModule(w, module);
    else OpenGlobalsWindowOf(module);
}

void ShowImageModules(DipModHandle image) {
    if (AUIWindow *w = FindWindowOfClass(kClassModules)) SetModulesImage(w, image);
    else OpenModulesWindowOf(image);
}
