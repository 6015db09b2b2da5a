// Bringing the plug-ins up and down, choosing the architecture plug-in that
// matches the program, and turning plug-in failures into messages.
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "dig/ascii_case.h"
#include "dravik/h/address_ops.h"
#include "dravik/h/arch_display_options.h"
#include "dravik/h/errors.h"
#include "dravik/h/exports_reader.h"
#include "dravik/h/literals.h"
#include "dravik/h/memory.h"
#include "dravik/h/plugin_hosting.h"
#include "dravik/h/startup.h"
#include "dravik/h/trap_requests.h"
#include "dravik/h/trap_service_calls.h"
#include "dravik/h/ui_services.h"
#include "hosting/mad_types.h"

namespace {

// Brings the symbol readers and architecture plug-ins up and down, and answers small questions
// through their two managers. SyncActiveMAD makes the program's architecture the selected one and
// refreshes the two address facts kept here, which hold their defaults until it first gets past
// its early return. InitDIPs registers the internal reader, then those loaded from files, then the
// exports reader. A failure there ends the debugger, while ReportMADError first falls back to no
// architecture. The lookups at the end remap an address's segment before they ask the readers.
bool stack_grows_down = true;
bool segmented_addresses = false;

[[noreturn]] void Fatal(const char *text) {
    Ui().FatalStartupError(text);
    HostExit(1);  // the start-up error ends the debugger even if the interface returned
}

// Loads one reader; with quiet on a missing file only skips the name. Any
// other failure unloads every reader and ends the debugger.
bool LoadDip(const char *name, bool quiet) {
    DipStatus status = LoadDipByName(name);
    if (status == 0) return true;
    if (quiet && status == kPluginStartFailed) return false;
    DIPUnloadAll();
    char text[kErrorTextSize];
    std::snprintf(text, sizeof text, Literal(LiteralId::DebuggingInformationProcessorLoadFailed), name,
                  DIPStatusText(status));
    Fatal(text);
}

// The amount is capped because DIPMoreMem takes 16 bits: a request for 0x12345 bytes asks for
// 0xffff, where a plain cast would ask for 0x2345. True means the manager returned status 0.
bool ReclaimFromReaders(size_t amount) {
    return DIPMoreMem(static_cast<uint16_t>(amount > 0xffff ? 0xffff : amount)) == 0;
}

}  // namespace

bool StackGrowsDown() { return stack_grows_down; }
bool SegmentedAddresses() { return segmented_addresses; }

bool InitMADs() {
    InstallDebuggerHostTables();
    // SyncActiveMAD is handed over as the selector before MADInit runs, so it is already in place
    // during start-up.
    SetArchitectureSelector(SyncActiveMAD);
    return MADInit() == 0;
}

// The exports come after the readers loaded from files, in a slot of their
// own; without a free slot, images just get no exports.
static void RegisterExportsReader() { DIPRegisterBuiltIn(ExportsReaderTable()); }

void InitDIPs() {
    InstallDebuggerHostTables();
    if (const DipRoutineTable *internal = InternalReaderTable()) {
        if (DIPRegisterInternal(internal) != 0) {
            DIPUnloadAll();
            Fatal(Literal(LiteralId::CannotCreateInternalSymbolTable));
        }
    }
    SetReaderReclaimHook(ReclaimFromReaders);
    char **names = Options().reader_names;
    if (names[0] != nullptr) {
        for (size_t i = 0; names[i] != nullptr; ++i) {
            char *name = names[i];
            // The slot is emptied before its name is used and freed, so the option list never
            // holds a pointer to freed memory. LoadDip does not return on failure here, so the
            // loop goes on only after a success.
            names[i] = nullptr;
            LoadDip(name, false);
            MemFree(name);
        }
        RegisterExportsReader();
        return;
    }
    int loaded = 0;
    // A default reader that is missing is passed over, and one loaded reader is enough. Any other
    // failure ends the debugger inside LoadDip.
    for (const char *name : kDefaultReaders)
        if (LoadDip(name, true)) ++loaded;
    if (loaded != 0) {
        RegisterExportsReader();
        return;
    }
    DIPUnloadAll();
    std::string text = Literal(LiteralId::MissingDebuggingInformationProcessorFiles);
    text += " (";
    // Lists the names tried, so two readers a and b would give "(a,b)" after the message.
    for (size_t i = 0; i < std::size(kDefaultReaders); ++i) {
        if (i != 0) text += ',';
        text += kDefaultReaders[i];
    }
    text += ')';
    Fatal(text.c_str());
}

void FiniDIPs() {
    // The hook goes first, so a memory request made during the unloading can't call back into the
    // readers.
    SetReaderReclaimHook(nullptr);
    DIPUnloadAll();
}

void FiniMADs() { MADFiniAll(); }

void SyncActiveMAD() {
    MadArchCode arch = TrapSystemConfig().arch;
    // An unchanged architecture returns here, leaving the cached address facts and machine data as
    // they are.
    if (MADSelectArch(arch) == arch) return;
    if (MADCheckLoaded(arch) == 1) {
        MadStatus status = LoadMadByType(arch);
        if (status != 0) ReportMADError(status);
    }
    NotifyUpdate(kUpdArchitecture);
    // These queries describe the active architecture, so they must come after the load above.
    // ReportMADError doesn't come back, so a failed load never reaches them.
    stack_grows_down = MADCallStackGrowsUp() == 0;
    MadTypeInfoRecord info;
    MADTypeInfo(MADTypeDefault(kMadTypeAddress, 0, nullptr, nullptr), &info);
    segmented_addresses = info.kind == kMadTypeAddress && info.address.segment_width != 0;
    ResetMachineDataCache();
    // Display options set for this architecture before it was loaded.
    ApplyDeferredMADOptions();
}

void ReportMADError(MadStatus status) {
    trap::SystemConfig &config = TrapSystemConfig();
    // With no architecture set there is nothing left to fall back to, so a failure in that state
    // ends the debugger at once.
    if (config.arch == kMadArchNone) Fatal(Literal(LiteralId::RecursiveMADFailureExiting));
    MadArchCode failed = config.arch;
    char description[512];
    // The description is fetched while the failed entry is still registered, since the messages
    // below need it after the entry is cleared.
    MADArchDescription(failed, sizeof description, description);
    config.arch = kMadArchNone;
    MADRegister(failed, nullptr, nullptr);  // the built-in entry becomes active
    switch (status & ~kMadErrorBit) {
    case kMadUnknownArch: ReportError(0, LiteralId::UnknownMachineArchitecture, failed); break;
    case kMadInvalidVersion: ReportError(0, LiteralId::IncorrectVersionOfMachineArchitectureDescription, description); break;
    case kMadUnknownState: ReportError(kErrInternal, "MAD state"); break;
    case kMadFileOpenFailed: ReportError(0, LiteralId::CannotOpenFile, description); break;
    case kMadFileReadFailed:
    case kMadFileReadFailed2: ReportError(0, LiteralId::UnableToReadFile, description); break;
    case kMadNoMemory: ReportError(0, LiteralId::OutOfMemory30102); break;
    default: ReportError(0, LiteralId::InvalidMachineArchitectureDescriptionFile, description); break;
    }
    HostExit(1);  // ReportError returned: no frame left to unwind to
}

// ---- small services on the two managers

namespace {

// Turns display text into a single word: '&' is dropped and each blank or tab becomes '_', so
// "&Long Real" gives "Long_Real".
uint16_t AsWord(const char *text, uint16_t size, char *buf) {
    std::string word;
    for (const char *p = text; *p; ++p) {
        if (*p == '&') continue;
        word += (*p == ' ' || *p == '\t') ? '_' : *p;
    }
    return CopyPluginText(word.c_str(), static_cast<uint16_t>(word.size()), buf, size);
}

}  // namespace

uint16_t MADStringAsWord(MadHostTextId id, uint16_t size, char *buf) {
    char text[256];
    DebuggerMadHostTable().string(id, sizeof text, text);
    return AsWord(text, size, buf);
}

uint16_t MADNameAsWord(MadTypeHandle type, uint16_t size, char *buf) {
    return MADStringAsWord(MADTypeName(type), size, buf);
}

namespace {

struct SizeSearch {
    uint16_t bits;
    MadTypeHandle found;
    int encoding = -1;  // any
};

// Returns 1 on a match, so the search keeps the first type that fits. Without a match, found keeps
// the kMadNoType its callers put there.
MadWalkResult MatchSize(MadTypeHandle type, void *data) {
    auto *s = static_cast<SizeSearch *>(data);
    MadTypeInfoRecord info;
    MADTypeInfo(type, &info);
    if (info.bits != s->bits || (s->encoding >= 0 && info.encoding != s->encoding)) return 0;
    s->found = type;
    return 1;
}

bool SameWord(const char *a, size_t alen, const char *b, size_t blen) {
    return alen == blen && text::SameChars(a, b, alen, false);
}

struct NameSearch {
    const char *text;
    uint16_t length;
    MadArchCode found;
};

MadWalkResult MatchArch(MadArchCode code, void *data) {
    auto *s = static_cast<NameSearch *>(data);
    char name[256], description[256], word[256];
    uint16_t n = MADArchName(code, sizeof name, name);
    MADArchDescription(code, sizeof description, description);
    uint16_t w = AsWord(description, sizeof word, word);
    // A returned length may exceed the buffer, so it is limited to the 255 characters that fit.
    // Case is ignored, and either the name or the description as a word may match.
    if (SameWord(s->text, s->length, name, n < sizeof name ? n : sizeof name - 1) ||
        SameWord(s->text, s->length, word, w < sizeof word ? w : sizeof word - 1)) {
        s->found = code;
        return 1;
    }
    return 0;
}

}  // namespace

MadTypeHandle MadTypeForSize(uint8_t type_class, uint16_t size) {
    // Types are compared in bits: a size of 4 looks for 32. Encoding stays at -1, so it isn't
    // checked.
    SizeSearch s{static_cast<uint16_t>(size * 8), kMadNoType};
    MADTypeWalk(type_class, MatchSize, &s);
    return s.found;
}

MadTypeHandle MadTypeForEncoding(uint8_t type_class, uint16_t size, uint8_t encoding) {
    // Encoding 0 is a real filter here, as only negative values switch the check off.
    SizeSearch s{static_cast<uint16_t>(size * 8), kMadNoType, encoding};
    MADTypeWalk(type_class, MatchSize, &s);
    return s.found;
}

MadArchCode MADArchForName(const char *text, uint16_t length) {
    NameSearch s{text, length, kMadArchNone};
    MADWalkArchs(MatchArch, &s);
    return s.found;
}

// Compares reader names, so the answer is false when there is no internal table or the module has
// no reader name.
bool IsInternalImage(DipModHandle mod) {
    const DipRoutineTable *internal = InternalReaderTable();
    const char *name = DIPModReaderName(mod);
    return internal != nullptr && name != nullptr && std::strcmp(name, internal->name) == 0;
}

// The address is passed by value, so remapping leaves the caller's copy unchanged.
DipSearchResult AddrToMod(AddressRecord addr, DipModHandle *out) {
    RemapSegment(&addr);
    return DIPAddrMod(addr, out);
}
namespace {

struct DataSymbolSearch {
    AddressRecord address;
    DipSymHandle *out;
    DipSearchResult found;
};

// Stops at the first image whose reader gives any result, which need not be an exact one.
DipWalkResult DataSymbolInImage(DipModHandle image, void *data) {
    auto *search = static_cast<DataSymbolSearch *>(data);
    search->found = DIPAddrSym(image, search->address, search->out);
    return search->found != kSearchNone ? 1 : 0;
}

}  // namespace

DipSearchResult AddrToSym(AddressRecord addr, DipSymHandle *out) {
    RemapSegment(&addr);
    DipSearchResult found = DIPAddrSym(0, addr, out);
    if (found != kSearchNone) return found;
    // A data address lies in no module's code: each image's reader names it
    // by its own data symbols.
    DataSymbolSearch search{addr, out, kSearchNone};
    DIPWalkImageList(DataSymbolInImage, &search);
    return search.found;
}
DipSearchResult AddrToCue(AddressRecord addr, DipCueHandle *out) {
    RemapSegment(&addr);
    return DIPAddrCue(0, addr, out);
}
DipSearchResult AddrToScope(AddressRecord addr, DipScopeBlock *out) {
    RemapSegment(&addr);
    return DIPAddrScope(0, addr, out);
}
