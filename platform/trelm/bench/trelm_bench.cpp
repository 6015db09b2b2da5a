// Single steps and break-point hits through the trap's request entry, beside
// gdb's `stepi N` and `continue` past N - 1 ignored hits, timed one command at a time in a running
// gdb, on the same program from the same break point, in alternating pairs.
// Every reply of the trap is checked (a step must report a step, a hit the
// break point), and after each turn both sides must stand at the same
// instruction with the same loop count. gdb does a whole debugger's work per
// step here; exec_bench compares whole debuggers, remote_bench servers.
// Run by hand: trelm_bench [count] [pairs]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "dig/trap/trap_records.h"
#include "platform/trelm/tests/oracle.h"
#include "platform/trelm/trap_session.h"
#include "tests/bench/gdb_session.h"
#include "tests/bench/paired_runs.h"

namespace {

using Clock = std::chrono::steady_clock;
using trap::TrapRequestCode;

double Seconds(Clock::time_point a) { return std::chrono::duration<double>(Clock::now() - a).count(); }

struct Trap {
    trelm::TrapSession session{trelm::TrapSettings{}};
    uint8_t reply[trelm::kMaxMessage + 64];
    uint8_t request[256];
    template <typename R>
    uint16_t Send(const R &rec) {
        bytes::ByteWriter w(request, sizeof request);
        rec.write(w);
        return session.Request(request, w.pos(), reply, sizeof reply);
    }
    // Go or step; false unless the reply says what was asked happened.
    bool Run(TrapRequestCode code, trap::TrapCondition expected, uint32_t &ip) {
        uint16_t n = Send(trap::CodeOnlyRequest{code});
        trap::GoReply a;
        if (!trap::readRecord(reply, n, a) || !(a.conditions & expected)) return false;
        ip = a.program.offset;
        return true;
    }
    bool ReadWord(uint32_t address, uint32_t &value) {
        uint16_t n = Send(trap::MemoryRequest{TrapRequestCode::TrapReqReadMem, {address, 0}, 4});
        if (n != 4) return false;
        value = bytes::get32(reply);
        return true;
    }
};

struct EndState {
    unsigned long ip = 0, hits = 0;
    bool operator==(const EndState &) const = default;
};

bool Same(const char *what, const std::vector<EndState> &ours, const std::vector<EndState> &gdb) {
    bool same = !ours.empty() && ours == gdb;
    for (size_t i = 0; !same && i < ours.size() && i < gdb.size(); ++i)
        std::printf("%s turn %zu: trelm ip 0x%lx hits %lu; gdb ip 0x%lx hits %lu\n", what, i + 1, ours[i].ip,
                    ours[i].hits, gdb[i].ip, gdb[i].hits);
    if (!same) std::printf("%s: FAILED, the two sides ended in different states\n", what);
    return same;
}

}  // namespace

int main(int argc, char **argv) {
    int count = argc > 1 ? std::atoi(argv[1]) : 20000;
    int pairs = argc > 2 ? std::atoi(argv[2]) : 7;
    const char *k = std::getenv("KELMOR");
    std::string prog = std::string(k ? k : ".") + "/m32/trelm_spin";
    uint32_t tick = NmValue(prog, "tick"), hits = NmValue(prog, "hits");
    if (tick == 0 || hits == 0) {
        std::fprintf(stderr, "trelm_bench: no tick in %s (set KELMOR to the build directory)\n", prog.c_str());
        return 1;
    }
    char at[32];
    std::snprintf(at, sizeof at, "*0x%x", tick);

    Trap t;
    trap::LoadProgramRequest load;
    load.name = prog;
    t.Send(load);
    trap::AddressRequest setBreak{TrapRequestCode::TrapReqSetBreak, {tick, 0}};
    t.Send(setBreak);
    uint32_t saved = bytes::get32(t.reply), ip = 0;
    if (!t.Run(TrapRequestCode::TrapReqGo, trap::kCondBreak, ip) || ip != tick) {
        std::fprintf(stderr, "trelm_bench: the trap did not stop at tick\n");
        return 1;
    }
    t.Send(trap::ClearBreakRequest{{tick, 0}, saved});

    bench::GdbSession gdb;
    if (!gdb.Start(prog, {"break " + std::string(at), "run", "disable"})) {
        std::fprintf(stderr, "trelm_bench: gdb did not start\n");
        return 1;
    }
    std::vector<EndState> oursEnd, gdbEnd;
    auto ourEnd = [&](uint32_t where) {
        uint32_t value = 0;
        if (!t.ReadWord(hits, value)) return false;
        oursEnd.push_back({where, value});
        return true;
    };
    auto peerEnd = [&]() {
        EndState e;
        if (!gdb.Value("$pc", e.ip) || !gdb.Value("hits", e.hits)) return false;
        gdbEnd.push_back(e);
        return true;
    };

    std::string n = std::to_string(count);
    bench::Side ourSteps = [&]() -> double {
        auto t0 = Clock::now();
        for (int i = 0; i < count; ++i)
            if (!t.Run(TrapRequestCode::TrapReqStep, trap::kCondTrace, ip)) return -1;
        double s = Seconds(t0);
        return ourEnd(ip) ? s : -1;
    };
    bench::Side gdbSteps = [&]() -> double {
        auto t0 = Clock::now();
        if (!gdb.Command("stepi " + n, nullptr)) return -1;
        double s = Seconds(t0);
        return peerEnd() ? s : -1;
    };
    bench::PrintLoad("before");
    bench::PairedTimes steps = bench::RunPairs(pairs, ourSteps, gdbSteps);
    bool ok = Same("single steps", oursEnd, gdbEnd);
    oursEnd.clear(), gdbEnd.clear();

    // Hits: each turn starts wherever the last one stopped and ends at tick.
    t.Send(setBreak);
    saved = bytes::get32(t.reply);
    gdb.Command("enable", nullptr);
    bench::Side ourHits = [&]() -> double {
        auto t0 = Clock::now();
        for (int i = 0; i < count; ++i)
            if (!t.Run(TrapRequestCode::TrapReqGo, trap::kCondBreak, ip) || ip != tick) return -1;
        double s = Seconds(t0);
        return ourEnd(ip) ? s : -1;
    };
    bench::Side gdbHits = [&]() -> double {
        // `continue N` only counts from a stop at the break point: the
        // ignore count says the same from anywhere.
        if (!gdb.Command("ignore 1 " + std::to_string(count - 1), nullptr)) return -1;
        auto t0 = Clock::now();
        if (!gdb.Command("continue", nullptr)) return -1;
        double s = Seconds(t0);
        return peerEnd() ? s : -1;
    };
    bench::PairedTimes breaks = bench::RunPairs(pairs, ourHits, gdbHits);
    ok = Same("break-point hits", oursEnd, gdbEnd) && ok;
    bench::PrintLoad("after");
    t.Send(trap::ClearBreakRequest{{tick, 0}, saved});
    t.Send(trap::WordRequest{TrapRequestCode::TrapReqKillProgram, 0});

    bench::PrintPairs((n + " single steps").c_str(), "trelm", "gdb stepi", steps);
    bench::PrintPairs((n + " break-point hits").c_str(), "trelm", "gdb continue", breaks);
    return ok && steps.ok && breaks.ok ? 0 : 1;
}
