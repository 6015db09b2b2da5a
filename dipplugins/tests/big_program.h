// What the readers' tests on the generated 32-bit program share: the
// program with its functions as nm lists them, addresses spread over the
// function bodies, and the module names a reader walks.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "dipplugins/tests/test_host.h"

namespace testhost {

class BigProgram : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        program_ = BuildDir() + "/m32/kelmor_big";
        functions_ = NmFunctions(program_);
        code_segment_ = CodeSegmentNumber(program_);
    }
    static inline std::string program_;
    static inline std::vector<NmSymbol> functions_;
    static inline uint16_t code_segment_ = 1;
    static AddressRecord At(uint32_t a) { return AddressRecord{a, code_segment_, 0}; }
};

// `per_function` pseudo-random addresses inside each function's body from
// `seed` (after the function's start itself with `with_start`).
inline std::vector<uint32_t> SpreadAddresses(const std::vector<NmSymbol> &functions, uint32_t seed, int per_function,
                                             bool with_start) {
    std::vector<uint32_t> addrs;
    for (const NmSymbol &f : functions) {
        if (with_start) addrs.push_back(f.addr);
        for (int k = 0; k < per_function; ++k) {
            seed = seed * 1103515245u + 12345u;
            addrs.push_back(f.addr + (seed >> 8) % f.size);
        }
    }
    return addrs;
}

// How often each module name stands in the reader's module walk.
template <class Loaded>
std::map<std::string, int> ModuleNames(Loaded &l) {
    std::map<std::string, int> names;
    struct Ctx {
        Loaded *l;
        std::map<std::string, int> *names;
    } ctx{&l, &names};
    l.reader.WalkModules(l.image, [](void *d, uint16_t m) {
        auto *c = static_cast<Ctx *>(d);
        ++(*c->names)[c->l->ModName(m)];
        return 0;
    }, &ctx);
    return names;
}

} // namespace testhost
