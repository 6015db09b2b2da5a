// Syntax files: the checks on loading, the interpreter's own limits, and
// truncated and randomly damaged files, which must give the file's error and
// never a crash, while the language in use stays in place.
#include <random>
#include <vector>

#include "dravik/h/expr_stack.h"
#include "dravik/expr/prs_program.h"
#include "dravik/h/prs_parse.h"
#include "dravik/tests/engine_fixture.h"
#include "dravik/tests/prs_files.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Writes the block's length as two bytes, low byte first, then its content: a program of one
// RETURN becomes 1, 0, kPrsReturn. Only the low 16 bits of the length are kept, so a block must
// stay below 65536 bytes.
void PutBlock(Bytes &out, const Bytes &block) {
    out.push_back(static_cast<uint8_t>(block.size()));
    out.push_back(static_cast<uint8_t>(block.size() >> 8));
    out.insert(out.end(), block.begin(), block.end());
}

// A file of a program and empty tables (or the tables given).
Bytes Image(const Bytes &program, const Bytes &keywords = {0}, const Bytes &operators = {0}) {
    // The order is fixed: program, keywords, operators. An empty table is still one byte long, the
    // zero that closes it, which is why the defaults are {0} and not {}.
    Bytes out;
    PutBlock(out, program);
    PutBlock(out, keywords);
    PutBlock(out, operators);
    return out;
}

// Null means the file is accepted. A failed split returns a text of its own, so a refusal at
// either step reads as non-null.
const char *Check(const Bytes &file) {
    PrsBlocks b;
    if (!PrsSplitBlocks(file.data(), file.size(), &b)) return "blocks";
    return PrsCheck(b);
}

// Starts each test with the C++ syntax file loaded and keeps its bytes in good_, from which tests
// cut or damage copies and which they load again to get a working language back.
class PrsTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        good_ = ReadPrs("cpp");
        ASSERT_FALSE(good_.empty());
        ASSERT_TRUE(LoadSyntaxImage(good_.data(), good_.size()));
    }
    void TearDown() override {
        ExprStackReset();
        EngineTest::TearDown();
    }
    // Clears what was shown before, so only this line's errors count, and returns the first line
    // of the first error, or an empty string if there was none.
    std::string FirstError(const std::string &line) {
        TestShown() = {};
        Run(line);
        if (Errors().empty()) return "";
        std::string first = Errors().front();
        return first.substr(0, first.find('\n'));
    }
    bool StillEvaluates() {
        TestShown() = {};
        Run("print 6 * 7");
        return Errors().empty() && !TestShown().log.empty() && TestShown().log.back() == "42";
    }
    Bytes good_;
};

TEST(PrsCheck, RejectsProgramsThatCouldRunAstray) {
    // Branch offsets are signed bytes counted from the branch's own opcode. In the second case the
    // jump at 1 with 0xFE (-2) goes to -1; in the third the jump at 2 with 0xFF (-1) lands on the
    // operand 7 at 1; in the fourth the call at 5 with 0xFC (-4) lands on the switch's count byte
    // at 1. A short switch entry takes three bytes, so a count of 3 needs eleven bytes where the
    // program has five.
    struct Case {
        const char *what;
        Bytes file;
    } bad[] = {
        {"jump past the end", Image({kPrsJump, 10})},
        {"jump before the start", Image({kPrsNext, kPrsJump, 0xFE})},
        {"jump into an operand", Image({kPrsSetVal, 7, kPrsJump, 0xFF, kPrsReturn})},
        {"call into a switch table", Image({kPrsSwitchToken, 1, 17, 5, 0, kPrsCall, 0xFC, kPrsReturn})},
        {"switch target outside", Image({kPrsSwitchValue, 1, 1, 0x40, 0, kPrsReturn})},
        {"operand cut off", Image({kPrsReturn, kPrsMatch | kPrsLongOperands, 17})},
        {"switch table cut off", Image({kPrsSwitchToken, 3, 17, 0, 0})},
        {"unknown action", Image({kPrsAction, 0x1B, kPrsReturn})},
        {"empty program", Image({})},
        {"keyword table not closed", Image({kPrsReturn}, {'i', 'f', 0, 50, 0})},
        {"operator table not closed", Image({kPrsReturn}, {0}, {'+', 0, 23})},
        {"third block cut off", Bytes{1, 0, kPrsReturn, 1, 0, 0, 5, 0, '+'}},
    };
    for (const Case &c : bad) EXPECT_NE(Check(c.file), nullptr) << c.what;
    // A long-form switch on a token and a skipped opcode are sound.
    EXPECT_EQ(Check(Image({0x88, 1, 17, 0, 6, 0, 0x55, kPrsReturn})), nullptr);
    EXPECT_EQ(Check(ReadPrs("cpp")), nullptr);
    EXPECT_EQ(Check(ReadPrs("c")), nullptr);
}

TEST_F(PrsTest, InterpreterLimitsAndGrammarErrors) {
    // RETURN alone parses nothing and succeeds.
    ASSERT_TRUE(LoadSyntaxImage(Image({kPrsReturn}).data(), Image({kPrsReturn}).size()));
    SetScanPos("1");
    EXPECT_EQ(SpawnCall([] { ParseExpression(); }), 0);
    EXPECT_EQ(ExprStackDepth(), 0u);
    // These programs pass the loader's check, which looks at where branches go and not at whether
    // they end, so the interpreter has to stop them. An offset of 0 makes the call or jump its own
    // target; the jump at 2 with 0xFE returns to the action at 0. In the last case the switch
    // fills bytes 0 to 5 and its target 7 skips the RETURN at 6.
    struct Case {
        Bytes program;
        const char *error;
    } cases[] = {
        {{kPrsCall, 0}, "Expression too complex to evaluate."},
        // Endless loops of a damaged program end: one that runs, one that pushes.
        {{kPrsJump, 0}, "Expression too complex to evaluate."},
        {{kPrsAction, 0x40, kPrsJump, 0xFE}, "Expression too complex to evaluate."},
        {{kPrsFail, 0}, "*** INTERNAL *** error:Internal error in parse file."},
        {{kPrsNote, 0}, "*** INTERNAL *** error:Internal error in parse file."},  // runs off its end
        {{kPrsError, 6}, "Incorrect version of parse file."},
        {{kPrsError, 4}, "Expecting an operand."},
        {{kPrsError, 9}, "*** INTERNAL *** error:Internal error in parse file."},
        {{kPrsMatch, kTokRightParen, kPrsReturn}, "Expecting ')'."},
        // A long-form switch: the integer token jumps to the ERROR 4.
        {{0x88, 1, kTokInteger, 0, 7, 0, kPrsReturn, kPrsError, 4}, "Expecting an operand."},
    };
    for (const Case &c : cases) {
        Bytes file = Image(c.program);
        ASSERT_TRUE(LoadSyntaxImage(file.data(), file.size()));
        EXPECT_EQ(FirstError("print 1"), c.error);
        EXPECT_EQ(ExprStackDepth(), 0u);
    }
}

TEST_F(PrsTest, TruncatedFilesAreRefusedAndTheLanguageStays) {
    // Runs through each proper prefix, from no bytes to one byte short, and evaluates after each
    // one, since a refused load must not have replaced part of the language in use.
    for (size_t n = 0; n < good_.size(); n++) {
        EXPECT_FALSE(LoadSyntaxImage(good_.data(), n)) << n;
        ASSERT_TRUE(StillEvaluates()) << n;
    }
}

TEST_F(PrsTest, DamagedFilesNeverCrash) {
    std::mt19937 rng(7);
    const char *const kLines[] = {"print 1 + 2 * (3 - 4)", "print \"ab\" == \"ab\"", "print x = 3 << 2", "print -~!5 % 3",
                                  "print dbg$radix > 1 && 2 || 0"};
    int loaded = 0;
    for (int round = 0; round < 1500; round++) {
        Bytes file = good_;
        int flips = 1 + static_cast<int>(rng() % 4);
        // Two hits may fall on one position or write the value already there, so a round can leave
        // the file unchanged. The fixed seed repeats the same damage on each run.
        for (int i = 0; i < flips; i++) file[rng() % file.size()] = static_cast<uint8_t>(rng());
        if (!LoadSyntaxImage(file.data(), file.size())) continue;
        loaded++;
        for (const char *line : kLines) Run(line);  // errors are fine, a crash is not
        ExprStackReset();
        ASSERT_EQ(ExprStackDepth(), 0u);
    }
    EXPECT_GT(loaded, 100);  // most damage lands in operands and still loads
    // The last damaged file that loaded is still the language in use, so the good one must go back
    // before evaluating.
    ASSERT_TRUE(LoadSyntaxImage(good_.data(), good_.size()));
    EXPECT_TRUE(StillEvaluates());
}

}  // namespace

namespace {

TEST_F(PrsTest, FortranStringsSubstringsAndCaselessOperators) {
    Bytes fortran = ReadPrs("fortran");
    ASSERT_TRUE(LoadSyntaxImage(fortran.data(), fortran.size()));
    auto print = [this](const std::string &e) {
        TestShown() = {};
        Run("print " + e);
        if (!Errors().empty()) return Errors().front().substr(0, Errors().front().find('\n'));
        return TestShown().log.empty() ? std::string() : TestShown().log.back();
    };
    EXPECT_EQ(print("'abc' // 'def'"), "'abcdef'");
    // Both bounds are inclusive and count from 1, so 2:4 takes b, c and d. That is why 0:1 below
    // is out of range, as is 2:4 on a string of three.
    EXPECT_EQ(print("'abcdef'(2:4)"), "'bcd'");
    EXPECT_EQ(print("('ab' // 'cdef')(3:6)"), "'cdef'");
    EXPECT_EQ(print("'it''s'"), "'it's'");
    EXPECT_EQ(print("'a'"), "'a'");
    EXPECT_EQ(print("'abc'(0:1)"), "Character substring index is out of range.");
    EXPECT_EQ(print("'abc'(2:4)"), "Character substring index is out of range.");
    EXPECT_EQ(print("1 .lt. 2 .AND. .not. (3 .Eq. 4)"), "1");
    EXPECT_EQ(print("'ab' .eq. 'ab  '"), "1");
    // Division drops the fraction: -3 + 1 is -2, where rounding down would give -4 + 1 = -3.
    EXPECT_EQ(print("-7 / 2 + 1"), "-2");
    EXPECT_EQ(print("DBG$RADIX"), "10");  // names without case
    EXPECT_EQ(print("'open"), "Expecting closing quote.");
    // Back to C: case and character constants as that language has them.
    ASSERT_TRUE(LoadSyntaxImage(good_.data(), good_.size()));
    EXPECT_EQ(print("'a' + 0"), "97");
    EXPECT_EQ(print("DBG$RADIX"), "Unknown symbol 'DBG$RADIX'.");
}

}  // namespace
