// The command language's loops over a real program, against gdb.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "dravik/tests/exec_batch.h"

namespace {

TEST(ControlRun, WhileOverAssemblyStepsEndsWhereGdbsStepsSay) {
    const std::string program = "run_loop";
    std::string main = RunSymbol(program, "main");
    ASSERT_FALSE(main.empty());
    // Twelve steps over from main pass a call and go round a loop.
    constexpr int kSteps = 12;
    std::vector<uint32_t> gdb = GdbSteps(RunProgramPath(program), main, "nexti", kSteps);
    ASSERT_EQ(gdb.size(), static_cast<size_t>(kSteps));
    char target[16];
    std::snprintf(target, sizeof target, "%x", gdb.back());
    std::string out = RunBatch(program, {"go 0x" + main,
                                         "while eip != 0x" + std::string(target) + " {trace/assembly/over; print eip}",
                                         "print 0n999"});
    std::vector<uint32_t> steps;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("LOG: ", 0) == 0 && line.find_first_not_of("0123456789", 5) == std::string::npos)
            steps.push_back(static_cast<uint32_t>(std::stoul(line.substr(5))));
    ASSERT_FALSE(steps.empty()) << out;
    // The command after the loop runs once the condition is false.
    EXPECT_EQ(steps.back(), 999u) << out;
    steps.pop_back();
    EXPECT_EQ(steps, gdb) << out;
    EXPECT_EQ(CountOf(out, "ERROR"), 0) << out;
}

}  // namespace
