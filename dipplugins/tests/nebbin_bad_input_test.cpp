// Bad CodeView information: every truncation of a produced file, and random
// corruptions of it, load or fail with a status, and every common query
// afterwards answers (under the sanitizers: no overread, no crash, no hang).
#include <gtest/gtest.h>

#include <string>

#include "dipplugins/tests/nebbin_exercise.h"
#include "dipplugins/tests/test_host.h"

namespace {

std::vector<uint8_t> Produced() { return testhost::ReadFile(testhost::BuildDir() + "/m32/kelmor_scopes.cv"); }

// The block without its trailer, cut at n bytes, with a fresh trailer: the
// reader finds a block that ends early everywhere.
std::vector<uint8_t> CutBlock(const std::vector<uint8_t> &file, size_t n) {
    std::vector<uint8_t> out(file.begin(), file.begin() + static_cast<long>(n));
    uint32_t d = static_cast<uint32_t>(n + 8);
    out.insert(out.end(), {'N', 'B', '0', '9'});
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(d >> (8 * i)));
    return out;
}

TEST(NebbinBadInput, TheProducedFileLoadsAndAnswers) {
    std::vector<uint8_t> file = Produced();
    ASSERT_GT(file.size(), 1000u);
    EXPECT_EQ(nbexercise::LoadAndAsk(file), 0);
}

uint32_t Get32(const std::vector<uint8_t> &b, size_t at) { return bytes::get32(b.data() + at); }
void Put32(std::vector<uint8_t> &b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
}

// The statuses of the locating and loading steps for damaged headers.
TEST(NebbinBadInput, DamagedHeadersGiveTheirStatus) {
    std::vector<uint8_t> file = Produced();
    ASSERT_GT(file.size(), 1000u);
    size_t dir = Get32(file, 4); // the block starts the file
    struct Case {
        const char *what;
        void (*damage)(std::vector<uint8_t> &f, size_t dir);
        uint16_t status;
    } cases[] = {
        {"no trailer", [](std::vector<uint8_t> &f, size_t) { f[f.size() - 8] = 'X'; }, 1},
        {"no signature at the block's start", [](std::vector<uint8_t> &f, size_t) { f[0] = 'X'; }, 1},
        {"a trailer reaching before the file", [](std::vector<uint8_t> &f, size_t) { Put32(f, f.size() - 4, 0x7FFFFFFF); },
         0x400C},
        {"a directory header of another size", [](std::vector<uint8_t> &f, size_t d) { f[d] = 12; }, 0x4010},
        {"directory entries of another size", [](std::vector<uint8_t> &f, size_t d) { f[d + 2] = 16; }, 0x4010},
        {"a directory running past the file", [](std::vector<uint8_t> &f, size_t d) { Put32(f, d + 4, 0x1000); }, 0x400A},
        {"no segment map", [](std::vector<uint8_t> &f, size_t d) {
             for (uint32_t i = 0, n = Get32(f, d + 4); i < n; ++i)
                 if (f[d + 16 + 12 * i] == 0x2D && f[d + 17 + 12 * i] == 0x01) f[d + 16 + 12 * i] = 0x2E;
         }, 0x4010},
    };
    for (const Case &c : cases) {
        std::vector<uint8_t> bad = file;
        c.damage(bad, dir);
        EXPECT_EQ(nbexercise::LoadAndAsk(bad), c.status) << c.what;
    }
}

TEST(NebbinBadInput, EveryTruncationLoadsOrFails) {
    std::vector<uint8_t> file = Produced();
    ASSERT_GT(file.size(), 1000u);
    size_t block = file.size() - 8;
    int loaded = 0;
    for (size_t n = 0; n <= file.size(); ++n) {
        std::vector<uint8_t> cut(file.begin(), file.begin() + static_cast<long>(n));
        uint16_t st = nbexercise::LoadAndAsk(cut);
        EXPECT_TRUE(st == 0 || st == 1 || (st & 0x4000)) << n;
        if (n <= block) {
            st = nbexercise::LoadAndAsk(CutBlock(file, n));
            EXPECT_TRUE(st == 0 || st == 1 || (st & 0x4000)) << n;
            loaded += st == 0;
        }
    }
    // The directory sits at the block's end: only whole blocks load.
    EXPECT_GE(loaded, 1);
}

TEST(NebbinBadInput, RandomCorruptionsLoadOrFail) {
    std::vector<uint8_t> file = Produced();
    ASSERT_GT(file.size(), 1000u);
    uint32_t seed = 12345;
    auto next = [&] { return seed = seed * 1103515245u + 12345u, seed >> 8; };
    int loaded = 0;
    for (int round = 0; round < 3000; ++round) {
        std::vector<uint8_t> bad = file;
        int changes = 1 + static_cast<int>(next() % 8);
        for (int i = 0; i < changes; ++i) {
            size_t at = next() % bad.size();
            switch (next() % 3) {
            case 0: bad[at] = static_cast<uint8_t>(next()); break;
            case 1: bad[at] ^= static_cast<uint8_t>(1u << (next() % 8)); break;
            default: bad[at] = (next() & 1) ? 0xFF : 0x00; break;
            }
        }
        uint16_t st = nbexercise::LoadAndAsk(bad);
        EXPECT_TRUE(st == 0 || st == 1 || (st & 0x4000)) << round;
        loaded += st == 0;
    }
    EXPECT_GT(loaded, 1000); // most corruptions leave a loadable directory
}

// Files the fuzz target found where an answer read a page run that a later
// read in the same answer had given back (the address hash of the publics,
// an array's element): under the sanitizers they load and answer cleanly.
TEST(NebbinBadInput, PagesGivenBackAreNotReadAgain) {
    std::string corpus = std::string(SUITE_SOURCE_DIR) + "/dipplugins/tests/fuzz/nebbin_corpus/";
    for (const char *name : {"freed-run-address-hash", "freed-run-array-element"}) {
        std::vector<uint8_t> file = testhost::ReadFile(corpus + name);
        ASSERT_GT(file.size(), 1000u) << name;
        uint16_t st = nbexercise::LoadAndAsk(file);
        EXPECT_TRUE(st == 0 || st == 1 || (st & 0x4000)) << name;
    }
}

// The other images of a program are asked without a scope (after the
// program ended, for example): only their global tables answer.
TEST(NebbinBadInput, LookupsAndWalksWithoutAScope) {
    nbexercise::MemoryHost host;
    host.file = Produced();
    kelmor::Host table = host.Table();
    nebbin::Reader reader(table);
    uint8_t image[nebbin::kImagePartSize] = {};
    ASSERT_EQ(reader.LoadInfo(0, image), 0);
    kelmor::LookupRequest q;
    q.name = "total";
    q.name_length = 5;
    q.flags = 2;
    for (uint8_t kind : {0, 1, 3, 4}) {
        host.symbols.clear();
        EXPECT_EQ(reader.LookupSym(image, kind, nullptr, q, nullptr), nebbin::kExact) << int{kind};
        EXPECT_FALSE(host.symbols.empty());
    }
    q.module = 1; // a request for one module names none of the global tables'
    EXPECT_EQ(reader.LookupSym(image, 1, nullptr, q, nullptr), nebbin::kNotFound);
    uint8_t scratch[nebbin::kSymbolPartSize];
    for (uint8_t kind : {0, 1, 2, 3})
        EXPECT_EQ(reader.WalkSymList(image, kind, nullptr, [](void *, uint8_t, const uint8_t *) -> int { return 1; },
                                     scratch, nullptr),
                  0)
            << int{kind};
    reader.UnloadInfo(image);
}

} // namespace
