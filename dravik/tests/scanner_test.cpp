/*
 * Checks the command scanner token by token: numbers, names, delimiters, items, quoted strings and
 * the time a long line takes. The scanner works on shared state, so a test places it with
 * SetScanPos, reads the token that is then current, and moves on with ScanToken. Radix, radix
 * prefixes, syntax tables and quoted mode are part of that state and affect how later text is
 * read. Calls expected to fail run inside SpawnCall, which returns 1 for a reported error, and the
 * message is then read from Errors().
 */
#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>

#include "dravik/h/scanner.h"
#include "engine_fixture.h"

namespace {

class ScannerTest : public EngineTest {};

// Builds the string from pointer and length; at the end of the line the text is empty, which the
// cases with an empty rest rely on.
std::string TokenText() {
    CountedChars t = CurrentTokenText();
    return std::string(t.text, t.length);
}

// A number needs a leading digit even in radix 16, so "ff" is a name and "0ff" is 255. Scanning
// stops at the first character that is no digit of the radix: "789" in radix 8 gives 7 and leaves
// "89". A prefix without digits is not a prefix, so "0x z" gives 0 and leaves "x".
TEST_F(ScannerTest, NumbersInEveryRadix) {
    struct Case {
        uint8_t radix;
        const char *text;
        uint8_t token;
        uint64_t value;
        const char *rest;  // the next token's text
    } cases[] = {
        {16, "10", kTokInteger, 16, ""},
        {16, "0n10", kTokInteger, 10, ""},
        {16, "0x10", kTokInteger, 16, ""},
        {16, "ff", kTokName, 0, ""},
        {16, "0ff", kTokInteger, 255, ""},
        {10, "0X1F", kTokInteger, 31, ""},
        {10, "0x z", kTokInteger, 0, "x"},
        {10, "'a'", kTokInteger, 97, ""},
        {10, "12ab", kTokInteger, 12, "ab"},
        {8, "789", kTokInteger, 7, "89"},
        {10, "18446744073709551615", kTokInteger, UINT64_MAX, ""},  // the largest; one more is refused
    };
    for (const Case &c : cases) {
        // The radix is set first, because the first token is read right after SetScanPos with no
        // ScanToken between.
        SetCurrentRadix(c.radix);
        SetScanPos(c.text);
        EXPECT_EQ(CurrentToken(), c.token) << c.text;
        if (c.token == kTokInteger) {
            EXPECT_EQ(TokenInteger(), c.value) << c.text;
        }
        ScanToken();
        EXPECT_EQ(TokenText(), c.rest) << c.text;
    }
}

TEST_F(ScannerTest, DelimitersNamesRealsAndOthers) {
    SetScanPos("go;print 1");
    EXPECT_EQ(CurrentToken(), kTokName);
    ScanToken();
    EXPECT_EQ(CurrentToken(), kTokSemicolon);
    EXPECT_TRUE(AtEndOfCommand());

    const char *delims = "<>*/(),{}!?;[]~#";
    SetScanPos(delims);
    // The delimiters' token codes are their positions in this string, from 0 for '<' to 15 for
    // '#', so reordering either one breaks the match.
    for (uint8_t i = 0; i < 16; i++, ScanToken()) EXPECT_EQ(CurrentToken(), i);
    EXPECT_EQ(CurrentToken(), kTokEndOfLine);

    SetScanPos("1.5e3 .5 12. .x . @");
    EXPECT_EQ(CurrentToken(), kTokReal);
    long double v;
    // The x87 extended format fills ten bytes and a long double is padded beyond them, so no more
    // than ten are copied.
    std::memcpy(&v, TokenReal(), sizeof v < 10 ? sizeof v : 10);
    EXPECT_EQ(static_cast<double>(v), 1500.0);
    ScanToken();
    EXPECT_EQ(CurrentToken(), kTokReal);
    ScanToken();
    EXPECT_EQ(TokenText(), "12.");
    ScanToken();
    EXPECT_EQ(CurrentToken(), kTokName);
    EXPECT_EQ(TokenText(), ".x");
    ScanToken();
    EXPECT_EQ(TokenText(), ".");
    ScanToken();
    EXPECT_EQ(CurrentToken(), kTokOther);

    SetScanPos("`a b` $x_1");
    EXPECT_EQ(CurrentToken(), kTokName);
    // The backquotes let a name hold a blank and are not counted in its length.
    EXPECT_EQ(NameTokenLength(), 3u);
    EXPECT_EQ(std::string(NameTokenStart(), 3), "a b");
    ScanToken();
    EXPECT_EQ(TokenText(), "$x_1");
}

TEST_F(ScannerTest, ItemsAndBraceGroups) {
    const char *start;
    size_t length;
    SetScanPos("{print 1; go} quit");
    // The group comes back without its braces, the semicolon inside does not end it, and the token
    // after it becomes current.
    ASSERT_TRUE(ScanItem(false, &start, &length));
    EXPECT_EQ(std::string(start, length), "print 1; go");
    EXPECT_EQ(TokenText(), "quit");

    SetScanPos("a b;c");
    // With true the item ends at the blank; with false, below, it runs up to the semicolon.
    // Standing on the semicolon there is no item left, so the call returns false and clears the
    // start pointer.
    ASSERT_TRUE(ScanItem(true, &start, &length));
    EXPECT_EQ(std::string(start, length), "a");
    ASSERT_TRUE(ScanItem(false, &start, &length));
    EXPECT_EQ(std::string(start, length), "b");
    EXPECT_FALSE(ScanItem(false, &start, &length));
    EXPECT_EQ(start, nullptr);

    // The only closing brace here matches the inner group, so the outer one is still open when the
    // line ends.
    SetScanPos("{print {1}");
    EXPECT_EQ(SpawnCall([&] { ScanItem(false, &start, &length); }), 1);
    ASSERT_EQ(Errors().size(), 1u);
    EXPECT_EQ(Errors()[0], "Expecting '}'.\n    Error occurred near end of line.");
}

TEST_F(ScannerTest, RequireEndOfCommandNamesTheToken) {
    SetScanPos("1;");
    ScanToken();
    EXPECT_EQ(SpawnCall([] { RequireEndOfCommand(); }), 0);
    SetScanPos("1 2");
    ScanToken();
    EXPECT_EQ(SpawnCall([] { RequireEndOfCommand(); }), 1);
    ASSERT_EQ(Errors().size(), 1u);
    EXPECT_EQ(Errors()[0], "Expecting end of command.\n    Error occurred near '2'.");
}

TEST_F(ScannerTest, RadixPrefixesAndNumberTexts) {
    AddRadixPrefix("0b", 2, 2, false);
    AddRadixPrefix("0bb", 3, 16, false);
    SetScanPos("0bbff 0b101");
    EXPECT_EQ(TokenInteger(), 0xFFu);  // the longer prefix is tried first
    ScanToken();
    EXPECT_EQ(TokenInteger(), 5u);
    AddRadixPrefix("0B", 2, 8, true);  // same prefix, ignoring case: removed
    EXPECT_EQ(FindRadixPrefix(2).length, 0u);
    EXPECT_EQ(std::string(FindRadixPrefix(16).text, FindRadixPrefix(16).length), "0bb");

    uint64_t v = 0;
    SetCurrentRadix(16);
    // ParseNumberText reads bare digits in the current radix, so "1f" is 31, while a prefixed or
    // empty text is refused.
    EXPECT_TRUE(ParseNumberText("1f", 2, &v));
    EXPECT_EQ(v, 31u);
    EXPECT_FALSE(ParseNumberText("0x1f", 4, &v));
    EXPECT_FALSE(ParseNumberText("", 0, &v));

    char buffer[16];
    SetCurrentRadix(10);
    AppendHexPrefix(buffer, buffer + sizeof buffer);
    EXPECT_STREQ(buffer, "0bb");  // the first prefix of radix 16 in list order
}

// A language's string constants: '"' closes (token 0x90), "\\n" and "\\t"
// are escapes 0 and 1.
const uint8_t kStringOperators[] = {'"', 0, 0x90, 0, '\\', 'n', 0, 0x80, 0, '\\', 't', 0, 0x81, 0, 0};

// Reads a string constant as the grammar does; returns it.
std::string ReadString(const char *text) {
    // Static, because the scanner keeps a pointer to the tables and an error can leave this
    // function before they are taken away again.
    static const SyntaxTables tables{kStringOperators, nullptr, false};
    SetScanPos(text);
    SetSyntaxTables(&tables);
    SetQuotedMode(true);
    for (;;) {
        if (CurrentToken() == 0x90) {
            // Steps past the closing quote without adding it to the string, so the scan goes on
            // with the text behind it.
            QuotedSkipToken();
            break;
        }
        // What remains after the closing quote, plain characters and the end of line is an escape.
        // The end of line goes to QuotedAppendCurrent, so an unclosed string is not mistaken for
        // one.
        if (CurrentToken() != kTokOther && CurrentToken() != kTokEndOfLine) QuotedAppendEscape();
        else QuotedAppendCurrent();
    }
    SetQuotedMode(false);
    CountedChars s = QuotedString();
    // The characters are copied out before FreeQuotedString gives up the scanner's text.
    std::string result(s.text, s.length);
    FreeQuotedString();
    SetSyntaxTables(nullptr);
    return result;
}

TEST_F(ScannerTest, QuotedStringsWithEscapes) {
    EXPECT_EQ(ReadString("a b\\n\\tc\" rest"), "a b\n\tc");
    EXPECT_EQ(CurrentTokenText().length, 4u);  // "rest" follows
    std::string long_text(100000, 'q');
    EXPECT_EQ(ReadString((long_text + "\"").c_str()).size(), long_text.size());
    EXPECT_EQ(SpawnCall([] { ReadString("never closed"); }), 1);
    EXPECT_EQ(Errors().back(), "Expecting closing quote.");
    // The loop in ReadString ends normally only at a closing quote, so here its own
    // SetQuotedMode(false) was never reached and the error itself must have switched the mode off.
    EXPECT_FALSE(QuotedMode());
    // Any other error inside a string ends the string too.
    SetScanPos("abc");
    SetQuotedMode(true);
    QuotedAppendCurrent();
    SpawnCall([] { ReportError(0, LiteralId::DivideByZero); });
    EXPECT_FALSE(QuotedMode());
    // The character appended before the error is gone too, so it cannot turn up in the next
    // string.
    EXPECT_EQ(QuotedString().length, 0u);
}

TEST_F(ScannerTest, AMegabyteLineScansInLinearTime) {
    auto time_tokens = [](size_t n) {
        std::string line;
        for (size_t i = 0; i < n; i++) line += "ab 0x1f ; ";
        auto t0 = std::chrono::steady_clock::now();
        SetScanPos(line.c_str());
        size_t tokens = 0;
        while (CurrentToken() != kTokEndOfLine) {
            ScanToken();
            tokens++;
        }
        // Each repeat holds three tokens, "ab", "0x1f" and ";", so the count proves that the whole
        // line was scanned in the measured time.
        EXPECT_EQ(tokens, 3 * n);
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    };
    // The quickest of a few runs: a loaded machine slows single runs, never
    // all of them, while a scan that is quadratic is slow every time. A
    // hundred times the text takes a hundred times as long when the scan is
    // linear and ten thousand times when it is not: the bound between them
    // leaves room for a loaded or sanitized run.
    auto quickest = [&](size_t n) {
        double best = time_tokens(n);
        for (int i = 0; i < 2; i++) best = std::min(best, time_tokens(n));
        return best;
    };
    double small = quickest(10000);
    double large = quickest(1000000);  // about 10 MB
    // If the small text takes 1 ms, the limit is 1.5 s: a linear scan needs about 0.1 s and a
    // quadratic one about 10 s. The added half second keeps the limit usable when the small time
    // is tiny.
    EXPECT_LT(large, small * 1000 + 0.5);
}

}  // namespace
