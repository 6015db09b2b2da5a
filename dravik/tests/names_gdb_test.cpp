// Names as C spells them and values of every size, printed by dravik-batch
// and by gdb at the same stop of one program (tests/programs/names.c).
#include <gtest/gtest.h>

#include <cstdlib>
#include <ostream>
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
        // a conversion to 16 bits is a 16-bit value, also beside a far address
        {"dbg$ip == (unsigned short)dbg$ip", "$pc == (unsigned short)$pc", ""},
        {"(unsigned short)dbg$ip == (unsigned short)eip", "(unsigned short)$pc == (unsigned short)$eip", ""},
        // reals of every size the compiler has; binary128 is not a long double
        {"dbl", "", ""}, {"q_one", "", ""}, {"q_max", "", ""}, {"q_neg", "", ""},
        // members of unnamed unions and structures, through their parent
        {"s.two", "", ""}, {"s.three", "", ""}, {"s.four", "", ""}, {"s.five", "", "/d"}, {"s", "", ""},
        {"&s.five", "", ""}, {"(&s)->four + s.one", "", ""},
        // a UTF-8 identifier, a member far into a large object
        {"num_€", "", ""}, {"num_€ + 1", "", ""}, {"&num_€", "", ""}, {"big_global.member", "", ""},
        {"&big_global.member", "", ""},
        // a value over two readable pages reads whole
        {"*spanning", "", ""}, {"spanning[0] * 2", "", ""},
        // edx:eax is the 64-bit integer a routine returns there (the stop
        // is just after wide_value = wide())
        {"edx:eax", "wide_value", ""}, {"edx:eax == wide_value", "1", ""},
    };
    ExpectSameAsGdb(kProgram, Stop(), rows);
    // Inside a header's inline routine: its parameter, and a global beside it.
    ExpectSameAsGdb(kProgram, "names.h:" + std::to_string(MarkerLine("names.h", "int r = v * 2")),
                    {{"v", "", ""}, {"v * 2 + count_", "", ""}});
}

TEST(NamesAsTyped, BreakOnARoutineStopsInThatRoutine) {
    for (const char *routine : {"step", "step_"}) {
        std::string out = RunBatch(kProgram, {std::string("break ") + routine, "go", "print {%x} eip", "quit"});
        EXPECT_NE(out.find(std::string("LOG: Break on execute: ") + routine + "("), std::string::npos) << out;
        std::string at = RunSymbol(kProgram, routine);
        ASSERT_FALSE(at.empty());
        EXPECT_NE(out.find("LOG: 0x" + at.substr(at.find_first_not_of('0')) + "\n"), std::string::npos) << out;
    }
}

// The lookup patterns are the user's: listed, extended, emptied. The name
// as typed is found whatever they are.
TEST(NamesAsTyped, TheSymbolOptionListsAndEditsThePatterns) {
    std::string out = RunBatch(kProgram, {"set symbol /add {*$}", "show set symbol", "set symbol", "show set symbol",
                                          "print count_", "set symbol /respect {*_}", "print count", "show set symbol",
                                          "set symbol /ignore", "print COUNT_", "print COUNT", "quit"});
    std::vector<std::string> want = {
        "set symbol /ignore {*_}", "set symbol /add /ignore {_*}", "set symbol /add /ignore {*}",
        "set symbol /add /ignore {*$}",
        "set symbol ",  // the empty list, so that a saved configuration recreates it
        "2", "1", "set symbol {*_}",
        "ERROR: Unknown symbol 'COUNT_'.",  // neither COUNT_ nor COUNT__ is there
        "2",                                // COUNT through "*_" without case is count_
    };
    std::vector<std::string> got;
    for (const std::string &line : Lines(out)) {
        if (line.rfind("LOG: ", 0) == 0 && line.find("task has been loaded") == std::string::npos) got.push_back(line.substr(5));
        if (line.rfind("ERROR: ", 0) == 0) got.push_back(line);
    }
    EXPECT_EQ(got, want) << out;
}

// A binary128 value is read as what it is; what the evaluator cannot compute
// in its own reals is refused, never computed from another format.
TEST(NamesAsTyped, Binary128ArithmeticIsRefused) {
    std::string out = RunBatch(kProgram, {"print q_one + 1", "print -q_neg", "print q_one == q_one", "print !q_max",
                                          "print q_neg", "quit"});
    EXPECT_EQ(CountOf(out, "ERROR: Illegal type for operation."), 4) << out;
    EXPECT_NE(out.find("LOG: -0.375\n"), std::string::npos) << out;
}

// A watch covers the whole object: each change of a double, a short and a
// char stops, with the old and new values gdb's watch points report (as
// numbers: ours are the architecture's texts of the object's type).
struct WatchHit {
    std::string name;
    double old_value, new_value;
    bool operator==(const WatchHit &o) const {
        return name == o.name && old_value == o.old_value && new_value == o.new_value;
    }
};

std::ostream &operator<<(std::ostream &out, const WatchHit &h) {
    return out << h.name << " " << h.old_value << " -> " << h.new_value;
}

TEST(NamesAsTyped, WatchPointsSeeEveryChangeOfTheWholeObject) {
    std::vector<WatchHit> gdb, ours;
    std::string watched;
    double old_value = 0;
    for (const std::string &line :
         Lines(ShellOutput("timeout 60 gdb -batch -nx -ex 'watch dbl' -ex 'watch sh' -ex 'watch ch' -ex run -ex c -ex c "
                           "-ex c -ex c -ex c -ex c -ex c " + RunProgramPath(kProgram) + " 2>&1"))) {
        if (line.rfind("Hardware watchpoint ", 0) == 0) watched = line.substr(line.find(": ") + 2);
        else if (line.rfind("Old value = ", 0) == 0) old_value = std::strtod(line.c_str() + 12, nullptr);
        else if (line.rfind("New value = ", 0) == 0) gdb.push_back({watched, old_value, std::strtod(line.c_str() + 12, nullptr)});
    }
    std::string out = RunBatch(kProgram, {"break/modify dbl", "break/modify sh", "break/modify ch", "go", "go", "go",
                                          "go", "go", "go", "go", "quit"});
    const std::string lead = "LOG: Break on write: ";
    for (const std::string &line : Lines(out)) {
        size_t dash = line.find(" - ");
        size_t old_at = line.find("Old value="), new_at = line.find("New value=");
        if (line.rfind(lead, 0) != 0 || dash == std::string::npos || old_at == std::string::npos || new_at == std::string::npos)
            continue;
        ours.push_back({line.substr(lead.size(), dash - lead.size()), std::strtod(line.c_str() + old_at + 10, nullptr),
                        std::strtod(line.c_str() + new_at + 10, nullptr)});
    }
    std::vector<WatchHit> want = {{"dbl", 0, 2.5}, {"dbl", 2.5, 3.75}, {"sh", 0, 7}, {"sh", 7, -300},
                                  {"ch", 0, 97},   {"ch", 97, 98}};
    EXPECT_EQ(gdb, want);
    EXPECT_EQ(ours, gdb) << out;
    // An object no debug register pattern covers is refused, not watched in part.
    std::string refused = RunBatch(kProgram, {"break/modify q_one", "break/modify s", "break", "quit"});
    EXPECT_EQ(CountOf(refused, "ERROR: Break points may only be set on items which are 1,2 or 4 bytes long."), 2)
        << refused;
}

// A line of a header's inline routine is written with its file, and the
// text reads back to the same address; gdb puts the address on that line.
TEST(NamesAsTyped, AHeaderLineTextReadsBackToItsAddress) {
    std::string first = RunBatch(kProgram, {"break twice", "go", "trace/source", "print {%l} eip", "print {%x} eip", "quit"});
    std::vector<std::string> logged;
    for (const std::string &line : Lines(first))
        if (line.rfind("LOG: ", 0) == 0) logged.push_back(line.substr(5));
    ASSERT_GE(logged.size(), 2u) << first;
    std::string text = logged[logged.size() - 2], eip = logged.back();
    ASSERT_EQ(text.rfind("names@names.h@", 0), 0u) << text;
    // gdb: "Line N of \"/.../names.h\" starts at address 0x... <twice+6>"
    std::string gdb = ShellOutput("timeout 60 gdb -batch -nx -ex 'info line *" + eip + "' " + RunProgramPath(kProgram) + " 2>&1");
    EXPECT_NE(gdb.find("Line " + text.substr(std::string("names@names.h@").size()) + " of \""), std::string::npos) << gdb;
    EXPECT_NE(gdb.find("names.h\""), std::string::npos) << gdb;
    std::string again = RunBatch(kProgram, {"print {%x} " + text, "print {%x} names@" + text,  // through the image too
                                            "print names@nosuch.h@4", "quit"});
    EXPECT_EQ(CountOf(again, "LOG: " + eip + "\n"), 2) << again;
    EXPECT_NE(again.find("ERROR: 'nosuch.h' is not a source file name in the module."), std::string::npos) << again;
}

// A value whose second page is gone is refused whole, as gdb refuses it,
// never read in part.
TEST(NamesAsTyped, AValueOverAnUnmappedPageIsRefusedWhole) {
    std::string stop = "names.c:" + std::to_string(MarkerLine("names.c", "one page gone"));
    std::string gdb = ShellOutput("timeout 60 gdb -batch -nx -ex 'break " + stop + "' -ex run -ex 'print *spanning' -ex "
                                  "'print *(int *)spanning' " + RunProgramPath(kProgram) + " 2>&1");
    EXPECT_NE(gdb.find("Cannot access memory at address"), std::string::npos) << gdb;
    EXPECT_NE(gdb.find("$1 = 0"), std::string::npos) << gdb;  // its first four bytes, on the page still there
    std::string out = RunBatch(kProgram, {"break 0x" + GdbBreakAddress(kProgram, stop), "go", "print *spanning",
                                          "print *(int *)spanning", "quit"});
    EXPECT_NE(out.find("ERROR: Cannot read symbol value."), std::string::npos) << out;
    EXPECT_NE(out.find("LOG: 0\n"), std::string::npos) << out;
}

// Stopped in a C library callback: the frames gdb finds in the library
// have no symbol there (gdb's "??"), and our texts of their return
// addresses name none of the program's symbols either.
TEST(NamesAsTyped, LibraryFramesOfACallbackNameNoProgramSymbol) {
    std::string bt = ShellOutput("timeout 60 gdb -batch -nx -ex 'break by_value' -ex run -ex bt " +
                                 RunProgramPath(kProgram) + " 2>&1");
    std::vector<std::string> commands = {"break by_value", "go"};
    std::vector<std::string> unnamed;
    for (const std::string &line : Lines(bt)) {
        size_t at = line.find(" 0x"), in = line.find(" in ?? () from ");
        if (line.rfind("#", 0) != 0 || at == std::string::npos || in == std::string::npos) continue;
        unnamed.push_back(line.substr(at + 1, in - at - 1));
        commands.push_back("print {%a} " + unnamed.back());
    }
    ASSERT_FALSE(unnamed.empty()) << bt;
    commands.push_back("quit");
    std::string out = RunBatch(kProgram, commands);
    int plain = 0;
    for (const std::string &line : Lines(out))
        if (line.rfind("LOG: 0023:", 0) == 0) ++plain;
    EXPECT_EQ(plain, static_cast<int>(unnamed.size())) << out;
}

}  // namespace
