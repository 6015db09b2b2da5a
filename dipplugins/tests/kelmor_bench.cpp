// Benchmark (run by hand, not by CTest): address-to-line lookups of the
// reader against addr2line on the same addresses in the same run, each side
// loading the information and answering every address (routine and line),
// in alternating pairs; every line number must equal addr2line's. Also the
// load time of the generated program's information.
//   kelmor_bench [PROGRAM [ADDRESSES [PAIRS]]]   (default: $KELMOR/m32/kelmor_big)
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "dipplugins/tests/test_host.h"
#include "tests/bench/paired_runs.h"
#include "tests/support/oracles.h"

namespace {

// Times a batch of address lookups by the reader against addr2line on the same addresses, and
// checks that both name the same lines. Function ranges from nm feed a repeatable address
// generator; plain loads are timed on their own, and then two closures go to the paired runner.
// Each closure refills its own line vector on every run, so the comparison after the pairs sees
// the results of the last run of each side. The exit status is zero only if names were read, no
// line differed and the paired runs report ok.
double Seconds(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b) {
    return std::chrono::duration<double>(b - a).count();
}

} // namespace

int main(int argc, char **argv) {
    const char *k = std::getenv("KELMOR");
    std::string program = argc > 1 ? argv[1] : std::string(k ? k : ".") + "/m32/kelmor_big";
    size_t count = argc > 2 ? std::strtoul(argv[2], nullptr, 0) : 200000;
    int pairs = argc > 3 ? std::atoi(argv[3]) : 5;
    std::ifstream in(program + ".sym", std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A file that cannot be opened and an empty one both end here, since either way no bytes are
    // read.
    if (bytes.empty()) {
        std::fprintf(stderr, "no %s.sym\n", program.c_str());
        return 1;
    }
    // function ranges from nm
    std::vector<std::pair<uint32_t, uint32_t>> ranges;
    for (const NmEntry &e : NmSymbols(program, "-S --defined-only")) {
        // nm prints sizes in hexadecimal. A symbol without one counts as 0 and is dropped below,
        // which also keeps zero out of the later modulo by the range's size.
        uint32_t size = e.size.empty() ? 0 : static_cast<uint32_t>(std::stoul(e.size, nullptr, 16));
        bool wanted = e.name[0] == 'f' || e.name.rfind("entry_", 0) == 0 || e.name == "main";
        if ((e.type == 'T' || e.type == 't') && size > 0 && wanted)
            ranges.push_back({static_cast<uint32_t>(std::stoul(e.value, nullptr, 16)), size});
    }
    std::vector<uint32_t> addrs;
    // The fixed seed gives the same addresses on every run with the same program and count.
    uint32_t seed = 99;
    // With no ranges the list stays empty, which avoids a modulo by zero; no names are then read
    // and the exit status reports failure.
    for (size_t i = 0; i < count && !ranges.empty(); ++i) {
        // Unsigned wraparound is part of this generator. Its low bits repeat after short periods,
        // so both uses shift them away.
        seed = seed * 1103515245u + 12345u;
        auto &r = ranges[(seed >> 4) % ranges.size()];
        seed = seed * 1103515245u + 12345u;
        // The offset stays inside the function: a start of 0x1000, a size of 0x20 and a shifted
        // seed of 0x45 give 0x45 % 0x20 = 5, so 0x1005.
        addrs.push_back(r.first + (seed >> 8) % r.second);
    }

    // load time
    std::string path = testhost::TempFile(bytes);
    const int loads = 20;
    auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < loads; ++i) {
        // A new host and reader on each pass keep one load from reusing what an earlier reader
        // held.
        testhost::Host h;
        kelmor::Host table = h.table();
        kelmor::Reader r(table);
        uint8_t image[24];
        if (r.LoadInfo(h.Open(path), image) != 0) return 1;
        r.MapInfo(image, nullptr);
        r.UnloadInfo(image);
    }
    auto t1 = std::chrono::steady_clock::now();
    std::remove(path.c_str());

    // Our side: load the information, then module, function, file and line
    // of each address; the lines are kept for the check.
    const uint16_t segment = testhost::CodeSegmentNumber(program);
    std::vector<unsigned long> ourLines, theirLines;
    size_t chars = 0;
    bench::Side ours = [&]() -> double {
        // Addresses that get no module or no cue keep this 0, the same value that an addr2line
        // answer without a line is read as.
        ourLines.assign(addrs.size(), 0);
        auto a = std::chrono::steady_clock::now();
        // Loading belongs inside the timed part because addr2line's time includes its own. The end
        // time is taken before this object is destroyed, so teardown is not counted.
        testhost::Loaded l(bytes);
        for (size_t i = 0; i < addrs.size(); ++i) {
            AddressRecord at{addrs[i], segment, 0};
            uint16_t m;
            uint8_t sym[12], cue[8];
            char name[256], file[512];
            if (!l.reader.AddrMod(l.image, at, &m)) continue;
            if (l.reader.AddrSym(l.image, m, at, sym))
                chars += l.reader.SymName(l.image, sym, nullptr, 1, name, sizeof name);
            if (l.reader.AddrCue(l.image, m, at, cue)) {
                chars += l.reader.CueFile(l.image, cue, file, sizeof file);
                ourLines[i] = l.reader.CueLine(l.image, cue);
            }
        }
        return Seconds(a, std::chrono::steady_clock::now());
    };

    // addr2line on the same addresses, its own load included; its answers
    // (a routine line, then file:line) are read back.
    std::string list = testhost::TempFile({}), answers = testhost::TempFile({});
    {
        // The enclosing block closes the stream, so the whole list is on disk before addr2line
        // reads it.
        std::ofstream o(list);
        for (uint32_t a : addrs) o << std::hex << "0x" << a << "\n";
    }
    bench::Side addr2line = [&]() -> double {
        auto a = std::chrono::steady_clock::now();
        int rc = std::system(("addr2line -f -e " + program + " < " + list + " > " + answers).c_str());
        // The clock stops before the answers are parsed, so only the command, with its shell and
        // process start, is charged to addr2line.
        double t = Seconds(a, std::chrono::steady_clock::now());
        std::ifstream got(answers);
        theirLines.clear();
        for (std::string routine, place; std::getline(got, routine) && std::getline(got, place);) {
            size_t colon = place.rfind(':');
            theirLines.push_back(colon == std::string::npos ? 0 : std::strtoul(place.c_str() + colon + 1, nullptr, 10));
        }
        // A failed command gives -1, which no measured time can be.
        return rc == 0 ? t : -1;
    };
    bench::PrintLoad("before");
    bench::PairedTimes t = bench::RunPairs(pairs, ours, addr2line);
    bench::PrintLoad("after");
    std::remove(list.c_str());
    std::remove(answers.c_str());
    size_t differ = 0, found = 0;
    for (size_t i = 0; i < addrs.size(); ++i) {
        found += ourLines[i] != 0;
        // An address without an answer counts as a difference, so cut-off output from addr2line
        // cannot pass. All differences are counted but only the first five are printed.
        if (i >= theirLines.size() || ourLines[i] != theirLines[i]) {
            if (differ++ < 5)
                std::printf("0x%x: kelmor line %lu, addr2line line %lu\n", addrs[i], ourLines[i],
                            i < theirLines.size() ? theirLines[i] : 0ul);
        }
    }
    std::printf("program: %s (%zu functions, %zu bytes of debug information)\n", program.c_str(), ranges.size(),
                bytes.size());
    std::printf("load and map: %.3f ms per image\n", 1000 * Seconds(t0, t1) / loads);
    std::printf("%zu addresses, %zu with a line; %zu lines differ from addr2line's\n", addrs.size(), found, differ);
    std::string what = std::to_string(addrs.size()) + " lookups, load included";
    bench::PrintPairs(what.c_str(), "kelmor", "addr2line", t);
    return chars == 0 || differ != 0 || !t.ok;
}
