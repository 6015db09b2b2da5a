// Running a shell command from a test or a benchmark and taking what it
// prints: the way every test asks a peer tool (nm, objdump, readelf, gdb)
// or runs one of the suite's programs.
#pragma once

#include <string>

namespace test_support {

// What the command printed on its standard output (its standard error
// goes where the test's goes unless the command redirects it).
std::string ShellOutput(const std::string &command);

struct CommandResult {
    int status = -1;  // the exit code; -1 when it did not exit (a signal, no shell)
    std::string output;
};
// Standard error joined to standard output when with_errors is set.
CommandResult RunCommand(const std::string &command, bool with_errors = true);

// A text as one word of a shell command line, quoted.
std::string ShellQuote(const std::string &text);

}  // namespace test_support

using test_support::CommandResult;
using test_support::RunCommand;
using test_support::ShellOutput;
using test_support::ShellQuote;
