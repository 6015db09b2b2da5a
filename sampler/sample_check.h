// A strict walk over a sample file, for the tests and the smpdump tool: it
// checks the header, the trailer, every record's length against its kind,
// the info record's counts and the ticks of the sample blocks, and decodes
// what the records say.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct CheckedSample {
    uint32_t tick;
    uint32_t offset;
    uint16_t segment;
    uint16_t thread;  // 1 the program's first thread, then 2, 3, ... as they appeared
};

struct CheckedMark {
    uint32_t tick;
    uint32_t offset;
    uint16_t segment;
    std::string name;
    uint16_t thread;
};

struct CheckedMap {
    uint32_t mapped_offset;
    uint16_t mapped_segment;
    uint32_t real_offset;
    uint16_t real_segment;
};

struct CheckedModule {
    uint16_t kind;  // 4 or 6
    uint32_t mtime;
    std::string path;
    std::vector<CheckedMap> maps;
    size_t first_record;  // index of its code-load record
};

struct CheckedRecordHead {
    uint32_t offset;
    uint32_t tick;
    uint16_t length;
    uint16_t kind;
};

struct SampleFileCheck {
    std::vector<std::string> problems;  // empty when the file is sound
    bool has_trailer = false;
    bool walk_ends_on_record = false;   // the records end exactly at the end record or the file's end
    uint32_t period_us = 0;
    uint32_t final_tick = 0;
    uint16_t architecture = 0;
    uint32_t info_records[10] = {};
    uint32_t info_bytes[10] = {};
    uint32_t seen_records[10] = {};
    uint32_t seen_bytes[10] = {};
    std::vector<CheckedRecordHead> records;
    std::vector<CheckedSample> samples;
    std::vector<CheckedMark> marks;
    std::vector<CheckedModule> modules;
    size_t first_sample_record = SIZE_MAX;  // index of the first kind-1 record
};

// `complete`: the file must have its end record and trailer.
SampleFileCheck CheckSampleFile(const std::vector<uint8_t> &file, bool complete = true);
bool ReadWholeFile(const std::string &path, std::vector<uint8_t> &out);
