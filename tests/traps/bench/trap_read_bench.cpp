// How fast the debugger reads program memory through the trap client and
// the Linux trap, against gdb reading the same block of the same program.
// Prints both rates and their ratio. Run: <build>/bench/trap_read_bench
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "dravik/h/literals.h"
#include "tests/traps/shell_output.h"
#include "dravik/h/trap_link.h"
#include "dravik/h/trap_requests.h"
#include "dravik/h/ui_services.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr size_t kBlock = 1 << 20;
constexpr int kRounds = 300;
constexpr int kGdbRounds = 500;  // gdb needs many to rise above its start-up time

double Seconds(Clock::time_point from) { return std::chrono::duration<double>(Clock::now() - from).count(); }

// The shortest of three runs of a shell command, in seconds.
double BestOfThree(const std::string &command) {
    double best = 1e9;
    for (int i = 0; i < 3; ++i) {
        auto t0 = Clock::now();
        ShellOutput(command);
        best = std::min(best, Seconds(t0));
    }
    return best;
}

// gdb's time for the dumps alone: a session with them less one without.
double GdbSeconds(const std::string &program, int rounds) {
    std::string dump = " -ex 'dump binary memory /dev/null (char*)&blob (char*)&blob+" + std::to_string(kBlock) + "'";
    std::string base = "gdb -nx -batch -ex 'break bump' -ex run";
    std::string dumps;
    for (int i = 0; i < rounds; ++i) dumps += dump;
    double without = BestOfThree(base + " " + program + " >/dev/null 2>&1");
    return BestOfThree(base + dumps + " " + program + " >/dev/null 2>&1") - without;
}

}  // namespace

int main() {
    const char *kelmor = std::getenv("KELMOR");
    if (kelmor == nullptr) {
        std::fprintf(stderr, "set KELMOR to the build tree\n");
        return 2;
    }
    std::string program = std::string(kelmor) + "/m32/trap_target";
    uint32_t blob = static_cast<uint32_t>(
        std::strtoul(ShellOutput("nm " + program + " | awk '$3 == \"blob\" { print $1 }'").c_str(), nullptr, 16));
    uint32_t bump = static_cast<uint32_t>(
        std::strtoul(ShellOutput("nm " + program + " | awk '$3 == \"bump\" { print $1 }'").c_str(), nullptr, 16));

    InstallUiServices(UiServices{});
    InitLiterals();
    char error[256];
    if (const char *e = StartTrapOrError("trelm", error)) {
        std::fprintf(stderr, "%s\n", e);
        return 1;
    }
    std::string command = program + '\0' + '\0' + '\xff';
    uint32_t module;
    if (TrapReqLoadProgram(command.data(), false, &module) != 0) return 1;
    uint32_t previous = TrapReqSetBreak({bump, 0x23});
    TrapReqGoStep(false);
    TrapReqClearBreak({bump, 0x23}, previous);

    std::vector<uint8_t> buffer(kBlock);
    auto t0 = Clock::now();
    size_t total = 0;
    for (int i = 0; i < kRounds; ++i) total += TrapReqReadMem({blob, 0x2b}, buffer.data(), kBlock);
    double ours = Seconds(t0);
    TrapReqKillProgram();
    StopTrap();
    if (total != kBlock * kRounds) {
        std::fprintf(stderr, "short reads: %zu of %zu bytes\n", total, kBlock * kRounds);
        return 1;
    }
    double gdbRate = kGdbRounds * double(kBlock) / (1 << 20) / GdbSeconds(program, kGdbRounds);
    double ourRate = kRounds * double(kBlock) / (1 << 20) / ours;
    std::printf("trap client + trelm: %.1f MB/s (message size %u)\n", ourRate, unsigned(TrapLink().maxMessage));
    std::printf("gdb dump memory:     %.1f MB/s\n", gdbRate);
    std::printf("ratio (ours / gdb):  %.2f\n", ourRate / gdbRate);
    return 0;
}
