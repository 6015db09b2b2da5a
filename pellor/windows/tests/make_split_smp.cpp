// Writes the split program's sample file for the window tests: 300 samples
// in work_a, 100 in work_b and in lib_work, 5 in main and 3 at an address
// no image covers, placed at the addresses nm gives.
//   make_split_smp <program> <library> <out.smp> [samples]
// With a sample count, that many samples are spread over the program's
// routines in the same proportions, the rest in work_a (for the benchmark).
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "pellor/tests/prog_oracles.h"
#include "pellor/tests/sample_builder.h"

namespace {

constexpr uint16_t kSelector = 0x23;
constexpr uint32_t kProgramBase = 0x56555000;
constexpr uint32_t kLibraryBase = 0xf7f00000;
constexpr uint32_t kNowhere = 0x10;
constexpr size_t kPerRecord = 10000;

struct Share {
    bool library;
    const char *routine;
    uint32_t samples;
};
constexpr Share kShares[] = {{false, "work_a", 300}, {false, "work_b", 100}, {true, "lib_work", 100}, {false, "main", 5}};
constexpr uint32_t kNowhereSamples = 3;
constexpr uint32_t kBaseTotal = 508;

}  // namespace

int main(int argc, char **argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: make_split_smp program library out.smp [samples]\n");
        return 2;
    }
    std::string program = argv[1], library = argv[2];
    uint64_t wanted = argc > 4 ? std::strtoull(argv[4], nullptr, 10) : kBaseTotal;
    auto program_syms = prof_test::NmCode(program);
    auto library_syms = prof_test::NmCode(library);
    std::vector<TargetAddress> samples;
    // What the proportions leave over goes to the first routine, so the
    // file holds exactly the number asked for.
    uint64_t placed = wanted * kNowhereSamples / kBaseTotal;
    for (const Share &s : kShares) placed += wanted * s.samples / kBaseTotal;
    for (const Share &s : kShares) {
        auto &syms = s.library ? library_syms : program_syms;
        auto it = syms.find(s.routine);
        if (it == syms.end()) {
            std::fprintf(stderr, "no %s\n", s.routine);
            return 1;
        }
        uint32_t base = s.library ? kLibraryBase : kProgramBase;
        uint64_t n = wanted * s.samples / kBaseTotal + (&s == kShares ? wanted - placed : 0);
        for (uint64_t i = 0; i < n; ++i)
            samples.push_back({static_cast<uint32_t>(base + it->second.start + (i % 6) * (it->second.size / 8)), kSelector});
    }
    for (uint64_t i = 0; i < wanted * kNowhereSamples / kBaseTotal; ++i) samples.push_back({kNowhere, kSelector});
    sample_builder::Builder b;
    b.Info(1000);
    b.CodeLoad(true, program);
    b.Map({0, prof_test::CodeSegmentNumber(program)}, {kProgramBase, kSelector});
    b.CodeLoad(false, library);
    b.Map({0, prof_test::CodeSegmentNumber(library)}, {kLibraryBase, kSelector});
    for (size_t at = 0; at < samples.size(); at += kPerRecord) {
        size_t end = std::min(samples.size(), at + kPerRecord);
        b.Samples(static_cast<uint32_t>(at), 1, std::vector<TargetAddress>(samples.begin() + static_cast<long>(at), samples.begin() + static_cast<long>(end)));
    }
    b.Finish();
    return b.WriteTo(argv[3]) ? 0 : 1;
}
