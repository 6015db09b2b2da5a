// Single steps and break-point hits per second through the trap's request
// entry, side by side with gdb's stepi and break-point rate on the same
// program in the same run. Run by hand: trelm_bench [count]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "dig/trap/trap_records.h"
#include "platform/trelm/tests/oracle.h"
#include "platform/trelm/trap_session.h"

namespace {

using Clock = std::chrono::steady_clock;
using trap::TrapRequestCode;

double Seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

double TimeCommand(const std::string &cmd) {
    auto t0 = Clock::now();
    trelm_test::RunCommand(cmd + " >/dev/null 2>&1");
    return Seconds(t0, Clock::now());
}

// gdb's time for `extra` beyond a run that stops at the first hit of tick.
double GdbSeconds(const std::string &prog, const std::string &extra) {
    std::string base = "gdb -nx -batch -ex 'set startup-with-shell off' -ex 'break tick' -ex run ";
    double with = TimeCommand(base + extra + " -ex kill " + prog);
    double without = TimeCommand(base + "-ex kill " + prog);
    return with - without;
}

struct Trap {
    trelm::TrapSession session{trelm::TrapSettings{}};
    uint8_t reply[4200];
    uint16_t Send(const std::vector<uint8_t> &req) { return session.Request(req.data(), req.size(), reply, sizeof reply); }
    template <typename R>
    uint16_t Send(const R &rec) {
        std::vector<uint8_t> b(4200);
        bytes::ByteWriter w(b.data(), b.size());
        rec.write(w);
        b.resize(w.pos());
        return Send(b);
    }
};

}  // namespace

int main(int argc, char **argv) {
    int count = argc > 1 ? std::atoi(argv[1]) : 20000;
    const char *k = std::getenv("KELMOR");
    std::string prog = std::string(k ? k : ".") + "/m32/trelm_spin";
    uint32_t tick = trelm_test::NmAddress(prog, "tick");
    if (tick == 0) {
        std::fprintf(stderr, "trelm_bench: no tick in %s (set KELMOR to the build directory)\n", prog.c_str());
        return 1;
    }

    Trap t;
    trap::LoadProgramRequest load;
    load.name = prog;
    t.Send(load);
    t.Send(trap::AddressRequest{TrapRequestCode::TrapReqSetBreak, {tick, 0}});
    std::vector<uint8_t> go = {static_cast<uint8_t>(TrapRequestCode::TrapReqGo)};
    std::vector<uint8_t> step = {static_cast<uint8_t>(TrapRequestCode::TrapReqStep)};
    t.Send(go);  // first hit

    auto t0 = Clock::now();
    for (int i = 0; i < count; ++i) t.Send(go);
    double ours_break = count / Seconds(t0, Clock::now());

    t.Send(trap::ClearBreakRequest{{tick, 0}, 0});
    t0 = Clock::now();
    for (int i = 0; i < count; ++i) t.Send(step);
    double ours_step = count / Seconds(t0, Clock::now());
    t.Send(trap::WordRequest{TrapRequestCode::TrapReqKillProgram, 0});

    std::string n = std::to_string(count);
    double gdb_step = count / GdbSeconds(prog, "-ex delete -ex 'stepi " + n + "'");
    double gdb_break = count / GdbSeconds(prog, "-ex 'ignore 1 " + n + "' -ex continue");

    std::printf("single steps per second:       trelm %10.0f   gdb %10.0f   ratio %.2f\n", ours_step, gdb_step,
                ours_step / gdb_step);
    std::printf("break-point hits per second:   trelm %10.0f   gdb %10.0f   ratio %.2f\n", ours_break, gdb_break,
                ours_break / gdb_break);
    return 0;
}
