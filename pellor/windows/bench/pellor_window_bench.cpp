// From start to the first painted sample window: pellor on a sample file of
// the split program with as many samples as perf recorded of it (about a
// million), against perf report --stdio on that recording, in the same run
// under a private Xvfb. The sides alternate in pairs; min and median of the
// ratio and the load are printed. Every turn is checked: pellor's window
// must show the program's module with the share its samples give, perf
// must report every sample.
//   pellor_window_bench [pairs]   (default 5)
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>

#include "pellor/bench/perf_side.h"
#include "tests/bench/paired_runs.h"

extern char **environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The samples of the split file's program (see make_split_smp): all but
// the library's 100 and the 3 outside any image of every 508.
uint64_t ProgramSamples(uint64_t n) { return n - n * 100 / 508 - n * 3 / 508; }
constexpr auto kPoll = std::chrono::milliseconds(2);
constexpr auto kGiveUp = std::chrono::seconds(120);

std::string Build() {
    const char *k = std::getenv("KELMOR");
    return k ? k : SUITE_BUILD_DIR;
}

pid_t Spawn(const std::vector<std::string> &args, const std::vector<std::string> &env_add, const std::string &out) {
    std::vector<std::string> env(env_add);
    for (char **e = environ; *e; ++e) env.emplace_back(*e);
    std::vector<char *> argv, envp;
    for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
    for (const std::string &e : env) envp.push_back(const_cast<char *>(e.c_str()));
    argv.push_back(nullptr), envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

std::string ReadFile(const std::string &path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string ShareText(uint64_t count, uint64_t of) {
    uint64_t t = of ? count * 1000 / of : 0;
    if (count && !t) t = 1;
    return std::to_string(t / 10) + "." + std::to_string(t % 10) + "%";
}

}  // namespace

int main(int argc, char **argv) {
    int pairs = argc > 1 ? std::atoi(argv[1]) : 5;
    std::string data = perf_side::RecordPerfData(Build());
    bool perf_ok = false;
    uint64_t count = data.empty() ? 0 : perf_side::PerfReportSamples(data, perf_ok);
    if (!perf_ok) {
        std::printf("perf cannot record or report here; nothing to compare\n");
        return 1;
    }
    fs::path dir = fs::temp_directory_path() / ("pellor_window_bench_" + std::to_string(getpid()));
    fs::create_directories(dir);
    std::string m32 = Build() + "/m32/";
    for (const char *f : {"pel_split", "pel_split.sym", "libpel_work.so", "libpel_work.sym"}) fs::copy_file(m32 + f, dir / f);
    fs::current_path(dir);
    std::string make = Build() + "/tests/make_split_smp";
    if (std::system((make + " pel_split libpel_work.so big.smp " + std::to_string(count)).c_str()) != 0) {
        std::printf("cannot write the sample file\n");
        fs::remove_all(dir);
        return 1;
    }
    // A private X server for pellor.
    int fds[2];
    if (pipe(fds) != 0) return 1;
    pid_t xvfb = Spawn({"/usr/bin/Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", "800x600x24", "-nolisten", "tcp"},
                       {}, (dir / "xvfb.log").string());
    close(fds[1]);
    char number[16] = {};
    ssize_t got = xvfb > 0 ? read(fds[0], number, sizeof number - 1) : -1;
    close(fds[0]);
    if (got <= 0) {
        std::printf("Xvfb could not start\n");
        fs::remove_all(dir);
        return 1;
    }
    std::string display = "DISPLAY=:" + std::string(number, static_cast<size_t>(got) - (number[got - 1] == '\n'));
    std::string program_share = "\" Abs: " + ShareText(ProgramSamples(count), count) + "\"";
    std::string dump = (dir / "dump").string();
    std::string pellor = Build() + "/binw/pellor";
    bench::Side ours = [&]() -> double {
        fs::remove(dump);
        Clock::time_point t0 = Clock::now();
        pid_t pid = Spawn({pellor, "big.smp"}, {display, "WL_DUMP=" + dump}, (dir / "pellor.log").string());
        if (pid < 0) return -1;
        bool shown = false;
        std::string text;
        while (!shown && Clock::now() - t0 < kGiveUp) {
            text = ReadFile(dump);
            shown = text.find("\"Module Names\"") != std::string::npos;
            if (!shown) std::this_thread::sleep_for(kPoll);
        }
        double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
        bool right = shown && text.find(program_share) != std::string::npos;
        if (!right) std::printf("pellor's window did not show the program's share %s\n", program_share.c_str());
        return right ? seconds : -1;
    };
    bench::Side peer = perf_side::ReportSide(data, count);
    bench::PrintLoad("before");
    bench::PairedTimes t = bench::RunPairs(pairs, ours, peer);
    bench::PrintLoad("after");
    std::printf("samples: %llu (both sides, every turn checked)\n", static_cast<unsigned long long>(count));
    bench::PrintPairs("start to the first painted sample window", "pellor", "perf report --stdio", t);
    kill(xvfb, SIGTERM);
    waitpid(xvfb, nullptr, 0);
    fs::current_path(fs::temp_directory_path());
    fs::remove_all(dir);
    return t.ok ? 0 : 1;
}
