// Lookup patterns and the SYmbol set option; number and address texts.
#include "dravik/h/expr_texts.h"
#include "dravik/expr/symlookup_patterns.h"
#include "dravik/tests/engine_fixture.h"

namespace {

// Tests lookup patterns, the option that edits their list, and the number and address texts. The
// list is shared state that outlives a test, so it is set to its startup content before and after
// each one. Option() feeds a text to the option and Config() reads the list back as option lines.
class PatternTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        InitLookupPatterns();
    }
    void TearDown() override {
        InitLookupPatterns();
        EngineTest::TearDown();
    }
    // Runs the option on a text; the first error line, or "".
    std::string Option(const char *text) {
        // Emptied first, so that an error found below belongs to this call.
        TestShown() = {};
        SetScanPos(text);
        SpawnCall([] { SymbolSetOption(); });
        return Errors().empty() ? "" : Errors().front().substr(0, Errors().front().find('\n'));
    }
    static std::vector<std::string> Config() {
        std::vector<std::string> lines;
        // The lambda captures nothing; the vector reaches it through the void pointer.
        SymbolOptionConfig([](const char *t, void *d) { static_cast<std::vector<std::string> *>(d)->push_back(t); }, &lines);
        return lines;
    }
};

TEST_F(PatternTest, ExpansionAndTheStartupList) {
    char buffer[32];
    ExpandPattern("_*", "main", 4, buffer, sizeof buffer);
    EXPECT_STREQ(buffer, "_main");
    ExpandPattern("*@*", "ab", 2, buffer, sizeof buffer);
    EXPECT_STREQ(buffer, "ab@ab");
    // The size counts the terminator: of 16 characters, 7 fit in 8 bytes.
    ExpandPattern("*", "a_very_long_name", 16, buffer, 8);
    EXPECT_STREQ(buffer, "a_very_");
    EXPECT_EQ(Config(), (std::vector<std::string>{"/ignore {*_}", "/add /ignore {_*}", "/add /ignore {*}"}));
    EXPECT_FALSE(DefaultLookupRespectsCase());
}

TEST_F(PatternTest, TheSymbolOption) {
    EXPECT_EQ(Option("/add {*$}"), "");
    EXPECT_EQ(LookupPatternCount(), 4u);
    EXPECT_EQ(Config().back(), "/add /ignore {*$}");
    // A case word without a pattern changes the patterns already listed and keeps them.
    EXPECT_EQ(Option("/respect"), "");
    EXPECT_EQ(Config().front(), "{*_}");
    EXPECT_TRUE(DefaultLookupRespectsCase());
    // Without /add the new patterns replace the list, each under the case word before it.
    EXPECT_EQ(Option("/ignore a /respect b"), "");
    EXPECT_EQ(Config(), (std::vector<std::string>{"/ignore {a}", "/add {b}"}));
    EXPECT_TRUE(DefaultLookupRespectsCase());
    // The trailing /ignore has no pattern, so {a} is not taken either.
    EXPECT_EQ(Option("{a} /ignore"), "Expecting lookup specifier.");
    EXPECT_EQ(Config(), (std::vector<std::string>{"/ignore {a}", "/add {b}"}));  // unchanged
    EXPECT_EQ(Option("/frob x"), "Missing or invalid 'set' command.");
    EXPECT_EQ(Option(""), "");
    EXPECT_EQ(LookupPatternCount(), 0u);
}

TEST_F(PatternTest, NumberTexts) {
    char buffer[64];
    CnvULongHex(buffer, 26);
    EXPECT_STREQ(buffer, "0000001A");
    CnvLongDec(buffer, -5);
    EXPECT_STREQ(buffer, "-5");
    // Above 2147483647, so a signed conversion would give a negative text.
    CnvULongDec(buffer, 4000000000u);
    EXPECT_STREQ(buffer, "4000000000");
    SetCurrentRadix(8);
    // In radix 8, 10 is 1*8+2, hence "12"; the result points at the terminator.
    EXPECT_EQ(CnvULong(buffer, 10), buffer + 2);
    EXPECT_STREQ(buffer, "12");
    EXPECT_EQ(CurrentRadix(), 8);
    SetCurrentRadix(10);
    // No reader knows a symbol here: the plain form.
    CnvNearestAddr(AddressRecord{0x1234, 0x23, 0}, buffer, sizeof buffer);
    EXPECT_STREQ(buffer, "0023:00001234");
    CnvAddr(AddressRecord{0x1234, 0x23, 0}, true, buffer, 8);
    EXPECT_STREQ(buffer, "0023:00");
}

}  // namespace
