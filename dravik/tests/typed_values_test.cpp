// Typed values of a gcc -m32 program printed by dravik-batch and by gdb at
// the same stops: members, subscripts, pointer arithmetic, indirection,
// casts and the natural forms of structures, unions, arrays and enumerations.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "dig/ascii_case.h"
#include "dravik/tests/gdb_prints.h"

namespace {

const char kProgram[] = "typed";


TEST(TypedValues, GlobalsAndParametersAfterThePrologueAreGdbs) {
    std::vector<Row> rows = {
        // parameters, once the frame is set up
        {"n", "", ""}, {"p", "", ""}, {"p->id", "", ""}, {"p->in.tag", "", ""}, {"*p", "", ""},
        // nested structures, a bit field, a union
        {"thing", "", ""}, {"thing.in", "", ""}, {"thing.in.a", "", ""}, {"thing.in.tag", "", ""},
        {"thing.flags", "", ""}, {"thing.mode", "", ""}, {"thing.delta", "", ""}, {"things[2].delta", "", ""},
        {"thing.weight", "", ""},
        {"w", "", "/d"}, {"w.u", "", ""}, {"w.bytes[2]", "", ""},
        // an array of structures and a pointer to one
        {"things", "", ""}, {"things[1]", "", ""}, {"things[2].in.a", "", ""}, {"things[0].weight", "", ""},
        {"pthing", "", ""}, {"pthing->in", "", ""}, {"(*pthing).id", "", ""}, {"&things[1]", "", ""},
        {"pthing->weight * 2", "", ""},
        // enumerations, a typedef; the 8-byte one by name and through its bits
        {"hue", "", ""}, {"hue2", "", ""}, {"bigval", "", ""}, {"(unsigned long long)bigval", "", ""}, {"bigval == HUGE", "", ""}, {"counted", "", ""},
        // arrays of each element type, by element and through pointers
        {"word", "", "/d"}, {"word[1]", "", ""}, {"*pc", "", ""}, {"pc[4]", "", ""},
        {"ubytes", "", "/u"}, {"ubytes[2]", "", ""}, {"*(puc + 3)", "", ""},
        {"halves", "", ""}, {"halves[2]", "", ""}, {"ps[3]", "", ""}, {"*ps", "", ""}, {"-halves[2]", "", ""},
        {"floats", "", ""}, {"floats[1]", "", ""}, {"pf[2]", "", ""}, {"*pf", "", ""},
        {"doubles", "", ""}, {"doubles[1]", "", ""}, {"*(pd + 2)", "", ""}, {"pd[0] / 4", "", ""},
        {"longs", "", ""}, {"longs[1]", "", ""}, {"*pld", "", ""}, {"pld[1]", "", ""}, {"ld", "", ""},
        // a two-dimensional array
        {"m", "", ""}, {"m[1]", "", ""}, {"m[1][2]", "", ""}, {"m[2][3] - m[0][1]", "", ""},
        // pointer arithmetic steps by the pointee
        {"*(ints + 2)", "", ""}, {"pi[3]", "", ""}, {"*(pi + 1) + ints[2] * 2", "", ""},
        {"&ints[3] - &ints[0]", "", ""}, {"pd + 1", "", ""}, {"*&thing.in.a", "", ""},
        {"greeting", "", ""}, {"x", "", ""},
        // comparisons and arithmetic on typed operands
        {"pthing == &things[1]", "", ""}, {"pi + 1 == &ints[1]", "", ""}, {"&ints[2] > pi", "", ""},
        {"!pthing", "", ""}, {"*pc == 'h'", "", ""}, {"halves[0] < ubytes[0]", "", ""}, {"-floats[0]", "", ""},
        {"~ubytes[1]", "", ""}, {"hue + 1", "", ""}, {"thing.flags * thing.mode", "", ""}, {"counted / 5", "", ""},
        {"ld * 2", "", ""}, {"longs[0] + doubles[0]", "", ""},
        // casts to the program's types and to base types
        {"(count_t)3", "", ""}, {"((struct outer *)pi)->id", "", ""}, {"*(struct inner *)&thing.in", "", ""},
        {"(enum colour)5", "", ""}, {"*(count_t *)pi", "", ""}, {"((union word *)&w)->bytes[3]", "", ""},
        {"*(int *)&ints[1]", "", ""}, {"((short *)halves)[3]", "", ""}, {"(char *)word", "", ""},
        {"((float *)floats)[1]", "", ""}, {"*(double *)&doubles[2]", "", ""}, {"(int **)pi", "", ""},
        {"(short)70000", "", ""}, {"(unsigned char)-1", "", ""}, {"(int)x", "", ""}, {"(double)floats[1]", "", ""},
        // a static of the second file, named through its module
        {"typed_second@hidden", "'typed_second.c'::hidden", ""}, {"typed@thing.in", "'typed.c'::thing.in", ""},
        // the same through the image that holds the module
        {"typed@typed_second@hidden", "'typed_second.c'::hidden", ""},
        {"_anyimage@typed@thing.in", "'typed.c'::thing.in", ""},
    };
    ExpectSameAsGdb(kProgram, "probe", rows);
}

TEST(TypedValues, LocalsOnceSetAreGdbs) {
    int line = MarkerLine("typed.c", "locals set");
    ASSERT_GT(line, 0);
    std::vector<Row> rows = {
        {"local", "", ""}, {"sl", "", ""}, {"dl", "", ""}, {"il", "", ""}, {"il.a", "", ""},
        {"il.tag", "", ""}, {"local + sl", "", ""}, {"n", "", ""}, {"p->in", "", ""}, {"p->weight", "", ""},
        // frame qualification by the routine the stop is in
        {"probe.local", "probe::local", ""}, {"probe.il.a", "probe::il.a", ""},
        // a local hiding a global, and the global reached past it
        {"level", "", ""}, {"::level", "", ""}, {"level - ::level", "", ""},
    };
    ExpectSameAsGdb(kProgram, "typed.c:" + std::to_string(line), rows);
}

// gcc -m32 realigns main's stack: its parameters and locals are found through
// the frame the call set up, not through the realigned one. Stack addresses
// differ between the two runs, so pointers are compared by what they point at.
TEST(TypedValues, MainsParametersAndLocalsInItsRealignedFrameAreGdbs) {
    int line = MarkerLine("typed.c", "main set");
    ASSERT_GT(line, 0);
    std::vector<Row> rows = {
        {"argc", "", ""}, {"*argv[0]", "", ""}, {"argv[0][1]", "", ""}, {"argv[argc]", "", ""},
        {"r", "", ""}, {"shorter", "", ""}, {"half", "", ""}, {"first", "", ""}, {"argc + r", "", ""},
        {"half * shorter", "", ""}, {"main.r", "main::r", ""}, {"*&shorter", "", ""},
    };
    ExpectSameAsGdb(kProgram, "typed.c:" + std::to_string(line), rows);
    // Where gdb's "break main" stops, the prologue is behind: argc and argv are read.
    ExpectSameAsGdb(kProgram, "main", {{"argc", "", ""}, {"*argv[0]", "", ""}, {"argv[1]", "", ""}});
}

// At the routine's first instruction its frame is not set up: parameters and
// locals are refused, never read through the caller's frame; globals are read.
TEST(TypedValues, FrameRelativeValuesBeforeThePrologueAreRefused) {
    // "break probe" stops at the routine's first instruction, as nm places it.
    std::string out = RunBatch(kProgram, {"break probe", "go", "print n", "print p->id", "print local",
                                          "print thing.in.a", "print {%d} n", "print {%x} dbg$ip", "quit"});
    EXPECT_EQ(CountOf(out, "LOG: Break on execute: probe("), 1) << out;
    std::string start = RunSymbol(kProgram, "probe");
    ASSERT_FALSE(start.empty());
    EXPECT_NE(out.find("LOG: 0x" + start.substr(start.find_first_not_of('0')) + "\n"), std::string::npos) << out;
    EXPECT_EQ(CountOf(out, "ERROR: Cannot read symbol value."), 4) << out;
    EXPECT_NE(out.find("LOG: -3\n"), std::string::npos) << out;
    // Stopped in other_value, probe's locals are read in probe's own frame,
    // its caller's (gdb's frame 1 gives local 17, n 4), never through this
    // frame; a static is read through its routine's scope.
    std::string inner = RunBatch(kProgram, {"break typed_second@4", "go", "print probe.local", "print probe.n",
                                            "print other_value.hidden", "quit"});
    EXPECT_EQ(CountOf(inner, "ERROR: Cannot read symbol value."), 0) << inner;
    EXPECT_NE(inner.find("LOG: 17\nLOG: 4\nLOG: 99\n"), std::string::npos) << inner;
}

struct Sized {
    uint32_t address;
    uint32_t size;
    std::string name;
    bool code;
};

// The program's own symbols that nm gives with a size (the C run-time's have
// names beginning with "_" or none).
std::vector<Sized> NmSymbols() {
    std::vector<Sized> out;
    for (const std::string &line : Lines(ShellOutput("nm -n -S " + RunProgramPath(kProgram)))) {
        std::istringstream in(line);
        std::string address, size, type, name;
        if (!(in >> address >> size >> type >> name) || name.empty() || name[0] == '_') continue;
        char t = text::AsciiUpper(type[0]);
        if (t != 'T' && t != 'D') continue;
        out.push_back({static_cast<uint32_t>(std::stoul(address, nullptr, 16)),
                       static_cast<uint32_t>(std::stoul(size, nullptr, 16)), name, t == 'T'});
    }
    return out;
}

std::string Hex(uint32_t v) {
    char text[16];
    std::snprintf(text, sizeof text, "%x", v);
    return text;
}

// "{%a}": the nearest symbol and offset as nm places the symbols, a static
// named with its module; "{%l}" of a code address: the line gdb's "info line"
// gives, after the module.
TEST(TypedValues, AddressDirectivesNameWhatNmAndGdbGive) {
    std::vector<Sized> symbols = NmSymbols();
    ASSERT_GE(symbols.size(), 20u);
    struct Probe {
        uint32_t address;
        std::string name;
        uint32_t offset;
        bool code;
    };
    std::vector<Probe> probes;
    for (const Sized &s : symbols)
        for (uint32_t offset : {0u, s.size / 2, s.size - 1})
            if (offset < s.size && (probes.empty() || probes.back().address != s.address + offset))
                probes.push_back({s.address + offset, s.name, offset, s.code});
    std::vector<std::string> commands;
    std::string gdb_script;
    for (const Probe &p : probes) {
        commands.push_back("print {%a} 0x" + Hex(p.address));
        if (p.code) {
            commands.push_back("print {%l} 0x" + Hex(p.address));
            gdb_script += " -ex 'info line *0x" + Hex(p.address) + "'";
        }
    }
    commands.push_back("quit");
    std::string out = RunBatch(kProgram, commands);
    std::vector<std::string> answers;
    for (const std::string &line : Lines(out))
        if (line.rfind("LOG: ", 0) == 0 && line.find("has been loaded") == std::string::npos) answers.push_back(line.substr(5));
    std::vector<std::string> gdb_lines;
    for (const std::string &line : Lines(ShellOutput("timeout 60 gdb -batch -nx" + gdb_script + " " +
                                                     RunProgramPath(kProgram) + " 2>&1")))
        if (line.rfind("Line ", 0) == 0) gdb_lines.push_back(line);
    size_t a = 0, g = 0;
    for (const Probe &p : probes) {
        ASSERT_LT(a, answers.size()) << out;
        std::string want = p.name + (p.offset != 0 ? "+0x" : "");
        std::string got = answers[a++];
        std::string bare = got.substr(got.find('@') == std::string::npos ? 0 : got.find('@') + 1);  // "module@": a static
        if (p.offset == 0) {
            EXPECT_EQ(bare, p.name) << "{%a} 0x" << Hex(p.address);
        } else {
            ASSERT_EQ(bare.compare(0, want.size(), want), 0) << "{%a} 0x" << Hex(p.address) << ": " << got;
            EXPECT_EQ(std::stoul(bare.substr(want.size()), nullptr, 16), p.offset) << got;
        }
        if (!p.code) continue;
        ASSERT_LT(a, answers.size());
        ASSERT_LT(g, gdb_lines.size());
        // "Line 58 of \"/path/typed.c\" starts at ...": module typed, line 58.
        std::string gdb_line = gdb_lines[g++];
        size_t of = gdb_line.find(" of \"");
        ASSERT_NE(of, std::string::npos) << gdb_line;
        std::string line = gdb_line.substr(5, of - 5);
        std::string file = gdb_line.substr(of + 5, gdb_line.find('"', of + 5) - (of + 5));
        file = file.substr(file.rfind('/') + 1);
        std::string module = file.substr(0, file.rfind('.'));
        EXPECT_EQ(answers[a++], module + "@" + line) << "{%l} 0x" << Hex(p.address) << ": " << gdb_line;
    }
}

// Assignments write the value in the location's type: a member, a pointee,
// a whole structure from one of its own type; one of another type, or an
// array, is refused and nothing is written.
TEST(TypedValues, AssignmentsWriteInTheLocationsType) {
    std::string out = RunBatch(kProgram, {"print things[1] = things[0]", "print thing.in = w", "print m[0] = m[1]",
                                          "print pthing->in.tag = 'x'", "print *pd = 1.75",
                                          "print thing.flags = 6", "print things[2].delta = -6", "print things", "print doubles", "print thing",
                                          "quit"});
    EXPECT_EQ(CountOf(out, "ERROR: Illegal type conversion."), 2) << out;
    const char *things = "LOG: {[0]={id=1, in={a=10, tag=97}, flags=1, mode=2, delta=-1, weight=0.5}, "
                         "[1]={id=1, in={a=10, tag=120}, flags=1, mode=2, delta=-1, weight=0.5}, "
                         "[2]={id=3, in={a=30, tag=99}, flags=3, mode=4, delta=-6, weight=-8}}\n";
    EXPECT_NE(out.find(things), std::string::npos) << out;
    EXPECT_NE(out.find("LOG: {[0]=1.75, [1]=-10000000000, [2]=0.125}\n"), std::string::npos) << out;
    EXPECT_NE(out.find("LOG: {id=7, in={a=-3, tag=113}, flags=6, mode=17, delta=-3, weight=2.5}\n"), std::string::npos) << out;
}

// A watch point on a local follows the frame: refused at the routine's first
// instruction, set once the prologue is behind the stop, and then it reports
// the values the program writes (local = n * 3, then local += p->id + level).
TEST(TypedValues, WatchPointsOnLocalsWaitForTheFrame) {
    std::string start = RunSymbol(kProgram, "probe"), body = GdbBreakAddress(kProgram, "probe");
    ASSERT_FALSE(start.empty());
    ASSERT_FALSE(body.empty());
    std::string early = RunBatch(kProgram, {"break 0x" + start, "go", "break/modify local", "break", "quit"});
    EXPECT_EQ(CountOf(early, "ERROR: Cannot read symbol value."), 1) << early;
    EXPECT_EQ(CountOf(early, "Break on write"), 0) << early;
    std::string later = RunBatch(kProgram, {"break 0x" + body, "go", "break/modify local", "go", "go", "quit"});
    EXPECT_EQ(CountOf(later, "ERROR:"), 0) << later;
    EXPECT_EQ(CountOf(later, "New value=12\n"), 1) << later;
    EXPECT_EQ(CountOf(later, "Old value=12 New value=17\n"), 1) << later;
}

// Print/Program writes the natural form on the program's own output; a
// structure over memory that cannot be read is refused whole.
TEST(TypedValues, PrintProgramWritesTheNaturalFormForTheProgram) {
    std::string out = RunBatch(kProgram, {"print/program thing.in, ints", "print *(pthing + 100000000)", "quit"});
    EXPECT_EQ(CountOf(out, "ERROR: Cannot read symbol value."), 1) << out;
    EXPECT_NE(out.find("{a=-3, tag=113}\n{[0]=5, [1]=6, [2]=7, [3]=8}\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("LOG: {a=-3"), std::string::npos) << out;
}

// An enumeration value that no constant equals is named by the constants
// whose bits make it up, largest first; one they do not cover is a number.
TEST(TypedValues, EnumerationBitsAreNamedLargestFirst) {
    std::string out = RunBatch(kProgram, {"break probe", "go", "print perms", "print beyond", "print (enum mode_bits)7",
                                          "print hue2", "quit"});
    for (const char *want : {"LOG: EXEC+READ\n", "LOG: 8\n", "LOG: EXEC+WRITE+READ\n", "LOG: BLUE\n"})
        EXPECT_NE(out.find(want), std::string::npos) << want << out;
    // Before the program runs no module holds the execution address: each
    // module is asked for the type name.
    std::string early = RunBatch(kProgram, {"print (enum mode_bits)6", "print ((struct outer *)pi)->id", "quit"});
    EXPECT_NE(early.find("LOG: EXEC+WRITE\n"), std::string::npos) << early;
    EXPECT_NE(early.find("LOG: 5\n"), std::string::npos) << early;
}

// image@module@name: the image is named by its file without folders (in any
// case); an unknown image or module is refused, and module@name keeps its
// meaning even where the module and the image have one name.
TEST(TypedValues, ImageQualifiersNameTheProgramsImage) {
    std::string out = RunBatch(kProgram, {"print TYPED@typed@counted", "print nosuch@typed@counted",
                                          "print typed@nosuch@counted", "print typed@counted",
                                          "print {%x} typed@typed@" + std::to_string(MarkerLine("typed.c", "locals set")),
                                          "print {%x} typed@" + std::to_string(MarkerLine("typed.c", "locals set")), "quit"});
    std::vector<std::string> answers;
    for (const std::string &line : Lines(out))
        if ((line.rfind("LOG: ", 0) == 0 && line.find("has been loaded") == std::string::npos) ||
            line.rfind("ERROR: ", 0) == 0)
            answers.push_back(line);
    ASSERT_EQ(answers.size(), 6u) << out;
    EXPECT_EQ(answers[0], "LOG: 42");
    EXPECT_EQ(answers[1], "ERROR: 'nosuch' is not an executable image name.");
    EXPECT_EQ(answers[2], "ERROR: 'nosuch' is not a module.");
    EXPECT_EQ(answers[3], "LOG: 42");
    EXPECT_EQ(answers[4], answers[5]);
    EXPECT_EQ(answers[4].rfind("LOG: 0x", 0), 0u) << out;
}

// Registers joined by ':' are one value, the first register its high part;
// a register alone stays a name, so a local named like one (dl) is the
// program's; a list of no value size is refused.
TEST(TypedValues, RegisterListsJoinTheirRegistersHighPartFirst) {
    std::string out = RunBatch(kProgram, {"break probe", "go", "print ax:dx == ((unsigned)ax << 16 | dx)", "print ah:al == ax",
                                          "print {%x} ah:al:ax", "print {%x} ax", "print {%x} cs:eip", "print {%x} dbg$ip",
                                          "print dl", "print bx:cx:dx:si:di:bp:sp:ax:bx", "quit"});
    std::vector<std::string> answers;
    for (const std::string &line : Lines(out))
        if ((line.rfind("LOG: ", 0) == 0 && line.find("LOG: Break") != 0 && line.find("has been loaded") == std::string::npos) ||
            line.rfind("ERROR: ", 0) == 0)
            answers.push_back(line);
    ASSERT_EQ(answers.size(), 8u) << out;
    EXPECT_EQ(answers[0], "LOG: 1");
    EXPECT_EQ(answers[1], "LOG: 1");
    // ah:al:ax is 4 bytes: ax twice.
    ASSERT_EQ(answers[3].rfind("LOG: 0x", 0), 0u) << out;
    unsigned long ax = std::stoul(answers[3].substr(5), nullptr, 16);
    ASSERT_EQ(answers[2].rfind("LOG: 0x", 0), 0u) << out;
    EXPECT_EQ(std::stoul(answers[2].substr(5), nullptr, 16), (ax << 16) | ax) << out;
    EXPECT_EQ(answers[4], answers[5]);  // cs:eip: a far address of the execution offset
    EXPECT_EQ(answers[6], "ERROR: Cannot read symbol value.");  // the local dl, before the frame is set up
    EXPECT_EQ(answers[7], "ERROR: Illegal type for operation.");
}

// Format directives take typed values: a real stays a real, an array is
// the address of its first element.
TEST(TypedValues, FormatDirectivesTakeTypedValues) {
    std::string out = RunBatch(kProgram, {"print {%s|%s} word, greeting", "print {%c %d} word[1], halves[2]",
                                          "print {%f %g %e} x, floats[1], doubles[1]", "print {%f} ld", "quit"});
    for (const char *want : {"LOG: hello|hi there\n", "LOG: 'e' -300\n", "LOG: 1.5 -0.25 -1e+10\n", "LOG: 6.5\n"})
        EXPECT_NE(out.find(want), std::string::npos) << want << out;
}

// MOdify converts each value to the item's machine type: a real is written
// as a real of the type's size, an integer item takes a real truncated.
TEST(TypedValues, ModifyConvertsEachValueToTheItemsType) {
    std::string out = RunBatch(kProgram, {"modify/float &x, 2.25", "print x", "modify/double &doubles[0], -0.5, , 7",
                                          "print doubles", "modify/extended_float &ld, 3.75", "print ld",
                                          "modify/long &ints[0], -9, , 1.9", "print ints", "quit"});
    for (const char *want : {"LOG: 2.25\n", "LOG: {[0]=-0.5, [1]=-10000000000, [2]=7}\n", "LOG: 3.75\n",
                             "LOG: {[0]=-9, [1]=6, [2]=1, [3]=8}\n"})
        EXPECT_NE(out.find(want), std::string::npos) << want << out;
}

// At the routine's return instruction its frame is gone again (the caller's
// frame pointer is back): frame-relative values are refused there too, while
// one instruction before it they are still read.
TEST(TypedValues, FrameRelativeValuesAtTheReturnAreRefused) {
    uint32_t ret = 0;
    for (const Sized &s : NmSymbols())
        if (s.name == "probe") ret = s.address + s.size - 1;
    ASSERT_NE(ret, 0u);
    std::string objdump = ShellOutput("objdump -d --no-show-raw-insn --start-address=0x" + Hex(ret) +
                                      " --stop-address=0x" + Hex(ret + 1) + " " + RunProgramPath(kProgram));
    ASSERT_NE(objdump.find("ret"), std::string::npos) << objdump;
    std::string at_ret = RunBatch(kProgram, {"break 0x" + Hex(ret), "go", "print n", "print local", "quit"});
    EXPECT_EQ(CountOf(at_ret, "ERROR: Cannot read symbol value."), 2) << at_ret;
    std::string before = RunBatch(kProgram, {"break 0x" + Hex(ret - 1), "go", "print n", "print local", "quit"});
    EXPECT_NE(before.find("LOG: 4\nLOG: 17\n"), std::string::npos) << before;  // at the leave
}

// module@line is the code address of the line, where gdb's "info line" says
// it starts; a line without code of its own is refused.
TEST(TypedValues, LineNumbersGiveTheAddressesGdbGives) {
    std::vector<std::string> commands, gdb_script;
    std::string script;
    const int first = MarkerLine("typed.c", "int probe("), last = first + 14;
    ASSERT_GT(first, 0);
    for (int line = first; line <= last; ++line) {
        commands.push_back("print {%x} typed@" + std::to_string(line));
        script += " -ex 'info line typed.c:" + std::to_string(line) + "'";
    }
    commands.push_back("quit");
    std::string out = RunBatch(kProgram, commands);
    std::vector<std::string> ours;
    for (const std::string &line : Lines(out))
        if ((line.rfind("LOG: ", 0) == 0 && line.find("has been loaded") == std::string::npos) ||
            line.rfind("ERROR: ", 0) == 0)
            ours.push_back(line);
    std::vector<std::string> gdb;
    for (const std::string &line :
         Lines(ShellOutput("timeout 60 gdb -batch -nx" + script + " " + RunProgramPath(kProgram) + " 2>&1")))
        if (line.rfind("Line ", 0) == 0) gdb.push_back(line);
    ASSERT_EQ(ours.size(), static_cast<size_t>(last - first + 1)) << out;
    ASSERT_EQ(gdb.size(), ours.size());
    int with_code = 0;
    for (size_t i = 0; i < gdb.size(); ++i) {
        const std::string lead = "starts at address 0x";
        size_t at = gdb[i].find(lead);
        if (at == std::string::npos) {
            EXPECT_EQ(ours[i], "ERROR: There is no executable code at line " + std::to_string(first + static_cast<int>(i)) + ".")
                << gdb[i];
            continue;
        }
        ++with_code;
        std::string address = gdb[i].substr(at + lead.size() - 2, gdb[i].find(' ', at + lead.size()) - (at + lead.size() - 2));
        EXPECT_EQ(ours[i], "LOG: " + address) << gdb[i];
    }
    EXPECT_GE(with_code, 6);
}

// Damaged debug information and memory that cannot be read: each gives a
// clear error or a bounded answer, quickly, never a hang. The program's own
// description is changed in three records: the type name count_t is made to
// name itself, the array ints is given 2^28 elements, and the first member
// of struct inner is made a struct inner.
TEST(TypedValues, DamagedTypesAndUnreadableMemoryGiveClearErrors) {
    char pattern[] = "/tmp/typed_damaged_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    std::string dir = pattern;
    std::string build = SUITE_BUILD_DIR, source = std::string(SUITE_SOURCE_DIR) + "/tests/programs/";
    std::string description = ShellOutput(build + "/binw/dwarf2dbg --describe " + RunProgramPath(kProgram));
    std::vector<std::string> lines = Lines(description);
    // Type indexes count the records of the types section from 1, leaving out
    // the member, enumeration-constant and parameter records that belong to
    // the record before them.
    // Each module has its own types section: only the one of typed.c, which
    // holds count_t, is looked at.
    std::vector<int> index(lines.size(), 0);
    size_t module = 0;
    for (size_t i = 0; i < lines.size(); ++i)
        if (lines[i].rfind("module ", 0) == 0 && lines[i].find("/typed.c\"") != std::string::npos) module = i;
    ASSERT_NE(module, 0u) << description;
    for (size_t i = module + 1, in_types = 0, next = 1; i < lines.size(); ++i) {
        if (lines[i].rfind("module ", 0) == 0) break;
        if (lines[i].rfind("rec ", 0) != 0) {
            in_types = lines[i] == "types";
            continue;
        }
        unsigned kind = static_cast<unsigned>(std::strtoul(lines[i].c_str() + 4, nullptr, 16));
        bool owned = (kind >= 0x51 && kind <= 0x5F) || (kind >= 0x61 && kind <= 0x6F) || kind == 0x74;
        if (in_types && !owned) index[i] = static_cast<int>(next++);
    }
    auto hex2 = [](int v) {
        char text[3];
        std::snprintf(text, sizeof text, "%02x", v);
        return std::string(text);
    };
    auto at = [&](const std::string &start) {
        for (size_t i = 0; i < lines.size(); ++i)
            if (index[i] != 0 && lines[i].rfind(start, 0) == 0) return i;
        return lines.size();
    };
    // The tag's name record "inner" is followed by the structure it names.
    size_t short_int = at("rec 0x10 hex:0173686f727420696e74"), inner = lines.size();
    for (size_t i = 0; i + 1 < lines.size(); ++i)
        if (index[i] != 0 && lines[i].rfind("rec 0x12 hex:01", 0) == 0 && lines[i].size() == 27 &&
            lines[i].substr(17) == "696e6e6572")
            inner = i + 1;
    ASSERT_LT(short_int, lines.size()) << description;
    ASSERT_LT(inner, lines.size()) << description;
    int named = 0, arrays = 0, members = 0;
    size_t last_int4 = 0;
    const std::string int_index = hex2(index[at("rec 0x10 hex:03696e74")]);
    const std::string int4 = "rec 0x22 hex:03000000" + int_index;
    for (size_t i = 0; i < lines.size(); ++i) {
        // inner.a, a short int, becomes of type struct inner.
        if (lines[i] == "rec 0x63 hex:00000000" + hex2(index[short_int]) + "61") {
            lines[i] = "rec 0x63 hex:00000000" + hex2(index[inner]) + "61";
            ++members;
        }
        // count_t is made to name its own index.
        if (lines[i].rfind("rec 0x12 hex:00", 0) == 0 && lines[i].size() > 17 &&
            lines[i].substr(17) == "636f756e745f74") {
            lines[i] = "rec 0x12 hex:00" + hex2(index[i]) + "636f756e745f74";
            ++named;
        }
        if (lines[i] == int4) last_int4 = i, ++arrays;  // int[4]: m's rows, then ints
    }
    ASSERT_EQ(named, 1) << description;
    ASSERT_EQ(arrays, 2) << description;
    ASSERT_EQ(members, 1) << description;
    lines[last_int4] = "rec 0x22 hex:ffffff0f" + int_index;
    {
        std::ofstream out(dir + "/damaged.desc");
        for (const std::string &l : lines) out << l << "\n";
    }
    std::string program = dir + "/damaged";
    // The sources in the order the build gives them, so that the description fits.
    ShellOutput("gcc -m32 -g -O0 -no-pie -fno-pie -o " + program + " " + source + "typed_second.c " + source +
                "typed.c && " + build + "/binw/dbgwrite " + dir + "/damaged.desc --append-to " + program +
                " -o " + program);
    std::string script = dir + "/in.txt";
    {
        std::ofstream in(script);
        for (const char *c : {"break probe", "go", "print counted", "print ints", "print ints[2]", "print m[1][2]",
                              "print (pthing + 100000000)->id", "print pi[0x10000000]",
                              "print (pthing + 100000000)->weight",
                              "print thing.in", "print thing.id", "quit"})
            in << c << "\n";
    }
    std::string out = ShellOutput("KELMOR='" + build + "' timeout 30 '" + build + "/binw/dravik-batch' " + program +
                                  " < " + script + " 2>&1");
    std::system(("rm -rf " + dir).c_str());
    std::vector<std::string> answers;
    for (const std::string &line : Lines(out))
        if (line.rfind("ERROR: ", 0) == 0 || (line.rfind("LOG: ", 0) == 0 && line.find("LOG: Break") != 0 &&
                                              line.find("has been loaded") == std::string::npos))
            answers.push_back(line);
    ASSERT_GE(answers.size(), 9u) << out;
    EXPECT_EQ(answers[0], "ERROR: Illegal type for operation.") << out;  // the type name that names itself
    // The huge array: its first elements, then a bounded end, over several lines.
    EXPECT_EQ(answers[1].rfind("LOG: {[0]=5, [1]=6, [2]=7, [3]=8, ", 0), 0u) << out;
    size_t end = 1;
    while (end < answers.size() && answers[end].find("...}") == std::string::npos) ++end;
    ASSERT_LT(end, answers.size()) << out;
    EXPECT_NE(answers[end].find("[199]="), std::string::npos) << out;
    ASSERT_EQ(answers.size(), end + 8) << out;
    EXPECT_EQ(answers[end + 1], "LOG: 7");
    EXPECT_EQ(answers[end + 2], "LOG: 12");
    for (size_t i = end + 3; i < end + 6; ++i) EXPECT_EQ(answers[i], "ERROR: Cannot read symbol value.") << out;
    EXPECT_EQ(answers[end + 6], "ERROR: Expression too complex to evaluate.") << out;  // a structure inside itself
    EXPECT_EQ(answers[end + 7], "LOG: 7");
}

}  // namespace
