// The writer's bytes, its counts and its behaviour when the file cannot grow.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "sampler/sample_check.h"
#include "sampler/sample_file.h"

namespace {

// Writes sample files through the writer's calls and checks the result, once byte by byte and
// otherwise through CheckSampleFile. Each test follows the same order on one SampleWriterState:
// start the file, add records, then finish it, which settles the final tick and the totals. Two
// tests lower the process's file-size limit to make writes fail at a chosen offset, and must
// restore it before reading the results.
std::string TempName(const char *stem) {
    return (std::filesystem::temp_directory_path() / (std::string(stem) + std::to_string(getpid()) + ".smp")).string();
}

std::vector<uint8_t> FileBytes(const std::string &name) {
    std::vector<uint8_t> b;
    EXPECT_TRUE(ReadWholeFile(name, b));
    return b;
}

// Reads the tick through the context pointer, so a test moves time forward by assigning to its own
// variable.
uint32_t FixedTick(void *context) { return *static_cast<uint32_t *>(context); }

void Put(std::vector<uint8_t> &v, std::initializer_list<int> bytes) {
    for (int b : bytes) v.push_back(static_cast<uint8_t>(b));
}

TEST(SampleWriter, WritesEveryRecordByteForByte) {
    std::string name = TempName("smp_golden");
    SampleWriterState w;
    uint32_t tick = 0;
    w.read_tick = FixedTick;
    w.tick_context = &tick;
    WriteSampleFileStart(w, name, 1000);
    WriteSampleCodeLoad(w, kSampleMainCodeLoad, "/nonexistent/p", {0, 0});
    WriteSampleAddressMap(w, {0x1000, 2}, {0x56601000, 0x23});
    uint8_t entries[12] = {0x10, 0x20, 0x60, 0x56, 0x23, 0, 0x14, 0x20, 0x60, 0x56, 0x23, 0};
    AddSampleEntries(w, entries, 2, 0);
    // Flushed while the tick is still 0, which is the time the expected sample block carries.
    FlushSampleBuffers(w);
    tick = 2;
    WriteSampleMark(w, "m", {0x56601234, 0x23});
    tick = 5;
    ASSERT_EQ(FinishSampleFile(w), FinishStatus::Ok);

    std::vector<uint8_t> want(kSampleHeaderText, kSampleHeaderText + 34);
    // Info: final tick 5, length 100, kind 0, period 1000, x86 description, counts.
    Put(want, {5, 0, 0, 0, 100, 0, 0, 0, 0xe8, 3, 0, 0, 0, 0, 0, 0, 0, 12, 1, 0});
    // One pair per record kind, 0 to 9: number of records, then their bytes. The info record does
    // not count itself, and the end record counts as one record of 0 bytes although it takes 8 in
    // the file.
    uint32_t counts[10][2] = {{0, 0}, {1, 22}, {1, 18}, {0, 0}, {0, 0}, {1, 20}, {1, 33}, {1, 0}, {0, 0}, {0, 0}};
    for (auto &c : counts)
        for (uint32_t v : c) Put(want, {int(v & 0xff), int(v >> 8), 0, 0});
    // Main code load: tick 0, length 19 + 14, kind 6, mtime 0 (no such file), address 0:0, path.
    Put(want, {0, 0, 0, 0, 33, 0, 6, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    for (char ch : std::string("/nonexistent/p")) want.push_back(static_cast<uint8_t>(ch));
    want.push_back(0);
    // Length 20 is an 8-byte record head plus two 6-byte addresses, each a little-endian 32-bit
    // offset and a 16-bit segment.
    Put(want, {0, 0, 0, 0, 20, 0, 5, 0, 0, 0x10, 0, 0, 2, 0, 0, 0x10, 0x60, 0x56, 0x23, 0});
    // Length 22 is the 8-byte head, a 2-byte field and two 6-byte entries.
    Put(want, {0, 0, 0, 0, 22, 0, 1, 0, 1, 0});
    want.insert(want.end(), entries, entries + 12);
    Put(want, {2, 0, 0, 0, 18, 0, 2, 0, 0x34, 0x12, 0x60, 0x56, 0x23, 0, 1, 0, 'm', 0});
    Put(want, {0, 0, 0, 0, 8, 0, 7, 0});
    // The closing 8 bytes end in 34, the offset of the info record right after the header text.
    Put(want, {0xed, 0xde, 2, 2, 34, 0, 0, 0});
    EXPECT_EQ(FileBytes(name), want);
    std::remove(name.c_str());
}

TEST(SampleWriter, RunWithoutSamplesIsStillWhole) {
    std::string name = TempName("smp_empty");
    SampleWriterState w;
    WriteSampleFileStart(w, name, 55000);
    WriteSampleCodeLoad(w, kSampleCodeLoad, "/lib/ld-linux.so.2", {0, 0});
    WriteSampleAddressMap(w, {0, 1}, {0xf7f00000, 0x23});
    // With nothing buffered, the flush must not leave an empty sample block behind.
    FlushSampleBuffers(w);
    ASSERT_EQ(FinishSampleFile(w), FinishStatus::Ok);
    SampleFileCheck c = CheckSampleFile(FileBytes(name));
    // The streamed text is evaluated only when the check fails, so problems[0] exists whenever it
    // is read.
    EXPECT_TRUE(c.problems.empty()) << c.problems[0];
    EXPECT_EQ(c.info_records[kSampleSamples], 0u);
    EXPECT_EQ(c.info_records[kSampleEnd], 1u);
    EXPECT_EQ(c.info_bytes[kSampleEnd], 0u);
    EXPECT_EQ(c.period_us, 55000u);
    std::remove(name.c_str());
}

TEST(SampleWriter, MarkNamesAreCutAt256) {
    std::string name = TempName("smp_marks");
    SampleWriterState w;
    WriteSampleFileStart(w, name, 1000);
    WriteSampleMark(w, std::string(256, 'a'), {1, 0x23});
    WriteSampleMark(w, std::string(300, 'b'), {2, 0x23});
    WriteSampleMark(w, "", {3, 0x23});
    ASSERT_EQ(FinishSampleFile(w), FinishStatus::Ok);
    SampleFileCheck c = CheckSampleFile(FileBytes(name));
    ASSERT_TRUE(c.problems.empty()) << c.problems[0];
    ASSERT_EQ(c.marks.size(), 3u);
    EXPECT_EQ(c.marks[0].name, std::string(256, 'a'));
    EXPECT_EQ(c.marks[1].name, std::string(256, 'b'));
    EXPECT_EQ(c.marks[2].name, "");
    // The fixed part is 17 bytes: 8 of head, 6 of address, a 2-byte field and the closing NUL. The
    // longest mark record is thus 273 bytes.
    EXPECT_EQ(c.records[1].length, 17 + 256);
    std::remove(name.c_str());
}

// With the file-size limit set, a block that does not fit is dropped whole:
// the file ends on the previous record, the small records after it still go
// in, and the run ends as truncated. The info record counts only what is there.
TEST(SampleWriter, ShortWriteCutsBackToTheLastWholeRecord) {
    std::string name = TempName("smp_short");
    rlimit old {};
    getrlimit(RLIMIT_FSIZE, &old);
    // By default this signal ends the process when a write passes the limit; ignored, the write
    // fails and the writer can react.
    auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    // Only the soft limit is lowered, so the old value can be set again without privileges.
    small.rlim_cur = 2048;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);

    SampleWriterState w;
    WriteSampleFileStart(w, name, 1000);
    WriteSampleCodeLoad(w, kSampleMainCodeLoad, "/bin/p", {0, 0});
    std::vector<uint8_t> entries(6 * 1000, 0x23);
    AddSampleEntries(w, entries.data(), 1000, 0);
    FlushSampleBuffers(w);  // 6010 bytes: does not fit
    uint32_t after_block = w.file_position;
    WriteSampleMark(w, "after", {1, 0x23});
    FinishStatus status = FinishSampleFile(w);

    // Restored before the first assertion, so a failing check cannot leave the limit on later
    // tests.
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, old_handler);
    EXPECT_EQ(status, FinishStatus::Truncated);
    // Header text, info record and the code load of 19 + 6 bytes give 159: nothing of the dropped
    // block remains.
    EXPECT_EQ(after_block, 34u + 100u + 25u);
    std::vector<uint8_t> bytes = FileBytes(name);
    SampleFileCheck c = CheckSampleFile(bytes);
    EXPECT_TRUE(c.problems.empty()) << c.problems[0];
    EXPECT_EQ(c.samples.size(), 0u);
    EXPECT_EQ(c.marks.size(), 1u);
    // The mark takes 17 + 5 = 22 bytes, then come the end record and the closing 8 bytes, 197 in
    // all.
    EXPECT_EQ(bytes.size(), after_block + 22u + 8u + 8u);
    std::remove(name.c_str());
}

// When not even the end record fits, the run ends with the fatal report and
// the file still ends on its last whole record.
TEST(SampleWriter, NoRoomForTheEndRecordIsFatal) {
    std::string name = TempName("smp_full");
    rlimit old {};
    getrlimit(RLIMIT_FSIZE, &old);
    auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    // Leaves 4 bytes of room after the code load, half of the 8-byte end record, so a partial
    // write has to be cut back.
    small.rlim_cur = 34 + 100 + 25 + 4;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    SampleWriterState w;
    WriteSampleFileStart(w, name, 1000);
    WriteSampleCodeLoad(w, kSampleMainCodeLoad, "/bin/p", {0, 0});
    FinishStatus status = FinishSampleFile(w);
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, old_handler);
    EXPECT_EQ(status, FinishStatus::DiskFull);
    std::vector<uint8_t> bytes = FileBytes(name);
    EXPECT_EQ(bytes.size(), 34u + 100u + 25u);
    // The file has no end record, so the checker is told not to expect a complete one.
    SampleFileCheck c = CheckSampleFile(bytes, false);
    EXPECT_TRUE(c.problems.empty()) << c.problems[0];
    EXPECT_TRUE(c.walk_ends_on_record);
    std::remove(name.c_str());
}

TEST(SampleWriter, UncreatableFileIsKnownBeforeTheRun) {
    SampleWriterState w;
    WriteSampleFileStart(w, "/nonexistent-dir/x.smp", 1000);
    // The failure is kept in the state, where a caller can look before it starts the program.
    EXPECT_TRUE(w.write_failed);
    EXPECT_FALSE(w.failure_text.empty());
}

}  // namespace
