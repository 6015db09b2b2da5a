// Assembly-level trace steps per second with 50 break points set, and
// conditional break-point hits per second on a tight loop, through the
// debugger's own commands on the Linux trap, side by side with gdb on the
// same program in the same run. Built, run by hand:
//   <build>/bench/exec_bench [steps] [hits]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <sstream>
#include <string>

#include "dravik/batch/headless_ui.h"
#include "dravik/h/cmdloop.h"
#include "dravik/h/startup.h"
#include "tests/traps/shell_output.h"

namespace {

using Clock = std::chrono::steady_clock;

double Since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

std::string Program() { return std::string(SUITE_BUILD_DIR) + "/m32/run_spin"; }

std::string Symbol(const char *name) {
    std::string line = ShellOutput("nm " + Program() + " | awk '$3 == \"" + name + "\" { print $1 }'");
    return line.substr(0, line.find('\n'));
}

// 50 instruction starts of the C library's start-up code that the loop
// never reaches: break points that cost a trap request each, never a stop.
std::string FiftyBreaks(bool gdb) {
    std::istringstream lines(ShellOutput("objdump -d " + Program() + " | awk '/^ [0-9a-f]+:/ {print $1}'"));
    std::string tick = Symbol("tick"), main = Symbol("main");
    unsigned long lo = std::strtoul(tick.c_str(), nullptr, 16), hi = std::strtoul(main.c_str(), nullptr, 16) + 64;
    std::string out;
    int n = 0;
    for (std::string a; n < 50 && std::getline(lines, a);) {
        unsigned long v = std::strtoul(a.c_str(), nullptr, 16);
        if (v >= lo && v < hi) continue;
        char text[64];
        std::snprintf(text, sizeof text, gdb ? "break *0x%lx\n" : "break 0x%lx\n", v);
        out += text;
        ++n;
    }
    return out;
}

double GdbSeconds(const std::string &script, const std::string &args) {
    std::string path = "/tmp/exec_bench.gdb";
    if (FILE *f = std::fopen(path.c_str(), "w")) {
        std::fputs(("set pagination off\nset startup-with-shell off\n" + script).c_str(), f);
        std::fclose(f);
    }
    auto t = Clock::now();
    ShellOutput("gdb -nx -batch -x " + path + " --args " + Program() + " " + args + " >/dev/null 2>&1");
    return Since(t);
}

void Run(const std::string &line) { RunTypedCommand(line.c_str()); }

}  // namespace

int main(int argc, char **argv) {
    int steps = argc > 1 ? std::atoi(argv[1]) : 2000;
    int hits = argc > 2 ? std::atoi(argv[2]) : 2000;
    std::string tick = Symbol("tick"), main = Symbol("main"), counter = Symbol("counter");

    // The debugger's log lines go nowhere; the figures go to standard error.
    if (std::freopen("/dev/null", "w", stdout) == nullptr) return 1;
    InstallHeadlessUi();
    static char arg0[] = "dravik";
    std::string prog = Program(), count = std::to_string(hits);
    char *args[] = {arg0, prog.data(), count.data(), nullptr};
    DebuggerAppMain(3, args);
    RunQueuedCommands();

    // Trace steps with 50 break points set.
    Run("go 0x" + main);
    std::istringstream breaks(FiftyBreaks(false));
    for (std::string b; std::getline(breaks, b);) Run(b);
    auto t = Clock::now();
    for (int i = 0; i < steps; ++i) Run("trace/assembly/into");
    double ours_steps = Since(t);
    Run("break/clear *");

    // Conditional hits: the condition is never true, every call of tick is a hit.
    Run("new");
    Run("break 0x" + tick + " {} {*0x" + counter + " == 0x7fffffff}");
    t = Clock::now();
    Run("go");
    double ours_hits = Since(t);
    FiniAll();

    std::string base = "break *0x" + main + "\nrun\n" + FiftyBreaks(true);
    double gdb_base = GdbSeconds(base + "kill\n", std::to_string(hits));
    std::string stepping;
    for (int i = 0; i < steps; ++i) stepping += "stepi\n";
    double gdb_steps = GdbSeconds(base + stepping + "kill\n", std::to_string(hits)) - gdb_base;
    double gdb_run = GdbSeconds("run\n", std::to_string(hits));
    double gdb_cond = GdbSeconds("break tick if counter == 0x7fffffff\nrun\n", std::to_string(hits)) - gdb_run;

    std::fprintf(stderr, "trace steps/s with 50 break points: dravik %.0f, gdb %.0f, ratio %.2f\n", steps / ours_steps,
                 steps / gdb_steps, gdb_steps / ours_steps);
    std::fprintf(stderr, "conditional hits/s: dravik %.0f, gdb %.0f, ratio %.2f\n", hits / ours_hits, hits / gdb_cond,
                 gdb_cond / ours_hits);
    return 0;
}
