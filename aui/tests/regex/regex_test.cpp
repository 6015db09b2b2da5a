// The regular expressions against Python's re on the syntax both share,
// then the special-character choice, the case toggles, the errors and the
// bounds of the matcher.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "aui/regex.h"

namespace {

// A match as byte offsets into the subject, so our pointers and Python's positions can be
// compared. Group 1 stays at -1 when it took no part, which is also what Python reports.
struct Span {
    int start = -1, end = -1, g1start = -1, g1end = -1;
    bool matched = false;
    // Must give the same format as the print in PythonAnswers, since the two are compared as
    // strings: "xababab" searched for (ab)+ reads "1 7 5 7" on both sides, group 1 holding its
    // last repetition.
    std::string Text() const {
        if (!matched) return "none";
        return std::to_string(start) + " " + std::to_string(end) + " " + std::to_string(g1start) + " " +
               std::to_string(g1end);
    }
};

// Compiles and searches under the special characters and case rule in force, so a caller sets both
// first. An expression that does not compile and one that does not match both come back as "none";
// tests that need to tell them apart call RegExpCompile themselves.
Span Ours(const std::string& pattern, const std::string& subject) {
    Span s;
    RegExpProgram* p = RegExpCompile(pattern.c_str());
    if (!p) return s;
    const char* text = subject.c_str();
    if (RegExpMatch(p, text, true)) {
        s.matched = true;
        s.start = int(p->start[0] - text);
        s.end = int(p->end[0] - text);
        // A group that took no part has null pointers, which must not be subtracted from.
        if (p->start[1] && p->end[1]) {
            s.g1start = int(p->start[1] - text);
            s.g1end = int(p->end[1] - text);
        }
    }
    // The start and end arrays live in the program, so the offsets are taken before it is freed.
    RegExpFree(p);
    return s;
}

// Two digits a byte keep spaces, tabs and backslashes from upsetting the line and field splitting
// on the Python side: "a.c" becomes "612e63". An empty string becomes "-", because split() would
// otherwise lose the field.
std::string Hex(const std::string& s) {
    static const char digits[] = "0123456789abcdef";
    std::string out = s.empty() ? "-" : "";
    // Unsigned, so that a byte of 128 or more cannot give a negative index into the digits.
    for (unsigned char c : s) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

// Borrows both strings: whoever fills a case keeps them alive until the answers have been
// compared.
struct OracleCase {
    const char* pattern;
    const char* subject;
    bool ignore_case;
};

// Python's re.search answers for every case, in order: "start end g1start
// g1end" or "none".
std::vector<std::string> PythonAnswers(const std::vector<OracleCase>& cases) {
    // An array rather than a pointer to a literal, because mkdtemp writes the final name over the
    // X's.
    char dir[] = "/tmp/regex_oracle_XXXXXX";
    if (!mkdtemp(dir)) return {};
    std::string in = std::string(dir) + "/cases", out = std::string(dir) + "/answers";
    FILE* f = std::fopen(in.c_str(), "w");
    for (const auto& c : cases)
        std::fprintf(f, "%s %s %d\n", Hex(c.pattern).c_str(), Hex(c.subject).c_str(), c.ignore_case ? 1 : 0);
    std::fclose(f);
    // Searches bytes, not text, so the positions are byte offsets like ours. An expression without
    // groups gets -1 for group 1, as asking for a missing group would raise an error.
    const char* script =
        "import re,sys\n"
        "def h(x): return b'' if x == '-' else bytes.fromhex(x)\n"
        "for line in open(sys.argv[1]):\n"
        "  p, s, i = line.split()\n"
        "  fl = re.IGNORECASE if i == '1' else 0\n"
        "  m = re.search(h(p), h(s), fl)\n"
        "  print('none' if m is None else '%d %d %d %d' % (m.start(), m.end(),\n"
        "        m.start(1) if m.re.groups else -1, m.end(1) if m.re.groups else -1))\n";
    // The quoted 'PY' stops the shell from expanding anything in the script and lets its single
    // quotes through. The closing PY must stand on a line of its own, so the script has to end
    // with a line feed.
    std::string cmd = "python3 -c \"$(cat <<'PY'\n" + std::string(script) + "PY\n)\" " + in + " > " + out;
    std::vector<std::string> answers;
    // If the command fails the list stays empty, and the caller's comparison of counts reports it.
    if (std::system(cmd.c_str()) == 0) {
        FILE* a = std::fopen(out.c_str(), "r");
        char line[128];
        while (a && std::fgets(line, sizeof line, a)) {
            std::string s(line);
            while (!s.empty() && s.back() == '\n') s.pop_back();
            answers.push_back(s);
        }
        if (a) std::fclose(a);
    }
    // Both files go first, as rmdir removes only an empty directory.
    std::remove(in.c_str());
    std::remove(out.c_str());
    rmdir(dir);
    return answers;
}

// The special characters and the case rule are settings of the library, not of a program, and
// outlive a test. Each test therefore starts with all characters special and case respected,
// whatever the one before it chose.
class RegExp : public ::testing::Test {
protected:
    void SetUp() override {
        RegExpSetMagic(nullptr);
        RegExpSetIgnoreCase(false);
    }
    void TearDown() override {
        RegExpSetMagic(nullptr);
        RegExpSetIgnoreCase(true);
    }
};

TEST_F(RegExp, AgreesWithPythonOnTheCommonSyntax) {
    // Order matters in several of these. For (a|ab)(c|bcd) on "abcd" the first branch that leads
    // to a match wins, not the longest: group 1 takes "a", then "bcd" follows, giving "0 4 0 1".
    const std::vector<OracleCase> cases = {
        // anchors
        {"^abc", "abcdef", false}, {"^abc", "xabc", false}, {"abc$", "xxabc", false}, {"abc$", "abcx", false},
        {"^$", "", false}, {"^$", "a", false}, {"^a*$", "aaa", false}, {"^a*$", "aab", false},
        {"a^b", "a^b", false}, {"b$c", "b$c", false},
        // any character, sets and ranges
        {"a.c", "aXc", false}, {"a.c", "ac", false}, {".*", "abc", false}, {"a.*b", "aXXbYYb", false},
        {"[abc]+", "xxbcaz", false}, {"[^abc]+", "abcxyzab", false}, {"[a-z]+", "ABC def", false},
        {"[]a]+", "x]a]", false}, {"[-a]+", "b-a-", false}, {"[a-]+", "b-a-", false},
        {"[0-9]+\\.[0-9]*", "v1.25x", false}, {"[\\t ]+", "a \t b", false}, {"[a-cx-z]+", "wbyc", false},
        {"[^a-z]", "abc", false}, {"[.]", "a.b", false}, {"x[^y]*y", "xaaay", false},
        // alternation
        {"cat|dog", "hotdog", false}, {"a(b|c)*d", "xabcbd", false}, {"(a|ab)(c|bcd)", "abcd", false},
        {"x(a|)y", "xy", false}, {"(|a)b", "ab", false}, {"^(a|b)$", "b", false}, {"ab|^c", "xc", false},
        // repetition
        {"ab*c", "ac", false}, {"ab*c", "abbbc", false}, {"ab+c", "ac", false}, {"ab+c", "abc", false},
        {"ab?c", "abc", false}, {"ab?c", "ac", false}, {"ab?c", "abbc", false}, {"(ab)+", "xababab", false},
        {"(ab)*c", "ababc", false}, {"(a|b)+c", "aabbc", false}, {"a*", "bbb", false}, {"x*y*z", "xxzz", false},
        {"(a*b)*c", "abaabc", false}, {"a*ab", "aaab", false}, {"(a+)(a)", "aaaa", false},
        {"abc*", "abccc", false}, {"[ab]*b", "aabab", false}, {"(.*)c", "abcabc", false},
        // escapes
        {"a\\.b", "a.b", false}, {"a\\.b", "aXb", false}, {"\\(x\\)", "f(x)", false}, {"\\*", "a*b", false},
        {"a\\tb", "a\tb", false}, {"\\[a]", "[a]", false}, {"\\\\", "a\\b", false}, {"a\\+", "aa+", false},
        // case
        {"abc", "xABCx", true}, {"[a-c]+", "ABCd", true}, {"ABC", "abc", false}, {"[^a]", "A", true},
        {"x*Y", "XXy", true}, {"(Ab)+", "aBAbab", true},
    };
    std::vector<std::string> answers = PythonAnswers(cases);
    // Stops the test here, because the loop reads one answer for each case by index.
    ASSERT_EQ(answers.size(), cases.size()) << "python3 did not answer";
    for (size_t i = 0; i < cases.size(); ++i) {
        RegExpSetIgnoreCase(cases[i].ignore_case);
        EXPECT_EQ(Ours(cases[i].pattern, cases[i].subject).Text(), answers[i])
            << "pattern '" << cases[i].pattern << "' on '" << cases[i].subject << "'";
    }
}

// Expressions drawn from a small grammar over the shared syntax, each
// searched in a few short subjects with and without regard to case: a
// differential check with Python.
TEST_F(RegExp, AgreesWithPythonOnGeneratedExpressions) {
    // A fixed seed draws the same expressions and subjects on each run, so a reported difference
    // can be reproduced.
    uint32_t seed = 12345;
    auto next = [&](uint32_t n) {
        // Unsigned arithmetic wraps round by definition. The upper 16 bits are used because the
        // low bits of such a generator repeat after very few steps.
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) % n;
    };
    // A std::function so that the body can call itself. Each call passes a smaller depth and depth
    // 0 opens no group or alternation, so the recursion ends.
    std::function<std::string(int)> expr = [&](int depth) -> std::string {
        static const char* const atoms[] = {"a", "b", "c", ".", "[ab]", "[^a]", "[a-c]", "ab", "\\."};
        std::string out;
        int pieces = 1 + int(next(3));
        for (int i = 0; i < pieces; ++i) {
            std::string atom = depth > 0 && next(4) == 0 ? "(" + expr(depth - 1) + ")" : atoms[next(9)];
            out += atom;
            // At most one repeat sign follows an atom, so a nested repeat such as a** is not
            // drawn; half the draws leave the atom bare. After the atom "ab" the sign applies to
            // the b alone.
            uint32_t rep = next(6);
            if (rep == 0) out += "*";
            else if (rep == 1) out += "+";
            else if (rep == 2) out += "?";
        }
        if (depth > 0 && next(4) == 0) out += "|" + expr(depth - 1);
        return out;
    };
    std::vector<std::string> patterns, subjects;
    for (int i = 0; i < 300; ++i) {
        std::string p = expr(2);
        // Put before the whole expression, the ^ belongs to its first branch only: "^" and "a|b"
        // give ^a or b.
        if (next(8) == 0) p = "^" + p;
        if (next(8) == 0) p += "$";
        patterns.push_back(p);
    }
    for (int i = 0; i < 4; ++i) {
        std::string subject;
        // The length, 0 to 9, is drawn once, so an empty subject can occur.
        for (uint32_t n = next(10); n > 0; --n) subject += "abcAB.x"[next(7)];
        subjects.push_back(subject);
    }
    std::vector<std::string> keep_p, keep_s;
    std::vector<OracleCase> cases;
    for (const auto& p : patterns) {
        RegExpProgram* prog = RegExpCompile(p.c_str());
        if (!prog) continue;  // an operand that can be empty, which Python allows
        RegExpFree(prog);
        for (const auto& subj : subjects) {
            keep_p.push_back(p);
            keep_s.push_back(subj);
        }
    }
    // Done only once both lists are complete, since a growing vector may move its strings and
    // leave the c_str pointers dangling. Each expression has four subjects in a row, so the second
    // and fourth are searched without regard to case.
    for (size_t i = 0; i < keep_p.size(); ++i) cases.push_back({keep_p[i].c_str(), keep_s[i].c_str(), i % 2 == 1});
    // Of at most 1200 cases more than 600 must remain, so at least 151 of the 300 expressions have
    // to compile; otherwise the comparison would prove little.
    ASSERT_GT(cases.size(), 600u);
    std::vector<std::string> answers = PythonAnswers(cases);
    ASSERT_EQ(answers.size(), cases.size()) << "python3 did not answer";
    int differences = 0;
    for (size_t i = 0; i < cases.size() && differences < 10; ++i) {
        RegExpSetIgnoreCase(cases[i].ignore_case);
        std::string ours = Ours(cases[i].pattern, cases[i].subject).Text();
        if (ours == answers[i]) continue;
        ++differences;
        ADD_FAILURE() << "pattern '" << cases[i].pattern << "' on '" << cases[i].subject << "': ours " << ours
                      << ", python " << answers[i];
    }
}

// An escape turns a character's role round: a special one becomes literal, and one left out of the
// set becomes special. With all special, f(x) on "call f(x) fx" passes over the bracketed text at
// 5 and finds "fx" at 10, with group 1 at 11.
TEST_F(RegExp, SpecialCharactersAreTheUsersChoice) {
    struct Case {
        const char* magic;
        const char* pattern;
        const char* subject;
        const char* want;  // Span text
    } cases[] = {
        {nullptr, "a(b|c)*d", "abcbd", "0 5 3 4"},
        {nullptr, "a.c", "aXc", "0 3 -1 -1"},
        {nullptr, "f(x)", "call f(x) fx", "10 12 11 12"},
        // Without ( and ) they are literal, and an escape makes them special.
        {"^$\\.[|?+*~@", "f(x)", "call fx f(x)", "8 12 -1 -1"},
        {"^$\\.[|?+*~@", "f\\(x\\)", "call f(x) fx", "10 12 11 12"},
        // Without "." and "*": a.c* is the literal text.
        {"^$\\[()|?+~@", "a.c*", "abc a.c*", "4 8 -1 -1"},
        {"^$\\[()|?+~@", "a\\.c", "abc", "0 3 -1 -1"},
        // Without "[": the bracket is literal, and so is its content.
        {"^$\\.()|?+*~@", "[ab]", "a [ab]", "2 6 -1 -1"},
    };
    for (const auto& c : cases) {
        RegExpSetMagic(c.magic);
        EXPECT_EQ(Ours(c.pattern, c.subject).Text(), c.want) << c.pattern << " with magic " << (c.magic ? c.magic : "all");
    }
}

TEST_F(RegExp, CaseTogglesHoldFromWhereTheyStand) {
    for (bool start_ignoring : {false, true}) {
        RegExpSetIgnoreCase(start_ignoring);
        // ~ ignores case from where it stands and @ respects it again, so "ABC" passes but the
        // last letter must be a capital D. Both results have to be the same whichever rule was in
        // force before.
        EXPECT_EQ(Ours("~abc@D", "xABCD").Text(), "1 5 -1 -1");
        EXPECT_FALSE(Ours("~abc@D", "ABCd").matched);
        EXPECT_TRUE(RegExpIgnoreCase() == start_ignoring) << "a match leaves the user's rule alone";
    }
    // The literal every match needs stands under a toggle: the quick check
    // must not refuse the line by the rule the match begins with.
    RegExpSetIgnoreCase(false);
    EXPECT_EQ(Ours("z*~abc", "zzABC").Text(), "0 5 -1 -1");
    // Backtracking out of a toggle restores the rule before it.
    EXPECT_FALSE(Ours("(~a|b)", "B").matched);
    EXPECT_EQ(Ours("(~a|b)", "A").Text(), "0 1 0 1");
}

TEST_F(RegExp, BadExpressionsGiveTheirErrorNumber) {
    // The table below borrows this string, so it must outlive the loop. Dropping its first three
    // characters, one "(a)", later gives the twenty groups that are allowed.
    std::string groups21;
    for (int i = 0; i < 21; ++i) groups21 += "(a)";
    // Near neighbours have different numbers: a** repeats a repeat, while (a*)* repeats a group
    // that can match nothing. A toggle takes no character either, so ~* counts as an empty
    // operand.
    struct Case {
        const char* pattern;
        int error;
    } cases[] = {
        {"ab~", RegExpErrBadCaseToggle}, {"ab@", RegExpErrBadCaseToggle}, {"[z-a]", RegExpErrBadRange},
        {"a**", RegExpErrNestedRepeat},  {"a+?", RegExpErrNestedRepeat},  {"(a*)*", RegExpErrEmptyOperand},
        {"(a?)+", RegExpErrEmptyOperand}, {"*a", RegExpErrFollowsNothing}, {"a|+", RegExpErrFollowsNothing},
        {"(*)", RegExpErrFollowsNothing}, {groups21.c_str(), RegExpErrTooManyParens}, {"ab\\", RegExpErrTrailingBackslash},
        {"[abc", RegExpErrUnmatchedBracket}, {"[", RegExpErrUnmatchedBracket}, {"(ab", RegExpErrUnmatchedParen},
        {"ab)", RegExpErrUnmatchedParen}, {"~*", RegExpErrEmptyOperand},
    };
    for (const auto& c : cases) {
        RegExpProgram* p = RegExpCompile(c.pattern);
        EXPECT_EQ(p, nullptr) << c.pattern;
        EXPECT_EQ(RegExpLastError(), c.error) << c.pattern << ": " << RegExpErrorText(RegExpLastError());
        // The pointer is null whenever the case goes as expected, so this relies on RegExpFree
        // accepting null.
        RegExpFree(p);
    }
    EXPECT_EQ(RegExpCompile(nullptr), nullptr);
    EXPECT_EQ(RegExpLastError(), RegExpErrNullArgument);
    EXPECT_STREQ(RegExpErrorText(RegExpErrBadCaseToggle), "Invalid case toggle in regular expression");
    EXPECT_STREQ(RegExpErrorText(RegExpErrTrailingBackslash), "Trailing \\ in regular expression");
    // Twenty groups are allowed.
    RegExpProgram* p = RegExpCompile(groups21.substr(3).c_str());
    EXPECT_NE(p, nullptr);
    RegExpFree(p);
}

TEST_F(RegExp, ProgramLayoutAndQuickFields) {
    RegExpProgram* p = RegExpCompile("^ab");
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->code[0], kRegExpMagicByte);
    EXPECT_EQ(p->code[1], RegExpBranch);
    EXPECT_EQ(p->anchored, 1);
    const char* text = "xab";
    // The last argument, not the pointer, says whether the text begins a line: the same address
    // fails with false and matches with true.
    EXPECT_FALSE(RegExpMatch(p, text + 1, false)) << "^ only at the start of the line";
    EXPECT_TRUE(RegExpMatch(p, text + 1, true));
    RegExpFree(p);
    p = RegExpCompile("hello.*world");
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->first, 'h');
    RegExpFree(p);
    p = RegExpCompile("x*longest|y");
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->must, nullptr) << "two top branches need no literal in common";
    RegExpFree(p);
    p = RegExpCompile("x*ab.*longest");
    ASSERT_NE(p, nullptr);
    ASSERT_NE(p->must, nullptr);
    // The longer of the two literals is kept, "longest" over "ab". Its length is held separately
    // and must be used to read it.
    EXPECT_EQ(std::string(p->must, p->must_length), "longest");
    RegExpFree(p);
    // A corrupted program is refused, not run.
    p = RegExpCompile("abc");
    p->code[0] = 0;
    EXPECT_FALSE(RegExpMatch(p, "abc", true));
    EXPECT_EQ(RegExpLastError(), RegExpErrInternal1);
    RegExpFree(p);
}

TEST_F(RegExp, TheMatcherIsBounded) {
    // Exponential backtracking gives up with a clear answer.
    std::string line(40, 'a');
    // The c lets the line past the check for a needed literal, and the b makes each run of a's
    // fail. With two ways to take each a, 40 of them give 2^40 paths. The c alone would match at
    // 41, so false with this error means "gave up", not "no match".
    line += "bc";
    RegExpProgram* p = RegExpCompile("(a|a)*c");
    ASSERT_NE(p, nullptr);
    EXPECT_FALSE(RegExpMatch(p, line.c_str(), true));
    EXPECT_EQ(RegExpLastError(), RegExpErrTooComplex);
    RegExpFree(p);
    // The same loop over a long line without the literal it needs is a plain no.
    std::string long_line(20000, 'a');
    p = RegExpCompile("(a|a)*b");
    ASSERT_NE(p, nullptr);
    EXPECT_FALSE(RegExpMatch(p, long_line.c_str(), true));
    EXPECT_EQ(RegExpLastError(), 0);
    // A nesting deeper than the limit ends with the error, not a stack overflow.
    long_line += 'b';
    // Now the needed b is there, so the loop really runs, over 20000 repetitions. The whole line
    // would fit the expression; only the error number tells this false from the plain no above.
    EXPECT_FALSE(RegExpMatch(p, long_line.c_str(), true));
    EXPECT_EQ(RegExpLastError(), RegExpErrTooComplex);
    RegExpFree(p);
    // Programs that do not fit the 16-bit links are refused.
    std::string huge;
    for (int i = 0; i < 20000; ++i) huge += "a|";
    huge += "a";
    EXPECT_EQ(RegExpCompile(huge.c_str()), nullptr);
    EXPECT_EQ(RegExpLastError(), RegExpErrTooBig);
}

}  // namespace
