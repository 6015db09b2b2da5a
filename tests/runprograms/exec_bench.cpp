// Assembly-level trace steps with 50 break points set, and conditional
// break-point hits on a tight loop, through the debugger's own commands on
// the Linux trap, against gdb on the same program in the same run. Both
// sides run in alternating pairs; after each turn the instruction pointer,
// stack pointer and loop counter must equal on both sides. Neither side
// prints a line per step: gdb steps with one `stepi N`, the debugger's log
// goes nowhere. Built, run by hand:
//   <build>/bench/exec_bench [steps] [hits] [pairs]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "dravik/batch/headless_ui.h"
#include "dig/trap/trap_records.h"
#include "dravik/engine/cmdloop.h"
#include "dravik/h/mstate.h"
#include "dravik/h/startup.h"
#include "dravik/h/trap_link.h"
#include "dravik/h/trap_requests.h"
#include "dravik/wiring/engine_wiring.h"
#include "tests/bench/gdb_session.h"
#include "tests/bench/paired_runs.h"
#include "tests/bench/request_counts.h"
#include "tests/support/shell.h"

namespace {

using Clock = std::chrono::steady_clock;

double Since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

std::string Program() { return std::string(SUITE_BUILD_DIR) + "/m32/run_spin"; }

std::string Symbol(const char *name) {
    std::string line = ShellOutput("nm " + Program() + " | awk '$3 == \"" + name + "\" { print $1 }'");
    return line.substr(0, line.find('\n'));
}

// 50 instruction starts of the start-up and end code that the stepping
// never reaches: break points that cost a trap request each, never a stop.
// The .plt is left out: main's call of atoi passes through it.
std::vector<unsigned long> FiftyBreaks() {
    std::istringstream lines(ShellOutput("objdump -d -j .init -j .text -j .fini " + Program() +
                                         " | awk '/^ [0-9a-f]+:/ {print $1}'"));
    std::string tick = Symbol("tick"), main = Symbol("main");
    unsigned long lo = std::strtoul(tick.c_str(), nullptr, 16), hi = std::strtoul(main.c_str(), nullptr, 16) + 64;
    std::vector<unsigned long> out;
    for (std::string a; out.size() < 50 && std::getline(lines, a);) {
        unsigned long v = std::strtoul(a.c_str(), nullptr, 16);
        if (v < lo || v >= hi) out.push_back(v);
    }
    return out;
}

std::string Hex(unsigned long v) {
    char text[32];
    std::snprintf(text, sizeof text, "0x%lx", v);
    return text;
}

void Run(const std::string &line) { RunTypedCommand(line.c_str()); }

unsigned long OurCounter(unsigned long address) {
    uint8_t b[4] = {};
    if (TrapReqReadMem({static_cast<uint32_t>(address), 0x2B}, b, 4) != 4) return ~0ul;
    return b[0] | b[1] << 8 | b[2] << 16 | static_cast<unsigned long>(b[3]) << 24;
}

// Where a turn ended: the same on both sides or the turn measured nothing.
struct EndState {
    unsigned long ip = 0, sp = 0, counter = 0;
    bool operator==(const EndState &) const = default;
};

bool GdbEnd(bench::GdbSession &gdb, EndState &end) {
    return gdb.Value("$pc", end.ip) && gdb.Value("$sp", end.sp) && gdb.Value("counter", end.counter);
}

EndState OurEnd(unsigned long counter) {
    return {CurrentIPAddress().offset, CurrentSPAddress().offset, OurCounter(counter)};
}

bool Report(std::FILE *out, const char *what, const bench::PairedTimes &t, const std::vector<EndState> &ours,
            const std::vector<EndState> &gdb) {
    bool same = ours.size() == gdb.size() && !ours.empty();
    for (size_t i = 0; same && i < ours.size(); ++i) same = ours[i] == gdb[i] && ours[i] == ours[0];
    if (!same) {
        std::fprintf(out, "%s: FAILED, the two sides ended in different states\n", what);
        for (size_t i = 0; i < ours.size() || i < gdb.size(); ++i) {
            EndState a = i < ours.size() ? ours[i] : EndState{}, b = i < gdb.size() ? gdb[i] : EndState{};
            std::fprintf(out, "  turn %zu: dravik ip %s sp %s counter %lu; gdb ip %s sp %s counter %lu\n", i + 1,
                         Hex(a.ip).c_str(), Hex(a.sp).c_str(), a.counter, Hex(b.ip).c_str(), Hex(b.sp).c_str(), b.counter);
        }
        return false;
    }
    std::fprintf(out, "%s: both sides end at ip %s sp %s counter %lu\n", what, Hex(ours[0].ip).c_str(), Hex(ours[0].sp).c_str(),
                ours[0].counter);
    bench::PrintPairs(what, "dravik", "gdb", t, out);
    return t.ok;
}

// An untimed turn from main counting what each step asks of the trap (the
// same requests cross a remote link, one round trip each).
void CountRequests(std::FILE *out, const char *what, int steps, unsigned long mainAt,
                   const std::vector<unsigned long> &breaks) {
    Run("new");
    Run("go " + Hex(mainAt));
    for (unsigned long b : breaks) Run("break " + Hex(b));
    bench::RequestCounts counts;
    counts.Start();
    for (int i = 0; i < steps; ++i) Run("trace/assembly/into");
    counts.Stop();
    Run("break/clear *");
    counts.Print(out, ("trap requests per trace step " + std::string(what)).c_str(), steps);
}

}  // namespace

int main(int argc, char **argv) {
    WireEngine();
    int steps = argc > 1 ? std::atoi(argv[1]) : 2000;
    int hits = argc > 2 ? std::atoi(argv[2]) : 2000;
    int pairs = argc > 3 ? std::atoi(argv[3]) : 7;
    unsigned long tick = std::strtoul(Symbol("tick").c_str(), nullptr, 16);
    unsigned long main_at = std::strtoul(Symbol("main").c_str(), nullptr, 16);
    unsigned long counter = std::strtoul(Symbol("counter").c_str(), nullptr, 16);
    std::vector<unsigned long> breaks = FiftyBreaks();
    if (breaks.size() < 50) {
        std::fprintf(stderr, "only %zu break-point places in %s\n", breaks.size(), Program().c_str());
        return 1;
    }
    std::string count = std::to_string(hits);
    // The last call of tick stops: every call before it is a hit whose
    // condition fails.
    std::string last = Hex(static_cast<unsigned long>(hits - 1));

    // The debugger's log lines go nowhere; the figures go where standard
    // output pointed at the start.
    FILE *report = fdopen(dup(1), "w");
    if (report == nullptr || std::freopen("/dev/null", "w", stdout) == nullptr) return 1;
    InstallHeadlessUi();
    static char arg0[] = "dravik";
    std::string prog = Program();
    char *args[] = {arg0, prog.data(), count.data(), nullptr};
    DebuggerAppMain(3, args);
    RunQueuedCommands();

    // gdb adds LINES and COLUMNS to the program's environment: without them
    // the stack starts where the debugger's program has it.
    std::vector<std::string> plain = {"unset environment LINES", "unset environment COLUMNS"};
    std::vector<std::string> stepSetup = plain, hitSetup = plain;
    stepSetup.push_back("break *" + Hex(main_at));
    hitSetup.push_back("break *" + Hex(tick) + " if counter == " + last);
    bench::GdbSession gdbSteps, gdbHits;
    if (!gdbSteps.Start(prog, stepSetup, {count}) || !gdbHits.Start(prog, hitSetup, {count})) {
        std::fprintf(report, "gdb did not start\n");
        return 1;
    }

    std::vector<EndState> oursEnd, gdbEnd;
    // Each turn starts at main and only then sets the 50 break points (the
    // start-up code before main would stop at them).
    bench::Side oursSteps = [&]() -> double {
        Run("new");
        Run("go " + Hex(main_at));
        for (unsigned long b : breaks) Run("break " + Hex(b));
        auto t = Clock::now();
        for (int i = 0; i < steps; ++i) Run("trace/assembly/into");
        double s = Since(t);
        oursEnd.push_back(OurEnd(counter));
        Run("break/clear *");
        return s;
    };
    std::string stepi = "stepi " + std::to_string(steps);
    bench::Side peerSteps = [&]() -> double {
        if (!gdbSteps.Command("run", nullptr)) return -1;
        for (unsigned long b : breaks)
            if (!gdbSteps.Command("break *" + Hex(b), nullptr)) return -1;
        auto t = Clock::now();
        if (!gdbSteps.Command(stepi, nullptr)) return -1;
        double s = Since(t);
        EndState end;
        if (!GdbEnd(gdbSteps, end) || !gdbSteps.Command("delete", nullptr) ||
            !gdbSteps.Command("break *" + Hex(main_at), nullptr))
            return -1;
        gdbEnd.push_back(end);
        return s;
    };
    CountRequests(report, "without break points", steps, main_at, {});
    CountRequests(report, "with 50 break points", steps, main_at, breaks);

    bench::PrintLoad("before", report);
    bench::PairedTimes stepping = bench::RunPairs(pairs, oursSteps, peerSteps);
    std::vector<EndState> oursStepEnd = oursEnd, gdbStepEnd = gdbEnd;
    oursEnd.clear(), gdbEnd.clear();

    Run("break " + Hex(tick) + " {} {*" + Hex(counter) + " == " + last + "}");
    bench::Side oursHits = [&]() -> double {
        Run("new");
        auto t = Clock::now();
        Run("go");
        double s = Since(t);
        oursEnd.push_back(OurEnd(counter));
        return s;
    };
    bench::Side peerHits = [&]() -> double {
        auto t = Clock::now();
        if (!gdbHits.Command("run", nullptr)) return -1;
        double s = Since(t);
        EndState end;
        if (!GdbEnd(gdbHits, end)) return -1;
        gdbEnd.push_back(end);
        return s;
    };
    bench::PairedTimes conditional = bench::RunPairs(pairs, oursHits, peerHits);
    FiniAll();

    bench::PrintLoad("after", report);
    std::string stepsWhat = std::to_string(steps) + " trace steps with 50 break points";
    std::string hitsWhat = std::to_string(hits - 1) + " conditional hits";
    bool ok = Report(report, stepsWhat.c_str(), stepping, oursStepEnd, gdbStepEnd);
    ok = Report(report, hitsWhat.c_str(), conditional, oursEnd, gdbEnd) && ok;
    std::fclose(report);
    return ok ? 0 : 1;
}
