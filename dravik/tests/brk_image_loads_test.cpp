// The images to break on: the Break command's IMage option adds and clears
// names, the listing writes them back as commands that make the same list
// in a fresh debugger, and a name matches an image whose name holds it in
// any case ("*" every image).
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "dravik/h/brk_points.h"
#include "dravik/tests/exec_batch.h"

namespace {

TEST(ImageBreaks, ANameMatchesAnywhereInAnyCase) {
    SetImageBreak("late", 4, false);
    struct Case {
        const char *image;
        bool stops;
    } cases[] = {{"/work/m32/liblate.so", true}, {"/work/m32/LIBLATE.SO", true}, {"/usr/lib32/libc.so.6", false}};
    for (const Case &c : cases) EXPECT_EQ(ShouldBreakOnImageLoad(c.image), c.stops) << c.image;
    SetImageBreak("*", 1, false);
    EXPECT_TRUE(ShouldBreakOnImageLoad("/usr/lib32/libc.so.6"));
    // Cleared by its text, in any case; other entries stay.
    SetImageBreak("LATE", 4, true);
    SetImageBreak("nothere", 7, true);
    ASSERT_NE(NextImageBreak(nullptr), nullptr);
    EXPECT_STREQ(ImageBreakText(NextImageBreak(nullptr)), "*");
    EXPECT_EQ(NextImageBreak(NextImageBreak(nullptr)), nullptr);
    SetImageBreak("*", 1, true);
    EXPECT_FALSE(ShouldBreakOnImageLoad("/work/m32/liblate.so"));
    EXPECT_EQ(ImageBreakCommandText("LIBLATE.SO", true), "break/image/clear LIBLATE.SO");
}

TEST(ImageBreaks, TheListingReplayedMakesTheSameList) {
    std::string out = RunBatch("late", {"break/image liblate", "break/image libc", "break/image *",
                                        "break/image/clear LIBC", "break/image/set x", "break/image", "break", "quit"});
    std::vector<std::string> first = BreakListing(out);
    EXPECT_EQ(first, (std::vector<std::string>{"break/image LIBLATE", "break/image *"})) << out;
    EXPECT_NE(out.find("ERROR: Missing or invalid 'break' option."), std::string::npos) << out;
    EXPECT_NE(out.find("ERROR: Expecting a file name."), std::string::npos) << out;
    std::vector<std::string> replay = first;
    replay.push_back("break");
    EXPECT_EQ(BreakListing(RunBatch("late", replay)), first);
}

// The edits are recorded as the listing writes them: a saved record
// replayed in a fresh debugger makes the same list.
TEST(ImageBreaks, ARecordReplayedMakesTheSameList) {
    char pattern[] = "/tmp/image_replayXXXXXX";
    std::string dir = mkdtemp(pattern);
    std::string file = dir + "/images.dbg";
    std::string out = RunBatch("late", {"break/image liblate", "break/image libc", "break/image *",
                                        "break/image/clear LibC", "#!save-replay {" + file + "}", "break"});
    std::vector<std::string> listed = BreakListing(out);
    EXPECT_EQ(listed, (std::vector<std::string>{"break/image LIBLATE", "break/image *"})) << out;
    std::ifstream in(file);
    std::stringstream saved;
    saved << in.rdbuf();
    EXPECT_NE(saved.str().find("{break/image/clear LIBC}"), std::string::npos) << saved.str();
    EXPECT_EQ(BreakListing(RunBatch("late", {"#!replay " + file, "break"})), listed);
    std::system(("rm -rf '" + dir + "'").c_str());
}

}  // namespace
