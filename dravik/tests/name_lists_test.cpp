// Sorted name lists of the readers' symbols, in the debugger's own process on
// the sample program: the code and data names gdb lists for its source file,
// sorted ignoring case, each once, with their addresses as nm gives them; and
// the list sort on its own.
#include "dig/ascii_case.h"
#include "dravik/h/name_lists.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "dravik/h/ui_services.h"
#include "dravik/tests/debugger_process.h"

namespace {

// Starts the debugger once for the suite, so these tests share one loaded program.
class NameLists : public ::testing::Test {
protected:
    static void SetUpTestSuite() { StartDebuggerOn("sample"); }
    static void TearDownTestSuite() { FiniAll(); }
};

// Keeps the list's order, so names[n] belongs to the address that NameListAddr gives for n.
std::vector<std::string> Names(const NameList &list) {
    std::vector<std::string> names;
    for (uint32_t n = 0; n < NameListCount(&list); ++n) {
        char name[512];
        NameListName(&list, n, name, sizeof name, 1);
        names.push_back(name);
    }
    return names;
}

// The names gdb lists under sample.c for "info functions" or "info variables".
std::set<std::string> GdbNames(const char *what) {
    std::istringstream out(ShellOutput("gdb -batch -nx -ex 'info " + std::string(what) + "' " +
                                       RunProgramPath("sample") + " 2>/dev/null"));
    std::set<std::string> names;
    bool in_file = false;
    for (std::string line; std::getline(out, line);) {
        // A heading holds for the lines below it up to the next one, so declarations under other
        // files are passed over.
        if (line.rfind("File ", 0) == 0) in_file = line.find("sample.c:") != std::string::npos;
        if (!in_file || line.find(';') == std::string::npos) continue;
        // "16:\tint square(int);" or "13:\tstatic char greeting[32];"
        std::string decl = line.substr(0, line.find_first_of("([;"));
        // Cut at the first bracket or semicolon, the line ends with the name, which starts after
        // the last blank, star or tab: the square example becomes "16:\tint square" and then
        // "square".
        names.insert(decl.substr(decl.find_last_of(" *\t") + 1));
    }
    return names;
}

// Compares neighbours in lower case; equal ones fail too, so names that differ only in case count
// as duplicates.
bool SortedIgnoringCase(const std::vector<std::string> &names) {
    auto lower = [](std::string s) {
        for (char &c : s) c = text::AsciiLower(c);
        return s;
    };
    for (size_t i = 1; i < names.size(); ++i)
        if (lower(names[i - 1]) >= lower(names[i])) return false;  // sorted and each once
    return true;
}

// The name check goes one way: what gdb gives must be in the list, while the list may hold more
// without failing.
TEST_F(NameLists, CodeAndDataOfTheProgramAsGdbListsThem) {
    for (uint8_t kind : {kNameListCode, kNameListData}) {
        NameList list;
        NameListInit(&list, kind);
        NameListBuild(&list, 0, false, false);
        std::vector<std::string> names = Names(list);
        EXPECT_TRUE(SortedIgnoringCase(names));
        std::set<std::string> gdb = GdbNames(kind == kNameListCode ? "functions" : "variables");
        // With no names from gdb the loop below would pass without checking anything.
        ASSERT_FALSE(gdb.empty());
        for (const std::string &name : gdb)
            EXPECT_NE(std::find(names.begin(), names.end(), name), names.end()) << name;
        for (uint32_t n = 0; n < NameListCount(&list); ++n) {
            std::string nm = RunSymbol("sample", names[n]);
            // Skips names that nm gives no address for and names that gdb does not put in
            // sample.c.
            if (nm.empty() || !gdb.count(names[n])) continue;
            // The sample is position independent: the loaded address keeps nm's page offset.
            EXPECT_EQ(NameListAddr(&list, n).offset & 0xFFF, std::strtoul(nm.c_str(), nullptr, 16) & 0xFFF) << names[n];
        }
        // Starts as "x", so the empty string expected below must come from the call with an index
        // one past the end.
        char name[8] = "x";
        EXPECT_EQ(NameListName(&list, NameListCount(&list), name, sizeof name, 1), 0u);
        EXPECT_STREQ(name, "");
        EXPECT_TRUE(AddrIsNull(NameListAddr(&list, NameListCount(&list))));
        NameListFree(&list);
        EXPECT_EQ(NameListCount(&list), 0u);
    }
}

TEST_F(NameLists, PrefixRangesAndModuleLists) {
    NameList list;
    NameListInit(&list, kNameListCode);
    NameListBuild(&list, 0, false, false);
    std::vector<std::string> names = Names(list);
    uint32_t first = 0, end = 0;
    NameListPrefixRange(&list, "SU", &first, &end);  // sum_of_squares, case aside
    ASSERT_LT(first, end);
    // The range is half open, with end outside it. Names inside must start with su and names
    // outside must not, so a range too short fails as well as one too long.
    for (uint32_t n = 0; n < NameListCount(&list); ++n)
        EXPECT_EQ(n >= first && n < end, names[n].rfind("su", 0) == 0) << names[n];
    // Without a match both ends are the list's count, which makes an empty range.
    NameListPrefixRange(&list, "qq", &first, &end);
    EXPECT_EQ(first, NameListCount(&list));
    EXPECT_EQ(end, NameListCount(&list));
    NameListFree(&list);

    struct Case {
        const char *prefix;
        bool found;
    };
    for (const Case &c : {Case{nullptr, true}, Case{"SAm", true}, Case{"zz", false}}) {
        ModList mods;
        ModListInit(&mods, c.prefix);
        ModListBuild(&mods, 0, false);
        bool sample = false;
        for (uint32_t n = 0; n < ModListCount(&mods); ++n) {
            char name[512];
            ModListName(&mods, n, name, sizeof name);
            EXPECT_TRUE(ModHasAnyInfo(ModListHandle(&mods, n))) << name;
            sample = sample || std::string(name) == "sample";
        }
        EXPECT_EQ(sample, c.found) << (c.prefix ? c.prefix : "(none)");
        EXPECT_EQ(ModListHandle(&mods, ModListCount(&mods)), 0u);
        ModListFree(&mods);
    }
}

TEST_F(NameLists, CompletionListsAreBuiltOncePerKeyUntilTheModuleMayChange) {
    NameList *first = GetCompletionList(true, false, false, false, 0);
    EXPECT_EQ(GetCompletionList(true, false, false, false, 0), first);
    NameList *data = GetCompletionList(false, true, false, false, 0);
    EXPECT_NE(data, first);
    // Read now, since the update below empties the cache and first is not to be used after it.
    uint32_t count = NameListCount(first);
    EXPECT_GT(count, 0u);
    EXPECT_GT(NameListCount(data), 0u);
    NotifyUpdate(kUpdStackPosition);  // the current module may have changed: the cache is emptied
    // Compares counts and not pointers, as a list built again may get the same address.
    EXPECT_EQ(NameListCount(GetCompletionList(true, false, false, false, 0)), count);  // built again
    FreeCompletionLists();
}

// order holds the place before sorting, which shows whether equal values kept their order.
struct Item {
    Item *next;
    int value, order;
};

TEST(SortLinkedList, StableForEveryLengthAroundTheRunWidths) {
    for (int length : {0, 1, 2, 3, 7, 8, 9, 50, 51, 1000}) {
        // Sized up front, as the items point at each other and a vector that grew could move them.
        std::vector<Item> items(static_cast<size_t>(length));
        // 7919 leaves 2 when divided by 13, so the values run 0, 2, 4 up to 12, then 1, 3 and so
        // on; they repeat after 13 items, so the lists of 50 and more hold equal values.
        for (int i = 0; i < length; ++i) items[static_cast<size_t>(i)] = {i + 1 < length ? &items[static_cast<size_t>(i) + 1] : nullptr, (i * 7919) % 13, i};
        auto *head = static_cast<Item *>(SortLinkedList(length ? &items[0] : nullptr, offsetof(Item, next),
                                                        [](const void *a, const void *b) {
                                                            return static_cast<const Item *>(a)->value -
                                                                   static_cast<const Item *>(b)->value;
                                                        }));
        int seen = 0;
        for (Item *i = head; i != nullptr; i = i->next, ++seen) {
            if (i->next == nullptr) continue;
            ASSERT_TRUE(i->value < i->next->value || (i->value == i->next->value && i->order < i->next->order)) << length;
        }
        // Catches a lost node, which comparing neighbours would not notice.
        EXPECT_EQ(seen, length);
    }
}

}  // namespace
