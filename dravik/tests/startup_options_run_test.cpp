// Start-up options that change how a program runs: each row runs the same
// program with and without the option and looks for what it changes.
#include <gtest/gtest.h>

#include <string>

#include "dravik/tests/exec_batch.h"

namespace {

std::string RunWith(const std::string &options, const std::string &program, const std::string &input) {
    std::string build = SUITE_BUILD_DIR;
    return ShellOutput("printf '" + input + "' | KELMOR='" + build + "' timeout 30 '" + build +
                       "/binw/dravik-batch' " + options + " '" + RunProgramPath(program) + "' 2>&1");
}

TEST(StartupOptionsRun, EachOptionTakesEffect) {
    struct Row {
        const char *option, *program, *input;
        // A text only the run with the option shows (null: none), and one only the other.
        const char *with, *without;
    } const rows[] = {
        // The program's own break instruction: it stops there, or runs on to its end.
        {"-continueunexpectedbreak", "run_selfbreak", "go\\n", "after\n", "before\n"},
        {"-CONTINUEUNEXPECTEDBREAK", "run_selfbreak", "go\\n", "The task has completed running\n", "before\n"},
        // A stop with line information shows its source line only with the source check.
        {"-nosourcecheck", "recurse", "go walk\\n", nullptr, "SOURCE: walk "},
        {"-noso", "recurse", "go walk\\n", nullptr, "SOURCE: walk "},
    };
    for (const Row &r : rows) {
        std::string with = RunWith(r.option, r.program, r.input);
        std::string without = RunWith("", r.program, r.input);
        if (r.with == nullptr) {
            EXPECT_EQ(with.find(r.without), std::string::npos) << r.option << ":\n" << with;
        } else {
            EXPECT_NE(with.find(r.with), std::string::npos) << r.option << ":\n" << with;
            EXPECT_EQ(without.find(r.with), std::string::npos) << r.option << ":\n" << without;
        }
        EXPECT_NE(without.find(r.without), std::string::npos) << r.option << ":\n" << without;
    }
}

}  // namespace
