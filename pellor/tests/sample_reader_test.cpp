// The sample-file reader on generated files: what it builds from good
// records, and a clear refusal of every bad or cut file.
#include <random>

#include "pellor/tests/prof_fixture.h"
#include "pellor/tests/sample_builder.h"

namespace {

// Runs generated files through LoadSampleFile and checks either the SampleFile it builds or the
// exact text it prints. Each test fills a Builder, writes it into the test's own temporary folder
// and calls Load, which captures standard output around the call. Results are read through the
// globals g_current_sample and g_sample_ring, and the fixture's TearDown releases the open files,
// so one test's files do not reach the next. The initializer registers the plug-in environment
// before the tests run, and GoogleTest owns and deletes it.
[[maybe_unused]] ::testing::Environment *const kPlugins =
    ::testing::AddGlobalTestEnvironment(new prof_test::PluginEnvironment);

using prof_test::ProfTest;
using sample_builder::Builder;

const TargetAddress kCode{0x8049000, 0x23};

std::vector<TargetAddress> Repeat(TargetAddress a, size_t n) { return std::vector<TargetAddress>(n, a); }

class SampleReader : public ProfTest {};

TEST_F(SampleReader, ReadsRecordsIntoTheSampleFile) {
    Builder b;
    b.Info(1000);
    b.CodeLoad(true, Path("prog"), 1234);
    // Maps carry no image of their own: they go to the code load before them, here the main
    // program, which is why both are expected in images[2].
    b.Map({0x1000, 2}, {0x8049000, 0x23});
    b.Map({0x9000, 2}, {0x8051000, 0x23});
    b.Mark(5, 1, kCode, "here");
    b.Raw(0, 9, {1, 2, 3});        // a call-graph record is passed over
    b.Raw(0, 12, {});              // so is a kind without meaning
    // Fills ticks 0 to 4094, so the next record has to start at exactly 4095 to continue the
    // thread without a gap.
    b.Samples(0, 1, Repeat(kCode, 4095));
    b.Samples(4095, 1, Repeat({0x8049010, 0x23}, 1));  // contiguous: the same thread's second block
    b.Samples(4096, 2, Repeat(kCode, 3));
    b.Finish();
    ASSERT_TRUE(b.WriteTo(Path("a.smp")));
    std::string printed;
    ASSERT_TRUE(Load(Path("a.smp"), printed)) << printed;
    SampleFile &f = *g_current_sample;
    EXPECT_EQ(f.period_us, 1000u);
    // 4095 + 1 from thread 1 and 3 from thread 2.
    EXPECT_EQ(f.total_samples, 4099u);
    EXPECT_EQ(f.machine.arch, 1);
    EXPECT_EQ(f.machine.cpu, 6);
    ASSERT_EQ(f.images.size(), 3u);
    EXPECT_EQ(f.images[0]->name, "***Unknown_Image");
    EXPECT_EQ(f.images[1]->name, "***Gathered_Images");
    EXPECT_EQ(f.images[2]->flags & kImageMain, kImageMain);
    EXPECT_EQ(f.images[2]->time_stamp, 1234u);
    ASSERT_EQ(f.images[2]->maps.size(), 2u);
    EXPECT_EQ(f.images[2]->maps[1].mapped.offset, 0x9000u);
    EXPECT_EQ(f.images[2]->maps[1].length, 0xFFFFu);
    ASSERT_EQ(f.marks.size(), 1u);
    EXPECT_EQ(f.marks[0].name, "here");
    EXPECT_EQ(f.marks[0].tick, 5u);
    ASSERT_EQ(f.threads.size(), 2u);
    ThreadSamples &t1 = *f.threads[0];
    EXPECT_EQ(t1.start, 0u);
    EXPECT_EQ(t1.end, 4096u);
    EXPECT_EQ(t1.blocks.size(), 2u);  // 4095 fill one block; the 4096th opens a second
    // Slots are looked up by tick, across blocks: 4095 is the first slot of the second block, and
    // the differing offset 0x8049010 proves that the right one was reached.
    EXPECT_EQ(SampleSlot(t1, 4095).offset, 0x8049010u);
    ThreadSamples &t2 = *f.threads[1];
    EXPECT_EQ(t2.thread, 2);
    EXPECT_EQ(t2.start, 4096u);
    // The end is one past the last tick: three samples from 4096 take 4096, 4097 and 4098.
    EXPECT_EQ(t2.end, 4099u);
    // The program is not on disk: the main image is reported missing, and
    // every sample stays countable.
    EXPECT_NE(printed.find("Cannot find the image '" + Path("prog") + "'"), std::string::npos);
    EXPECT_EQ(f.images[2]->file_flags & kImageFileMissing, kImageFileMissing);
    EXPECT_EQ(f.images[2]->samples, 4099u);
}

TEST_F(SampleReader, OlderVersionsUseTheBuiltInMachineAndEarlyMapsGoToTheUnknownImage) {
    Builder b;
    b.minor = 1;
    // The record itself says cpu 6 and architecture 7, so the cpu 3 and architecture 1 expected
    // below can only come from the built-in description.
    b.Info(55000, 7);
    // No code load comes before this map, so it lands in images[0], the unknown image. With no
    // samples in the file, that image still counts as empty.
    b.Map({0x10, 1}, {0x20, 0x23});
    b.Finish();
    ASSERT_TRUE(b.WriteTo(Path("old.smp")));
    std::string printed;
    ASSERT_TRUE(Load(Path("old.smp"), printed)) << printed;
    SampleFile &f = *g_current_sample;
    EXPECT_EQ(f.total_samples, 0u);
    EXPECT_EQ(f.machine.cpu, 3);
    EXPECT_EQ(f.machine.fpu, 3);
    EXPECT_EQ(f.machine.arch, 1);
    EXPECT_EQ(f.images[0]->maps.size(), 1u);
    EXPECT_TRUE(f.aggregates.empty());
    EXPECT_EQ(f.images[0]->flags & kImageEmpty, kImageEmpty);
}

// One bad file per row; each is refused with its text and leaves no file open.
struct BadFile {
    const char *what;
    // A plain function pointer, so the lambdas in the table cannot capture anything; the test's
    // folder is handed in as `dir` for the rows that need a path.
    void (*build)(Builder &b, const std::string &dir);
    // Used as a printf format with the file's path as its one argument, so it must hold exactly
    // one %s.
    const char *message;
};

// Each row bends one thing and keeps the rest well formed, so that its message can be tied to that
// fault. The lengths 0 and 7 are both below the 8 bytes of a prefix. A record without its NUL also
// has a length one smaller, so length and bytes still agree. In the row of overlapping ticks, the
// first block holds 10 and 11 and the second starts at 5. The last row writes its trailer by hand
// because Trailer always gives the true first record.
const BadFile kBadFiles[] = {
    {"no trailer", [](Builder &b, const std::string &) { b.Info(); b.End(); }, "'%s' is not a valid sample file"},
    {"wrong signature", [](Builder &b, const std::string &) { b.signature = 0xDEEE; b.Info(); b.Finish(); },
     "'%s' is not a valid sample file"},
    {"major version 3", [](Builder &b, const std::string &) { b.major = 3; b.Info(); b.Finish(); },
     "'%s' is an incompatible sample file"},
    {"version 2.3", [](Builder &b, const std::string &) { b.minor = 3; b.Info(); b.Finish(); },
     "'%s' is an incompatible sample file"},
    {"record of length 0", [](Builder &b, const std::string &) { b.Info(); b.Prefix(0, 0, 4); b.Finish(); },
     "An error occured while accessing '%s'"},
    {"record of length 7", [](Builder &b, const std::string &) { b.Info(); b.Prefix(0, 7, 12); b.Finish(); },
     "An error occured while accessing '%s'"},
    {"tick below its thread's start",
     [](Builder &b, const std::string &) { b.Info(); b.Samples(10, 1, Repeat(kCode, 2)); b.Samples(5, 1, Repeat(kCode, 2)); b.Finish(); },
     "'%s' is not a valid sample file"},
    {"tick gap of 2^31",
     [](Builder &b, const std::string &) { b.Info(); b.Samples(0, 1, Repeat(kCode, 2)); b.Samples(0x80000000u, 1, Repeat(kCode, 2)); b.Finish(); },
     "'%s' is not a valid sample file"},
    {"mark without its NUL",
     [](Builder &b, const std::string &) { b.Info(); b.Mark(0, 1, kCode, "cut", false); b.Finish(); },
     "An error occured while accessing '%s'"},
    {"path without its NUL",
     [](Builder &b, const std::string &dir) { b.Info(); b.CodeLoad(true, dir + "/p", 0, false); b.Finish(); },
     "An error occured while accessing '%s'"},
    {"samples record without its thread",
     [](Builder &b, const std::string &) { b.Info(); b.Raw(0, 1, {}); b.Finish(); },
     "An error occured while accessing '%s'"},
    {"record running past the file",
     [](Builder &b, const std::string &) { b.Info(); b.Prefix(0, 60000, 12); b.Trailer(); },
     "An error occured while accessing '%s'"},
    {"first record beyond the end",
     [](Builder &b, const std::string &) { b.Info(); b.End(); b.Put16(0xDEED), b.Put8(2), b.Put8(2), b.Put32(1u << 30); },
     "An error occured while accessing '%s'"},
};

TEST_F(SampleReader, RefusesEveryBadFileWithItsText) {
    for (const BadFile &row : kBadFiles) {
        Builder b;
        row.build(b, dir.string());
        std::string path = Path("bad.smp");
        ASSERT_TRUE(b.WriteTo(path));
        std::string printed;
        EXPECT_FALSE(Load(path, printed)) << row.what;
        char expected[512];
        std::snprintf(expected, sizeof expected, row.message, path.c_str());
        // Compares the whole output, so a second message or a stray line fails the row as well.
        EXPECT_EQ(printed, std::string(expected) + "\n") << row.what;
        // No row may leave a file in the ring, or the check would fail for the rows after it too.
        EXPECT_EQ(g_sample_ring, nullptr) << row.what;
    }
    // A missing file cannot be a row of the table, since each row is written to disk before it is
    // loaded.
    std::string printed;
    EXPECT_FALSE(Load(Path("none.smp"), printed));
    EXPECT_EQ(printed, "Cannot open sample file: " + Path("none.smp") + "\n");
}

// A file that failed to load leaves the files already open as they were.
TEST_F(SampleReader, AFailedLoadKeepsTheOpenFiles) {
    Builder good;
    good.Info();
    good.Samples(0, 1, Repeat(kCode, 3));
    good.Finish();
    ASSERT_TRUE(good.WriteTo(Path("good.smp")));
    std::string printed;
    ASSERT_TRUE(Load(Path("good.smp"), printed));
    // Kept only to compare with later; the ring still owns the file, and TearDown releases it.
    SampleFile *first = g_sample_ring;
    Builder bad;
    // Lacks a trailer, so it is refused like the first row of the bad files.
    bad.Info();
    bad.End();
    ASSERT_TRUE(bad.WriteTo(Path("bad.smp")));
    EXPECT_FALSE(Load(Path("bad.smp"), printed));
    EXPECT_EQ(g_sample_ring, first);
    // Together with the check above, this shows that no half-read entry was linked before or after
    // the good file.
    EXPECT_EQ(first->next, nullptr);
}

// Every cut of a good file, and random bytes written over it, end in a load
// or a clear refusal: never a crash, an overread or a hang.
TEST_F(SampleReader, CutAndCorruptedFilesAreRefusedCleanly) {
    Builder b;
    b.Info();
    b.CodeLoad(true, Path("prog"));
    b.Map({0x1000, 2}, {0x8049000, 0x23});
    b.Mark(1, 1, kCode, "m");
    b.Samples(0, 1, Repeat(kCode, 20));
    b.Samples(20, 2, Repeat({0x8049004, 0x23}, 20));
    b.Finish();
    std::string path = Path("cut.smp");
    // Starts with an empty file and stops one byte short of the whole, because the full length
    // would load and break the expectation of a refusal.
    for (size_t n = 0; n < b.out.size(); ++n) {
        Builder cut = b;
        cut.out.resize(n);
        ASSERT_TRUE(cut.WriteTo(path));
        std::string printed;
        EXPECT_FALSE(Load(path, printed)) << n;
        // A refusal must also say something; returning false in silence is a failure here.
        EXPECT_FALSE(printed.empty()) << n;
    }
    // The fixed seed gives the same 300 files on each run, so a failing round can be repeated.
    std::mt19937 random(7);
    for (int round = 0; round < 300; ++round) {
        Builder bent = b;
        // The last 8 bytes, the trailer, are left out of the range. Signature, version and
        // first-record offset stay good, so the damage falls on the header text and the records.
        // The four positions may coincide, and a byte may be replaced by its own value, so some
        // rounds change less.
        for (int k = 0; k < 4; ++k)
            bent.out[random() % (bent.out.size() - 8)] = static_cast<uint8_t>(random());
        ASSERT_TRUE(bent.WriteTo(path));
        std::string printed;
        // Either outcome is accepted, as a changed sample address, for example, can still make a
        // loadable file. Files that do load are released at once, so that they do not pile up in
        // the ring over the rounds.
        if (Load(path, printed)) ReleaseAllSampleFiles();
    }
}

}  // namespace

