// The image list as the windows show it: display names and the sort that
// keeps the program first and orders the libraries by the priority of
// their debug information, on a real program and its libraries.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "hosting/dip_manager.h"
#include "dravik/engine/image_list.h"
#include "dravik/h/prog_load.h"
#include "dravik/tests/debugger_process.h"

namespace {

class ImageListTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { StartDebuggerOn("run_threads"); }
    static void TearDownTestSuite() { FiniAll(); }
};

}  // namespace

TEST_F(ImageListTest, SortKeepsTheProgramFirstThenPriorityOrder) {
    RunTypedCommand(("go 0x" + RunSymbol("run_threads", "library_opened")).c_str());
    ImageEntry *program = ImageList();
    ASSERT_NE(program, nullptr);
    std::set<ImageEntry *> before;
    for (ImageEntry *e = ImageList(); e != nullptr; e = e->next) before.insert(e);
    ASSERT_GE(before.size(), 4u);  // the program, the loader, libc, libm
    SortImageList();
    EXPECT_EQ(ImageList(), program);
    std::set<ImageEntry *> after;
    uint16_t last = 0;
    for (ImageEntry *e = ImageList()->next; e != nullptr; e = e->next) {
        after.insert(e);
        uint16_t priority = DIPModPriority(e->dip_image);
        EXPECT_LE(last, priority) << e->name;
        last = priority;
    }
    after.insert(program);
    EXPECT_EQ(after, before);
}

TEST_F(ImageListTest, DisplayNames) {
    ImageEntry *e = ImageList();
    ASSERT_NE(e, nullptr);
    uint32_t handle = e->dip_image;
    char *symbol_file = e->symbol_file;
    e->dip_image = 0;
    EXPECT_STREQ(ImageDisplayName(e, false), "");  // no debug information
    EXPECT_STREQ(ImageDisplayName(e, true), e->name);
    e->dip_image = 1;
    char named[] = "/elsewhere/prog.sym";
    e->symbol_file = named;
    EXPECT_STREQ(ImageDisplayName(e, false), named);
    e->dip_image = handle;
    e->symbol_file = symbol_file;
}
