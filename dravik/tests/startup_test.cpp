/*
 * Checks how start-up fills KELMOR and puts its binw folder at the front of PATH. The environment
 * of the test process is the shared state, so each step builds on the values the one before it
 * left.
 */
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <string>

#include "dravik/h/startup.h"
#include "engine_fixture.h"

namespace {

std::string InstallDirOfThisProgram() {
    char exe[PATH_MAX];
    // readlink writes no terminator, so one byte is held back for it; a failed call gives an empty
    // path.
    ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    exe[n > 0 ? n : 0] = '\0';
    std::string path = exe;
    // Two cuts drop the program name and then its folder: /a/binw/t becomes /a.
    path = path.substr(0, path.rfind('/'));
    return path.substr(0, path.rfind('/'));
}

TEST(Startup, InstallDirectoryAndPathOnceOnly) {
    unsetenv("KELMOR");
    setenv("PATH", "/usr/bin:/bin", 1);
    EXPECT_EQ(SetupInstallPath(), 0);
    std::string install = InstallDirOfThisProgram();
    ASSERT_NE(std::getenv("KELMOR"), nullptr);
    EXPECT_EQ(std::string(std::getenv("KELMOR")), install);
    std::string expected = install + "/binw:/usr/bin:/bin";
    EXPECT_EQ(std::string(std::getenv("PATH")), expected);
    // A second start in the same environment changes nothing.
    unsetenv("KELMOR");
    EXPECT_EQ(SetupInstallPath(), 0);
    EXPECT_EQ(std::string(std::getenv("PATH")), expected);
    // An existing KELMOR is kept.
    setenv("KELMOR", "/opt/kit", 1);
    EXPECT_EQ(SetupInstallPath(), 0);
    EXPECT_EQ(std::string(std::getenv("PATH")).rfind("/opt/kit/binw:", 0), 0u);
}

TEST(Startup, PrependComparesWholeEntries) {
    // /q/binw is a leading part of /q/binw2, so a plain text search would wrongly find it present.
    setenv("T_LIST", "/q/binw2:/bin", 1);
    EXPECT_EQ(PrependToPath("T_LIST", "/q/binw"), 0);
    EXPECT_STREQ(std::getenv("T_LIST"), "/q/binw:/q/binw2:/bin");
    EXPECT_EQ(PrependToPath("T_LIST", "/bin"), 0);
    EXPECT_STREQ(std::getenv("T_LIST"), "/q/binw:/q/binw2:/bin");
    unsetenv("T_LIST");
    EXPECT_EQ(PrependToPath("T_LIST", "/x"), 0);
    EXPECT_STREQ(std::getenv("T_LIST"), "/x");
}

}  // namespace
