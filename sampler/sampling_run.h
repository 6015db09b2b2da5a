// The sampling run: starts the program under the device, records the modules
// it maps and the marks it sets, drains the device's samples into sample
// records, and finishes the file when the program has ended.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sampler/sample_file.h"

namespace sampler_device {
struct SamplerDevice;
struct ModuleInfo;
}

inline constexpr uint32_t kSharedBufferEntries = 10000;
inline constexpr uint32_t kDrainPeriodMs = 4500;
inline constexpr uint32_t kDrainThreshold = 7500;

struct SamplingRunState {
    SampleWriterState *writer = nullptr;
    sampler_device::SamplerDevice *device = nullptr;
    std::vector<uint8_t> shared_buffer;
    uint32_t rate_ms = 0;
    int modules_before_program = 0;
    bool program_seen = false;
};

// NeverStarted: the program ended inside its dynamic loader (`error` says how).
enum class RunResult { Finished, Truncated, DiskFull, StartFailed, NeverStarted };

// The whole run. Messages go to the message list; `error` holds the reason
// when the program could not be started.
RunResult SamplingRun(SampleWriterState &writer, uint32_t rate_ms, const std::string &path,
                      const std::vector<std::string> &argv, std::string &error);

// Moves the device's samples into a samples record when more than
// `threshold` are waiting.
void DrainDeviceSamples(SamplingRunState &run, uint32_t threshold);

// Writes the code-load record of a module and its address maps.
void RecordModuleLoad(SamplingRunState &run, SampleRecordKind kind, const sampler_device::ModuleInfo &module);
