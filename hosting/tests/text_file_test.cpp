// The text-file reader's cost per line: a line it has passed once is one
// buffer fill away however far into the file it lies, and without memory
// for its line starts it still reads every line right.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "hosting/text_file.h"

namespace {

// One file in memory; every read and every allocation is counted.
struct MemoryFile {
    std::string text;
    uint32_t at = 0;
    int reads = 0;
    int allocations_left = 1000;
};
MemoryFile g_file;

const TextFileAccess kMemoryAccess = {
    [](const char *) -> int32_t { return 1; },
    [](int32_t, void *buffer, size_t length) -> long {
        ++g_file.reads;
        size_t n = std::min(length, g_file.text.size() - g_file.at);
        std::memcpy(buffer, g_file.text.data() + g_file.at, n);
        g_file.at += static_cast<uint32_t>(n);
        return static_cast<long>(n);
    },
    [](int32_t, uint32_t offset, int method) -> uint32_t {
        uint32_t size = static_cast<uint32_t>(g_file.text.size());
        g_file.at = method == 0 ? offset : method == 1 ? g_file.at + offset : size + offset;
        if (g_file.at > size) g_file.at = size;
        return g_file.at;
    },
    [](int32_t) {},
    [](int32_t) { return false; },
    [](size_t size) -> void * { return g_file.allocations_left-- > 0 ? std::malloc(size) : nullptr; },
    [](void *block) { std::free(block); },
};

std::string Lines(uint32_t count) {
    std::string text;
    for (uint32_t i = 1; i <= count; ++i) text += "int line_" + std::to_string(i) + " = " + std::to_string(i) + ";\n";
    return text;
}

std::string Read(TextFile *f, uint32_t line) {
    char buffer[256];
    long n = FileTextReadLine(f, line, 0, buffer, sizeof buffer);
    return n < 0 ? "<none>" : std::string(buffer, static_cast<size_t>(n));
}

std::string Expected(uint32_t line) { return "int line_" + std::to_string(line) + " = " + std::to_string(line) + ";"; }

TEST(TextFile, ALineReadBeforeIsOneFillAwayWhereverItLies) {
    g_file = MemoryFile{Lines(20000)};
    TextFile *f = TextFileOpen(kMemoryAccess, "big.c", 0, 0);
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(Read(f, 10000), Expected(10000));
    // Stops alternating between an early and a late line, as stepping
    // between two routines does: each costs at most one fill.
    for (uint32_t line : {10u, 10000u, 11u, 9999u, 1u, 10001u}) {
        int before = g_file.reads;
        EXPECT_EQ(Read(f, line), Expected(line));
        EXPECT_LE(g_file.reads - before, 1) << "line " << line;
    }
    EXPECT_EQ(Read(f, 20000), Expected(20000));
    EXPECT_EQ(Read(f, 20001), "<none>");
    int before = g_file.reads;
    EXPECT_EQ(Read(f, 15000), Expected(15000));
    EXPECT_LE(g_file.reads - before, 1);
    FileTextClose(f);
}

TEST(TextFile, WithoutMemoryForLineStartsEveryLineIsStillRight) {
    // The record, the name and the first line starts, then no more memory.
    g_file = MemoryFile{Lines(3000)};
    g_file.allocations_left = 3;
    TextFile *f = TextFileOpen(kMemoryAccess, "big.c", 0, 0);
    ASSERT_NE(f, nullptr);
    for (uint32_t line : {2999u, 5u, 1500u, 257u, 256u, 3000u, 1u})
        EXPECT_EQ(Read(f, line), Expected(line)) << "line " << line;
    EXPECT_EQ(Read(f, 3001), "<none>");
    FileTextClose(f);
    // No memory for the record at all: no file.
    g_file.allocations_left = 0;
    EXPECT_EQ(TextFileOpen(kMemoryAccess, "big.c", 0, 0), nullptr);
}

}  // namespace
