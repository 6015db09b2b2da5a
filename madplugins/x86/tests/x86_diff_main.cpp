// kivvet-diff: compares the x86 decoder with libopcodes or capstone over the
// executable sections of ELF32 files, at the oracle's instruction boundaries.
//   kivvet-diff [--capstone] [--16] [--stride N] [--examples N] [--exhaustive]
//               [--random COUNT SEED] [file...]   (options apply to what follows)
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "madplugins/x86/tests/x86_compare.h"
#include "madplugins/x86/x86_decode.h"

int main(int argc, char **argv) {
    x86cmp::Oracle oracle = x86cmp::Oracle::Opcodes;
    bool code32 = true;
    unsigned stride = 1, examples = 40;
    x86cmp::Tally tally;
    x86::DisasmStartup();
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--capstone") oracle = x86cmp::Oracle::Capstone;
        else if (a == "--16") code32 = false;
        else if (a == "--stride" && i + 1 < argc) stride = static_cast<unsigned>(atoi(argv[++i]));
        else if (a == "--exhaustive") x86cmp::Exhaustive(oracle, code32, tally);
        else if (a == "--random" && i + 2 < argc) {
            uint64_t n = strtoull(argv[i + 1], nullptr, 10), seed = strtoull(argv[i + 2], nullptr, 10);
            i += 2;
            x86cmp::Random(oracle, code32, n, seed, tally);
        }
        else if (a == "--examples" && i + 1 < argc) examples = static_cast<unsigned>(atoi(argv[++i]));
        else {
            std::vector<x86cmp::Section> secs;
            std::string err;
            if (!x86cmp::ReadElfText(a, secs, err)) {
                fprintf(stderr, "kivvet-diff: %s\n", err.c_str());
                return 2;
            }
            for (auto &s : secs) x86cmp::SweepSection(oracle, code32, s, stride, tally);
        }
    }
    printf("%s", tally.report(examples).c_str());
    for (auto &[why, n] : tally.explainedBy) printf("  explained %llu  %s\n", (unsigned long long)n, why.c_str());
    return tally.mismatches ? 1 : 0;
}
