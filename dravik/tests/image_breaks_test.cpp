// The images to break on: a name matches anywhere in an image's path, in
// any case, whatever the path's length; "*" matches every image; a clear
// removes the entry of that name; the command texts that list them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dravik/h/brk_points.h"
#include "dravik/h/literals.h"

namespace {

class ImageBreaks : public ::testing::Test {
protected:
    void SetUp() override {
        InitLiterals();
        InitImageBreaks();
    }
    void TearDown() override { FiniImageBreaks(); }
    static void Add(const std::string &name) { SetImageBreak(name.data(), name.size(), false); }
    static void Clear(const std::string &name) { SetImageBreak(name.data(), name.size(), true); }
};

}  // namespace

TEST_F(ImageBreaks, NamesMatchAnywhereInAnyCaseAndLength) {
    // A library deep in a path far longer than any fixed text buffer.
    std::string deep = "/opt";
    while (deep.size() < 5000) deep += "/nested-directory";
    deep += "/libWanted.so.3";
    struct Row {
        const char *image;
        bool stops;
    } rows[] = {
        {"/usr/lib32/libm.so.6", true},
        {"/usr/lib32/LIBM.SO.6", true},
        {"/usr/lib32/libc.so.6", false},
        {deep.c_str(), true},
        {"", false},
    };
    Add("libm.so");
    Add("libwanted");
    for (const Row &r : rows) EXPECT_EQ(ShouldBreakOnImageLoad(r.image), r.stops) << r.image;
    Clear("LIBM.so");  // the name of an entry, case ignored
    EXPECT_FALSE(ShouldBreakOnImageLoad("/usr/lib32/libm.so.6"));
    EXPECT_TRUE(ShouldBreakOnImageLoad(deep.c_str()));
    Add("*anything");
    EXPECT_TRUE(ShouldBreakOnImageLoad("/usr/lib32/libc.so.6"));
}

TEST_F(ImageBreaks, TheListAndItsCommandTexts) {
    Add("libm.so.6");
    AddImageBreak("second");
    Add("libm.so.6");
    std::vector<std::string> texts;
    for (const TextListEntry *e = NextImageBreak(nullptr); e != nullptr; e = NextImageBreak(e)) texts.push_back(ImageBreakText(e));
    EXPECT_EQ(texts, (std::vector<std::string>{"LIBM.SO.6", "SECOND", "LIBM.SO.6"}));
    Clear("libm.so.6");  // the first of the two goes
    texts.clear();
    for (const TextListEntry *e = NextImageBreak(nullptr); e != nullptr; e = NextImageBreak(e)) texts.push_back(ImageBreakText(e));
    EXPECT_EQ(texts, (std::vector<std::string>{"SECOND", "LIBM.SO.6"}));
    EXPECT_EQ(ImageBreakCommandText("LIBM.SO.6", false), "break/image LIBM.SO.6");
    EXPECT_EQ(ImageBreakCommandText("LIBM.SO.6", true), "break/image/clear LIBM.SO.6");
}
