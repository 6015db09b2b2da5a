// Saving and loading break points, in the debugger's own process: the file
// holds the Break commands that make every break point again (by line where
// the line is known, relative to its image otherwise); run in a fresh
// debugger it recreates the same break points, which stop where gdb stops.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "dravik/h/brk_points.h"
#include "dravik/h/errors.h"
#include "dravik/tests/debugger_process.h"

namespace {

class BreakSave : public ::testing::Test {
protected:
    static void SetUpTestSuite() { StartDebuggerOn("recurse"); }
    static void TearDownTestSuite() { FiniAll(); }
    void SetUp() override {
        char folder[] = "/tmp/break_save_XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        folder_ = folder;
        file_ = folder_ + "/saved.dbg";
    }
    void TearDown() override {
        RemoveAllBreakPoints();
        std::remove(file_.c_str());
        rmdir(folder_.c_str());
    }
    std::string folder_, file_;
};

std::vector<std::string> Lines(const std::string &text, const char *prefix) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (line.rfind(prefix, 0) == 0) lines.push_back(line.substr(std::string(prefix).size() - 6));
    return lines;
}

std::string FileText(const std::string &name) {
    std::ifstream in(name);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST_F(BreakSave, TheSavedFileRecreatesTheBreakPointsInAFreshDebugger) {
    // frame_dummy (start-up code without line information) runs before main.
    std::vector<uint32_t> gdb = GdbValues("recurse", "-ex 'break *frame_dummy' -ex 'break *leaf' -ex 'break recurse.c:16' "
                                                  "-ex run -ex 'p/x $pc' -ex c -ex 'p/x $pc' -ex c -ex 'p/x $pc'");
    ASSERT_EQ(gdb.size(), 3u);
    char dummy[64];
    std::snprintf(dummy, sizeof dummy, "break/set/resume 0x%x", gdb[0]);
    for (const char *c : {static_cast<const char *>(dummy), "break leaf {print depth_reached + 5} {depth_reached == 0}",
                          "break recurse@16", "break/modify/deactivate depth_reached {} {} 2"})
        RunTypedCommand(c);
    ASSERT_EQ(SpawnCall([&] { SaveBreakPoints(file_.c_str()); }), 0);
    std::string saved = FileText(file_);
    std::vector<std::string> lines = Lines(saved, "break/");
    ASSERT_EQ(lines.size(), 4u) << saved;
    // Not known by line: relative to the program's image, as linked.
    char relative[64];
    std::snprintf(relative, sizeof relative, "/unmapped /mapaddress recurse 0x%X 0x%X,", 2u,
                  static_cast<unsigned>(std::strtoul(RunSymbol("recurse", "frame_dummy").c_str(), nullptr, 16)));
    EXPECT_NE(lines[0].find(relative), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find("break/set/resume /index 1, "), std::string::npos) << lines[0];
    EXPECT_NE(lines[1].find("/unmapped /symaddress recurse recurse 7 0x0 0x0, {print depth_reached + 5} {depth_reached == 0}"),
              std::string::npos)
        << lines[1];
    // a watch on the int, in its own (signed) type
    EXPECT_EQ(lines[3].find("break/Long /deactivate /index 4, 0x23:0x"), 0u) << lines[3];
    EXPECT_NE(lines[3].find(" {} {} 0x2"), std::string::npos) << lines[3];
    // The break points themselves are as they were.
    EXPECT_EQ(BreakPointList()->location_image, nullptr);

    // A fresh debugger that runs the file has the same break points, and
    // they stop where gdb's do: the resumed one reports its hit and runs on.
    std::string out = RunBatch("recurse", {"invoke " + file_, "break", "go", "print eip", "go", "print eip", "quit"});
    EXPECT_EQ(BreakListing(out), lines) << out;
    std::vector<uint32_t> pcs = LoggedNumbers(out);
    std::erase_if(pcs, [](uint32_t v) { return v < 0x10000; });  // the command list's value
    ASSERT_EQ(pcs.size(), 2u) << out;
    char hit[64];
    std::snprintf(hit, sizeof hit, "LOG: Break on execute: 0023:%08X\n", gdb[0]);
    EXPECT_EQ(out.find(hit), out.find("LOG: Break on execute:")) << out;
    EXPECT_EQ(pcs[0], gdb[1]) << out;
    EXPECT_EQ(pcs[1], gdb[2]) << out;
    EXPECT_NE(out.find("LOG: 5\n"), std::string::npos) << out;  // leaf's command list ran

    // Loaded here: every break point made again from the file alone.
    RunTypedCommand("break/clear *");
    RunTypedCommand("break 0x1234");
    ASSERT_EQ(SpawnCall([&] { LoadBreakPoints(file_.c_str()); }), 0);
    unsigned count = 0;
    for (BreakPointRecord *bp = BreakPointList(); bp != nullptr; bp = bp->next) ++count;
    EXPECT_EQ(count, 4u);
    EXPECT_EQ(BreakPointList()->address.offset, gdb[0]);
}

}  // namespace

namespace {

// A break point relative to an image that the program loads only while it
// runs: held until the image is there, then at the image's address plus the
// offset as linked, which is where gdb finds the routine.
TEST(BreakMapAddress, ALibraryLoadedLaterIsBrokenInAtItsOffset) {
    std::vector<uint32_t> gdb =
        GdbValues("late", "-ex 'set breakpoint pending on' -ex 'break lib_twice' -ex run -ex 'p/x &lib_twice'");
    ASSERT_EQ(gdb.size(), 1u);
    uint32_t routine = gdb[0];
    std::string linked = "0x" + ShellOutput("nm " + RunProgramPath("liblate.so") + " | awk '$3 == \"lib_twice\" { print $1 }'");
    linked.resize(linked.find('\n') == std::string::npos ? linked.size() : linked.find('\n'));
    const std::string set = "break/set /index 1, /unmapped /mapaddress liblate.so 0x2 " + linked + ", {} {}";
    std::string out = RunBatch("late", {set, "break", "go", "print eip", "quit"});
    EXPECT_NE(out.find("LOG: " + std::to_string(routine) + "\n"), std::string::npos) << out;
    EXPECT_NE(out.find("SOURCE: lib_twice "), std::string::npos) << out;

    // Malformed: no "," after the place, or an image word without numbers.
    for (const char *bad : {"break/set /unmapped /mapaddress liblate.so 0x2 0x113d {} {}",
                            "break/set /unmapped /mapaddress liblate.so"}) {
        out = RunBatch("late", {bad, "break", "quit"});
        EXPECT_NE(out.find("ERROR: Missing or invalid 'break' option."), std::string::npos) << bad << out;
        EXPECT_EQ(CountOf(out, "LOG: break/"), 0) << bad << out;
    }
    // An image that never loads: listed as given, never stopping.
    const std::string never = "break/set /index 1, /unmapped /mapaddress nosuch.so 0x2 0x113D, {} {}";
    out = RunBatch("late", {never, "go", "break", "quit"});
    EXPECT_NE(out.find("LOG: " + never + "\n"), std::string::npos) << out;
    EXPECT_EQ(CountOf(out, "Break on execute"), 0) << out;
}

}  // namespace
