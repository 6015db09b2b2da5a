// The split program sampled for real by setrowin at 1 ms: the shares the
// attribution gives its routines against perf's on the same program, and
// the line of every distinct sampled address against addr2line.
#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>

#include "pellor/attribution.h"
#include "pellor/executable.h"
#include "pellor/report.h"
#include "pellor/tests/prof_fixture.h"
#include "pellor/tests/prog_oracles.h"

namespace {

[[maybe_unused]] ::testing::Environment *const kPlugins =
    ::testing::AddGlobalTestEnvironment(new prof_test::PluginEnvironment);

using namespace prof_test;

constexpr char kScale[] = "2";
// Two independent samplings of one run differ by chance: a share p measured
// from n samples on each side spreads by sqrt(2 p (1 - p) / n). Four of those
// spreads keep a loaded machine from failing a sound attribution, while a
// routine charged to the wrong place still shows as far more.
double AllowedPoints(double percent, double samples) {
    double p = percent / 100.0;
    return 100.0 * 4.0 * std::sqrt(2.0 * p * (1.0 - p) / samples);
}

std::string Program() { return BuildDir() + "/m32/pel_split"; }
std::string Library() { return BuildDir() + "/m32/libpel_work.so"; }

int RunQuietly(const std::string &command) {
    int s = std::system((command + " >/dev/null 2>&1 </dev/null").c_str());
    return WIFEXITED(s) ? WEXITSTATUS(s) : -1;
}

// perf's share of each symbol in percent, or empty when perf cannot record here.
std::map<std::string, double> PerfShares(const std::string &data) {
    std::map<std::string, double> shares;
    if (RunQuietly("perf record -q -e cpu-clock -F 1000 -o " + data + " -- " + Program() + " " + kScale) != 0) return shares;
    std::istringstream lines(ShellOutput("perf report -i " + data + " --sort sym --stdio 2>/dev/null"));
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream f(line);
        std::string percent, kind, name;
        if (!(f >> percent >> kind >> name) || percent.empty() || percent.back() != '%') continue;
        shares[name] = std::stod(percent);
    }
    return shares;
}

std::map<std::string, uint32_t> RoutineCounts(SampleFile &f) {
    std::map<std::string, uint32_t> counts;
    for (auto &image : f.images)
        for (auto &m : image->modules)
            for (auto &file : m->files)
                for (auto &r : file->routines) counts[r->name] += r->samples;
    return counts;
}

class SampledRun : public ProfTest {};

TEST_F(SampledRun, SharesMatchPerfAndLinesMatchAddr2Line) {
    std::string smp = Path("split.smp");
    ASSERT_EQ(RunQuietly(BuildDir() + "/binw/setrowin -r=1 -f=" + smp + " " + Program() + " " + kScale), 0);
    std::string printed;
    ASSERT_TRUE(Load(smp, printed)) << printed;
    SampleFile &f = *g_current_sample;
    ASSERT_GT(f.total_samples, 500u);
    std::map<std::string, uint32_t> counts = RoutineCounts(f);
    double a = 100.0 * counts["work_a"] / f.total_samples;
    double b = 100.0 * counts["work_b"] / f.total_samples;
    double lib = 100.0 * counts["lib_work"] / f.total_samples;
    // The known split first: three parts, one part, one part, within five
    // spreads of a sampling of this many samples (a loaded machine gives
    // fewer of them, never a different split).
    auto spread = [&](double percent) {
        double p = percent / 100.0;
        return 100.0 * 5.0 * std::sqrt(p * (1.0 - p) / f.total_samples);
    };
    EXPECT_NEAR(a, 60.0, std::max(6.0, spread(60.0)));
    EXPECT_NEAR(b, 20.0, std::max(4.0, spread(20.0)));
    EXPECT_NEAR(lib, 20.0, std::max(4.0, spread(20.0)));

    // Every distinct address of the two images with debug information sits
    // on the line addr2line gives it.
    std::map<std::string, std::vector<std::pair<uint32_t, AddressRecord>>> by_image;
    for (const SampleAggregate &agg : f.aggregates) {
        ProfImage *image = FindImageOfAddress(f, *agg.slot);
        if (image == nullptr || (image->name != Program() && image->name != Library())) continue;
        g_current_image = image;
        AddressRecord link = *agg.slot;
        MapToImageAddress(link);
        by_image[image->name].push_back({link.offset, *agg.slot});
    }
    ASSERT_EQ(by_image.size(), 2u);
    for (auto &[image, addresses] : by_image) {
        std::vector<uint32_t> links;
        for (auto &p : addresses) links.push_back(p.first);
        auto oracle = Addr2Line(image, links);
        for (auto &[link, real] : addresses) {
            std::string file;
            uint32_t line = 0;
            // Code without line information (the start-up code, the .plt) has
            // none for addr2line either: "??:0".
            if (oracle[link].second == 0) {
                EXPECT_FALSE(SourceLineOfAddress(real, file, line) && line != 0) << image << std::hex << " 0x" << link;
                continue;
            }
            ASSERT_TRUE(SourceLineOfAddress(real, file, line)) << std::hex << link;
            EXPECT_EQ(line, oracle[link].second) << image << std::hex << " 0x" << link;
            EXPECT_EQ(file, oracle[link].first) << image << std::hex << " 0x" << link;
        }
    }

    // The dump tool reads the same file: every image and routine is listed.
    std::string dump = Path("report.dmp");
    ASSERT_EQ(RunQuietly(BuildDir() + "/binw/profdump -dump=" + dump + " " + smp), 0);
    std::ifstream in(dump);
    std::stringstream text;
    text << in.rdbuf();
    for (auto &image : f.images) EXPECT_NE(text.str().find("image '" + image->name + "'"), std::string::npos);
    for (const char *routine : {"work_a", "work_b", "lib_work", "main"})
        EXPECT_NE(text.str().find(std::string("      symbol '") + routine + "'"), std::string::npos);

    // Against perf, the shares among the three working routines: start-up
    // and the kernel's part of the run count differently in the two.
    std::map<std::string, double> perf = PerfShares(Path("perf.data"));
    if (perf.empty()) GTEST_SKIP() << "perf cannot record on this machine";
    double ours = a + b + lib, theirs = perf["work_a"] + perf["work_b"] + perf["lib_work"];
    ASSERT_GT(theirs, 50.0);
    double n = ours / 100.0 * f.total_samples;
    for (auto [share, name] : {std::pair{a, "work_a"}, {b, "work_b"}, {lib, "lib_work"}}) {
        double mine = 100 * share / ours;
        EXPECT_NEAR(mine, 100 * perf[name] / theirs, AllowedPoints(mine, n)) << name;
    }
}

}  // namespace

namespace {

// A program whose second thread does the work: its samples arrive as
// blocks of thread 2, on ticks of one sequence with the first thread's.
TEST_F(SampledRun, BlocksOfSeveralThreadsShareOneTickSequence) {
    std::string smp = Path("threads.smp");
    ASSERT_EQ(RunQuietly(BuildDir() + "/binw/setrowin -r=1 -f=" + smp + " " + BuildDir() + "/m32/smp_threads"), 0);
    std::string printed;
    ASSERT_TRUE(Load(smp, printed)) << printed;
    SampleFile &f = *g_current_sample;
    ASSERT_EQ(f.marks.size(), 1u);
    EXPECT_EQ(f.marks[0].thread, 2);
    const ThreadSamples *worker = nullptr;
    uint32_t filled = 0, first = UINT32_MAX, last = 0;
    for (auto &t : f.threads) {
        if (t->thread == 2) worker = t.get();
        first = std::min(first, t->start);
        last = std::max(last, t->end);
        for (uint32_t tick = t->start; tick < t->end; ++tick) filled += !AddrIsNull(SampleSlot(*t, tick));
    }
    ASSERT_NE(worker, nullptr);
    EXPECT_GT(worker->end - worker->start, f.total_samples / 2);
    EXPECT_EQ(filled, f.total_samples);  // no tick is held by two threads
    EXPECT_EQ(last - first, f.total_samples);
}

}  // namespace
