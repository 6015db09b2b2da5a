// How much the sampler slows a CPU-bound program at 1 ms, beside perf record
// at the same rate on the same program in the same run, and how many samples
// per second the device sustains when the timer asks for more than it can do.
// The two samplers run in alternating pairs and every run's samples are
// read back. Usage: sampler_bench [work scale, default 10: about 1.7 s alone] [pairs]
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/sampler/sampler_device.h"
#include "tests/bench/paired_runs.h"
#include "tests/support/shell.h"

namespace {

double Now() {
    timespec t {};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// The wall time of a shell command, or a negative time when it fails.
double Timed(const std::string &command) {
    double start = Now();
    int s = std::system((command + " >/dev/null 2>&1").c_str());
    double t = Now() - start;
    return WIFEXITED(s) && WEXITSTATUS(s) == 0 ? t : -1;
}

// The first number after `word` in what a command prints; -1 when absent.
long NumberAfter(const std::string &command, const std::string &word) {
    std::string out = ShellOutput(command);
    size_t at = out.find(word);
    return at == std::string::npos ? -1 : std::strtol(out.c_str() + at + word.size(), nullptr, 10);
}

// A run's samples must cover at least half of the program's own time at
// 1 ms (perf counts processor time, not wall time): a sampler that took
// none would otherwise look fastest.
bool EnoughSamples(const char *who, long samples, double programSeconds) {
    bool ok = samples >= static_cast<long>(programSeconds * 1000 / 2);
    if (!ok) std::printf("%s: %ld samples for a program of %.2f s\n", who, samples, programSeconds);
    return ok;
}

void Sustained(const std::string &program, uint32_t period_us) {
    std::vector<uint8_t> buffer(10000 * sampler_device::kSampleEntryBytes);
    sampler_device::DeviceHooks hooks;
    struct Drain {
        static void Full(void *context) { sampler_device::DeviceEmptyBuffer(static_cast<sampler_device::SamplerDevice *>(*static_cast<void **>(context))); }
    };
    void *device_slot = nullptr;
    hooks.context = &device_slot;
    hooks.buffer_full = Drain::Full;
    sampler_device::SamplerDevice *dev = sampler_device::DeviceOpen(buffer.data(), 10000, period_us, 0, hooks);
    device_slot = dev;
    std::string error;
    if (!sampler_device::DeviceRun(dev, program, {program, "10"}, error)) {
        std::printf("device run failed: %s\n", error.c_str());
        sampler_device::DeviceClose(dev);
        return;
    }
    const sampler_device::DeviceStats &s = sampler_device::DeviceStatistics(dev);
    double wall = static_cast<double>(s.run_milliseconds) / 1000.0;
    std::printf("timer period %3u us: %8.0f samples/s of wall time (%llu samples, %.2f s, program cpu %.2f s)\n",
                period_us, static_cast<double>(s.samples) / wall, static_cast<unsigned long long>(s.samples), wall,
                static_cast<double>(s.cpu_microseconds) / 1e6);
    sampler_device::DeviceClose(dev);
}

}  // namespace

int main(int argc, char **argv) {
    const char *k = std::getenv("KELMOR");
    std::string build = k ? k : ".";
    std::string scale = argc > 1 ? argv[1] : "10";
    int pairs = argc > 2 ? std::atoi(argv[2]) : 5;
    std::string program = build + "/m32/smp_spin";
    std::string setrowin = build + "/binw/setrowin", smpdump = build + "/binw/smpdump";
    std::string out = "/tmp/sampler_bench." + std::to_string(getpid());
    std::string smp = out + ".smp", data = out + ".data";

    std::vector<double> alone;
    for (int i = 0; i < bench::kMinPairs; ++i) alone.push_back(Timed(program + " " + scale));
    double base = bench::Median(alone);

    // Both samplers at 1 kHz on the same program with the same work; each
    // run's file is read back and must hold its samples.
    bench::Side ours = [&]() -> double {
        double t = Timed(setrowin + " -r=1 -f=" + smp + " " + program + " " + scale);
        long samples = t < 0 ? -1 : NumberAfter(smpdump + " " + smp, "samples ");
        std::remove(smp.c_str());
        return t >= 0 && EnoughSamples("setrowin", samples, base) ? t : -1;
    };
    bench::Side perf = [&]() -> double {
        double t = Timed("perf record -q -F 1000 -o " + data + " -- " + program + " " + scale);
        long samples = t < 0 ? -1 : NumberAfter("perf script -i " + data + " -F period 2>/dev/null | wc -l", "");
        std::remove(data.c_str());
        return t >= 0 && EnoughSamples("perf record", samples, base) ? t : -1;
    };
    bench::PrintLoad("before");
    bench::PairedTimes t = bench::RunPairs(pairs, ours, perf);
    bench::PrintLoad("after");
    std::printf("program alone: median %.3f s\n", base);
    if (t.ok && base > 0)
        std::printf("slow-down at 1 ms: setrowin %.3f, perf record %.3f (medians)\n", bench::Median(t.ours) / base,
                    bench::Median(t.peer) / base);
    bench::PrintPairs("sampling at 1 kHz", "setrowin", "perf record", t);
    for (uint32_t period : {1000u, 100u, 50u, 20u, 10u}) Sustained(program, period);
    return t.ok ? 0 : 1;
}
