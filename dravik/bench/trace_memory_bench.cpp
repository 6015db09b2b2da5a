// Memory of a long trace: a million assembly trace steps of the debugger's
// own command on the Linux trap, each recorded in the execution history.
// Prints the resident size before the trace, the maximum resident size
// after it, and the history's bytes against its limit; fails when the
// history passed its limit or the process grew by more than the limit and
// a margin for what is not history. Built, run by hand:
//   <build>/bench/trace_memory_bench [steps]
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "dravik/batch/headless_ui.h"
#include "dravik/engine/cmdloop.h"
#include "dravik/h/mstate.h"
#include "dravik/h/startup.h"
#include "dravik/wiring/engine_wiring.h"
#include "tests/bench/paired_runs.h"
#include "tests/support/shell.h"

namespace {

// What the process may hold besides the history: the code, the trap's and
// the plug-ins' tables, the allocator's slack.
constexpr size_t kOtherMargin = size_t{32} << 20;

std::string Program() { return std::string(SUITE_BUILD_DIR) + "/m32/run_spin"; }

size_t ResidentBytes() {
    std::ifstream statm("/proc/self/statm");
    size_t pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * static_cast<size_t>(sysconf(_SC_PAGESIZE));
}

size_t MaxResidentBytes() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<size_t>(u.ru_maxrss) * 1024;
}

double Mb(size_t bytes) { return double(bytes) / (1 << 20); }

}  // namespace

int main(int argc, char **argv) {
    WireEngine();
    long steps = argc > 1 ? std::atol(argv[1]) : 1000000;
    std::string main = ShellOutput("nm " + Program() + " | awk '$3 == \"main\" { print $1 }'");
    main = main.substr(0, main.find('\n'));
    if (main.empty()) {
        std::fprintf(stderr, "no main in %s\n", Program().c_str());
        return 1;
    }
    // The debugger's log lines go nowhere; the figures go to standard output.
    FILE *report = fdopen(dup(1), "w");
    if (report == nullptr || std::freopen("/dev/null", "w", stdout) == nullptr) return 1;
    InstallHeadlessUi();
    static char arg0[] = "dravik";
    std::string prog = Program(), calls = "100000000";  // the loop outlasts the trace
    char *args[] = {arg0, prog.data(), calls.data(), nullptr};
    DebuggerAppMain(3, args);
    RunQueuedCommands();
    RunTypedCommand(("go 0x" + main).c_str());

    bench::PrintLoad("before", report);
    size_t before = ResidentBytes(), most = 0;
    auto t0 = std::chrono::steady_clock::now();
    for (long i = 0; i < steps; ++i) {
        RunTypedCommand("trace/assembly/into");
        if (i % 1024 == 0 && HistoryBytes() > most) most = HistoryBytes();
    }
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    if (HistoryBytes() > most) most = HistoryBytes();
    size_t maxResident = MaxResidentBytes();
    int kept = UndoStepCount();
    bench::PrintLoad("after", report);
    FiniAll();

    std::fprintf(report, "%ld trace steps in %.1f s; steps kept for undo: %d\n", steps, seconds, kept);
    std::fprintf(report, "resident before the trace %.1f MB, maximum resident %.1f MB (grew %.1f MB)\n", Mb(before),
                 Mb(maxResident), Mb(maxResident > before ? maxResident - before : 0));
    std::fprintf(report, "history at most %.1f MB of its %.0f MB limit\n", Mb(most), Mb(kHistoryByteLimit));
    bool ok = most <= kHistoryByteLimit && maxResident <= before + kHistoryByteLimit + kOtherMargin;
    std::fprintf(report, "%s\n", ok ? "within the limit" : "FAILED: the trace grew past the history limit");
    std::fclose(report);
    return ok ? 0 : 1;
}
