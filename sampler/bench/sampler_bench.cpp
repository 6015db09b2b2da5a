// How much the sampler slows a CPU-bound program at 1 ms, beside perf record
// at the same rate on the same program in the same run, and how many samples
// per second the device sustains when the timer asks for more than it can do.
// Usage: sampler_bench [work scale, default 30: about 3 s alone]
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/sampler/sampler_device.h"

namespace {

double Now() {
    timespec t {};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// The best of three wall times of a shell command, or a negative time when it fails.
double BestOf3(const std::string &command) {
    double best = 1e30;
    for (int i = 0; i < 3; ++i) {
        double start = Now();
        int s = std::system((command + " >/dev/null 2>&1").c_str());
        double t = Now() - start;
        if (!WIFEXITED(s) || WEXITSTATUS(s) != 0) return -1;
        if (t < best) best = t;
    }
    return best;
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
    std::string scale = argc > 1 ? argv[1] : "30";
    std::string program = build + "/m32/smp_spin";
    std::string setrowin = build + "/binw/setrowin";
    std::string out = "/tmp/sampler_bench." + std::to_string(getpid());

    double alone = BestOf3(program + " " + scale);
    double sampled = BestOf3(setrowin + " -r=1 -f=" + out + ".smp " + program + " " + scale);
    double perf = BestOf3("perf record -q -F 1000 -o " + out + ".data -- " + program + " " + scale);
    double perf_fixed = BestOf3("perf record -q -F 1000 -o " + out + ".data -- /bin/true");
    std::printf("program alone          %.3f s\n", alone);
    std::printf("setrowin -r=1          %.3f s  slow-down %.3f\n", sampled, sampled / alone);
    if (perf > 0) {
        std::printf("perf record -F 1000    %.3f s  slow-down %.3f\n", perf, perf / alone);
        std::printf("perf start and finish  %.3f s (perf record -- /bin/true)\n", perf_fixed);
        std::printf("ratio setrowin/perf    %.3f (%.3f without perf's start and finish)\n", sampled / perf,
                    sampled / (perf - perf_fixed));
    } else {
        std::printf("perf record            does not work here\n");
    }
    std::remove((out + ".smp").c_str());
    std::remove((out + ".data").c_str());
    for (uint32_t period : {1000u, 100u, 50u, 20u, 10u}) Sustained(program, period);
    return 0;
}
