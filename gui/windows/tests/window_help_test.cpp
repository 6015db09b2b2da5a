// Help requests of the windowed build without a display: the help file's
// "j" form and its search along QWINHELP and PATH, the request kinds, and
// the quit that does nothing before any request.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "gui/windows/gui_win_help.h"

namespace {

namespace fs = std::filesystem;

TEST(WindowHelpTest, VariantNames) {
    struct Case {
        const char *name, *variant;
    } cases[] = {
        {"prof.ihp", "profj.ihp"},          // short: j appended to the base name
        {"abcdefg.ihp", "abcdefgj.ihp"},    // seven: appended
        {"abcdefgh.ihp", "abcdefgj.ihp"},   // eight: the eighth replaced
        {"abcdefghij.ihp", "abcdefgjij.ihp"},
        {"help", "helpj"},                  // no extension
        {"dir.d/x.ihp", "dir.d/xj.ihp"},    // a dot in the folder is not the extension's
    };
    for (const Case &c : cases) EXPECT_EQ(GUIHelpFileVariantWin(c.name), c.variant) << c.name;
}

class HelpSearch : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/gui-help-XXXXXX";
        root_ = mkdtemp(tmpl);
        for (const char *d : {"q1", "q2", "p"}) fs::create_directory(root_ / d);
        saved_path_ = getenv("PATH") ? getenv("PATH") : "";
        setenv("QWINHELP", ((root_ / "q1").string() + ":" + (root_ / "q2").string()).c_str(), 1);
        setenv("PATH", (root_ / "p").string().c_str(), 1);
    }
    void TearDown() override {
        setenv("PATH", saved_path_.c_str(), 1);
        unsetenv("QWINHELP");
        fs::remove_all(root_);
    }
    std::string Touch(const char *dir, const char *name) {
        fs::path p = root_ / dir / name;
        std::ofstream(p) << "x\n";
        return p.string();
    }
    fs::path root_;
    std::string saved_path_;
};

TEST_F(HelpSearch, AlongQwinhelpThenPathForTheVariant) {
    // Not found anywhere: the name unchanged.
    EXPECT_EQ(GUIHelpFileWin("prof.ihp", true), "prof.ihp");
    std::string plain = Touch("q2", "prof.ihp");
    // Single-byte: the name along QWINHELP, never the variant.
    std::string variant_on_path = Touch("p", "profj.ihp");
    EXPECT_EQ(GUIHelpFileWin("prof.ihp", false), plain);
    // Double-byte: the variant first, along PATH when QWINHELP lacks it.
    EXPECT_EQ(GUIHelpFileWin("prof.ihp", true), variant_on_path);
    std::string variant_in_q = Touch("q2", "profj.ihp");
    EXPECT_EQ(GUIHelpFileWin("prof.ihp", true), variant_in_q);
    // The first directory of the list that has it.
    std::string first = Touch("q1", "prof.ihp");
    EXPECT_EQ(GUIHelpFileWin("prof.ihp", false), first);
    // The plain name is looked for along QWINHELP only, not PATH.
    Touch("p", "other.ihp");
    EXPECT_EQ(GUIHelpFileWin("other.ihp", false), "other.ihp");
}

TEST(WindowHelpTest, KindsAndTheQuitAfterARequest) {
    // Before any request the quit sends nothing.
    EXPECT_FALSE(GUIHelpQuitWin());
    // A kind beyond the five is refused and counts as no request.
    EXPECT_FALSE(GUIHelpRequestWin(5, "none.ihp", nullptr, 0));
    EXPECT_FALSE(GUIHelpRequestWin(-1, "none.ihp", nullptr, 0));
    EXPECT_FALSE(GUIHelpUsedWin());
    EXPECT_FALSE(GUIHelpQuitWin());
    // A request for a file that is not there fails, but help was asked for.
    EXPECT_FALSE(GUIHelpRequestWin(GUIWinHelpContext, "/nonexistent/none.ihp", nullptr, 12));
    EXPECT_TRUE(GUIHelpUsedWin());
    EXPECT_TRUE(GUIHelpQuitWin());
}

}  // namespace
