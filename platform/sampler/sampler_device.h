// The sampler's device on Linux: runs one program traced, stops it on a
// high-resolution timer tick while it uses the processor, and appends the
// interrupted code address of each tick to the sampler's shared buffer. It
// also reports what the sampler must record: the modules the program maps,
// the marks set by the program's own break instructions, and its exit.
//
// Everything runs on the calling thread: DeviceRun is the one event loop,
// and the hooks are called from inside it, between two stops of the program.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "dig/address.h"
#include "platform/sampler/program_image.h"

namespace sampler_device {

inline constexpr size_t kSampleEntryBytes = 6;

// Calls from the device into the sampler (the fault and notification hooks
// of the program's world).
struct DeviceHooks {
    void *context = nullptr;
    // Other modules present when the program starts (the loader, the vdso),
    // then the program itself with is_program set; later its libraries.
    void (*module_loaded)(void *context, const ModuleInfo &module, bool is_program) = nullptr;
    // A break instruction with a mark name, in the program's thread
    // numbered `thread`; `name` holds at most 256 bytes.
    void (*mark)(void *context, TargetAddress where, uint16_t thread, const char *name) = nullptr;
    // The shared buffer is full: drain it now, or the next sample is lost.
    void (*buffer_full)(void *context) = nullptr;
    // The periodic drain timer.
    void (*drain_timer)(void *context) = nullptr;
};

struct DeviceStats {
    uint64_t samples = 0;        // ticks recorded
    uint64_t timer_ticks = 0;    // timer expirations seen while the program ran
    uint64_t lost = 0;           // samples that found the buffer full
    uint64_t cpu_microseconds = 0;  // processor time of the program, user and system
    uint64_t run_milliseconds = 0;  // wall time from the start of the program to its end
    int exit_status = 0;         // as waitpid reports it
    bool reached_entry = false;  // the program got past its dynamic loader to its own entry point
    int exit_code = 0;           // what it passed to exit, when no signal ended it
    int end_signal = 0;          // the signal that ended it, or 0
    std::string end_signal_name; // that signal's description
};

struct SamplerDevice;

// The shared buffer: `capacity` entries of 6 bytes each, owned by the caller.
// `period_us` is the tick period; `drain_ms` the period of the drain timer.
SamplerDevice *DeviceOpen(uint8_t *buffer, uint32_t capacity, uint32_t period_us, uint32_t drain_ms,
                          const DeviceHooks &hooks);
void DeviceClose(SamplerDevice *dev);

// Starts the program (argv[0] is passed as given) and runs until it has
// ended. Returns false with a text in `error` when it could not be started.
bool DeviceRun(SamplerDevice *dev, const std::string &path, const std::vector<std::string> &argv,
               std::string &error);

uint32_t DeviceSampleCount(const SamplerDevice *dev);  // entries now in the shared buffer
// The number of the thread that earned an entry of the shared buffer: 1 for
// the program's first thread, then 2, 3, ... in the order threads appear.
uint16_t DeviceEntryThread(const SamplerDevice *dev, uint32_t entry);
uint32_t DeviceCurrentTick(const SamplerDevice *dev);  // samples taken since the program started
uint32_t DeviceBlockTick(const SamplerDevice *dev);    // tick of the first entry in the buffer
void DeviceEmptyBuffer(SamplerDevice *dev);            // the next sample goes to the buffer's start
const DeviceStats &DeviceStatistics(const SamplerDevice *dev);

}  // namespace sampler_device
