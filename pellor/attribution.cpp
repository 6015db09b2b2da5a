/*
 * Turns the raw sample addresses of a run into counts for routines, files, modules and images.
 * Samples are sorted block by block and merged into distinct addresses with counts; each image's
 * symbols then build the tree, and every address is charged to one routine before the counts are
 * summed upwards. PrepareSampleFile keeps this order, since charging needs both the merged
 * addresses and the finished tree. The lists of modules, files and routines begin with an unknown
 * and a gathered entry, reached by fixed index. Aggregates point into the sample blocks, which
 * therefore have to outlive them.
 */
#include "pellor/attribution.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <queue>
#include <vector>

#include "hosting/dip_manager.h"
#include "hosting/mad_manager.h"
#include "pellor/executable.h"
#include "pellor/image_ranges.h"
#include "pellor/plugin_clients.h"
#include "pellor/prof_error.h"
#include "pellor/sample_release.h"

// Tenths of a percent of all samples: a value of 10 gathers entries holding at most 1 percent.
uint16_t g_cutoff_tenths = kDefaultCutoffTenths;

namespace {

constexpr uint16_t kAddrCompareFull = 1;
constexpr uint8_t kNameKindDemangled = 3;
constexpr uint8_t kNameKindPlain = 1;
constexpr PluginOpenMode kOpenReadOnly = 0;
constexpr uint32_t kStampSlackSeconds = 1;

// ---- address order: section number first, then the architecture's order

int CompareAddresses(const AddressRecord &a, const AddressRecord &b) {
    uint16_t sa = AddrSectionNumber(a), sb = AddrSectionNumber(b);
    // The plug-in is asked only when both addresses have the same section number.
    if (sa != sb) return sa < sb ? -1 : 1;
    return MADAddrComp(&a, &b, kAddrCompareFull);
}

// The samples are sorted and counted on their own bits, without asking the
// architecture plug-in (which asks back for the code at each address): two
// samples with the same bits are the same address in any architecture's
// order. Only the distinct addresses then go to the plug-in.
uint64_t RawOrder(const AddressRecord &a) {
    // The section fills bits 48 to 63, the segment 32 to 47, the offset the rest. Section 1,
    // segment 2, offset 0x10 give 0x0001000200000010.
    return static_cast<uint64_t>(AddrSectionNumber(a)) << 48 | static_cast<uint64_t>(a.segment) << 32 | a.offset;
}

// A sorted block of slot pointers and the merge's position in it.
// A block's filled slots sorted and counted: one run per distinct address
// (its first slot and how many samples it holds), and the merge's position.
struct Run {
    uint64_t order;
    // Points into the sample block and owns nothing.
    const AddressRecord *slot;
    uint32_t count;
};
struct SortedBlock {
    std::vector<Run> runs;
    size_t at = 0;
};

SortedBlock SortBlock(const SampleBlock *block) {
    SortedBlock s;
    std::vector<std::pair<uint64_t, const AddressRecord *>> slots;
    slots.reserve(kSlotsPerBlock);
    for (uint32_t j = 0; j < kSlotsPerBlock; ++j)
        if (!AddrIsNull(block[j])) slots.emplace_back(RawOrder(block[j]), &block[j]);  // a null slot was never filled
    // Sorting puts equal addresses side by side, so one pass can count them: 5, 3, 5 become a run
    // of one 3 and a run of two 5s.
    std::sort(slots.begin(), slots.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    for (const auto &[order, slot] : slots) {
        // A new run starts at zero because the next line counts its first slot as well.
        if (s.runs.empty() || s.runs.back().order != order) s.runs.push_back({order, slot, 0});
        ++s.runs.back().count;
    }
    return s;
}

void AddAggregate(SampleFile &file, const Run &run) {
    // Only the last aggregate is compared, so runs have to arrive in ascending raw order. The same
    // address with 3 samples in one block and 2 in another then ends as one entry of 5.
    if (file.aggregates.empty() || RawOrder(*file.aggregates.back().slot) != run.order)
        file.aggregates.push_back({run.slot, 0});
    file.aggregates.back().count += run.count;
}

// Puts the distinct addresses in the architecture's order and joins those
// it holds equal (a real-mode segment and offset named two ways). In a flat
// program the bits' order is already the architecture's: one comparison
// per neighbour shows it, and nothing moves.
void ArchitectureOrder(std::vector<SampleAggregate> &aggregates) {
    bool ordered = true;
    for (size_t i = 1; i < aggregates.size() && ordered; ++i)
        ordered = CompareAddresses(*aggregates[i - 1].slot, *aggregates[i].slot) < 0;
    if (ordered) return;
    // Afterwards equal addresses are neighbours. Being stable, the sort leaves the one with the
    // lowest raw order first, and its slot stands for the joined entry.
    std::stable_sort(aggregates.begin(), aggregates.end(), [](const SampleAggregate &a, const SampleAggregate &b) {
        return CompareAddresses(*a.slot, *b.slot) < 0;
    });
    // Compacts in place: kept never passes i, so no unread entry is overwritten. Addresses A, A, B
    // with counts 1, 2, 4 become A with 3 and B with 4.
    size_t kept = 0;
    for (size_t i = 0; i < aggregates.size(); ++i) {
        if (kept > 0 && CompareAddresses(*aggregates[kept - 1].slot, *aggregates[i].slot) == 0)
            aggregates[kept - 1].count += aggregates[i].count;
        else
            aggregates[kept++] = aggregates[i];
    }
    aggregates.resize(kept);
}

// ---- the tree's entries

std::unique_ptr<ProfRoutine> PseudoRoutine(const char *name, uint8_t flags) {
    // It gets no symbol, which keeps it out of the module's index of routines.
    auto r = std::make_unique<ProfRoutine>();
    r->name = name;
    r->flags = flags;
    return r;
}

std::unique_ptr<ProfFile> NewFile(const std::string &name, uint32_t file_id, uint8_t flags) {
    auto f = std::make_unique<ProfFile>();
    f->name = name;
    f->file_id = file_id;
    f->flags = flags;
    // The order matters, as other code finds these two by kUnknownEntry and kGatheredEntry. The
    // gathered one starts unlisted and shows only after something was gathered into it.
    f->routines.push_back(PseudoRoutine(kUnknownRoutineName, kEntryUnknown));
    f->routines.push_back(PseudoRoutine(kGatheredRoutinesName, kEntryGathered | kRoutineUnlisted));
    return f;
}

std::unique_ptr<ProfModule> NewModule(const std::string &name, DipModHandle handle, uint8_t flags) {
    auto m = std::make_unique<ProfModule>();
    m->name = name;
    m->handle = handle;
    m->flags = flags;
    m->files.push_back(NewFile(kUnknownFileName, 0, kEntryUnknown));
    m->files.push_back(NewFile(kGatheredFilesName, 0, kEntryGathered | kParentUnlisted));
    return m;
}

void AddPseudoModules(ProfImage &image) {
    // Handle 0 marks a module no reader knows; the lookups below test for it and do not ask for
    // symbols there.
    image.modules.push_back(NewModule(kUnknownModuleName, 0, kEntryUnknown));
    image.modules.push_back(NewModule(kGatheredModulesName, 0, kEntryGathered | kParentUnlisted));
}

std::string ModuleName(DipModHandle mod) {
    // The first call has no buffer and only asks for the length; the second gets room for the NUL
    // too, and the string is then cut at the first NUL.
    uint16_t length = DIPModName(mod, nullptr, 0);
    std::string name(length + 1u, '\0');
    DIPModName(mod, name.data(), static_cast<uint16_t>(name.size()));
    name.resize(std::strlen(name.c_str()));
    return name;
}

std::string SymbolName(DipSymHandle *sym) {
    char buf[512];
    if (DIPSymName(sym, nullptr, kNameKindDemangled, buf, sizeof buf) == 0 || buf[0] == '\0')
        DIPSymName(sym, nullptr, kNameKindPlain, buf, sizeof buf);
    return buf;
}

std::string CueFileName(DipCueHandle *cue) {
    uint16_t length = DIPCueFile(cue, nullptr, 0);
    std::string name(length + 1u, '\0');
    DIPCueFile(cue, name.data(), static_cast<uint16_t>(name.size()));
    name.resize(std::strlen(name.c_str()));
    return name;
}

// Where a code symbol starts; null when the readers give it no place in
// the program's code.
AddressRecord SymbolStart(DipSymHandle *sym) {
    LocationList where;
    // Only the first piece of a location is looked at.
    if (DIPSymLocation(sym, nullptr, &where) != 0 || where.count == 0 ||
        (where.piece[0].kind_offset & kLocationDebuggerMemory))
        return NullAddress;
    return where.piece[0].address;
}

// The file a code symbol's source lies in; the module's unknown file when
// the readers know no position for it.
ProfFile &FileOfSymbol(ProfModule &module, const AddressRecord &start) {
    if (AddrIsNull(start)) return *module.files[kUnknownEntry];
    std::vector<uint8_t> cue_bytes(DIPHandleBytes(kHandleCue));
    auto *cue = reinterpret_cast<DipCueHandle *>(cue_bytes.data());
    DipSearchResult found = DIPAddrCue(module.handle, start, cue);
    if (found == kSearchNone || found == kSearchFailed) return *module.files[kUnknownEntry];
    uint32_t id = DIPCueFileId(cue);
    // The search starts behind the two pseudo files, whose id is 0, so a real id of 0 cannot land
    // on them.
    for (size_t i = kFirstRealEntry; i < module.files.size(); ++i)
        if (module.files[i]->file_id == id) return *module.files[i];
    // Files enter the tree when the first symbol in them is met. The list holds pointers, so
    // references handed out earlier stay valid when it grows.
    module.files.push_back(NewFile(CueFileName(cue), id, 0));
    return *module.files.back();
}

// Called for each symbol of a module, with the module as data. It answers 0 in every case, so a
// symbol that is skipped does not end the walk.
DipWalkResult AddRoutineOfSymbol(uint8_t walk_info, DipSymHandle *sym, void *data) {
    if (walk_info != 0) return 0;
    auto &module = *static_cast<ProfModule *>(data);
    DipSymInfo info;
    if (DIPSymInfo(sym, nullptr, &info) != 0) return 0;
    if (info.kind() != kSymKindCode && info.kind() != kSymKindFunction) return 0;
    auto routine = std::make_unique<ProfRoutine>();
    routine->start = SymbolStart(sym);
    ProfFile &file = FileOfSymbol(module, routine->start);
    routine->name = SymbolName(sym);
    const uint8_t *raw = reinterpret_cast<const uint8_t *>(sym);
    // The handle's bytes are copied so that SameSymbol can give them back to the reader later. A
    // symbol that is not empty also marks a routine as real for IndexRoutines.
    routine->symbol.assign(raw, raw + DIPHandleBytes(kHandleSymbol));
    file.routines.push_back(std::move(routine));
    return 0;
}

// The index is sorted and searched with this one order; changing it in only one place would break
// the binary search.
bool StartsBefore(const ProfRoutine *a, const ProfRoutine *b) { return RawOrder(a->start) < RawOrder(b->start); }

// The module's routines in the order of their starts, those without one first.
void IndexRoutines(ProfModule &module) {
    // The index holds plain pointers to routines owned by the files, so it has to be rebuilt
    // whenever routines are added or removed.
    module.by_start.clear();
    for (auto &f : module.files)
        for (auto &r : f->routines)
            if (!r->symbol.empty()) module.by_start.push_back(r.get());
    std::stable_sort(module.by_start.begin(), module.by_start.end(), StartsBefore);
}

DipWalkResult AddModule(DipModHandle mod, void *data) {
    auto &image = *static_cast<ProfImage *>(data);
    image.modules.push_back(NewModule(ModuleName(mod), mod, 0));
    ProfModule *module = image.modules.back().get();
    DIPWalkSymList(kScopeModule, &mod, AddRoutineOfSymbol, module);
    // Has to follow the symbol walk, which creates the routines being indexed.
    IndexRoutines(*module);
    return 0;
}

// Seconds since the epoch of a file's last change, or false.
bool ModificationSeconds(const std::string &path, uint32_t &seconds) {
    std::error_code error;
    // The error code form reports a missing file without throwing.
    auto when = std::filesystem::last_write_time(path, error);
    if (error) return false;
    // The file clock may have an epoch of its own, so the time is converted before seconds are
    // counted.
    auto system = std::chrono::file_clock::to_sys(when);
    seconds = static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::seconds>(system.time_since_epoch()).count());
    return true;
}

// Whether the image file is still the one sampled; reports it for the
// program's own image.
void CheckImageFile(ProfImage &image, bool opened) {
    bool main = (image.flags & kImageMain) != 0;
    if (!opened) {
        image.file_flags |= kImageFileMissing;
        if (main) ProfError(kMsgImageMissing, image.name.c_str());
        return;
    }
    uint32_t seconds = 0;
    // Without a recorded stamp or a readable file time there is nothing to compare, and the image
    // counts as unchanged.
    if (image.time_stamp == 0 || !ModificationSeconds(image.name, seconds)) return;
    // The difference is unsigned. With a stamp of 100 a file time of 101 passes, while 99 wraps
    // round to a huge value and counts as changed, so an older file is caught as well.
    if (seconds - image.time_stamp <= kStampSlackSeconds) return;
    image.file_flags |= kImageFileChanged;
    if (main) ProfError(kMsgImageChanged, image.name.c_str());
}

ProfModule *ModuleOfHandle(ProfImage &image, DipModHandle handle) {
    for (auto &m : image.modules)
        if (m->handle == handle && handle != 0) return m.get();
    return nullptr;
}

bool SameSymbol(const ProfRoutine &r, DipSymHandle *sym) {
    // The cast is needed only because the reader's call takes handles that are not const.
    return DIPSymCmp(reinterpret_cast<DipSymHandle *>(const_cast<uint8_t *>(r.symbol.data())), sym) == 0;
}

// The routine of a symbol the reader found: among the routines that start
// where it does (one, but for aliases), the one the reader holds equal;
// a symbol without a start is compared with the routines without one.
ProfRoutine *RoutineOfSymbol(ProfModule &module, DipSymHandle *sym) {
    ProfRoutine key;
    key.start = SymbolStart(sym);
    auto r = std::lower_bound(module.by_start.begin(), module.by_start.end(), &key, StartsBefore);
    // Walks over all routines with this start. Raw order only narrows the choice; the full address
    // and the reader's own comparison decide.
    for (; r != module.by_start.end() && RawOrder((*r)->start) == RawOrder(key.start); ++r)
        if ((*r)->start == key.start && SameSymbol(**r, sym)) return *r;
    return nullptr;
}

ProfRoutine &UnknownRoutineOf(ProfModule &module) { return *module.files[kUnknownEntry]->routines[kUnknownEntry]; }

// The routine an address is charged to; `symbol` is room for one symbol
// handle.
ProfRoutine &RoutineOfAddress(SampleFile &file, const AddressRecord &address, std::vector<uint8_t> &symbol,
                              ProfModule *&module_out) {
    DipModHandle mod = 0;
    // Tries the debug information first, then the image's address range, and last the unknown
    // image. Every path sets module_out and returns a routine, so no sample is lost.
    if (DIPAddrMod(address, &mod) != kSearchNone) {
        ProfImage *image = nullptr;
        // The reader's extra space for an image holds a pointer to our ProfImage; its bytes are
        // copied out.
        if (void *extra = DIPImageExtra(mod)) std::memcpy(&image, extra, sizeof image);
        if (image != nullptr) {
            ProfModule *module = ModuleOfHandle(*image, mod);
            // A module that is not in the tree falls back to the unknown one, whose handle 0 then
            // skips the symbol search.
            if (module == nullptr) module = image->modules[kUnknownEntry].get();
            module_out = module;
            auto *sym = reinterpret_cast<DipSymHandle *>(symbol.data());
            // Here an inexact hit is good enough, because samples mostly fall inside a routine and
            // not on its first byte.
            if (module->handle != 0 && DIPAddrSym(mod, address, sym) != kSearchNone)
                if (ProfRoutine *r = RoutineOfSymbol(*module, sym)) return *r;
            return UnknownRoutineOf(*module);
        }
    }
    ProfImage *image = FindImageOfAddress(file, address);
    if (image == nullptr) image = file.images[kUnknownEntry].get();
    module_out = image->modules[kUnknownEntry].get();
    return UnknownRoutineOf(*module_out);
}

// Adds up the children of one parent, keeps the largest, and flags an
// unknown child without samples.
template <typename Child>
uint32_t SumChildren(std::vector<std::unique_ptr<Child>> &children, uint32_t &largest, uint8_t &flags,
                     uint8_t child_empty_flag, uint8_t parent_flag) {
    // The children's own counts must be final before this runs, so callers work from routines up
    // to images.
    uint32_t sum = 0;
    largest = 0;
    for (auto &c : children) {
        sum += c->samples;
        largest = std::max(largest, c->samples);
    }
    if (!children.empty() && children[kUnknownEntry]->samples == 0) {
        children[kUnknownEntry]->flags |= child_empty_flag;
        flags |= parent_flag;
    }
    return sum;
}

// Gathers the children at most the threshold into the gathered entry.
template <typename Child>
uint16_t GatherChildren(std::vector<std::unique_ptr<Child>> &children, uint32_t threshold, bool on,
                        uint8_t unlisted, uint8_t empty) {
    // Undoes an earlier gathering first. With on false the result is therefore a full list with
    // just the gathered entry hidden.
    for (auto &c : children) c->flags &= static_cast<uint8_t>(~unlisted);
    if (children.size() <= kGatheredEntry) return 0;
    Child &gathered = *children[kGatheredEntry];
    gathered.flags |= unlisted;
    if (!on) return 0;
    uint16_t count = 0;
    uint32_t sum = 0;
    for (size_t i = 0; i < children.size(); ++i) {
        Child &c = *children[i];
        // The unknown entry can be gathered like others unless it is flagged empty. With a
        // threshold of 10, children of 4, 10 and 25 samples leave only the last listed.
        if (i == kGatheredEntry || (c.flags & empty) || c.samples > threshold) continue;
        c.flags |= unlisted;
        sum += c.samples;
        ++count;
    }
    if (count == 0) return 0;
    // The gathered children keep their own counts, so this total repeats them and must not be
    // added to the parent's sum again.
    gathered.samples = sum;
    gathered.flags &= static_cast<uint8_t>(~unlisted);
    return count;
}

}  // namespace

// Can run again for the same file: the process of the earlier run is destroyed before a new one is
// made.
void PrepareSampleFile(SampleFile &file) {
    if (file.process != nullptr) {
        DIPSetProcess(file.process);
        DIPDestroyProcess(file.process);
        file.process = nullptr;
    }
    g_current_sample = &file;
    // Comes before the aggregation, which asks the selected architecture to compare addresses.
    SelectMachineArchitecture(file.machine.arch, file);
    // Aggregates depend only on the samples, so they are kept once made, while symbols are loaded
    // anew on every call.
    if (file.total_samples != 0 && !file.aggregated) AggregateSamples(file);
    LoadAllImageSymbols(file);
    AttributeSamples(file);
    // Starts every level ungathered, with its gathered entry hidden.
    for (ProfLevel level : {kLevelImages, kLevelModules, kLevelFiles, kLevelRoutines}) GatherSmallValues(file, level, false);
}

void AggregateSamples(SampleFile &file) {
    ReleaseAggregates(file);
    std::vector<SortedBlock> sorted;
    for (auto &t : file.threads)
        for (SampleBlock *block : t->blocks) sorted.push_back(SortBlock(block));
    // The k-way merge through a heap; on equal addresses the first block wins.
    auto later = [&](size_t a, size_t b) {
        // A priority queue hands out its largest element, so the test is turned round to give the
        // smallest address first.
        uint64_t x = sorted[a].runs[sorted[a].at].order, y = sorted[b].runs[sorted[b].at].order;
        return x != y ? x > y : a > b;
    };
    std::priority_queue<size_t, std::vector<size_t>, decltype(later)> heads(later);
    // A block without runs must stay out, since the comparison reads the run at its current
    // position.
    for (size_t i = 0; i < sorted.size(); ++i)
        if (!sorted[i].runs.empty()) heads.push(i);
    while (!heads.empty()) {
        size_t i = heads.top();
        // The block leaves the heap before its position moves. Moving it while inside would change
        // its key unnoticed and spoil the heap order.
        heads.pop();
        AddAggregate(file, sorted[i].runs[sorted[i].at]);
        if (++sorted[i].at < sorted[i].runs.size()) heads.push(i);
    }
    ArchitectureOrder(file.aggregates);
    file.aggregated = true;
}

void LoadAllImageSymbols(SampleFile &file) {
    file.process = DIPCreateProcess();
    DIPSetProcess(file.process);
    for (size_t i = 0; i < file.images.size(); ++i) {
        ProfImage &image = *file.images[i];
        image.samples = 0;
        // Drops the modules of an earlier load, which would otherwise appear twice.
        ReleaseImageModules(image);
        image.dip_image = 0;
        // These two images have no file to read, but they still need an unknown routine that
        // samples can be charged to.
        if (i == kUnknownEntry || i == kGatheredEntry) {
            AddPseudoModules(image);
            continue;
        }
        LoadProfImageSymbols(image);
    }
}

void LoadProfImageSymbols(ProfImage &image) {
    const DipHostTable &host = ProfDipHostTable;
    image.dip_image = 0;
    g_current_image = &image;
    bool made_up = image.symbol_file.empty();
    if (made_up) image.symbol_file = ChangeExtension(image.name, ".sym");
    PluginFile symbols = host.open(image.symbol_file.c_str(), kOpenReadOnly);
    if (symbols != kPluginNoFile) {
        image.dip_image = LoadImageDebugInfo(symbols, image.symbol_file.c_str(), &image);
        // When a reader takes the file it stays open for that reader; only a refused one is closed
        // here.
        if (image.dip_image == 0) host.close(symbols);
    }
    // A derived name that led nowhere is cleared, so a later load derives it again instead of
    // taking it for a given one.
    if (image.dip_image == 0 && made_up) image.symbol_file.clear();
    PluginFile program = host.open(image.name.c_str(), kOpenReadOnly);
    CheckImageFile(image, program != kPluginNoFile);
    if (program != kPluginNoFile) image.executable_kind = ExecutableKindOfFile(image.name);
    if (program != kPluginNoFile) {
        // The image file itself is offered when no symbol file was taken;
        // a file no reader holds is closed again.
        if (image.dip_image == 0) image.dip_image = LoadImageDebugInfo(program, image.name.c_str(), &image);
        else host.close(program), program = kPluginNoFile;
        if (image.dip_image == 0 && program != kPluginNoFile) host.close(program);
    }
    // Must come before the walk, which appends the real modules behind these two.
    AddPseudoModules(image);
    if (image.dip_image != 0) DIPWalkModList(image.dip_image, AddModule, &image);
}

void AttributeSamples(SampleFile &file) {
    // One handle buffer serves all lookups; each search overwrites it.
    std::vector<uint8_t> symbol(DIPHandleBytes(kHandleSymbol));
    for (size_t n = 0; n < file.aggregates.size(); ++n) {
        const SampleAggregate &a = file.aggregates[n];
        // Indexes count from 1, so that 0 can mean a routine or module has no samples yet.
        uint32_t index = static_cast<uint32_t>(n + 1);
        ProfModule *module = nullptr;
        ProfRoutine &routine = RoutineOfAddress(file, *a.slot, symbol, module);
        routine.samples += a.count;
        if (routine.first_index == 0) {
            routine.first_index = index;
            if (module->first_index == 0 || module->first_index > index) module->first_index = index;
        }
        routine.last_index = index;
    }
    // Sums from the bottom up: routines into files, files into modules, modules into images.
    file.largest_image = 0;
    for (auto &image : file.images) {
        for (auto &module : image->modules) {
            for (auto &f : module->files)
                f->samples = SumChildren(f->routines, f->largest, f->flags, kEntryEmpty, kParentUnknownChildEmpty);
            module->samples = SumChildren(module->files, module->largest, module->flags, kEntryEmpty,
                                          kParentUnknownChildEmpty);
        }
        image->samples = SumChildren(image->modules, image->largest, image->flags, kEntryEmpty, kImageUnknownChildEmpty);
        file.largest_image = std::max(file.largest_image, image->samples);
    }
    if (file.images[kUnknownEntry]->samples == 0) file.images[kUnknownEntry]->flags |= kImageEmpty;
}

void GatherSmallValues(SampleFile &file, ProfLevel level, bool on) {
    // The product is formed in 64 bits because it can exceed 32. A cutoff of 10 with 2500 samples
    // gives a threshold of 25.
    uint32_t threshold = static_cast<uint32_t>(static_cast<uint64_t>(g_cutoff_tenths) * file.total_samples / 1000);
    auto record = [on](uint8_t &flags, uint8_t bit, uint16_t &gathered, uint16_t count) {
        gathered = count;
        // The bit tells that something is gathered, not merely that gathering was asked for; with
        // no entry small enough it is cleared.
        if (on && count != 0) flags |= bit;
        else flags &= static_cast<uint8_t>(~bit);
    };
    switch (level) {
    case kLevelImages: {
        uint16_t n = GatherChildren(file.images, threshold, on, kImageUnlisted, kImageEmpty);
        file.images_gathered = n;
        break;
    }
    case kLevelModules:
        // Below the images only the entry currently shown is gathered, and without one the call
        // does nothing.
        if (ProfImage *image = file.shown_image) {
            uint16_t n = GatherChildren(image->modules, threshold, on, kParentUnlisted, kEntryEmpty);
            record(image->flags, kImageGatherOn, image->gathered, n);
        }
        break;
    case kLevelFiles:
        if (ProfModule *module = file.shown_module) {
            uint16_t n = GatherChildren(module->files, threshold, on, kParentUnlisted, kEntryEmpty);
            record(module->flags, kParentGatherOn, module->gathered, n);
        }
        break;
    case kLevelRoutines:
        if (ProfFile *f = file.shown_file) {
            uint16_t n = GatherChildren(f->routines, threshold, on, kRoutineUnlisted, kEntryEmpty);
            record(f->flags, kParentGatherOn, f->gathered, n);
        }
        break;
    }
}

// The file name and line are set only when the result is true. Any position the reader finds will
// do, exact or not.
bool SourceLineOfAddress(const AddressRecord &address, std::string &file_name, uint32_t &line) {
    DipModHandle mod = 0;
    if (DIPAddrMod(address, &mod) == kSearchNone) return false;
    std::vector<uint8_t> cue_bytes(DIPHandleBytes(kHandleCue));
    auto *cue = reinterpret_cast<DipCueHandle *>(cue_bytes.data());
    DipSearchResult found = DIPAddrCue(mod, address, cue);
    if (found == kSearchNone || found == kSearchFailed) return false;
    file_name = CueFileName(cue);
    line = DIPCueLine(cue);
    return true;
}
