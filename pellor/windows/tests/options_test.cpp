// Option texts and the Options dialog's cutoff text.
#include <gtest/gtest.h>

#include <cstring>

#include "pellor/windows/prof_options.h"

namespace {

// Joins the reader names with commas. Each name ends in a NUL and an empty name ends the list, so
// "a\0b\0\0" gives "a,b".
std::string Readers() {
    std::string out;
    for (const char *p = g_prof_settings.readers.c_str(); !g_prof_settings.readers.empty() && *p; p += std::strlen(p) + 1)
        out += std::string(out.empty() ? "" : ",") + p;
    return out;
}

// Resets the global settings first, so no case sees what an earlier one left. The settings stay
// filled in afterwards for the caller to check.
ProfParse Parse(const std::string &text, std::string *bad = nullptr) {
    g_prof_settings = ProfSettings{};
    std::string b;
    ProfParse r = ProfParseOptions(text, b);
    if (bad) *bad = b;
    return r;
}

TEST(ProfOptions, ReaderListsFileNamesUsageAndBadOptions) {
    EXPECT_EQ(Parse("-dip=a -dip=b"), ProfParse::Done);
    EXPECT_EQ(Readers(), "a,b");
    // The list ends with an empty name.
    EXPECT_EQ(g_prof_settings.readers, std::string("a\0b\0\0", 5));
    // An empty name drops the readers gathered so far. Upper case and spaces around the '=' are
    // accepted.
    EXPECT_EQ(Parse("-dip=a -DIP = b -dip="), ProfParse::Done);
    EXPECT_EQ(Readers(), "");
    EXPECT_EQ(Parse("/dip=a.dll x.smp"), ProfParse::Done);
    EXPECT_EQ(Readers(), "a");
    EXPECT_EQ(g_prof_settings.sample_name, "x.smp");
    // A '/' word that is no option is the sample file's path.
    for (const char *path : {"/tmp/s.smp", "/dipper.smp", "/d", "/help/x.smp"}) {
        EXPECT_EQ(Parse(std::string("-dip=a ") + path), ProfParse::Done) << path;
        EXPECT_EQ(g_prof_settings.sample_name, path);
    }
    EXPECT_EQ(Parse("one.smp  two.smp"), ProfParse::Done);
    EXPECT_EQ(g_prof_settings.sample_name, "two.smp");
    // A name that is too long is cut to the limit, not refused.
    EXPECT_EQ(Parse(std::string(200, 'n')), ProfParse::Done);
    EXPECT_EQ(g_prof_settings.sample_name.size(), kProfNameLimit);
    for (const char *usage : {"-?", "?", "-h", "-he", "-HELP", "/help x.smp"}) EXPECT_EQ(Parse(usage), ProfParse::Usage) << usage;
    std::string bad;
    // Unlike a '/' word, a '-' word that is no option is an error, and the text reported runs on
    // to the end: "-di x.smp", not just "-di".
    for (const char *invalid : {"-d", "-di x.smp", "-dipx", "-helpme"}) {
        EXPECT_EQ(Parse(std::string("f.smp ") + invalid, &bad), ProfParse::Invalid) << invalid;
        EXPECT_EQ(bad, invalid);
    }
    EXPECT_EQ(Parse("   "), ProfParse::Done);
}

TEST(ProfOptions, CutoffTexts) {
    struct Case {
        const char *text;
        bool number;
        uint16_t tenths;
    };
    // Results are in tenths, held to 0 through 100, so "25" gives 100 and "-1" gives 0. Further
    // digits are dropped, not rounded: "9.99" gives 99. Exponents and trailing letters are
    // refused.
    for (const Case &c : {Case{"25", true, 100}, Case{"-1", true, 0}, Case{"0.15", true, 1}, Case{"1x", false, 0},
                          Case{"", false, 0}, Case{"nan", false, 0}, Case{"1e1", false, 0}, Case{"2.5", true, 25},
                          Case{"10", true, 100}, Case{".", false, 0}, Case{"2.3", true, 23}, Case{"0.7", true, 7},
                          Case{"9.99", true, 99}, Case{"-0.5", true, 0}, Case{"+3", true, 30}, Case{".5", true, 5},
                          Case{"99999999", true, 100}}) {
        uint16_t tenths = 0;
        EXPECT_EQ(CutoffFromText(c.text, tenths), c.number) << c.text;
        // For refused text, the value left in tenths is not checked.
        if (c.number) {
            EXPECT_EQ(tenths, c.tenths) << c.text;
        }
    }
    EXPECT_EQ(CutoffText(10), "1.0");
    EXPECT_EQ(CutoffText(100), "10.0");
    EXPECT_EQ(CutoffText(1), "0.1");
}

}  // namespace
