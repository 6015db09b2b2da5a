// Examine in dravik-batch: the assembly view lists the instructions objdump
// lists at the same places (instruction starts and mnemonics), each named by
// its routine and displacement; the source view and the option errors.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <sstream>
#include <string>

#include "dravik/tests/exec_batch.h"

namespace {

// objdump's mnemonic at each routine-relative offset: "routine+offset".
std::map<std::string, std::string> ObjdumpInstructions(const std::string &program) {
    std::map<std::string, std::string> at;
    std::istringstream lines(ShellOutput("objdump -d -M intel --no-show-raw-insn " + RunProgramPath(program)));
    std::string routine;
    unsigned long start = 0;
    for (std::string line; std::getline(lines, line);) {
        char *end = nullptr;
        unsigned long address = std::strtoul(line.c_str(), &end, 16);
        if (end != line.c_str() && line.size() > 2 && line.back() == ':' && line.find('<') != std::string::npos) {
            routine = line.substr(line.find('<') + 1, line.find('>') - line.find('<') - 1);
            start = address;
        } else if (end != line.c_str() && *end == ':' && line[0] == ' ' && !routine.empty()) {
            std::istringstream rest(end + 1);
            std::string mnemonic;
            rest >> mnemonic;
            at[routine + "+" + std::to_string(address - start)] = mnemonic;
        }
    }
    return at;
}

TEST(Examine, AssemblyViewListsObjdumpsInstructions) {
    std::map<std::string, std::string> objdump = ObjdumpInstructions("sample");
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
        EXPECT_EQ(mnemonic, objdump[key]) << line;
        ++compared;
    }
    EXPECT_EQ(compared, 32) << out;
    EXPECT_NE(out.find("WINDOW: source " + std::string(SUITE_SOURCE_DIR) + "/tests/programs/sample.c:35"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("ERROR: Missing or invalid 'examine' option."), std::string::npos) << out;
}

}  // namespace
