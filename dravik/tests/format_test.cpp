/*
 * Checks what each FormatString directive prints, where output is cut, and how the StrCopyEnd and
 * TrimTrailingBlanks helpers treat their edge cases. Directive checks go through Fmt, which
 * returns a string; the cut-off checks call FormatString directly because they need its returned
 * end pointer.
 */
#include <string>

#include "dig/address.h"
#include "dravik/h/file_layer.h"
#include "dravik/h/format.h"
#include "dravik/h/scanner.h"
#include "engine_fixture.h"

namespace {

class FormatTest : public EngineTest {};

template <class... A>
std::string Fmt(const char *format, const A &...a) {
    char buffer[600];
    FormatString(buffer, sizeof buffer, format, a...);
    return buffer;
}

TEST_F(FormatTest, Directives) {
    EXPECT_EQ(Fmt("%d%%", -5), "-5%");
    // Only the low 16 bits count: 0x18000 leaves 0x8000, or -32768 signed, and -1 below leaves
    // 0xFFFF, or 65535 unsigned.
    EXPECT_EQ(Fmt("%d", 0x18000), "-32768");  // a 16-bit argument
    EXPECT_EQ(Fmt("%u", -1), "65535");
    EXPECT_EQ(Fmt("%U", 4000000000u), "4000000000");
    EXPECT_EQ(Fmt("%t", CountedChars{"abcdef", 3}), "abc");
    EXPECT_EQ(Fmt("%s and %c", "text", 'x'), "text and x");
    // An unknown directive vanishes together with its percent sign, while a lone percent at the
    // end is kept.
    EXPECT_EQ(Fmt("a%qb"), "ab");
    EXPECT_EQ(Fmt("50%"), "50%");
    EXPECT_EQ(Fmt("%s %d"), " 0");  // missing arguments print as nothing or zero
    EXPECT_EQ(Fmt("%e", ErrorWord{RecordSystemError(2, kFileLocal)}), "file not found");

    // The digits are hexadecimal under both radixes; the radix decides only whether 0x is written.
    SetCurrentRadix(10);
    EXPECT_EQ(Fmt("%o", 16), "+0x00000010");
    EXPECT_EQ(Fmt("%o", -16), "-0x00000010");
    SetCurrentRadix(16);
    EXPECT_EQ(Fmt("%o", 16), "+00000010");
    EXPECT_EQ(Fmt("%o", -16), "-00000010");
    SetCurrentRadix(10);

    AddressRecord a{0x1234, 0x23, 0};
    EXPECT_EQ(Fmt("%a", a), Fmt("%l", a));
    EXPECT_EQ(Fmt("at %p", a), "at 00001234");  // the short, offset-only form
}

TEST_F(FormatTest, OutputIsCutAtTheBufferSize) {
    char small[8];
    // The full text has 13 characters; 8 bytes hold 7 plus the terminator, which the returned
    // pointer addresses.
    char *end = FormatString(small, sizeof small, "%s-%s", "abcdef", "ghijkl");
    EXPECT_STREQ(small, "abcdef-");
    EXPECT_EQ(end, small + 7);
    std::string big(2000, 'x');
    char buffer[512];
    end = FormatString(buffer, sizeof buffer, "'%t' is long", CountedChars{big.data(), big.size()});
    EXPECT_EQ(end, buffer + 511);
}

TEST_F(FormatTest, TextHelpers) {
    char target[16] = "keep";
    // A null source yields null and leaves the target as it was.
    EXPECT_EQ(StrCopyEnd(nullptr, target), nullptr);
    EXPECT_STREQ(target, "keep");
    EXPECT_EQ(StrCopyEnd("ab", target), target + 2);
    char text[] = "ab  ";
    EXPECT_EQ(TrimTrailingBlanks(text), text + 2);
    EXPECT_STREQ(text, "ab");
    // With nothing to trim, the result must not move before the start of the text.
    char empty[] = "";
    EXPECT_EQ(TrimTrailingBlanks(empty), empty);
}

}  // namespace
