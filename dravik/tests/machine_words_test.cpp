/*
 * Tests how machine type names and single words are scanned from the text set with SetScanPos.
 * SetUp puts in a type walk and a name lookup that both read kTypes, so the type names on offer
 * are known. The type test also checks which text is left to scan.
 */
#include <cstring>
#include <string>

#include "dravik/engine/machine_words.h"
#include "engine_fixture.h"

namespace {

struct FakeType {
    MadTypeHandle handle;
    const char *name;
    bool io;
};
// The names byte and word occur both as plain and as io types, so the handle tells which was
// found; word is also the start of wordpair.
const FakeType kTypes[] = {{1, "byte", false}, {2, "word", false}, {3, "dword", false}, {4, "wordpair", false},
                           {10, "byte", true},  {11, "word", true}};

class MachineWordsTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        MachineWordServices &s = MachineWordServiceTable();
        s.TypeWalk = [](uint16_t mask, MadTypeWalkFn *fn, void *data) -> MadWalkResult {
            for (const FakeType &t : kTypes) {
                // Bit 0x80 of the mask picks the io types: 0x80 visits handles 10 and 11, 0x40
                // visits 1 to 4.
                if (t.io != ((mask & 0x80) != 0)) continue;
                if (MadWalkResult r = fn(t.handle, data)) return r;
            }
            return 0;
        };
        s.TypeName = [](MadTypeHandle type, char *buffer, size_t size) {
            for (const FakeType &t : kTypes)
                if (t.handle == type) snprintf(buffer, size, "%s", t.name);
        };
    }
    void TearDown() override {
        MachineWordServiceTable() = {};
        EngineTest::TearDown();
    }
};

// 0x5F is 0xDF without bit 0x80, so "iobyte" finds nothing there and the whole text has to be left
// in place.
TEST_F(MachineWordsTest, TypeNamesFullPartialAndIo) {
    struct Case {
        const char *text;
        uint8_t kinds;
        MadTypeHandle type;
        uint8_t kind;
        const char *rest;
    } cases[] = {
        {"dword 10", 0xDF, 3, 0x40, "10"},
        {"dw 10", 0xDF, 3, 0x40, "10"},
        {"word", 0xDF, 2, 0x40, ""},      // full match beats the longer name it starts
        {"wordp", 0xDF, 4, 0x40, ""},
        {"iobyte 5", 0xDF, 10, 0x80, "5"},
        {"iobyte", 0x5F, kMadNoType, 0, "iobyte"},
        {"bytes", 0xDF, kMadNoType, 0, "bytes"},
        {"/x", 0xDF, kMadNoType, 0, "/"},
    };
    for (const Case &c : cases) {
        SetScanPos(c.text);
        uint8_t kind = 0;
        EXPECT_EQ(ScanMachineTypeName(c.kinds, &kind), c.type) << c.text;
        EXPECT_EQ(kind, c.kind) << c.text;
        CountedChars t = CurrentTokenText();
        EXPECT_EQ(std::string(t.text, t.length), c.rest) << c.text;
    }
}

TEST_F(MachineWordsTest, WordsEndWhereTheTextEnds) {
    const MadHostTextId list[] = {25, 26, 0};  // "far", "near"
    SetScanPos("NEAR x");
    const MadHostTextId *found = ScanMachineWord(list);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(*found, 26);
    SetScanPos("nearly");
    EXPECT_EQ(ScanMachineWord(list), nullptr);
}

}  // namespace
