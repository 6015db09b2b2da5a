// Page sizes of list windows.
#include <gtest/gtest.h>

#include "aui/aui.h"

namespace {

// Checks AUIPageSize against pairs of visible and title row counts, down to windows with no data
// rows, whose page is 0.
TEST(AuiRows, PageSizes) {
    struct Case {
        int visible, titles, page;
    } const cases[] = {{10, 1, 7}, {5, 0, 4}, {1, 1, 0}, {9, 0, 7}, {9, 1, 7}, {2, 1, 0}, {0, 0, 0}};
    for (const Case &c : cases) EXPECT_EQ(AUIPageSize(c.visible, c.titles), c.page) << c.visible << " " << c.titles;
}

}  // namespace
