// Runs dravik-batch on a gcc -m32 program of tests/runprograms with command
// lines on its input, and asks nm where the program's symbols lie.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/oracles.h"
#include "tests/support/shell.h"

inline std::string RunProgramPath(const std::string &name) { return std::string(SUITE_BUILD_DIR) + "/m32/" + name; }

// The symbol's address as nm writes it (8 hexadecimal digits), or "".
inline std::string RunSymbol(const std::string &program, const std::string &name) {
    return NmValueText(RunProgramPath(program), name);
}

// How the transcripts run dravik-batch: on the local trap, or with
// SUITE_BATCH_TRAP=dostrel through a dostrel of its own and the client trap,
// as a remote board, where every transcript must read as it does locally.
inline std::string BatchRunner() {
    std::string build = SUITE_BUILD_DIR;
    const char *trap = std::getenv("SUITE_BATCH_TRAP");
    std::string batch = "'" + build + "/binw/dravik-batch'";
    if (trap != nullptr && std::string(trap) == "dostrel") return "'" + build + "/tests/batch-through-dostrel' " + batch;
    return batch;
}

// Standard output and error of one run. Tests run in parallel: each run
// has its own input file. `options` go before the program (for example
// the CodeView reader and a symbol file: -dip=nebbin ':prog.cv').
inline std::string RunBatch(const std::string &program, const std::vector<std::string> &commands,
                            const std::string &options = "") {
    char script[] = "/tmp/run_batch_XXXXXX";
    int fd = mkstemp(script);
    if (fd < 0) return "";
    close(fd);
    {
        std::ofstream in(script);
        for (const std::string &c : commands) in << c << "\n";
    }
    std::string build = SUITE_BUILD_DIR;
    std::string out = ShellOutput("KELMOR='" + build + "' timeout 30 " + BatchRunner() + " " + options + " '" +
                                  RunProgramPath(program) + "' < '" + script + "' 2>&1");
    std::remove(script);
    return out;
}

inline int CountOf(const std::string &text, const std::string &what) {
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// The Break commands a run of dravik-batch listed ("break/..." log lines).
inline std::vector<std::string> BreakListing(const std::string &out) {
    std::vector<std::string> lines;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);)
        if (line.rfind("LOG: break/", 0) == 0) lines.push_back(line.substr(5));
    return lines;
}

// The numbers a run of dravik-batch logged on lines of their own (what
// print writes in radix 10), in order.
inline std::vector<uint32_t> LoggedNumbers(const std::string &out) {
    std::vector<uint32_t> values;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("LOG: ", 0) == 0 && line.size() > 5 && line[5] >= '0' && line[5] <= '9')
            values.push_back(static_cast<uint32_t>(std::strtoul(line.c_str() + 5, nullptr, 10)));
    return values;
}

// The values gdb printed in hexadecimal ("$1 = 0x..."), in order.
inline std::vector<uint32_t> GdbPrintedHex(const std::string &out) {
    std::vector<uint32_t> values;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("$", 0) == 0 && line.find(" = 0x") != std::string::npos)
            values.push_back(static_cast<uint32_t>(std::strtoul(line.c_str() + line.find("0x"), nullptr, 16)));
    return values;
}

// The same for gdb run on a program of tests/runprograms with the
// arguments (its -ex commands).
inline std::vector<uint32_t> GdbValues(const std::string &program, const std::string &arguments) {
    return GdbPrintedHex(
        ShellOutput("timeout 60 gdb -batch -nx " + arguments + " " + RunProgramPath(program) + " 2>/dev/null"));
}

// gdb's instruction pointers after each of count steps from the address.
inline std::vector<uint32_t> GdbSteps(const std::string &program, const std::string &start, const char *step, int count) {
    char path[] = "/tmp/go_trace_XXXXXX";
    int fd = mkstemp(path);
    std::string script = "set pagination off\nbreak *0x" + start + "\nrun\n";
    for (int i = 0; i < count; ++i) script += std::string(step) + "\np/x $pc\n";
    if (fd < 0 || write(fd, script.data(), script.size()) != static_cast<ssize_t>(script.size())) return {};
    close(fd);
    std::string out = ShellOutput("timeout 30 gdb -batch -nx -x " + std::string(path) + " " + program + " 2>/dev/null");
    std::remove(path);
    return GdbPrintedHex(out);
}
