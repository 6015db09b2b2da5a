// The sample file's format, the one thing the sampler and the profiler
// share: the record kinds, the fixed sizes of the prefix, info record and
// trailer, and the trailer's signature and version. All integers in the file
// are little-endian and written field by field.
#pragma once

#include <cstddef>
#include <cstdint>

enum SampleRecordKind : uint16_t {
    kSampleInfo = 0,
    kSampleSamples = 1,
    kSampleMark = 2,
    kSampleOverlay = 3,
    kSampleCodeLoad = 4,
    kSampleAddressMap = 5,
    kSampleMainCodeLoad = 6,
    kSampleEnd = 7,
    kSampleRemap = 8,
    kSampleCallGraph = 9,
};
inline constexpr int kSampleKindCount = 10;

inline constexpr char kSampleHeaderText[] = "KELMOR Profiler data file V2.2\r\n\x1a";  // + its NUL: 34 bytes
inline constexpr size_t kSampleHeaderBytes = 34;
inline constexpr size_t kSamplePrefixBytes = 8;
inline constexpr size_t kSampleInfoBytes = 100;
inline constexpr size_t kSampleTrailerBytes = 8;
inline constexpr size_t kSampleEntryBytes = 6;  // one sample: a TargetAddress
inline constexpr uint16_t kSampleSignature = 0xDEED;
inline constexpr uint8_t kSampleMajor = 2;
inline constexpr uint8_t kSampleMinor = 2;

struct SampleRecordPrefix {
    uint32_t tick = 0;
    uint16_t length = 0;
    uint16_t kind = 0;
};

struct SampleFileTrailer {
    uint16_t signature = kSampleSignature;
    uint8_t major = kSampleMajor;
    uint8_t minor = kSampleMinor;
    uint32_t first_record = kSampleHeaderBytes;
};
