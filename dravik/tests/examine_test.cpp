// Examine in dravik-batch: the assembly view lists the instructions objdump
// lists at the same places (instruction starts and mnemonics), each named by
// its routine and displacement; the source view and the option errors.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>

#include "dravik/tests/exec_batch.h"

namespace {

struct ObjdumpInstruction {
    std::string mnemonic;
    std::string target;  // the name objdump gives a jump or call target, "walk+0x31", or ""
};

// objdump's instruction at each routine-relative offset: "routine+offset".
std::map<std::string, ObjdumpInstruction> ObjdumpInstructions(const std::string &program) {
    std::map<std::string, ObjdumpInstruction> at;
    std::istringstream lines(ShellOutput("objdump -d -M intel --no-show-raw-insn " + RunProgramPath(program)));
    std::string routine;
    unsigned long start = 0;
    for (std::string line; std::getline(lines, line);) {
        char *end = nullptr;
        unsigned long address = std::strtoul(line.c_str(), &end, 16);
        size_t open = line.find('<'), close = line.find('>');
        if (end != line.c_str() && line.size() > 2 && line.back() == ':' && open != std::string::npos) {
            routine = line.substr(open + 1, close - open - 1);
            start = address;
        } else if (end != line.c_str() && *end == ':' && line[0] == ' ' && !routine.empty()) {
            std::istringstream rest(end + 1);
            ObjdumpInstruction &i = at[routine + "+" + std::to_string(address - start)];
            rest >> i.mnemonic;
            if (open != std::string::npos && close != std::string::npos) i.target = line.substr(open + 1, close - open - 1);
        }
    }
    return at;
}

TEST(Examine, AssemblyViewListsObjdumpsInstructions) {
    std::map<std::string, ObjdumpInstruction> objdump = ObjdumpInstructions("sample");
    ASSERT_FALSE(objdump.empty());
    std::string out = RunBatch("sample", {"break sum_of_squares", "go", "examine/assembly", "examine/assembly main",
                                          "examine/source main", "examine/bogus 1", "quit"});
    EXPECT_EQ(CountOf(out, "WINDOW: assembly "), 2) << out;
    int compared = 0;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("ASM: ", 0) != 0) continue;
        std::istringstream fields(line.substr(5));
        std::string where, mnemonic;
        fields >> where >> mnemonic;
        size_t plus = where.find('+');
        std::string routine = where.substr(0, plus);
        unsigned long offset = plus == std::string::npos ? 0 : std::strtoul(where.c_str() + plus + 1, nullptr, 16);
        std::string key = routine + "+" + std::to_string(offset);
        ASSERT_EQ(objdump.count(key), 1u) << line;  // an instruction start where objdump has one
        EXPECT_EQ(mnemonic, objdump[key].mnemonic) << line;
        ++compared;
    }
    EXPECT_EQ(compared, 32) << out;
    EXPECT_NE(out.find("WINDOW: source " + std::string(SUITE_SOURCE_DIR) + "/tests/programs/sample.c:35"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("ERROR: Missing or invalid 'examine' option."), std::string::npos) << out;
}

}  // namespace

namespace {

// Jump and call targets are named as objdump names them wherever a reader
// describes the code there; elsewhere they stay numeric, never named after
// a routine that ends before them.
TEST(Examine, AssemblyTargetsAreNamedAsObjdumpNamesThem) {
    std::map<std::string, ObjdumpInstruction> objdump = ObjdumpInstructions("recurse");
    ASSERT_FALSE(objdump.empty());
    std::string out = RunBatch("recurse", {"break walk", "go", "examine/assembly walk", "examine/assembly main", "quit"});
    int named = 0, numeric = 0;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("ASM: ", 0) != 0) continue;
        std::istringstream fields(line.substr(5));
        std::string where, mnemonic, target;
        fields >> where >> mnemonic;
        if (mnemonic != "call" && mnemonic[0] != 'j') continue;
        while (fields >> target) {
        }
        size_t plus = where.find('+');
        unsigned long offset = plus == std::string::npos ? 0 : std::strtoul(where.c_str() + plus + 1, nullptr, 16);
        std::string key = where.substr(0, plus) + "+" + std::to_string(offset);
        ASSERT_EQ(objdump.count(key), 1u) << line;
        if (target.rfind("0x", 0) == 0) {
            ++numeric;
            continue;
        }
        // Ours: "module@name" for a static, eight displacement digits.
        std::string name = target.substr(target.find('@') + 1);
        size_t disp = name.find("+0x");
        if (disp != std::string::npos) {
            unsigned long d = std::strtoul(name.c_str() + disp + 3, nullptr, 16);
            char text[24];
            std::snprintf(text, sizeof text, "+0x%lx", d);
            name = name.substr(0, disp) + text;
        }
        EXPECT_EQ(name, objdump[key].target) << line;
        ++named;
    }
    EXPECT_GE(named, 4) << out;    // walk's jumps and calls, main's call of walk
    EXPECT_GE(numeric, 2) << out;  // the position thunks no reader describes
}

}  // namespace
