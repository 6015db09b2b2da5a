// Start-up of the readers as the debugger does it: the default list, the
// readers named with -DIp, and the fatal texts with exit code 1.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "hosting/plugin_start.h"
#include "dravik/h/literals.h"
#include "dravik/h/memory.h"
#include "dravik/h/plugin_hosting.h"
#include "dravik/h/startup.h"
#include "dravik/h/ui_services.h"

namespace fs = std::filesystem;

namespace {

// A death test's child runs SetUp in a process of its own and ends inside the
// death statement, so its TearDown never runs: its folder goes at exit.
fs::path g_install;
void RemoveInstall() {
    std::error_code ignored;
    fs::remove_all(g_install, ignored);
}

class PluginStartupTest : public ::testing::Test {
protected:
    void SetUp() override {
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        InitLiterals();
        const char *kelmor = std::getenv("KELMOR");
        ASSERT_NE(kelmor, nullptr);
        build = kelmor;
        // A fresh folder of its own: a name made from the pid could meet a
        // folder another run left behind.
        std::string folder = (fs::temp_directory_path() / "plugin_startup_XXXXXX").string();
        ASSERT_NE(mkdtemp(folder.data()), nullptr);
        install = folder;
        fs::create_directories(install / "binw");
        g_install = install;
        static const bool registered = std::atexit(RemoveInstall) == 0;
        (void)registered;
        saved_path = std::getenv("PATH") ? std::getenv("PATH") : "";
        setenv("PATH", "/nonexistent", 1);
    }
    void TearDown() override {
        setenv("KELMOR", build.c_str(), 1);
        setenv("PATH", saved_path.c_str(), 1);
        fs::remove_all(install);
        for (char *&name : Options().reader_names) {
            if (name != nullptr) MemFree(name);  // left over where a death test's child consumed them
            name = nullptr;
        }
    }
    // An install directory whose binw holds the given names as links to a test reader.
    void Install(std::initializer_list<const char *> names) {
        for (const char *n : names) Link("testdip_good", n);
        setenv("KELMOR", install.c_str(), 1);
    }
    // binw/<as>.so in the install directory, a link to the test plug-in <reader>.
    void Link(const char *reader, const char *as) {
        fs::create_symlink(fs::path(SUITE_BUILD_DIR) / "tests/plugins" / (std::string(reader) + ".so"),
                           install / "binw" / (std::string(as) + ".so"));
    }
    static void Name(int i, const char *name) { Options().reader_names[i] = DupString(name); }

    std::string build, saved_path;
    fs::path install;
};

TEST_F(PluginStartupTest, NoReaderFileAtAllIsFatal) {
    Install({});
    EXPECT_EXIT(InitDIPs(), ::testing::ExitedWithCode(1),
                "Missing Debugging Information Processor files \\(ferrish,kelmor,nebbin,saltor,brunel\\)");
}

TEST_F(PluginStartupTest, TheMissingDefaultReadersAreSkippedSilently) {
    Install({"kelmor", "nebbin"});
    InitDIPs();
    EXPECT_NE(DIPReaderInSlot(0), nullptr);
    EXPECT_NE(DIPReaderInSlot(1), nullptr);
    EXPECT_EQ(DIPReaderInSlot(2), nullptr);
    EXPECT_EQ(DIPReaderInSlot(kDipInternalSlot), InternalReaderTable());
    EXPECT_EQ(LivePluginTasks(), 2);
    FiniDIPs();
    EXPECT_EQ(LivePluginTasks(), 0);
}

TEST_F(PluginStartupTest, NamedReadersReplaceTheDefaultList) {
    Install({"nebbin", "kelmor"});
    Name(0, "nebbin");
    InitDIPs();
    EXPECT_NE(DIPReaderInSlot(0), nullptr);
    EXPECT_EQ(DIPReaderInSlot(1), nullptr);  // kelmor was not tried
    EXPECT_EQ(Options().reader_names[0], nullptr);  // the list is consumed
    FiniDIPs();
    EXPECT_EQ(LivePluginTasks(), 0);
}

TEST_F(PluginStartupTest, AMisspeltReaderNameIsFatal) {
    Install({"nebbin"});
    Name(0, "nebbn");
    EXPECT_EXIT(InitDIPs(), ::testing::ExitedWithCode(1),
                "Debugging Information Processor 'nebbn' load failed: File open failed");
}

TEST_F(PluginStartupTest, AReaderWhoseStartUpFailsIsFatalWithItsStatus) {
    Install({"testdip_good"});
    Link("testdip_fail", "testdip_fail");
    Name(0, "testdip_good");
    Name(1, "testdip_fail");
    EXPECT_EXIT(InitDIPs(), ::testing::ExitedWithCode(1),
                "Debugging Information Processor 'testdip_fail' load failed: Invalid debugging information");
}

TEST_F(PluginStartupTest, ArchitecturesAreRegisteredWithTheirDescriptions) {
    ASSERT_TRUE(InitMADs());
    char buf[64];
    EXPECT_EQ(MADArchForName("Kivvet", 6), kMadArchX86);
    EXPECT_EQ(MADArchForName("MIPS_Architecture", 17), kMadArchMips);
    EXPECT_EQ(MADArchForName("z80", 3), kMadArchNone);
    EXPECT_EQ(MADStringAsWord(kMadTextMenuUnsignedChar, sizeof buf, buf), 13);
    EXPECT_STREQ(buf, "Unsigned_Char");
    FiniMADs();
}

}  // namespace
