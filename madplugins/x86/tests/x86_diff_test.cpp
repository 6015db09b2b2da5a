// The differential test: our decoder against libopcodes (objdump's own
// decoder, Intel syntax) instruction by instruction, after the documented
// normalisation in x86_compare.cpp. Every difference must be explained.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "madplugins/x86/tests/x86_compare.h"
#include "madplugins/x86/x86_decode.h"

namespace {

std::string BuildDir() {
    const char *k = getenv("KELMOR");
    return k ? k : ".";
}

void ExpectNoUnexplained(const x86cmp::Tally &t) {
    EXPECT_EQ(t.mismatches, 0u) << t.report(30);
    EXPECT_GT(t.compared, 0u);
}

void SweepFile(const std::string &path, bool code32, x86cmp::Oracle oracle = x86cmp::Oracle::Opcodes) {
    std::vector<x86cmp::Section> secs;
    std::string err;
    ASSERT_TRUE(x86cmp::ReadElfText(path, secs, err)) << err;
    x86cmp::Tally t;
    for (auto &s : secs) x86cmp::SweepSection(oracle, code32, s, 1, t);
    ExpectNoUnexplained(t);
}

class KivvetDiff : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(x86::DisasmStartup(), 0); }
};

TEST_F(KivvetDiff, WholeThirtyTwoBitCLibrary) {
    const char *libc = "/lib32/libc.so.6";
    if (!std::filesystem::exists(libc)) GTEST_SKIP() << "libc6-i386 not installed";
    SweepFile(libc, true);
}

// Every form family of the table, assembled by gas as 32- and 16-bit code,
// and compiler output for 16-bit code, x87, SSE3 and 3DNow!.
TEST_F(KivvetDiff, CompiledCorpus) {
    const std::string dir = BuildDir() + "/kivvet-corpus/";
    struct { const char *file; bool code32; } corpus[] = {
        {"forms32.o", true}, {"forms16.o", false}, {"c16.o", false}, {"c387.o", true},
        {"csse3.o", true}, {"c3dnow.o", true},
    };
    for (auto &c : corpus) {
        SCOPED_TRACE(c.file);
        SweepFile(dir + c.file, c.code32);
    }
}

// Every first two bytes, 0F xx ModRM with and without 66/F2/F3, the escapes
// with every ModRM and every 3DNow! suffix, in both code sizes.
TEST_F(KivvetDiff, ExhaustiveOpcodeBytes) {
    for (bool code32 : {true, false}) {
        x86cmp::Tally t;
        x86cmp::Exhaustive(x86cmp::Oracle::Opcodes, code32, t);
        ExpectNoUnexplained(t);
    }
}

TEST_F(KivvetDiff, RandomSequences) {
    for (bool code32 : {true, false}) {
        x86cmp::Tally t;
        x86cmp::Random(x86cmp::Oracle::Opcodes, code32, 250000, 7, t);
        ExpectNoUnexplained(t);
    }
}

}  // namespace
