// What the profiler holds of one loaded sample file: the run's description,
// its images with their address maps, the marks, overlay loads and remaps,
// every thread's samples stored by tick, and the tree of modules, files and
// routines that the samples are charged to.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "dig/address.h"
#include "dig/dip.h"
#include "dig/sample_format.h"
#include "dig/trap/trap_records.h"

struct DipProcess;
struct DipSymHandle;

// ---- what the reader needs of the sample file's format beyond dig/sample_format.h

inline constexpr uint8_t kSampleMinorMax = kSampleMinor;  // the newest version read
inline constexpr size_t kAddressMapPairBytes = 12;  // mapped and real TargetAddress
inline constexpr size_t kRemapEntryBytes = 4;

// The machine description of the run (8 bytes in the file), as the trap
// describes a machine.
using SystemConfig = trap::SystemConfig;
inline constexpr size_t kSystemConfigBytes = 8;

// ---- samples

inline constexpr uint32_t kSlotsPerBlock = 4095;
using SampleBlock = AddressRecord;  // a block is kSlotsPerBlock slots

struct ThreadSamples {
    uint16_t thread = 0;
    uint32_t start = 0;
    uint32_t end = 0;  // one past the last tick stored
    std::vector<SampleBlock *> blocks;
};

struct SampleMark {
    uint32_t tick = 0;
    uint16_t thread = 0;
    TargetAddress where;
    std::string name;
};

inline constexpr uint8_t kOverlayReturn = 0x01;
struct OverlayLoad {
    uint32_t tick = 0;
    uint16_t section = 0;
    TargetAddress requester;
    uint8_t flags = 0;
};

struct SectionRemap {
    uint32_t tick = 0;
    uint16_t section = 0;
    uint16_t segment = 0;
};

// ---- the tree the samples are charged to

inline constexpr uint32_t kAddressMapLength = 0xFFFF;
struct AddressMapEntry {
    TargetAddress mapped;
    TargetAddress real;
    uint32_t length = kAddressMapLength;
};

inline constexpr uint8_t kOverlaySeparateFile = 0x01;
struct OverlayEntry {
    std::string file_name;
    uint16_t file_segment = 0;
    uint16_t running_segment = 0;
    uint32_t disk_address = 0;
    uint8_t flags = 0;
};

// Flag bits of the four levels.
inline constexpr uint8_t kImageMain = 0x01;
inline constexpr uint8_t kImageUnknown = 0x04;
inline constexpr uint8_t kImageEmpty = 0x08;
inline constexpr uint8_t kImageUnknownChildEmpty = 0x10;
inline constexpr uint8_t kImageGathered = 0x20;
inline constexpr uint8_t kImageGatherOn = 0x40;
inline constexpr uint8_t kImageUnlisted = 0x80;
// The image's second flag byte.
inline constexpr uint8_t kImageFileMissing = 0x01;
inline constexpr uint8_t kImageFileChanged = 0x02;

inline constexpr uint8_t kEntryUnknown = 0x01;  // module, file, routine
inline constexpr uint8_t kEntryGathered = 0x02;
inline constexpr uint8_t kEntryEmpty = 0x04;
inline constexpr uint8_t kParentUnknownChildEmpty = 0x08;  // module, file
inline constexpr uint8_t kParentUnlisted = 0x10;
inline constexpr uint8_t kParentGatherOn = 0x20;
inline constexpr uint8_t kRoutineUnlisted = 0x08;

// Entry 0 of every child array is the unknown entry, entry 1 the gathered one.
inline constexpr size_t kUnknownEntry = 0;
inline constexpr size_t kGatheredEntry = 1;
inline constexpr size_t kFirstRealEntry = 2;

struct ProfRoutine {
    std::string name;
    uint32_t samples = 0;
    std::vector<uint8_t> symbol;  // own copy of the reader's symbol handle; empty for none
    AddressRecord start = NullAddress;  // where the symbol's code starts; null when it has no location
    uint32_t first_index = 0;     // aggregate indexes, from 1; 0 for none
    uint32_t last_index = 0;
    uint8_t flags = 0;
};

struct ProfFile {
    std::string name;
    uint32_t samples = 0;
    uint32_t largest = 0;
    uint32_t file_id = 0;
    std::vector<std::unique_ptr<ProfRoutine>> routines;
    uint16_t gathered = 0;
    uint8_t flags = 0;
};

struct ProfModule {
    std::string name;
    uint32_t samples = 0;
    uint32_t largest = 0;
    DipModHandle handle = 0;
    uint32_t first_index = 0;
    std::vector<std::unique_ptr<ProfFile>> files;
    // The routines with a start, sorted by it: the routine of a symbol the
    // reader found is looked up by where it starts.
    std::vector<ProfRoutine *> by_start;
    uint16_t gathered = 0;
    uint8_t flags = 0;
};

struct ProfImage {
    TargetAddress load;
    uint32_t time_stamp = 0;
    std::string name;
    std::vector<AddressMapEntry> maps;
    uint8_t flags = 0;
    uint8_t file_flags = 0;  // the second flag byte
    uint8_t executable_kind = 0;  // the image file's kind once it was opened (0 unknown)
    uint32_t samples = 0;
    uint32_t largest = 0;
    DipModHandle dip_image = 0;
    std::string symbol_file;
    std::vector<std::unique_ptr<ProfModule>> modules;
    std::vector<OverlayEntry> overlays;
    uint16_t gathered = 0;
};

// The real ranges of every image's address maps in one table sorted by
// segment and offset, so that the image holding an address is a binary
// search away (the architecture plug-in asks for it at every address it
// compares). `reach` is the furthest end of the segment's ranges up to this
// one. Rebuilt whenever images or map entries were added since.
struct MapRange {
    uint16_t segment = 0;
    uint32_t offset = 0;
    uint32_t length = 0;
    uint64_t order = 0;  // image index, then entry index: the first one wins a tie
    uint64_t reach = 0;
    ProfImage *image = nullptr;
};
struct MapTable {
    std::vector<MapRange> ranges;
    size_t images = 0, entries = 0;
    bool built = false;
};

struct SampleAggregate {
    const AddressRecord *slot = nullptr;
    uint32_t count = 0;
};

// The view the windows show; the gathering works on its current parents.
enum ProfLevel : uint8_t { kLevelImages = 0, kLevelModules = 1, kLevelFiles = 2, kLevelRoutines = 3 };

struct SampleFile {
    SampleFile *next = nullptr;  // the ring of open files
    std::string name;
    DipProcess *process = nullptr;
    std::FILE *handle = nullptr;  // open while loading
    uint32_t period_us = 0;
    uint32_t total_samples = 0;
    std::vector<SampleMark> marks;
    std::vector<OverlayLoad> overlay_loads;
    std::vector<SectionRemap> remaps;
    std::vector<std::unique_ptr<ProfImage>> images;
    std::vector<std::unique_ptr<ThreadSamples>> threads;
    ProfImage *current_image_loading = nullptr;  // the image the next address map belongs to
    MapTable map_table;
    SampleFileTrailer trailer;
    SystemConfig machine;
    uint64_t file_size = 0;

    // attribution
    uint32_t largest_image = 0;
    std::vector<SampleAggregate> aggregates;
    bool aggregated = false;
    uint16_t images_gathered = 0;
    ProfLevel level = kLevelImages;
    ProfImage *shown_image = nullptr;
    ProfModule *shown_module = nullptr;
    ProfFile *shown_file = nullptr;
};

inline constexpr char kUnknownImageName[] = "***Unknown_Image";
inline constexpr char kGatheredImagesName[] = "***Gathered_Images";
inline constexpr char kUnknownModuleName[] = "***Unknown_Module";
inline constexpr char kGatheredModulesName[] = "***Gathered_Modules";
inline constexpr char kUnknownFileName[] = "***Unknown_File";
inline constexpr char kGatheredFilesName[] = "***Gathered_Files";
inline constexpr char kUnknownRoutineName[] = "***Unknown_Routine";
inline constexpr char kGatheredRoutinesName[] = "***Gathered_Routines";

// The profiler's open files: the ring and the current one, and the name of
// the file the next load reads.
extern SampleFile *g_sample_ring;
extern SampleFile *g_current_sample;
extern std::string g_sample_name;

// The slot of tick `tick` of a thread (tick within [start, end)).
inline AddressRecord &SampleSlot(ThreadSamples &t, uint32_t tick) {
    uint32_t i = tick - t.start;
    return t.blocks[i / kSlotsPerBlock][i % kSlotsPerBlock];
}
