/*
 * Checks how typed words find their command slots, how update flags trigger engine reactions and
 * stay pending until a refresh, and how literals are loaded. The fixture fills the slots from 1 up
 * with recorders, so a line's effect can be read from g_ran as "name:argument". Tests that need
 * other behaviour replace single handlers, reactions or UI services themselves.
 */
#include <utility>
#include <string>
#include <vector>

#include "dravik/h/commands.h"
#include "dravik/h/engine_state.h"
#include "dravik/h/memory.h"
#include "engine_fixture.h"

namespace {

std::vector<std::string> g_ran;

// Handlers take no arguments, so the slot number is compiled into a separate function for each
// slot. Without an item the part after the colon stays empty, as in "go:".
template <unsigned Slot>
void Record() {
    const char *start;
    size_t length;
    std::string rest;
    if (ScanItem(false, &start, &length)) rest.assign(start, length);
    g_ran.push_back(std::string(GetCommandName(Slot)) + ":" + rest);
}

// The sequence runs from 0 to kCommandSlots - 2; adding 1 gives slots 1 to kCommandSlots - 1 and
// leaves slot 0 alone.
template <unsigned... Slots>
void InstallRecorders(std::integer_sequence<unsigned, Slots...>) {
    (SetCommandHandler(Slots + 1, Record<Slots + 1>), ...);
}

class CommandsTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        InstallRecorders(std::make_integer_sequence<unsigned, kCommandSlots - 1>{});
        g_ran.clear();
    }
};

// Case is ignored, short forms resolve to one command (E is examine, ER is error), and a digit
// ends the word, so "break5" is break with argument 5.
TEST_F(CommandsTest, DelimitersAndWordsReachTheirHandlers) {
    struct Case {
        const char *line;
        const char *ran;
    } cases[] = {
        {"g", "go:"},           {"GO 10", "go:10"},      {"E x", "examine:x"},  {"ER", "error:"},
        {"err {t}", "error:t"}, {"D", "display:"},       {"do 1", "do:1"},      {"< f 1", "invoke:f 1"},
        {"> f", "log:f"},       {"* comment", "remark:comment"}, {"/ a=1", "do:a=1"}, {"! ls", "system:ls"},
        {"? x", "print:x"},     {"~ 2", "thread:2"},     {"break5", "break:5"},
    };
    for (const Case &c : cases) {
        g_ran.clear();
        EXPECT_FALSE(Run(c.line)) << c.line;
        ASSERT_EQ(g_ran.size(), 1u) << c.line;
        EXPECT_EQ(g_ran[0], c.ran) << c.line;
    }
}

TEST_F(CommandsTest, SeparatorsUnknownWordsAndPendingState) {
    // Empty commands between or after semicolons are skipped without an error.
    EXPECT_FALSE(Run("go;print 1; ;"));
    EXPECT_EQ(g_ran, (std::vector<std::string>{"go:", "print:1"}));
    for (const char *bad : {"[", "#", "5", "nosuch 1; go"}) {
        g_ran.clear();
        EXPECT_TRUE(Run(bad)) << bad;
        EXPECT_TRUE(g_ran.empty()) << bad;  // nothing else of the line runs
    }
    // Indexing from 0 also shows that the valid line above reported no error.
    EXPECT_EQ(Errors()[0], "'[' is not a valid command.");
    EXPECT_EQ(Errors()[1], "'#' is not a valid command.");
    EXPECT_EQ(Errors()[2], "'5' is not a valid command.");
    EXPECT_EQ(Errors()[3], "'nosuch' is not a valid command.");

    // Whatever pending state a handler leaves behind must be back at 0 once Run returns.
    SetCommandHandler(kCmdGo, [] { CommandPendingState() = 7; });
    Run("go");
    EXPECT_EQ(CommandPendingState(), 0u);
    // A known word whose slot has no handler gets its own message, not the one for an invalid
    // command.
    SetCommandHandler(kCmdGo, nullptr);
    EXPECT_TRUE(Run("go"));
    EXPECT_EQ(Errors().back(), "The 'go' command is not available.");
}

TEST_F(CommandsTest, UpdateFlagsReachTheEngineReactions) {
    static std::vector<std::string> reacted;
    reacted.clear();
    EngineUpdateReactions &r = UpdateReactions();
    r.RefreshBreakPoints = [] { reacted.push_back("breaks"); };
    r.RebuildLocationContext = [] { reacted.push_back("context"); };
    r.ResetStackPosition = [] { reacted.push_back("stack"); };
    r.RecomputeCurrentModule = [] { reacted.push_back("module"); };
    // Flags accumulate over notifications, so earlier ones are dropped here to let the exact
    // comparison below hold.
    ClearPendingUpdateFlags();
    NotifyUpdate(kUpdImageList);
    EXPECT_EQ(reacted, (std::vector<std::string>{"breaks", "module"}));
    reacted.clear();
    NotifyUpdate(kUpdRegisters | kUpdNewProgram);
    EXPECT_EQ(reacted, (std::vector<std::string>{"context", "stack", "module"}));
    reacted.clear();
    NotifyUpdate(kUpdLog);
    EXPECT_TRUE(reacted.empty());
    EXPECT_EQ(PendingUpdateFlags(), kUpdImageList | kUpdRegisters | kUpdNewProgram | kUpdLog);
    bool old = SetRefreshLock(true);
    RefreshAllWindows();
    EXPECT_NE(PendingUpdateFlags(), 0u);  // held back
    SetRefreshLock(old);
    RefreshAllWindows();
    EXPECT_EQ(PendingUpdateFlags(), 0u);
    // Detaches the reactions, so that later tests do not append to this test's list.
    r = {};
}

TEST_F(CommandsTest, LiteralsAreCutAt255Characters) {
    UiServices ui{};
    ui.LoadStringResource = [](uint16_t id) -> const char * {
        // Static, because the returned pointer must stay valid after the lambda returns.
        static const std::string kLong(300, 'm');
        return id == 30050 ? kLong.c_str() : nullptr;
    };
    InstallUiServices(ui);
    char *text = LoadLiteral(30050);
    EXPECT_EQ(std::string(text), std::string(255, 'm'));
    MemFree(text);
    // An id without a resource still yields an allocated string, which the caller frees as usual.
    text = LoadLiteral(30051);
    EXPECT_STREQ(text, "");
    MemFree(text);
    ui.LoadStringResource = LiteralResourceText;
    InstallUiServices(ui);
    EXPECT_STREQ(Literal(LiteralId::Id30001), "");
    EXPECT_STREQ(Literal(static_cast<uint16_t>(30171)), "&Byte");
    EXPECT_STREQ(Literal(static_cast<uint16_t>(12)), "");
}

}  // namespace
