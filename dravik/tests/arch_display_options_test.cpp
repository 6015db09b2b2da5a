// The architecture plug-ins' display toggles as words of the Set options:
// the active one's at once, a loaded one's through its name, and an
// unloaded one's kept until it becomes active.
#include <cstdlib>
#include <string>

#include "hosting/mad_manager.h"
#include "dravik/h/plugin_hosting.h"
#include "dravik/h/trap_requests.h"
#include "dravik/tests/engine_fixture.h"

namespace {

// The window classes told to apply new options.
std::string g_applied;

class ArchDisplayOptionsTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        ASSERT_TRUE(path.Set()) << "tests run with KELMOR set to the build tree";
        ASSERT_TRUE(InitMADs());
        TrapSystemConfig().cpu = 3;
        Activate(kMadArchX86);
        UiServices s{};
        s.ApplyWindowOptions = [](int window_class) { g_applied += std::to_string(window_class) + " "; };
        InstallUiServices(s);
        g_applied.clear();
    }
    void TearDown() override {
        Run("set assembly intel/lower intel/outside");
        FiniMADs();
        TrapSystemConfig() = {};
        EngineTest::TearDown();
    }
    static void Activate(MadArchCode arch) {
        TrapSystemConfig().arch = arch;
        SyncActiveMAD();
    }
    // The listing line of one option.
    static std::string Shown(const std::string &option) {
        TestShown().log.clear();
        Run("show set " + option);
        return TestShown().log.empty() ? "" : TestShown().log.back();
    }
    BinwOnPath path;
};

}  // namespace

TEST_F(ArchDisplayOptionsTest, WordsOfTheActiveAndOfOtherArchitectures) {
    EXPECT_EQ(Shown("assembly"), "set assembly nosource decimal Intel/Lower Intel/Outside ");
    // A prefix of the toggle's word, with or without the architecture's name.
    EXPECT_FALSE(Run("set assembly hex up intel/ins"));
    EXPECT_EQ(Shown("assembly"), "set assembly nosource hexadecimal Intel/Upper Intel/Inside ");
    EXPECT_EQ(Shown("register"), "set register Intel/Hexadecimal Intel/Normal Intel/User ");
    // Alpha is registered but not loaded: its words wait, unchecked.
    EXPECT_FALSE(Run("set register alpha/dec intel/ext"));
    EXPECT_EQ(Shown("register"), "set register Intel/Hexadecimal Intel/Extended Intel/User Alpha/dec ");
    // The assembly windows, then the register windows.
    EXPECT_EQ(g_applied, "0 13 ");
    // A 386 has no MMX registers: the word waits for a processor that has.
    EXPECT_FALSE(Run("set mmx byte"));
    EXPECT_EQ(Shown("mmx"), "set mmx Intel/byte ");
    EXPECT_TRUE(Errors().empty());
    // Words that fit nothing, and names of no registered architecture.
    const char *refused[] = {"set assembly intel/nosuch", "set register sideways", "set fpu nowhere/dec",
                             "set mmx intel/"};
    for (const char *line : refused) {
        TestShown().errors.clear();
        EXPECT_TRUE(Run(line)) << line;
        ASSERT_EQ(Errors().size(), 1u) << line;
        EXPECT_EQ(Errors()[0].rfind("Missing or invalid 'set' command.", 0), 0u) << line << ": " << Errors()[0];
    }
    // The listing run back recreates the toggles.
    std::string assembly = Shown("assembly");
    EXPECT_FALSE(Run("set assembly low out"));
    EXPECT_FALSE(Run(assembly));
    EXPECT_EQ(Shown("assembly"), assembly);
    // Without an architecture a bare word has none to wait for.
    Activate(kMadArchNone);
    TestShown().errors.clear();
    EXPECT_TRUE(Run("set register hex"));
    EXPECT_EQ(Errors().size(), 1u);
    // Once Alpha is active its waiting word applies and leaves the list.
    Activate(kMadArchAxp);
    std::string alpha = Shown("register");
    EXPECT_NE(alpha.find("Alpha/Decimal "), std::string::npos) << alpha;
    EXPECT_EQ(alpha.find("Alpha/dec "), std::string::npos) << alpha;
    EXPECT_NE(alpha.find("Intel/Extended "), std::string::npos) << alpha;
    Activate(kMadArchX86);
}
