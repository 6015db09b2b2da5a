/*
 * Runs one program under the sampler device and turns what the device reports into records of the
 * sample file. SamplingRun sets up the shared buffer and the hooks, opens the device and runs the
 * program; the hooks record modules and marks and drain samples into the writer. SamplingRunState
 * joins the two sides: each hook gets it as its context, and the writer reads its ticks through
 * it. That state lives on SamplingRun's stack, so every return first clears the writer's read_tick
 * and closes the device.
 */
#include "sampler/sampling_run.h"

#include "platform/sampler/sampler_device.h"
#include "sampler/messages.h"

using sampler_device::DeviceHooks;
using sampler_device::ModuleInfo;

namespace {

uint32_t TickOfDevice(void *context) {
    auto *run = static_cast<SamplingRunState *>(context);
    return sampler_device::DeviceCurrentTick(run->device);
}

void OnModule(void *context, const ModuleInfo &module, bool is_program) {
    auto *run = static_cast<SamplingRunState *>(context);
    // Only the first module reported as the program gets the main kind; a later one falls through
    // and is recorded as an ordinary code load.
    if (is_program && !run->program_seen) {
        run->program_seen = true;
        ShowMessageId(kMsgFoundModules, run->modules_before_program);
        RecordModuleLoad(*run, kSampleMainCodeLoad, module);
        return;
    }
    if (!run->program_seen) ++run->modules_before_program;
    RecordModuleLoad(*run, kSampleCodeLoad, module);
}

void OnMark(void *context, TargetAddress where, uint16_t thread, const char *name) {
    auto *run = static_cast<SamplingRunState *>(context);
    WriteSampleMark(*run->writer, name, where, thread);
}

void OnBufferFull(void *context) { DrainDeviceSamples(*static_cast<SamplingRunState *>(context), 0); }

// Leaves 7500 entries or fewer waiting, so a quiet program does not get many short records; the
// buffer holds 10000.
void OnDrainTimer(void *context) {
    DrainDeviceSamples(*static_cast<SamplingRunState *>(context), kDrainThreshold);
}

// Splits each time into whole and thousandth parts: 2500 samples over 12345678 us give 12 and 345
// for the processor time, and 4938 us per sample, shown as 4 and 938. With no samples the average
// is 0, which avoids a division by zero.
void ShowRateAchieved(const sampler_device::DeviceStats &stats, uint32_t rate_ms) {
    uint64_t cpu_ms = stats.cpu_microseconds / 1000;
    uint64_t per_sample_us = stats.samples ? stats.cpu_microseconds / stats.samples : 0;
    ShowMessageId(kMsgRateAchieved, static_cast<long>(stats.samples), static_cast<long>(cpu_ms / 1000),
                  static_cast<int>(cpu_ms % 1000), static_cast<long>(per_sample_us / 1000),
                  static_cast<int>(per_sample_us % 1000), static_cast<int>(rate_ms));
}

}  // namespace

void RecordModuleLoad(SamplingRunState &run, SampleRecordKind kind, const ModuleInfo &module) {
    WriteSampleCodeLoad(*run.writer, kind, module.path, TargetAddress{0, 0});
    for (const sampler_device::ModuleMap &map : module.maps) WriteSampleAddressMap(*run.writer, map.mapped, map.real);
}

// Cuts the waiting entries where the thread changes. With first tick 100 and threads 1, 1, 2, 2, 1
// it writes three records: thread 1 at tick 100, thread 2 at 102, thread 1 at 104.
void DrainDeviceSamples(SamplingRunState &run, uint32_t threshold) {
    uint32_t n = sampler_device::DeviceSampleCount(run.device);
    // At threshold 0 an empty buffer still stops here, so neither a record nor the flush message
    // appears.
    if (n <= threshold) return;
    // One record per run of entries of one thread; the ticks go on across them.
    uint32_t first_tick = sampler_device::DeviceBlockTick(run.device);
    for (uint32_t from = 0, to; from < n; from = to) {
        uint16_t thread = sampler_device::DeviceEntryThread(run.device, from);
        for (to = from + 1; to < n && sampler_device::DeviceEntryThread(run.device, to) == thread;) ++to;
        AddSampleEntries(*run.writer, run.shared_buffer.data() + static_cast<size_t>(from) * sampler_device::kSampleEntryBytes,
                         to - from, first_tick + from, thread);
        // Flushing after each run leaves the writer's buffer empty for the next, whose own first
        // tick then counts.
        FlushSampleBuffers(*run.writer);
    }
    ShowMessageId(kMsgBufferFlushed);
    // Must come last: the loop above reads the entries and their threads from the device's buffer.
    sampler_device::DeviceEmptyBuffer(run.device);
}

RunResult SamplingRun(SampleWriterState &writer, uint32_t rate_ms, const std::string &path,
                      const std::vector<std::string> &argv, std::string &error) {
    SamplingRunState run;
    run.writer = &writer;
    run.rate_ms = rate_ms;
    // The device keeps working on this memory through the raw pointer given to DeviceOpen, so the
    // vector must not be resized while the device is open.
    run.shared_buffer.assign(static_cast<size_t>(kSharedBufferEntries) * sampler_device::kSampleEntryBytes, 0);
    DeviceHooks hooks;
    hooks.context = &run;
    hooks.module_loaded = OnModule;
    hooks.mark = OnMark;
    hooks.buffer_full = OnBufferFull;
    hooks.drain_timer = OnDrainTimer;
    run.device = sampler_device::DeviceOpen(run.shared_buffer.data(), kSharedBufferEntries, rate_ms * 1000,
                                            kDrainPeriodMs, hooks);
    writer.read_tick = TickOfDevice;
    writer.tick_context = &run;

    ShowMessageId(kMsgTimerRate, static_cast<int>(rate_ms));
    ShowMessageId(kMsgFindingModules);
    bool ran = sampler_device::DeviceRun(run.device, path, argv, error);
    if (!ran) {
        writer.read_tick = nullptr;
        sampler_device::DeviceClose(run.device);
        return RunResult::StartFailed;
    }
    writer.program_ended = true;
    // This is a reference, so the statistics are read, and the error text built, before
    // DeviceClose.
    const sampler_device::DeviceStats &stats = sampler_device::DeviceStatistics(run.device);
    if (!stats.reached_entry) {
        error = stats.end_signal != 0 ? MessageText(kMsgSignalWord) + std::to_string(stats.end_signal) + " (" +
                                            stats.end_signal_name + ")"
                                      : MessageText(kMsgExitStatusWord) + std::to_string(stats.exit_code);
        writer.read_tick = nullptr;
        sampler_device::DeviceClose(run.device);
        return RunResult::NeverStarted;
    }
    ShowMessageId(kMsgExecutionFinished, static_cast<long>(stats.run_milliseconds / 1000),
                  static_cast<int>(stats.run_milliseconds % 1000));
    if (stats.end_signal != 0) ShowMessageId(kMsgProgramKilled, stats.end_signal, stats.end_signal_name.c_str());
    else ShowMessageId(kMsgProgramExited, stats.exit_code);
    ShowRateAchieved(stats, rate_ms);
    if (stats.lost) ShowMessageId(kMsgSamplesLost);
    // Takes what is left, however little, before the end of the file is written; read_tick stays
    // set until the file is finished.
    DrainDeviceSamples(run, 0);
    FinishStatus finished = FinishSampleFile(writer);
    writer.read_tick = nullptr;
    sampler_device::DeviceClose(run.device);
    if (finished == FinishStatus::DiskFull) return RunResult::DiskFull;
    return finished == FinishStatus::Truncated ? RunResult::Truncated : RunResult::Finished;
}
