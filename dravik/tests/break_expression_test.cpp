// Break points from an expression, in the debugger's own process: a routine
// gives a break point at its address, a variable a watch point on it that
// stops where gdb's watch stops; items that cannot be watched are refused.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "dravik/h/brk_points.h"
#include "dravik/h/engine_state.h"
#include "dravik/h/errors.h"
#include "dravik/h/mstate.h"
#include "dravik/tests/debugger_process.h"

namespace {

class BreakExpression : public ::testing::Test {
protected:
    static void SetUpTestSuite() { StartDebuggerOn("recurse"); }
    static void TearDownTestSuite() { FiniAll(); }
    void TearDown() override { RemoveAllBreakPoints(); }
};

uint32_t NmValue(const char *name) {
    return static_cast<uint32_t>(std::strtoul(RunSymbol("recurse", name).c_str(), nullptr, 16));
}

// The error text of the routine, "" when it succeeded.
template <class F>
std::string ErrorOf(F &&routine) {
    ErrorState().capture = true;
    bool failed = SpawnCall([&] { routine(); }) != 0;
    ErrorState().capture = false;
    return failed ? std::string(SharedWorkBuffer()) : std::string();
}

int Classify(bool code, const char *text) {
    int kind = -1;
    if (SpawnCall([&] { kind = BreakOnExpression(code, text); }) != 0) return -1;
    return kind;
}

TEST_F(BreakExpression, ARoutineGivesABreakPointAVariableAWatchPoint) {
    ASSERT_EQ(Classify(true, "walk"), 0);
    BreakPointRecord *bp = BreakPointList();
    ASSERT_NE(bp, nullptr);
    EXPECT_EQ(bp->watch_type, kCodeBreakType);
    // The program is loaded at a page-aligned displacement from nm's addresses.
    uint32_t bias = bp->address.offset - NmValue("walk");
    EXPECT_EQ(bias & 0xFFF, 0u);
    // Known by its line, as a break point set by the Break command is.
    ASSERT_NE(bp->line_text, nullptr);
    EXPECT_STREQ(bp->line_text, "13");

    ASSERT_EQ(Classify(false, "depth_reached"), 2);
    ASSERT_NE(bp->next, nullptr);
    EXPECT_EQ(bp->next->address.offset, NmValue("depth_reached") + bias);
    EXPECT_EQ(WatchSize(bp->next), 4u);
    EXPECT_STREQ(bp->next->source_text, "depth_reached");
    // The same item again is refused; the list is unchanged.
    EXPECT_EQ(ErrorOf([] { BreakOnExpression(false, "depth_reached"); }), "Break point with that address already exists.");
    EXPECT_EQ(bp->next->next, nullptr);
}

TEST_F(BreakExpression, ItemsOfOtherSizesAndNoAddressAreRefused) {
    const std::string kRefused = "Break points may only be set on items which are 1,2 or 4 bytes long.";
    AddressRecord at = CurrentSPAddress();
    for (unsigned size : {3u, 16u, 0u}) {
        EXPECT_EQ(ErrorOf([&] { WatchLocation(at, size, "x"); }), kRefused) << size;
    }
    EXPECT_EQ(ErrorOf([] { WatchLocation(NullAddress, 4, "x"); }), kRefused);
    EXPECT_EQ(BreakPointList(), nullptr);
    // A text that is no expression is the evaluator's error.
    EXPECT_EQ(Classify(false, "depth_reached +"), -1);
    EXPECT_EQ(BreakPointList(), nullptr);
}

TEST_F(BreakExpression, TheWatchPointStopsWhereGdbsWatchStops) {
    std::vector<uint32_t> gdb =
        GdbValues("recurse", "-ex 'break main' -ex run -ex 'watch depth_reached' -ex c -ex 'p/x $pc'");
    ASSERT_EQ(gdb.size(), 1u);
    ASSERT_EQ(Classify(false, "depth_reached"), 2);
    RunTypedCommand("go");
    EXPECT_EQ(CurrentIPAddress().offset, gdb[0]);
}

}  // namespace

namespace {

struct Texts {
    std::string location, value;
};

Texts TextsOf(const BreakPointRecord *bp) {
    char location[600], value[600];
    BreakPointLocationText(bp, location, sizeof location);
    BreakPointValueText(bp, value, sizeof value);
    return {location, value};
}

// What a window shows of each kind of break point: its symbol and source
// line, its instruction inside a line, a watch point's expression and value,
// and a break point whose image is not loaded.
TEST_F(BreakExpression, LocationAndValueTexts) {
    RunTypedCommand("break leaf");
    RunTypedCommand("break walk+3");
    RunTypedCommand("break/modify depth_reached");
    RunTypedCommand("break/set /unmapped /symaddress liblate.so late_lib 4 0x0 0x0, {} {}");
    RunTypedCommand("break/set /unmapped /mapaddress nosuch.so 0x2 0x1000, {} {}");
    std::vector<Texts> texts;
    for (BreakPointRecord *bp = BreakPointList(); bp != nullptr; bp = bp->next) texts.push_back(TextsOf(bp));
    ASSERT_EQ(texts.size(), 5u);
    EXPECT_EQ(texts[0].location, "recurse@leaf:");
    EXPECT_EQ(texts[0].value, "static int leaf(int level) {");  // line 7, its blanks dropped
    EXPECT_EQ(texts[1].location, "walk:");  // the routine holding it
    // objdump's instruction at walk+3: the third byte of the prologue.
    std::string objdump = ShellOutput("objdump -d --no-show-raw-insn " + RunProgramPath("recurse") +
                                      " | awk '/<walk>:/ { n = 1 } n && NR > 0 && n++ == 4 { $1 = \"\"; print }'");
    std::string mnemonic = texts[1].value.substr(0, texts[1].value.find(' '));
    ASSERT_FALSE(mnemonic.empty());
    EXPECT_NE(objdump.find(" " + mnemonic + " "), std::string::npos) << texts[1].value << " / " << objdump;
    EXPECT_EQ(texts[2].location, "depth_reached:");
    EXPECT_EQ(std::strtoul(texts[2].value.c_str(), nullptr, 16), 0u) << texts[2].value;
    EXPECT_EQ(texts[3].location, "Image Not Loaded(liblate.so):");
    EXPECT_EQ(texts[3].value, "????????");
    EXPECT_EQ(texts[4].location, "Image Not Loaded(nosuch.so):");
}

}  // namespace
