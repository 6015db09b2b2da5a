// How fast the debugger reads program memory through the trap client and
// the Linux trap, against gdb's `dump memory` on the same block of the same
// program in the same run. Each turn reads the 1 MB block a number of times
// and writes every copy to a file, as gdb's dump does; every file is then
// checked against the bytes the program wrote. Run: <build>/bench/trap_read_bench [pairs]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "dravik/h/literals.h"
#include "dravik/h/trap_link.h"
#include "dravik/h/trap_requests.h"
#include "dravik/h/ui_services.h"
#include "tests/bench/gdb_session.h"
#include "tests/bench/paired_runs.h"
#include "tests/traps/programs/random_fill.h"
#include "tests/support/shell.h"
#include "dravik/wiring/engine_wiring.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr size_t kBlock = 1 << 20;
// One turn moves 16 x 1 MB, so a single timing covers 16 MB.
constexpr int kReadsPerTurn = 16;

double Seconds(Clock::time_point from) { return std::chrono::duration<double>(Clock::now() - from).count(); }

// Matches the third column of nm's output exactly and parses the first as hex. A name that is not
// found prints nothing, which strtoul turns into 0.
uint32_t Symbol(const std::string &program, const char *name) {
    return static_cast<uint32_t>(std::strtoul(
        ShellOutput("nm " + program + " | awk '$3 == \"" + std::string(name) + "\" { print $1 }'").c_str(), nullptr, 16));
}

// Whether the file holds exactly the expected block; removes it either way.
bool CheckAndRemove(const std::string &path, const std::vector<uint8_t> &expected) {
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> got((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    in.close();
    std::filesystem::remove(path);
    if (got != expected) std::fprintf(stderr, "%s: %zu bytes, not the program's block\n", path.c_str(), got.size());
    return got == expected;
}

}  // namespace

int main(int argc, char **argv) {
    WireEngine();
    const char *kelmor = std::getenv("KELMOR");
    if (kelmor == nullptr) {
        std::fprintf(stderr, "set KELMOR to the build tree\n");
        return 2;
    }
    int pairs = argc > 1 ? std::atoi(argv[1]) : 7;
    std::string program = std::string(kelmor) + "/m32/trap_target";
    uint32_t blob = Symbol(program, "blob"), bump = Symbol(program, "bump");
    // The generator starts from a fixed seed, so this gives the same bytes the program puts in its
    // blob.
    std::vector<uint8_t> expected(kBlock);
    random_fill(expected.data(), expected.size());

    std::error_code ec;
    // The process id keeps the folders of simultaneous runs apart.
    std::string dir = std::filesystem::temp_directory_path(ec).string() + "/trap_read_bench." + std::to_string(getpid());
    std::filesystem::create_directory(dir, ec);
    std::string file = dir + "/block";

    InstallUiServices(UiServices{});
    InitLiterals();
    char error[256];
    if (const char *e = StartTrapOrError("trelm", error)) {
        std::fprintf(stderr, "%s\n", e);
        return 1;
    }
    // The NULs are appended as single characters, because a string literal holding them would end
    // at the first one.
    std::string command = program + '\0' + '\0' + '\xff';
    uint32_t module;
    if (TrapReqLoadProgram(command.data(), false, &module) != 0) return 1;
    // The program's main fills blob before it first calls bump, so a stop there finds the whole
    // block in place. The value returned here is needed again to clear the breakpoint.
    uint32_t previous = TrapReqSetBreak({bump, 0x23});
    TrapReqGoStep(false);
    TrapReqClearBreak({bump, 0x23}, previous);

    bench::GdbSession gdb;
    // gdb runs its own copy of the program to the same function, so both sides read identical
    // bytes.
    if (!gdb.Start(program, {"break bump", "run"})) {
        std::fprintf(stderr, "gdb did not start\n");
        return 1;
    }
    // The end address is exclusive: blob + 1048576 covers exactly the block. Both sides write to
    // the same file name, and the check removes the file after each read, so a stale copy cannot
    // pass for a new one.
    std::string dump = "dump binary memory " + file + " (char*)&blob (char*)&blob+" + std::to_string(kBlock);

    std::vector<uint8_t> buffer(kBlock);
    // Returns the summed seconds of one turn, or -1 as soon as a read fails.
    bench::Side ours = [&]() -> double {
        double total = 0;
        for (int i = 0; i < kReadsPerTurn; ++i) {
            auto t0 = Clock::now();
            size_t got = TrapReqReadMem({blob, 0x2b}, buffer.data(), kBlock);
            FILE *f = std::fopen(file.c_str(), "wb");
            // Compares with what was read, not with kBlock; a short read makes a short file, which
            // the check below rejects.
            bool written = f && std::fwrite(buffer.data(), 1, got, f) == got;
            if (f) std::fclose(f);
            // The clock stops before the check, so reading the file back and comparing it costs
            // neither side any time.
            total += Seconds(t0);
            if (!written || !CheckAndRemove(file, expected)) return -1;
        }
        return total;
    };
    // The same loop for gdb, timing the command as a whole, since its dump reads the memory and
    // writes the file in one step.
    bench::Side peer = [&]() -> double {
        double total = 0;
        for (int i = 0; i < kReadsPerTurn; ++i) {
            auto t0 = Clock::now();
            bool done = gdb.Command(dump, nullptr);
            total += Seconds(t0);
            if (!done || !CheckAndRemove(file, expected)) return -1;
        }
        return total;
    };

    bench::PrintLoad("before");
    bench::PairedTimes t = bench::RunPairs(pairs, ours, peer);
    bench::PrintLoad("after");
    TrapReqKillProgram();
    StopTrap();
    std::filesystem::remove_all(dir, ec);
    std::printf("message size stated by the trap: %u bytes\n", unsigned(TrapLink().maxMessage));
    std::string what = std::to_string(kReadsPerTurn) + " reads of 1 MB to a file";
    bench::PrintPairs(what.c_str(), "trap client + trelm", "gdb dump memory", t);
    // The exit status follows the paired runs' own result, so a script can tell a failed
    // measurement from a finished one.
    return t.ok ? 0 : 1;
}
