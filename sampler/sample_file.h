// The sample file and its writer. The file is the only thing the sampler
// hands to the profiler: a header text, the info record, the records of the
// run, the end record and a trailer that says where the records begin.
// All integers are little-endian; every layout is written field by field.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "dig/address.h"
#include "dig/sample_format.h"
#include "dig/trap/trap_records.h"

inline constexpr uint32_t kSampleFirstRecord = kSampleHeaderBytes;
inline constexpr size_t kMarkNameLimit = 256;
inline constexpr uint32_t kSampleBufferCapacity = 10751;  // entries; keeps one record below 64 KB
inline constexpr uint16_t kSampleMainThread = 1;

struct SampleInfoRecord {
    uint32_t final_tick = 0;
    uint32_t period_us = 0;  // the rate in milliseconds times 1000
    trap::SystemConfig machine;
    uint32_t records[kSampleKindCount] = {};
    uint32_t bytes[kSampleKindCount] = {};
};

// The machine description the sampler writes: x86, huge shift 12.
trap::SystemConfig SamplerMachineDescription();

void EncodeSamplePrefix(bytes::ByteWriter &w, const SampleRecordPrefix &p);
void EncodeSampleInfo(bytes::ByteWriter &w, const SampleInfoRecord &info);
void EncodeSampleTrailer(bytes::ByteWriter &w, const SampleFileTrailer &t);

// The writer's state for one run.
struct SampleWriterState {
    bool program_ended = false;
    uint32_t file_position = 0;
    bool file_created = false;
    uint32_t current_tick = 0;
    bool write_failed = false;
    std::string failure_text;  // the system's text for the first failed write
    SampleInfoRecord info;
    std::string file_name;
    bool shutdown = false;

    // The sample buffer, laid out as a kind-1 record: prefix, thread, entries.
    std::vector<uint8_t> block;
    uint32_t block_entries = 0;
    uint32_t block_tick = 0;
    uint16_t block_thread = kSampleMainThread;

    // Where the current tick comes from (the device).
    uint32_t (*read_tick)(void *context) = nullptr;
    void *tick_context = nullptr;
};

// Sets up the state for a run writing `file_name`: the sample buffer, the
// header text and the provisional info record. A failure here shows in
// write_failed, before any program runs.
void WriteSampleFileStart(SampleWriterState &w, const std::string &file_name, uint32_t period_us);

// Writes one whole record (or any bytes) at the file position; on a short
// write the file is cut back to where it stood, so it always ends on a whole
// record. Returns true when everything was written.
bool WriteSampleBytes(SampleWriterState &w, const void *data, size_t count);

uint32_t ReadCurrentTick(SampleWriterState &w);

void WriteSampleMark(SampleWriterState &w, std::string_view name, TargetAddress where,
                     uint16_t thread = kSampleMainThread);
void WriteSampleCodeLoad(SampleWriterState &w, SampleRecordKind kind, const std::string &path, TargetAddress load);
void WriteSampleAddressMap(SampleWriterState &w, TargetAddress mapped, TargetAddress real);

// Appends `n` 6-byte entries of one thread to the sample buffer; `first_tick`
// is the tick of the first of them when the buffer was empty. Entries of
// another thread than those already in the buffer flush it first, so each
// samples record carries the thread that earned it. Returns how many fitted.
uint32_t AddSampleEntries(SampleWriterState &w, const uint8_t *entries, uint32_t n, uint32_t first_tick,
                          uint16_t thread = kSampleMainThread);
void FlushSampleBuffers(SampleWriterState &w);

enum class FinishStatus { Ok, Truncated, DiskFull };
FinishStatus FinishSampleFile(SampleWriterState &w);
