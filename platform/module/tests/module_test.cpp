// The module search rule: binw of the install directory, then absolute PATH
// entries; never the current directory or a relative PATH entry.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/module/module.h"

namespace fs = std::filesystem;

namespace {

// Gives each test its own folder tree. The environment and the current directory belong to the
// whole process, so both are saved here and put back afterwards.
struct SearchFixture : ::testing::Test {
    fs::path root;
    std::string savedPath, savedKelmor, savedCwd;
    void SetUp() override {
        char tmpl[] = "/tmp/module_test_XXXXXX";
        // mkdtemp writes the final name into tmpl itself, which is why that is a writable array.
        root = mkdtemp(tmpl);
        for (auto d : {"kelmor/binw", "p1", "p2", "cwd", "rel"}) fs::create_directories(root / d);
        savedPath = getenv("PATH") ? getenv("PATH") : "";
        savedKelmor = getenv("KELMOR") ? getenv("KELMOR") : "";
        savedCwd = fs::current_path();
        setenv("KELMOR", (root / "kelmor").c_str(), 1);
        fs::current_path(root / "cwd");
    }
    void TearDown() override {
        // Leaves the tree before remove_all deletes it, so the process is not left in a directory
        // that no longer exists.
        fs::current_path(savedCwd);
        setenv("PATH", savedPath.c_str(), 1);
        setenv("KELMOR", savedKelmor.c_str(), 1);
        fs::remove_all(root);
    }
    void touch(const fs::path &p) { std::ofstream(p) << "x"; }
};

}  // namespace

TEST_F(SearchFixture, BinwFirstThenAbsolutePathEntriesNeverCwd) {
    // The double colon makes an empty entry, which shells take for the current directory; the
    // search has to skip it.
    setenv("PATH", ("rel:" + (root / "p1").string() + "::" + (root / "p2").string()).c_str(), 1);
    touch(root / "cwd/t.so");
    touch(root / "rel/t.so");
    EXPECT_EQ(platform::FindModuleFile("t.so"), "");  // only in the cwd and a relative entry

    // Files appear in rising order of priority, so each new one must displace the answer before
    // it: p2, then p1, then binw.
    touch(root / "p2/t.so");
    EXPECT_EQ(platform::FindModuleFile("t.so"), (root / "p2/t.so").string());
    touch(root / "p1/t.so");
    EXPECT_EQ(platform::FindModuleFile("t.so"), (root / "p1/t.so").string());
    touch(root / "kelmor/binw/t.so");
    EXPECT_EQ(platform::FindModuleFile("t.so"), (root / "kelmor/binw/t.so").string());

    // A name with '/' is taken as given, relative ones included.
    EXPECT_EQ(platform::FindModuleFile("./t.so"), "./t.so");
    EXPECT_EQ(platform::FindModuleFile((root / "p2/t.so").string()), (root / "p2/t.so").string());
    // A name with a slash gets no second chance through the search, although t.so now exists in
    // several searched folders.
    EXPECT_EQ(platform::FindModuleFile("nothere/t.so"), "");
}

TEST_F(SearchFixture, InstallDirectoryFromKelmorElseAboveTheProgram) {
    EXPECT_EQ(platform::InstallDirectory(), (root / "kelmor").string());
    unsetenv("KELMOR");
    fs::path exe = fs::read_symlink("/proc/self/exe");
    EXPECT_EQ(platform::InstallDirectory(), exe.parent_path().parent_path().string());
}

TEST_F(SearchFixture, LoadFailuresSayWhy) {
    std::string error;
    EXPECT_EQ(platform::LoadLibrary("missing.so", &error), nullptr);
    EXPECT_NE(error.find("missing.so"), std::string::npos);
    // The file holds only the letter x, so the search succeeds and it is dlopen that refuses it.
    touch(root / "kelmor/binw/notelf.so");
    EXPECT_EQ(platform::LoadLibrary("notelf.so", &error), nullptr);
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(platform::GetProcAddress(nullptr, "x"), nullptr);
}
