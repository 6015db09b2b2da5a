// The all-modules source search on a 40-file gcc -m32 program, in the
// debugger's own process, against grep: one hit per file, the first line
// grep -m1 finds, a file that two modules name once;
// the search stops when asked between files, inside a long file and on a
// pending user interrupt.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "hosting/dip_manager.h"
#include "dravik/h/startup.h"
#include "dravik/tests/debugger_process.h"
#include "dravik/windows/source_search.h"
#include "tests/support/shell.h"

namespace {

const std::string kSourceDir = std::string(SUITE_BUILD_DIR) + "/m32src/search40";

class SourceSearch : public ::testing::Test {
protected:
    static void SetUpTestSuite() { StartDebuggerOn("search40"); }
    static void TearDownTestSuite() { FiniAll(); }
};

std::string BaseName(const std::string &path) { return path.substr(path.rfind('/') + 1); }

// File base name -> first matching line, as grep -m1 gives them.
std::map<std::string, std::string> GrepFirstLines(const std::string &text) {
    std::map<std::string, std::string> lines;
    std::istringstream out(ShellOutput("cd '" + kSourceDir + "' && grep -m1 -H -F -- '" + text + "' *.c"));
    for (std::string line; std::getline(out, line);) {
        size_t colon = line.find(':');
        lines[line.substr(0, colon)] = line.substr(colon + 1);
    }
    return lines;
}

struct Plain {
    explicit Plain(const char *t) : text(t) {}
    const char *text;
    int files_shown = 0;
    int cancel_after = -1;  // files shown before the search is told to stop
    std::string cancel_in;  // or: the file whose search is stopped
    std::string shown;
};

SourceSearchHooks HooksFor(Plain *p) {
    SourceSearchHooks hooks{};
    hooks.data = p;
    hooks.match = [](void *d, const char *line) { return std::strstr(line, static_cast<Plain *>(d)->text) != nullptr; };
    hooks.showFile = [](void *d, const char *name) {
        auto *p = static_cast<Plain *>(d);
        ++p->files_shown;
        p->shown = BaseName(name);
    };
    hooks.cancelled = [](void *d) {
        auto *p = static_cast<Plain *>(d);
        return (p->cancel_after >= 0 && p->files_shown >= p->cancel_after) ||
               (!p->cancel_in.empty() && p->shown == p->cancel_in);
    };
    return hooks;
}

TEST_F(SourceSearch, EveryFileGrepFindsGivesItsFirstLineOnce) {
    // twice.c is compiled twice: two modules name it.
    int twice = 0;
    DIPWalkModList(
        0,
        [](DipModHandle mod, void *data) -> DipWalkResult {
            char name[64] = {};
            DIPModName(mod, name, sizeof name);
            if (std::strstr(name, "twice") != nullptr) ++*static_cast<int *>(data);
            return 0;
        },
        &twice);
    ASSERT_EQ(twice, 2);
    for (const char *text : {"needle", "return total", "shared_step", "no such text anywhere"}) {
        Plain p{text};
        std::vector<SourceSearchHit> hits;
        ASSERT_TRUE(SearchAllSourceFiles(HooksFor(&p), &hits)) << text;
        std::map<std::string, std::string> found;
        for (const SourceSearchHit &h : hits) {
            EXPECT_EQ(found.count(BaseName(h.file_name)), 0u) << text << ": two hits for " << h.file_name;
            found[BaseName(h.file_name)] = h.line;
            EXPECT_FALSE(h.module_name.empty());
        }
        EXPECT_EQ(found, GrepFirstLines(text)) << text;
        for (size_t i = 1; i < hits.size(); ++i)
            EXPECT_FALSE(ModuleNameBefore(hits[i].module_name, hits[i - 1].module_name)) << "hits not in module order";
    }
}

TEST_F(SourceSearch, StopsWhenAskedBetweenFilesInsideAFileAndOnAnInterrupt) {
    // Between files: three files searched, then no more.
    Plain between{"total"};
    between.cancel_after = 3;
    std::vector<SourceSearchHit> hits;
    EXPECT_FALSE(SearchAllSourceFiles(HooksFor(&between), &hits));
    EXPECT_EQ(between.files_shown, 3);
    EXPECT_EQ(hits.size(), 3u);

    // Inside the long file, before its match at the end.
    Plain inside{"the needle at the end"};
    inside.cancel_in = "m39.c";
    hits.clear();
    EXPECT_FALSE(SearchAllSourceFiles(HooksFor(&inside), &hits));
    EXPECT_TRUE(hits.empty());

    // A pending user interrupt (Ctrl+C) stops it before the first file.
    Plain interrupted{"needle"};
    hits.clear();
    RaiseUserInterrupt();
    EXPECT_FALSE(SearchAllSourceFiles(HooksFor(&interrupted), &hits));
    EXPECT_EQ(interrupted.files_shown, 0);
    EXPECT_FALSE(PendingInterrupt()) << "the interrupt was not taken";
}

}  // namespace
