// The special characters the user chooses: those left out are literal
// unless escaped, a group's close goes with its open, and a bad
// expression is reported through the services.
#include <gtest/gtest.h>

#include <string>

#include "aui/aui_search_dialog.h"
#include "aui/aui_search_regexp.h"
#include "aui/aui_services.h"
#include "aui/regex.h"

namespace {

// The match of an expression in a subject, searched from its start, or "-".
std::string Find(const char *pattern, const char *subject) {
    RegExpProgram *p = AUICompileRegExp(pattern);
    if (p == nullptr) return "error";
    const char *text = subject, *end = subject;
    std::string found = AUIMatchRegExp(p, &text, &end) ? std::string(text, end) : "-";
    RegExpFree(p);
    return found;
}

TEST(AuiRegExpMagic, ChosenCharactersAreSpecialAndTheOthersLiteral) {
    struct Case {
        const char *magic, *pattern, *subject, *want;
    } const cases[] = {
        {"^$\\.[(|?+*~@", "(b+)c", "abbc", "bbc"},  // ")" goes with "("
        {"^$\\.[(|?+*~@", "a.c", "xabc", "abc"},
        {"", "a.c", "xabc a.c", "a.c"},              // nothing special
        {"", "(b)", "a(b)", "(b)"},
        {"", "b\\+", "abbb+", "bbb"},                // escaped: special again
        {"+", "b+", "abbb", "bbb"},
        {"+", "b*", "ab*", "b*"},
    };
    for (const Case &c : cases) {
        AUISetRegExpMagic(c.magic);
        EXPECT_EQ(Find(c.pattern, c.subject), c.want) << "magic \"" << c.magic << "\" pattern " << c.pattern;
    }
    AUISetRegExpMagic("^$\\.[(|?+*~@");
    EXPECT_STREQ(AUIRegExpMagic(), "^$\\.[(|?+*~@");
}

TEST(AuiRegExpMagic, AnchoredAtTheGivenPlaceAndErrorsReported) {
    AUISetRegExpMagic("^$\\.[(|?+*~@");
    RegExpProgram *p = AUICompileRegExp("b+");
    ASSERT_NE(p, nullptr);
    const char subject[] = "abb";
    const char *text = subject, *end = nullptr;
    EXPECT_FALSE(AUIMatchRegExp(p, &text, &end));  // not at the a
    text = subject + 1;
    ASSERT_TRUE(AUIMatchRegExp(p, &text, &end));
    EXPECT_EQ(end - text, 2);
    RegExpFree(p);
    static std::string reported;
    AUIServices s{};
    s.regexpError = [](const char *m) { reported = m; };
    AUISetServices(s);
    EXPECT_EQ(AUICompileRegExp("[ab"), nullptr);
    EXPECT_FALSE(reported.empty());
    AUISetServices(AUIServices{});
}

}  // namespace
