// Benchmark (run by hand, not by CTest): address-to-line lookups per second
// of the CodeView reader against addr2line on the same addresses of the same
// program in the same run, and the reader's load time. The two sides
// alternate in pairs; each round gives both the same work (load the
// information, then answer function, file and line of every address), and
// every answer of both sides, in every round, is compared with addr2line's
// answers of an untimed first run.
//   nebbin_bench [PROGRAM [ADDRESSES [ROUNDS]]]
//   (default: $KELMOR/m32/nebbin_bench, built by the target nebbin_bench_program)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "dipplugins/tests/nebbin_host.h"
#include "tests/bench/paired_runs.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

struct Stats {
    double min, median;
};
Stats Of(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return {v.front(), v[v.size() / 2]};
}

// addr2line's answers, "function\nfile:line" each, as the reader gives them.
std::vector<std::string> Addr2lineAnswers(const std::string &out, size_t count) {
    std::ifstream ref(out);
    std::vector<std::string> answers;
    std::string func, where;
    while (answers.size() < count && std::getline(ref, func) && std::getline(ref, where)) {
        size_t disc = where.find(" (discriminator");
        if (disc != std::string::npos) where.resize(disc);
        answers.push_back(func + "\n" + where);
    }
    return answers;
}

} // namespace

int main(int argc, char **argv) {
    std::string program = argc > 1 ? argv[1] : testhost::BuildDir() + "/m32/nebbin_bench";
    size_t count = argc > 2 ? std::strtoul(argv[2], nullptr, 0) : 20000;
    int rounds = argc > 3 ? std::atoi(argv[3]) : 5;
    std::vector<uint8_t> bytes = testhost::ReadFile(program + ".cv");
    std::vector<testhost::NmSymbol> functions = testhost::NmFunctions(program);
    if (bytes.empty() || functions.empty()) {
        std::fprintf(stderr, "no %s or %s.cv (build the target nebbin_bench_program)\n", program.c_str(), program.c_str());
        return 1;
    }
    std::vector<uint32_t> addrs;
    uint32_t seed = 99;
    for (size_t i = 0; i < count; ++i) {
        seed = seed * 1103515245u + 12345u;
        const testhost::NmSymbol &f = functions[(seed >> 4) % functions.size()];
        seed = seed * 1103515245u + 12345u;
        addrs.push_back(f.addr + (seed >> 8) % f.size);
    }
    std::string list = testhost::TempFile({});
    {
        std::ofstream o(list);
        for (uint32_t a : addrs) o << std::hex << "0x" << a << "\n";
    }
    std::string out = testhost::TempFile({});
    const uint16_t segment = testhost::CodeSegmentNumber(program);

    std::string addr2line = "addr2line -f -e " + program + " < " + list + " > " + out;
    if (std::system(addr2line.c_str()) != 0) return 1;
    const std::vector<std::string> reference = Addr2lineAnswers(out, addrs.size());
    if (reference.size() != addrs.size()) return 1;

    std::vector<double> loads;
    std::vector<std::string> answers(addrs.size());
    size_t mismatches = 0;
    bench::Side ours = [&]() -> double {
        auto t0 = Clock::now();
        testhost::NbLoaded l(bytes);
        if (l.status != 0) return -1;
        auto t1 = Clock::now();
        for (size_t i = 0; i < addrs.size(); ++i) {
            AddressRecord at{addrs[i], segment, 0};
            uint16_t m = 0;
            uint8_t sym[nebbin::kSymbolPartSize], cue[nebbin::kCuePartSize];
            std::string answer;
            if (l.reader.AddrMod(l.image, at, &m) && l.reader.AddrSym(l.image, m, at, sym))
                answer = l.SymName(sym);
            if (l.reader.AddrCue(l.image, m, at, cue))
                answer += "\n" + l.CueFile(cue) + ":" + std::to_string(l.reader.CueLine(l.image, cue));
            answers[i] = std::move(answer);
        }
        auto t2 = Clock::now();
        loads.push_back(Seconds(t0, t1));
        mismatches = 0;
        for (size_t i = 0; i < answers.size(); ++i) mismatches += answers[i] != reference[i];
        return mismatches == 0 ? Seconds(t0, t2) : -1;
    };
    // addr2line loads the DWARF and answers the same addresses.
    bench::Side theirs = [&]() -> double {
        auto t0 = Clock::now();
        int rc = std::system(addr2line.c_str());
        auto t1 = Clock::now();
        return rc == 0 && Addr2lineAnswers(out, addrs.size()) == reference ? Seconds(t0, t1) : -1;
    };
    bench::PrintLoad("before");
    bench::PairedTimes t = bench::RunPairs(rounds, ours, theirs);
    bench::PrintLoad("after");
    std::remove(list.c_str());
    std::remove(out.c_str());
    std::printf("program: %s (%zu functions, %zu bytes of CodeView information)\n", program.c_str(),
                functions.size(), bytes.size());
    if (!loads.empty()) {
        Stats ld = Of(loads);
        std::printf("nebbin load and map: min %.3f ms, median %.3f ms\n", 1000 * ld.min, 1000 * ld.median);
    }
    std::string what = std::to_string(addrs.size()) + " addresses to function, file and line";
    bench::PrintPairs(what.c_str(), "nebbin", "addr2line", t);
    std::printf("answers differing from addr2line: %zu of %zu\n", mismatches, addrs.size());
    return t.ok ? 0 : 1;
}
