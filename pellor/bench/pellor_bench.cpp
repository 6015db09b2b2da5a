// Reading and attributing a million samples against perf report on a
// perf.data of the same number of samples, in the same run. The sample file
// is generated over the generated many-file program and its converted debug
// information; perf's data is recorded once from the split program. The
// sides alternate in pairs; min and median of the ratio and the load are
// printed, and every turn of each side must count every sample.
//   pellor_bench [pairs]   (default 5)
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "hosting/dip_manager.h"
#include "hosting/mad_manager.h"
#include "pellor/bench/perf_side.h"
#include "pellor/plugin_clients.h"
#include "pellor/prof_error.h"
#include "pellor/sample_reader.h"
#include "pellor/sample_release.h"
#include "pellor/tests/prog_oracles.h"
#include "pellor/tests/sample_builder.h"
#include "tests/bench/paired_runs.h"

namespace {

using perf_side::PerfReportSamples;
using perf_side::RecordPerfData;

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr uint16_t kSelector = 0x23;
constexpr uint32_t kBase = 0x56555000;
constexpr uint32_t kMapChunk = 0x8000;
constexpr size_t kPerRecord = 10000;

std::string Build() {
    const char *k = std::getenv("KELMOR");
    return k ? k : SUITE_BUILD_DIR;
}

// `count` samples spread over the generated program's routines.
bool WriteSampleFile(const std::string &path, uint64_t count) {
    std::string program = Build() + "/m32/kelmor_big";
    std::map<std::string, prof_test::NmSymbol> syms = prof_test::NmCode(program);
    std::vector<uint32_t> starts;
    uint32_t top = 0;
    for (auto &[name, s] : syms) {
        if (s.size < 8) continue;
        starts.push_back(s.start);
        top = std::max(top, s.start + s.size);
    }
    if (starts.empty()) return false;
    sample_builder::Builder b;
    b.Info(10);
    b.CodeLoad(true, program);
    uint16_t segment = prof_test::CodeSegmentNumber(program);
    for (uint32_t at = 0; at < top; at += kMapChunk) b.Map({at, segment}, {kBase + at, kSelector});
    std::mt19937 random(1);
    std::vector<TargetAddress> block;
    for (uint64_t i = 0; i < count; i += block.size()) {
        block.clear();
        for (size_t k = 0; k < kPerRecord && i + k < count; ++k)
            block.push_back({kBase + starts[random() % starts.size()] + static_cast<uint32_t>(random() % 8), kSelector});
        b.Samples(static_cast<uint32_t>(i), 1, block);
    }
    b.Finish();
    return b.WriteTo(path);
}

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }


}  // namespace

int main(int argc, char **argv) {
    int pairs = argc > 1 ? std::atoi(argv[1]) : 5;
    if (pairs < 1) pairs = 1;
    std::string data = RecordPerfData(Build());
    bool perf_ok = false;
    uint64_t count = data.empty() ? 0 : PerfReportSamples(data, perf_ok);
    if (!perf_ok) {
        std::printf("perf cannot record or report here; nothing to compare\n");
        return 1;
    }
    fs::path dir = fs::temp_directory_path() / ("pellor_bench_" + std::to_string(getpid()));
    fs::create_directories(dir);
    std::string smp = (dir / "big.smp").string();
    if (!WriteSampleFile(smp, count)) {
        std::printf("cannot write the sample file\n");
        fs::remove_all(dir);
        return 1;
    }
    StartDebugInterfaces(nullptr);
    InitMachineInterface();
    bench::Side ours = [&]() -> double {
        g_sample_name = smp;
        Clock::time_point t0 = Clock::now();
        bool loaded = LoadSampleFile();
        double seconds = Seconds(Clock::now() - t0);
        // Every sample is charged to the program's image (the few outside
        // its debug information to its unknown module), none elsewhere.
        uint32_t attributed = 0;
        if (loaded)
            for (auto &image : g_current_sample->images)
                if (image->flags & kImageMain) attributed += image->samples;
        bool right = loaded && g_current_sample->total_samples == count && attributed == count;
        if (!right)
            std::printf("pellor counted %u samples, %u of them in the program, of %llu\n",
                        loaded ? g_current_sample->total_samples : 0, attributed, static_cast<unsigned long long>(count));
        ReleaseAllSampleFiles();
        return right ? seconds : -1;
    };
    bench::Side peer = perf_side::ReportSide(data, count);
    bench::PrintLoad("before");
    bench::PairedTimes t = bench::RunPairs(pairs, ours, peer);
    bench::PrintLoad("after");
    std::printf("samples: %llu (both sides, every turn checked)\n", static_cast<unsigned long long>(count));
    bench::PrintPairs("read and attribute the samples", "pellor", "perf report", t);
    DIPUnloadAll();
    MADFiniAll();
    fs::remove_all(dir);
    return t.ok ? 0 : 1;
}
