// The type display settings through the TYpes set option: its syntax, its
// configuration lines, and a saved configuration read back by a fresh
// debugger.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "dravik/expr/type_display.h"
#include "dravik/tests/engine_fixture.h"
#include "tests/support/shell.h"

namespace {

// Display settings are global to the process, so they are reset both before and after each test;
// otherwise the records one test makes would show up in the next one's saved lines.
class TypeDisplayTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        VarTypeDisplayInit();
    }
    void TearDown() override {
        VarTypeDisplayInit();
        EngineTest::TearDown();
    }
    // The configuration lines of the option.
    static std::string Saved() {
        // The log is emptied first, so the text holds the lines of this one command.
        TestShown().log.clear();
        Run("show set types");
        std::string text;
        for (const std::string &line : TestShown().log) text += line + "\n";
        return text;
    }
};

TEST_F(TypeDisplayTest, OptionLinesListOnlyWhatChanged) {
    // Run answers true on an error. The entries for value and plain set nothing and must not be
    // listed, while hastop is listed without being written, because next is on top.
    ASSERT_FALSE(Run("set types {struct node {hex noprivate field next {ontop} field value {}} struct plain {}}"));
    EXPECT_EQ(Saved(),
              "set types {\n"
              "  struct node { hastop hex noprivate \n"
              "   field next { ontop }\n"
              "  }\n"
              "}\n");
    // Private hidden and shown again in one entry: no class word is written.
    ASSERT_FALSE(Run("set types {struct other {noprivate private}}"));
    // The settings of the first command are still in force, so the entry is searched for among
    // them instead of comparing the whole text.
    EXPECT_NE(Saved().find("  struct other { \n  }\n"), std::string::npos);
}

TEST_F(TypeDisplayTest, NamedStructureJoinsTheRingButKeepsItsFormats) {
    ASSERT_FALSE(Run("set types {struct node {hex} struct link {isstruct node decimal}}"));
    // The length is passed apart from the name, and a null third argument asks for a structure
    // rather than a member of one.
    VarTypeDisplay *node = VarTypeDisplayFind("node", 4, nullptr);
    VarTypeDisplay *link = VarTypeDisplayFind("link", 4, nullptr);
    EXPECT_EQ(node->ring, link);
    EXPECT_EQ(node->format, kShowHex);
    EXPECT_EQ(link->format, kShowDecimal);
    // A setter reaches every record of the ring.
    VarTypeDisplaySetClassFilter(link, kHideStatic);
    EXPECT_EQ(node->class_filter, kHideStatic);
}

TEST_F(TypeDisplayTest, OnTopMembersDecideHastop) {
    // The records were just reset, so asking for a name here also creates its record.
    VarTypeDisplay *s = VarTypeDisplayFind("s", 1, nullptr);
    VarTypeDisplay *a = VarTypeDisplayFind("a", 1, s);
    VarTypeDisplay *b = VarTypeDisplayFind("b", 1, s);
    VarTypeDisplaySetOnTop(a, true);
    VarTypeDisplaySetOnTop(b, true);
    EXPECT_TRUE(s->flags & kDisplayHastop);
    // The flag of s follows its members: with a and b on top, taking a off leaves b, and only
    // taking b off as well clears it.
    VarTypeDisplaySetOnTop(a, false);
    EXPECT_TRUE(s->flags & kDisplayHastop);
    VarTypeDisplaySetOnTop(b, false);
    EXPECT_FALSE(s->flags & kDisplayHastop);
    // Hexadecimal in radix 16 is no change of format.
    SetCurrentRadix(16);
    // The same call stores 0 in radix 16 and kShowHex in radix 10, since a format equal to the
    // current radix is kept as no format at all.
    VarTypeDisplaySetFormat(s, kShowHex);
    EXPECT_EQ(s->format, 0);
    SetCurrentRadix(10);
    VarTypeDisplaySetFormat(s, kShowHex);
    EXPECT_EQ(s->format, kShowHex);
}

TEST_F(TypeDisplayTest, LongNamesStayApart) {
    // The names agree in their first 300 characters. If they were cut or compared at a shorter
    // length, both would share one record and decimal would replace hex.
    std::string a(300, 'x'), b = a + "y";
    ASSERT_FALSE(Run("set types {struct " + a + " {hex} struct " + b + " {decimal}}"));
    EXPECT_EQ(VarTypeDisplayFind(a.data(), a.size(), nullptr)->format, kShowHex);
    EXPECT_EQ(VarTypeDisplayFind(b.data(), b.size(), nullptr)->format, kShowDecimal);
}

TEST_F(TypeDisplayTest, BadOptionTextsAreRefused) {
    // In order: an unknown word, a field outside a structure, a missing closing brace, a field
    // within a field, a structure within a structure, and no outer braces.
    for (const char *text : {"set types {struct a {bogus}}", "set types {field a {}}", "set types {struct a {hex}",
                             "set types {struct a {field b {field c {}}}}", "set types {struct a {struct b {}}}",
                             "set types struct a {}"}) {
        // Errors are emptied for each text, so exactly one must come from it.
        TestShown().errors.clear();
        EXPECT_TRUE(Run(text)) << text;
        ASSERT_EQ(Errors().size(), 1u) << text;
        EXPECT_TRUE(Errors()[0].rfind("Missing or invalid 'types' option.", 0) == 0 ||
                    Errors()[0].rfind("Expecting '}'.", 0) == 0)
            << Errors()[0];
    }
}

// Saved with the configuration and read back by a fresh debugger, the
// settings are the same.
TEST(TypeDisplayConfig, SavedConfigurationRestoresTheSettings) {
    char pattern[] = "/tmp/typecfgXXXXXX";
    std::string dir = mkdtemp(pattern);
    // The shell changes to the new directory first, so the relative script and configuration names
    // resolve there.
    std::string batch = std::string("cd ") + dir + " && KELMOR=" + SUITE_BUILD_DIR + " " + SUITE_BUILD_DIR +
                        "/binw/dravik-batch -trap=dumb -noinvoke";
    // The temporary stream closes at the end of the statement, so the script is complete on disk
    // before the shell reads it.
    std::ofstream(dir + "/one.txt") << "set types {struct node {hex nostatic field next {ontop character}} "
                                       "struct item {isstruct node autoexpand}}\n"
                                       "show set types\nconfigfile saved.dbg\n";
    std::string first = ShellOutput(batch + " < one.txt");
    std::ofstream(dir + "/two.txt") << "invoke saved.dbg\nshow set types\n";
    std::string second = ShellOutput(batch + " < two.txt");
    // What was printed before the configfile command is the part that the second debugger must
    // repeat as one unbroken piece.
    std::string shown = first.substr(0, first.find("LOG: configfile"));
    // This also shows that the piece is not empty, as an empty one would be found in whatever the
    // second run prints.
    EXPECT_NE(shown.find("LOG:    field next { ontop character }"), std::string::npos) << first;
    EXPECT_NE(second.find(shown), std::string::npos) << first << "----\n" << second;
    // The checks above do not return on failure, so the directory is removed in that case too.
    std::system(("rm -rf " + dir).c_str());
}

}  // namespace
