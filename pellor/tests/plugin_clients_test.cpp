// The profiler's plug-in clients and error reporting: the callback tables'
// answers without a live program, the reader start-up, the message
// formatter and the fatal paths.
#include <cstring>

#include "pellor/executable.h"
#include "pellor/tests/prof_fixture.h"
#include "pellor/tests/sample_builder.h"

namespace {

[[maybe_unused]] ::testing::Environment *const kPlugins =
    ::testing::AddGlobalTestEnvironment(new prof_test::PluginEnvironment);

using prof_test::ProfTest;

std::string Format(const char *format, ...) {
    char buf[kProfMessageLimit + 1];
    va_list args;
    va_start(args, format);
    ProfFormatMessage(buf, format, args);
    va_end(args);
    return buf;
}

TEST(ProfMessages, FormatsTextsAndNumbersWithinTheLimit) {
    EXPECT_EQ(Format("100%% of %s, status = %d", "it", 0x4009 & ~0x4000), "100% of it, status = 9");
    EXPECT_EQ(Format("%d", -2), "-2");
    EXPECT_EQ(Format("%d", 0x18000), "-32768");  // a 16-bit number
    EXPECT_EQ(Format("a%xb%"), "ab");           // other conversions are dropped with their '%'
    std::string name(300, 'n');
    std::string cut = Format("Cannot open sample file: %s", name.c_str());
    EXPECT_EQ(cut.size(), kProfMessageLimit);
    EXPECT_EQ(cut, "Cannot open sample file: " + std::string(kProfMessageLimit - 25, 'n'));
}

TEST(ProfMessages, ReaderAndArchitectureTexts) {
    EXPECT_STREQ(DipStatusText(0x4019), "Failed!");
    EXPECT_STREQ(DipStatusText(0x4014), "No context for location expression");
    EXPECT_STREQ(DipStatusText(0x4002), "Too many DIPs");
    EXPECT_STREQ(DipStatusText(0), "");
    char text[16];
    EXPECT_EQ(ProfMadHostTable.string(0, sizeof text, text), 0);
    EXPECT_STREQ(text, "");
    EXPECT_EQ(ProfMadHostTable.string(1, sizeof text, text), 5);
    EXPECT_STREQ(text, "&Byte");
    EXPECT_EQ(ProfMadHostTable.string(1, 0, nullptr), 5);  // the length alone
    EXPECT_EQ(ProfMadHostTable.string(1, 3, text), 5);
    EXPECT_STREQ(text, "&B");
}

// The fatal paths print to standard output (no GUI runs), sent to the
// standard error here for the death test to read.
TEST(ProfDeath, StartUpWithOnlyAMissingReaderIsFatal) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            dup2(2, 1);
            StartDebugInterfaces("ferrish\0");
        },
        ::testing::ExitedWithCode(1), "Cannot find a debug interface to load");
    EXPECT_EXIT(
        {
            dup2(2, 1);
            ProfFatal("Unable to reallocate memory");
        },
        ::testing::ExitedWithCode(1), "Unable to reallocate memory");
}

class HostTables : public ProfTest {};

TEST_F(HostTables, AnswerWithoutALiveProgram) {
    const DipHostTable &d = ProfDipHostTable;
    EXPECT_EQ(d.size, 76);
    EXPECT_EQ(ProfMadHostTable.size, 92);
    LocationList loc;
    EXPECT_EQ(d.item_location(nullptr, 0, &loc), 0x4014);
    EXPECT_EQ(d.assign_location(&loc, &loc, 4), 0x4000);
    EXPECT_EQ(d.compare_addr_space({0, 0x23, 0}, {5, 0x23, 2}), 0);  // no section takes the other's
    EXPECT_EQ(d.compare_addr_space({0, 0x23, 1}, {5, 0x23, 2}), 1);
    EXPECT_EQ(d.compare_addr_space({0, 0x23, 0}, {5, 0x2b, 0}), 1);
    uint8_t out = 0xFF;
    EXPECT_EQ(ProfMadHostTable.write_mem({0, 0x23, 0}, 1, &out), 0);
    EXPECT_EQ(ProfMadHostTable.add_string(3, "x"), 1);
    EXPECT_EQ(ProfMadHostTable.radix_prefix(16, 4, reinterpret_cast<char *>(&out)), 0);
    AddressRecord a;
    EXPECT_EQ(ProfMadHostTable.eval_expr("1", 1, 10, &a), 1);
    EXPECT_EQ(ProfMadHostTable.addr_test(&a), 1);

    // A file of architecture 0 loads; machine data then answers nothing.
    sample_builder::Builder b;
    b.Info(1000, 0);
    b.minor = 2;
    b.Finish();
    ASSERT_TRUE(b.WriteTo(Path("arch0.smp")));
    std::string printed;
    // Version 2.2 with architecture 0 takes the built-in x86 description.
    ASSERT_TRUE(Load(Path("arch0.smp"), printed)) << printed;
    g_current_sample->machine.arch = 0;
    EXPECT_EQ(d.current_mad(), 0);
    EXPECT_EQ(d.machine_data({0, 0x23, 0}, 0, 0, nullptr, 1, &out), 0);
    g_current_sample->machine.arch = 1;
    CloseExecutable();
    EXPECT_EQ(d.machine_data({0, 0x23, 0}, 0, 0, nullptr, 1, &out), 1);
    EXPECT_EQ(out, 0);
    const uint8_t *config = ProfMadHostTable.system_config();
    EXPECT_EQ(config[0], 3);  // cpu of the built-in description
    EXPECT_EQ(config[6], 1);  // architecture word
}

TEST_F(HostTables, FilesOpenReadAndWriteThroughTheCallbacks) {
    const DipHostTable &d = ProfDipHostTable;
    std::string path = Path("f");
    PluginFile w = d.open(path.c_str(), 8);  // truncate: create for writing
    ASSERT_NE(w, kPluginNoFile);
    EXPECT_EQ(d.write(w, "hello", 5), 5u);
    d.close(w);
    PluginFile r = d.open(path.c_str(), 0);
    ASSERT_NE(r, kPluginNoFile);
    EXPECT_EQ(d.seek(r, 1, kSeekFromStart), 1u);
    char buf[8] = {};
    EXPECT_EQ(d.read(r, buf, sizeof buf), 4u);
    EXPECT_STREQ(buf, "ello");
    EXPECT_EQ(d.seek(r, static_cast<uint32_t>(-2), kSeekFromEnd), 3u);
    EXPECT_EQ(d.write(r, "x", 1), 0u);  // read-only
    d.close(r);
    EXPECT_EQ(d.read(r, buf, 1), 0u);   // closed
    d.remove(path.c_str(), 0);
    EXPECT_EQ(d.open(path.c_str(), 0), kPluginNoFile);
}

}  // namespace
