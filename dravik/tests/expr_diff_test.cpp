// Random integer expressions evaluated twice: by dravik-batch's Print and by
// a C program that gcc compiles from the same texts. Expressions whose C
// meaning is undefined (overflow of int, division by zero, shifts out of
// range or of negative values) are left out; a separate run checks that
// division by zero gives the debugger's error.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

// A text and the C value it stands for are built together from the operands up, so one undefined
// operand leaves every expression around it without a value. The text is complete either way;
// RunGcc reads the text alone.
struct Expr {
    std::string text;
    std::optional<int64_t> value;  // the C value; empty when undefined
};

// Values are computed in 64 bits so that an overflow of int shows up as a number out of range
// instead of happening.
bool FitsInt(int64_t v) { return v >= INT32_MIN && v <= INT32_MAX; }

class Generator {
public:
    explicit Generator(uint32_t seed) : rng_(seed) {}

    // Each level passes depth - 1 down and depth 0 gives a literal, which ends the recursion.
    // Three of the five picks are binary operators.
    Expr Make(int depth) {
        if (depth == 0 || Pick(4) == 0) return Literal();
        switch (Pick(5)) {
            case 0: return Unary(depth);
            case 1: return Paren(depth);
            default: return Binary(depth);
        }
    }

private:
    // Both bounds are inclusive, hence n - 1; n must be at least 1 or it wraps round.
    unsigned Pick(unsigned n) { return std::uniform_int_distribution<unsigned>(0, n - 1)(rng_); }

    Expr Literal() {
        // A third of the literals stay below 40, which makes shift counts in range more frequent.
        // Negative values come only from operators.
        int64_t v = Pick(3) == 0 ? Pick(40) : Pick(3000);
        if (Pick(6) == 0) {
            std::ostringstream s;
            s << "0x" << std::hex << v;
            return {s.str(), v};
        }
        return {std::to_string(v), v};
    }

    Expr Paren(int depth) {
        Expr e = Make(depth - 1);
        return {"(" + e.text + ")", e.value};
    }

    Expr Unary(int depth) {
        static const char *const kOps[] = {"-", "~", "!"};
        const char *op = kOps[Pick(3)];
        Expr e = Make(depth - 1);
        std::optional<int64_t> v;
        if (e.value) {
            int64_t x = *e.value;
            // Complementing the 64-bit value gives the same number as in int: ~5 is -6 in both.
            v = op[0] == '-' ? -x : op[0] == '~' ? ~x : (x == 0 ? 1 : 0);
            // Negating INT32_MIN gives 2147483648, which int cannot hold.
            if (!FitsInt(*v)) v.reset();
        }
        // The parentheses keep two minus signs apart: -(-(5)), where --5 would be read as a
        // decrement in C.
        return {std::string(op) + "(" + e.text + ")", v};
    }

    Expr Binary(int depth) {
        static const char *const kOps[] = {"+", "-", "*", "/", "%", "<<", ">>", "&", "|", "^",
                                           "<", ">", "<=", ">=", "==", "!="};
        std::string op = kOps[Pick(16)];
        // The left operand draws its random numbers before the right one, so a seed gives the same
        // tree on each run.
        Expr l = Make(depth - 1), r = Make(depth - 1);
        // Both operands in parentheses: precedence is then the same in both
        // languages by construction, and each operator's rule is what is tested.
        Expr out{"(" + l.text + ") " + op + " (" + r.text + ")", std::nullopt};
        if (!l.value || !r.value) return out;
        int64_t a = *l.value, b = *r.value, v = 0;
        if (op == "+") v = a + b;
        else if (op == "-") v = a - b;
        else if (op == "*") v = a * b;
        else if (op == "/" || op == "%") {
            // The second case needs its own check: INT32_MIN % -1 would come out as 0 here and
            // pass FitsInt, though C leaves it undefined.
            if (b == 0 || (a == INT32_MIN && b == -1)) return out;
            v = op == "/" ? a / b : a % b;
        } else if (op == "<<" || op == ">>") {
            // With these limits the 64-bit shift cannot overflow. A result too big for int is
            // dropped below: 3000 << 20 is 3145728000.
            if (a < 0 || b < 0 || b > 30) return out;
            v = op == "<<" ? a << b : a >> b;
        } else if (op == "&") v = a & b;
        else if (op == "|") v = a | b;
        else if (op == "^") v = a ^ b;
        else if (op == "<") v = a < b;
        else if (op == ">") v = a > b;
        else if (op == "<=") v = a <= b;
        else if (op == ">=") v = a >= b;
        else if (op == "==") v = a == b;
        else v = a != b;
        if (FitsInt(v)) out.value = v;
        return out;
    }

    std::mt19937 rng_;
};

// A file that cannot be opened reads as empty text, so the callers see no lines.
std::string Slurp(const std::string &path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The newline that ends the last line adds no empty entry: "a\nb\n" gives two lines.
std::vector<std::string> Lines(const std::string &text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

class ExprDiff : public ::testing::Test {
protected:
    // Each test works in a new folder. When an ASSERT fails here the test body is skipped, and
    // dir_ is still empty when TearDown runs.
    void SetUp() override {
        const char *build = std::getenv("KELMOR");
        ASSERT_NE(build, nullptr);
        batch_ = std::string(build) + "/binw/dravik-batch";
        char pattern[] = "/tmp/exprdiffXXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
    }
    void TearDown() override { std::system(("rm -rf " + dir_).c_str()); }

    // The debugger's answers, one per line: the LOG text or the ERROR text.
    std::vector<std::string> RunBatch(const std::vector<std::string> &commands) {
        std::ofstream in(dir_ + "/in.txt");
        for (const std::string &c : commands) in << c << "\n";
        // Closing flushes the commands to disk before the debugger reads them.
        in.close();
        std::string cmd = "cd " + dir_ + " && " + batch_ + " -trap=dumb < in.txt > out.txt 2> err.txt";
        int status = std::system(cmd.c_str());
        std::vector<std::string> answers;
        bool failed = false;
        for (const std::string &line : Lines(Slurp(dir_ + "/out.txt"))) {
            if (line == "LOG: No task was loaded") continue;  // the start-up's report
            // The LOG prefix is cut so that an answer compares directly with a line from gcc's
            // program; an error keeps its prefix and so cannot pass for a value.
            if (line.rfind("LOG: ", 0) == 0) answers.push_back(line.substr(5));
            else if (line.rfind("ERROR: ", 0) == 0) answers.push_back(line), failed = true;
        }
        // A run in which an error was shown tells the script so.
        EXPECT_TRUE(WIFEXITED(status));
        // EXPECT rather than ASSERT, since ASSERT cannot be used in a function that returns a
        // value.
        EXPECT_EQ(WEXITSTATUS(status), failed ? 2 : 0) << Slurp(dir_ + "/err.txt");
        return answers;
    }

    std::vector<std::string> RunGcc(const std::vector<Expr> &exprs) {
        std::ofstream c(dir_ + "/oracle.c");
        c << "#include <stdio.h>\nint main(void) {\n";
        // The cast to long long lets one format print every type, and keeps unsigned results
        // positive: (unsigned)-1 prints 4294967295.
        for (const Expr &e : exprs) c << "    printf(\"%lld\\n\", (long long)(" << e.text << "));\n";
        c << "    return 0;\n}\n";
        c.close();
        std::string cmd = "cd " + dir_ + " && gcc -w -O0 -o oracle oracle.c && ./oracle > oracle.txt";
        EXPECT_EQ(std::system(cmd.c_str()), 0);
        return Lines(Slurp(dir_ + "/oracle.txt"));
    }

    std::string batch_, dir_;
};

TEST_F(ExprDiff, RandomIntegerExpressionsMatchGcc) {
    Generator gen(20261227);
    std::vector<Expr> kept;
    while (kept.size() < 600) {
        // An expression left out does not change the size, so the same depth is tried again:
        // depths 1 to 4 each end up with 150 of the 600.
        Expr e = gen.Make(1 + static_cast<int>(kept.size() % 4));
        if (e.value) kept.push_back(e);
    }
    std::vector<std::string> commands;
    for (const Expr &e : kept) commands.push_back("print " + e.text);
    std::vector<std::string> ours = RunBatch(commands);
    std::vector<std::string> theirs = RunGcc(kept);
    // The sizes must match before the loop, which pairs the answers by index.
    ASSERT_EQ(theirs.size(), kept.size());
    ASSERT_EQ(ours.size(), kept.size());
    int differences = 0;
    for (size_t i = 0; i < kept.size(); i++) {
        // The counter moves only on a mismatch, so all differences are counted but just the first
        // ten are printed.
        if (ours[i] != theirs[i] && differences++ < 10)
            ADD_FAILURE() << kept[i].text << "\n  dravik: " << ours[i] << "\n  gcc:    " << theirs[i];
        // The filter's own arithmetic agrees with gcc, so the exclusions are right.
        EXPECT_EQ(theirs[i], std::to_string(*kept[i].value)) << kept[i].text;
    }
    EXPECT_EQ(differences, 0);
}

// No value is computed here; gcc alone is the reference. For example, (unsigned char)300 + 1 is
// 45, because the cast applies to 300 first and leaves 44.
TEST_F(ExprDiff, CastsToBaseTypesMatchGcc) {
    const char *const kCasts[] = {
        "(unsigned char)300 + 1", "(short)70000", "(signed char)200 + 1", "(unsigned)-1", "(unsigned)-1 / 2",
        "(unsigned short)-1", "(long long)3000000 * 3000000", "(char)65 + 1", "(int)2.9", "(int)-2.9",
        "(unsigned long)7 % 4", "(unsigned char)255 * 2", "(short int)-32769", "(unsigned long long)-1 >> 60",
        "(long)(unsigned char)511", "-(unsigned short)65535",
    };
    std::vector<Expr> exprs;
    std::vector<std::string> commands;
    for (const char *text : kCasts) {
        exprs.push_back({text, std::nullopt});
        commands.push_back(std::string("print ") + text);
    }
    std::vector<std::string> theirs = RunGcc(exprs);
    EXPECT_EQ(RunBatch(commands), theirs);
}

// The zero divisors include computed ones, such as 2 - 2 and the false comparison 5 < 4. The final
// 6 / 3 shows that an error does not stop the commands after it.
TEST_F(ExprDiff, DivisionByZeroAnywhereGivesTheError) {
    std::vector<std::string> answers =
        RunBatch({"print 7 / 0", "print 1 + (3 - 3 * 1) / (2 - 2)", "print 7 % 0", "print (5 > 4) / (5 < 4)", "print 6 / 3"});
    std::vector<std::string> expected = {"ERROR: Divide by zero.", "ERROR: Divide by zero.",
                                         "ERROR: Right operand is zero for mod operator.", "ERROR: Divide by zero.", "2"};
    EXPECT_EQ(answers, expected);
}

}  // namespace
