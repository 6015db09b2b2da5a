// Names as C spells them and values of every size, printed by dravik-batch
// and by gdb at the same stop of one program (tests/programs/names.c).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dravik/tests/gdb_prints.h"

namespace {

const char kProgram[] = "names";

std::string Stop() { return "names.c:" + std::to_string(MarkerLine("names.c", "values set")); }

TEST(NamesAsTyped, EveryValueIsGdbs) {
    std::vector<Row> rows = {
        // the name as typed wins over its decorated and case-folded forms
        {"count", "", ""}, {"count_", "", ""}, {"f_1.i", "", ""}, {"F_1.i", "", ""}, {"f_1", "", ""},
        {"F_1", "", ""}, {"count - count_", "", ""},
    };
    ExpectSameAsGdb(kProgram, Stop(), rows);
}

TEST(NamesAsTyped, BreakOnARoutineStopsInThatRoutine) {
    for (const char *routine : {"step", "step_"}) {
        std::string out = RunBatch(kProgram, {std::string("break ") + routine, "go", "print {%x} eip", "quit"});
        EXPECT_NE(out.find(std::string("LOG: Break on execute: ") + routine + "\n"), std::string::npos) << out;
        std::string at = RunSymbol(kProgram, routine);
        ASSERT_FALSE(at.empty());
        EXPECT_NE(out.find("LOG: 0x" + at.substr(at.find_first_not_of('0')) + "\n"), std::string::npos) << out;
    }
}

}  // namespace
