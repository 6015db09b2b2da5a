/*
 * Connects the profiler to its debug-information readers and architecture plug-ins, and turns
 * their status codes into messages. Both start-up functions install the profiler's callback table
 * before they load or initialise anything, because plug-ins work through it. After that, an
 * image's file is offered to the loaded readers in priority order, and an architecture is loaded
 * only when it cannot be selected directly. An architecture that fails to load is replaced by
 * kMadArchNone, while failures without a fallback end in ProfFatal.
 */
#include "pellor/plugin_clients.h"

#include <cstring>
#include <iterator>

#include "hosting/dip_manager.h"
#include "hosting/mad_manager.h"
#include "pellor/executable.h"
#include "pellor/prof_error.h"

// Each name ends in a zero byte, and the literal's own terminator supplies the empty name that
// stops the walk. A name starting with an octal digit would be swallowed by the \0 before it.
const char kBuiltInReaderList[] = "ferrish\0kelmor\0nebbin\0saltor\0brunel\0";

namespace {

constexpr uint16_t kImageClientBytes = 58;
constexpr uint16_t kLastPriority = 100;

// Where a reader's image keeps the profiler's image (the first bytes of
// the client data).
void KeepImageInClientData(DipModHandle handle, ProfImage *image) {
    // Stores the pointer, not a copy of the image, so the image must stay in place while the
    // reader can use it. kImageClientBytes must leave room for a pointer.
    if (void *extra = DIPImageExtra(handle)) std::memcpy(extra, &image, sizeof image);
}

// Indexed by the status code without its error bit, so the order of the texts matters.
constexpr const char *kDipStatusTexts[] = {
    "",
    "Failed!",
    "Too many DIPs",
    "Invalid DIP version number",
    "Out of memory",
    "Not debugging anything",
    "Too many images",
    "Too many pointer types",
    "Incorrect type for operation",
    "File open failed",
    "File read failed",
    "File write failed",
    "File seek failed",
    "Invalid DIP file",
    "Incorrect parameter",
    "Wrapped",
    "Invalid debugging information",
    "Incorrect debugging information version",
    "No parameter",
    "Incorrect location",
    "No context for location expression",
    "Do not have correct register value",
    "Can not read memory location",
    "Can not write memory location",
    "Invalid operator token",
};
constexpr DipStatus kFailedCode = 1;

// Texts of an architecture plug-in failure, by status code.
const char *ArchitectureFailureText(MadStatus code) {
    // A null result means that no message is printed; only the text for code 8 uses the extra
    // argument the caller passes.
    switch (code) {
    case 5: return "Unknown machine architecture";
    case 6: return "Invalid machine architecture file";
    case 7: return "Invalid machine architecture version";
    case 8: return "Internal error: %s";
    case 9: return "File open failed";
    case 10: return "File read failed";
    case 11: return "File seek failed";
    case 12: return "Out of memory";
    default: return nullptr;
    }
}

// kMadArchNone is the fallback, so a failure while it is already the sample's architecture is
// fatal.
void ReportArchitectureFailure(MadArchCode code, MadStatus status, SampleFile &file) {
    if (file.machine.arch == kMadArchNone) ProfFatal("Can not recover from machine architecture file failures");
    char description[256];
    MADArchDescription(code, sizeof description, description);
    file.machine.arch = kMadArchNone;
    MADRegister(code, nullptr, nullptr);  // the built-in entry answers from now on
    MADSelectArch(kMadArchNone);
    if (const char *text = ArchitectureFailureText(static_cast<MadStatus>(status & ~kMadErrorBit))) ProfError(text, "MAD state");
}

}  // namespace

void StartDebugInterfaces(const char *list) {
    DIPSetManagerHost({&ProfDipHostTable, nullptr});
    int loaded = 0;
    for (const char *name = list ? list : kBuiltInReaderList; *name != '\0'; name += std::strlen(name) + 1)
        if (LoadDebugInterface(name, true, true)) ++loaded;
    if (loaded == 0) {
        DIPUnloadAll();
        ProfFatal("Cannot find a debug interface to load");
    }
}

// Only a reader that could not start can be passed over silently; other failures are reported,
// through ProfFatal when fatal is set.
bool LoadDebugInterface(const char *name, bool quiet_when_missing, bool fatal) {
    DipStatus status = LoadDipByName(name);
    if (status == 0) return true;
    if (status == kPluginStartFailed && quiet_when_missing) return false;
    if (fatal) ProfFatal("Cannot load the debug interface '%s': %s", name, DipStatusText(status));
    ProfError("Cannot load the debug interface '%s': %s", name, DipStatusText(status));
    return false;
}

DipModHandle LoadImageDebugInfo(PluginFile file, const char *name, ProfImage *image) {
    for (uint16_t p = DIPNextPriority(0); p != 0 && p <= kLastPriority; p = DIPNextPriority(p)) {
        // Clears the previous status, so that an error found below belongs to this reader. A
        // reader that declines without an error is passed over silently, and one that fails is
        // reported, but the next priority is tried in both cases.
        DIPHostStatus(0);
        DipModHandle handle = DIPLoadInfo(file, kImageClientBytes, p);
        if (handle != 0) {
            KeepImageInClientData(handle, image);
            DIPMapInfo(handle, image);
            return handle;
        }
        DipStatus status = DIPLastStatus();
        if (DipIsError(status))
            ProfError("Cannot load the symbolic information for '%s': %s", name, DipStatusText(status));
    }
    return 0;
}

void InitMachineInterface() {
    MADSetManagerHost(&ProfMadHostTable);
    if (MADInit() != 0) ProfFatal("Cannot initialize the machine specific interface");
}

void SelectMachineArchitecture(MadArchCode code, SampleFile &file) {
    if (MADSelectArch(code) == code) return;
    if (MADCheckLoaded(code) != 1) return;  // not registered, or loaded already
    MadStatus status = LoadMadByType(code);
    if (status != 0) ReportArchitectureFailure(code, status, file);
}

const char *DipStatusText(DipStatus status) {
    // The error bit plus 9 gives "File open failed"; a code past the end of the table gives
    // "Failed!".
    DipStatus code = status & static_cast<DipStatus>(~kDipErrorBit);
    if (code >= std::size(kDipStatusTexts)) code = kFailedCode;
    return kDipStatusTexts[code];
}

DipStatus ProfLastDipStatus() { return DIPLastStatus(); }
