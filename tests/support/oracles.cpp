/*
 * Builds command lines for nm, readelf, objdump and gdb and runs them through ShellOutput; only
 * nm's answer is parsed. NmValue rests on NmValueText, which scans what NmSymbols returns, so each
 * lookup runs nm anew. File names and gdb commands pass through ShellQuote, while options go in
 * raw so that the shell splits them into words. No exit status comes back: a tool that fails shows
 * only in what it printed.
 */
#include "tests/support/oracles.h"

#include <sstream>

#include "tests/support/shell.h"

namespace test_support {

std::vector<NmEntry> NmSymbols(const std::string &file, const std::string &options) {
    bool sizes = options.find('S') != std::string::npos;
    std::vector<NmEntry> out;
    std::istringstream lines(ShellOutput("nm " + options + " " + ShellQuote(file) + " 2>/dev/null"));
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        std::vector<std::string> w;
        for (std::string x; words >> x;) w.push_back(x);
        NmEntry e;
        // "U name" for an undefined symbol; "value [size] type name" else. A
        // demangled name may hold blanks ("f(long long)"): it is the rest of
        // the line behind the type.
        size_t fields;
        if (w.size() >= 2 && w[0].size() == 1) {
            e.type = w[0][0];
            fields = 1;
        } else if (sizes && w.size() >= 4) {
            e = {w[0], w[1], w[2][0], ""};
            fields = 3;
        } else if (w.size() >= 3) {
            e = {w[0], "", w[1][0], ""};
            fields = 2;
        } else {
            continue;
        }
        // Walks the raw line, as joining the split words would lose the name's own spacing; each
        // round passes one field. In "0804c010 00000004 D f(long long)" three rounds stop at 19,
        // the blank behind D, and the name starts at 20.
        size_t at = 0;
        for (size_t i = 0; i < fields; ++i) {
            at = line.find_first_not_of(' ', at);
            at = line.find(' ', at);
        }
        e.name = line.substr(line.find_first_not_of(' ', at));
        out.push_back(e);
    }
    return out;
}

std::string NmValueText(const std::string &file, const std::string &name) {
    for (const NmEntry &e : NmSymbols(file))
        if (e.name == name && !e.value.empty()) return e.value;
    return "";
}

uint32_t NmValue(const std::string &file, const std::string &name) {
    std::string text = NmValueText(file, name);
    // A symbol whose value is 0 gives the same answer as a missing one.
    return text.empty() ? 0 : static_cast<uint32_t>(std::stoul(text, nullptr, 16));
}

std::string ReadelfOutput(const std::string &file, const std::string &options) {
    return ShellOutput("readelf " + options + " " + ShellQuote(file));
}

std::string ObjdumpOutput(const std::string &file, const std::string &options) {
    return ShellOutput("objdump " + options + " " + ShellQuote(file) + " 2>/dev/null");
}

std::string GdbBatch(const std::string &program, const std::vector<std::string> &commands, int seconds) {
    std::string line = "timeout " + std::to_string(seconds) + " gdb -batch -nx";
    for (const std::string &c : commands) line += " -ex " + ShellQuote(c);
    return ShellOutput(line + " " + ShellQuote(program) + " 2>/dev/null");
}

}  // namespace test_support
