/*
 * Runs commands through popen: ReadAll gathers the output until end of file, then pclose waits for
 * the shell. ShellOutput drops the resulting status, RunCommand decodes it.
 */
#include "tests/support/shell.h"

#include <sys/wait.h>

#include <cstdio>

namespace test_support {

namespace {

int ReadAll(const std::string &command, std::string *out) {
    FILE *p = popen(command.c_str(), "r");
    if (p == nullptr) return -1;
    char chunk[4096];
    while (size_t n = std::fread(chunk, 1, sizeof chunk, p)) out->append(chunk, n);
    return pclose(p);
}

}  // namespace

std::string ShellOutput(const std::string &command) {
    std::string out;
    ReadAll(command, &out);
    return out;
}

CommandResult RunCommand(const std::string &command, bool with_errors) {
    CommandResult r;
    // The braces make the redirection cover a whole list: in "a; b" the errors of a are joined
    // too.
    int status = ReadAll(with_errors ? "{ " + command + "; } 2>&1" : command, &r.output);
    r.status = status != -1 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

std::string ShellQuote(const std::string &text) {
    std::string out = "'";
    // A quote closes the word, adds an escaped quote and reopens it.
    for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

}  // namespace test_support
