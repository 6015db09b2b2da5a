// What a shell command prints on its standard output, for tests and
// benchmarks that ask peer tools (nm, objdump) about a program.
#pragma once

#include <cstdio>
#include <string>

inline std::string ShellOutput(const std::string &command) {
    std::string out;
    if (FILE *p = popen(command.c_str(), "r")) {
        char chunk[256];
        while (size_t n = fread(chunk, 1, sizeof chunk, p)) out.append(chunk, n);
        pclose(p);
    }
    return out;
}
