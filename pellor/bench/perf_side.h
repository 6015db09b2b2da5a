// The perf side of the profiler's benchmarks: one recording of the split
// program (about a million samples), kept in the build folder, and the
// number of samples perf report finds in it.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>

#include "pellor/tests/prog_oracles.h"
#include "tests/bench/paired_runs.h"

namespace perf_side {

inline constexpr char kPerfScale[] = "7";  // about a million samples at 100 kHz

// perf's samples per symbol summed: the number of samples in the data.
inline uint64_t PerfReportSamples(const std::string &data, bool &ok) {
    std::string out = ShellOutput("perf report -i " + data + " -n --sort sym --stdio 2>/dev/null");
    std::istringstream lines(out);
    std::string line;
    uint64_t total = 0;
    while (std::getline(lines, line)) {
        std::istringstream f(line);
        std::string percent;
        uint64_t samples = 0;
        if (f >> percent >> samples && !percent.empty() && percent.back() == '%') total += samples;
    }
    ok = total != 0;
    return total;
}

inline std::string RecordPerfData(const std::string &build) {
    std::string data = build + "/bench/pellor_bench.perf.data";
    if (std::filesystem::exists(data)) return data;
    std::string command = "perf record -q -e cpu-clock -c 10000 -o " + data + " -- " + build + "/m32/pel_split " +
                          kPerfScale + " >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0) return {};
    return data;
}

// One turn of perf report over the data; wrong unless it finds `count`
// samples.
inline bench::Side ReportSide(const std::string &data, uint64_t count) {
    return [data, count]() -> double {
        bool ok = false;
        auto t0 = std::chrono::steady_clock::now();
        uint64_t reported = PerfReportSamples(data, ok);
        double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        if (!ok || reported != count) {
            std::printf("perf reported %llu samples of %llu\n", static_cast<unsigned long long>(reported),
                        static_cast<unsigned long long>(count));
            return -1;
        }
        return seconds;
    };
}

}  // namespace perf_side
