/*
 * Runs objdump and gdb through the shell and parses what they print into instruction bytes,
 * addresses and register values, and scans /proc for leftover processes. Error output of both
 * tools is discarded, so a failed run shows up as an empty or short result rather than an error.
 * GdbRegistersAt spells out on its command line the same two variables that GdbEnvironment
 * returns; the two must change together.
 */
#include "platform/trelm/tests/oracle.h"
#include "tests/support/oracles.h"
#include "tests/support/shell.h"

#include <dirent.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

extern char **environ;

namespace trelm_test {

std::string BuildDir() {
    const char *k = std::getenv("KELMOR");
    return k ? k : ".";
}

std::string M32(const std::string &name) { return BuildDir() + "/m32/" + name; }

std::vector<Insn> ObjdumpFunction(const std::string &program, const std::string &symbol) {
    std::vector<Insn> out;
    std::istringstream in(ShellOutput("objdump -d --disassemble=" + symbol + " " + program + " 2>/dev/null"));
    std::string line;
    bool inside = false;
    while (std::getline(in, line)) {
        // The colon after the closing bracket picks the heading line: for `add`, "<add>:" matches
        // but a branch target such as "<add+0x4>" does not.
        if (line.find("<" + symbol + ">:") != std::string::npos) {
            inside = true;
            continue;
        }
        if (!inside) continue;
        // objdump ends a function's listing with a blank line, so nothing after it belongs to the
        // symbol.
        if (line.empty()) break;
        // "  8049196:\t55                   \tpush   %ebp"
        size_t colon = line.find(':');
        if (colon == std::string::npos) continue;
        uint32_t addr = static_cast<uint32_t>(std::stoul(line.substr(0, colon), nullptr, 16));
        size_t tab1 = line.find('\t', colon);
        size_t tab2 = tab1 == std::string::npos ? std::string::npos : line.find('\t', tab1 + 1);
        std::istringstream hex(line.substr(tab1 + 1, tab2 == std::string::npos ? std::string::npos : tab2 - tab1 - 1));
        std::vector<uint8_t> bytes;
        std::string b;
        while (hex >> b) bytes.push_back(static_cast<uint8_t>(std::stoul(b, nullptr, 16)));
        // A continuation line has an address and bytes but no mnemonic, hence no second tab. Its
        // bytes join the previous entry, which keeps its own start address.
        if (tab2 == std::string::npos && !out.empty()) {
            // a continuation line of a long instruction
            out.back().bytes.insert(out.back().bytes.end(), bytes.begin(), bytes.end());
            continue;
        }
        out.push_back({addr, bytes});
    }
    return out;
}

std::vector<std::string> GdbEnvironment() { return {"PATH=/usr/bin:/bin", "HOME=/"}; }

std::vector<std::string> TestEnvironment() {
    std::vector<std::string> env;
    for (char **e = environ; *e; ++e) {
        std::string s = *e;
        if (s.rfind("LINES=", 0) == 0 || s.rfind("COLUMNS=", 0) == 0) continue;
        env.push_back(s);
    }
    return env;
}

std::map<std::string, uint32_t> GdbRegistersAt(const std::string &program, uint32_t addr, const std::string &which) {
    char brk[64];
    // The single quotes are for the shell, which could otherwise expand the asterisk as a file
    // pattern.
    std::snprintf(brk, sizeof brk, "'break *0x%x'", addr);
    std::string cmd = "env -i PATH=/usr/bin:/bin HOME=/ gdb -nx -batch -ex 'set startup-with-shell off' "
                      "-ex 'unset environment LINES' -ex 'unset environment COLUMNS' -ex " +
                      std::string(brk) + " -ex run -ex 'info registers " + which + "' -ex kill " + program + " 2>/dev/null";
    std::map<std::string, uint32_t> regs;
    std::istringstream in(ShellOutput(cmd));
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream f(line);
        std::string name, value;
        // Register lines look like "eax 0x1 1"; gdb's other output has no 0x value in second place
        // and is dropped.
        if (!(f >> name >> value) || value.rfind("0x", 0) != 0) continue;
        regs[name] = static_cast<uint32_t>(std::stoul(value, nullptr, 16));
    }
    return regs;
}

std::vector<int> StrayProcesses() {
    std::vector<int> stray;
    int me = ::getpid();
    DIR *d = ::opendir("/proc");
    if (d == nullptr) return stray;
    while (dirent *e = ::readdir(d)) {
        int pid = std::atoi(e->d_name);
        // atoi gives 0 for names such as "self", which leaves only the numeric process
        // directories.
        if (pid <= 0) continue;
        std::ifstream in("/proc/" + std::string(e->d_name) + "/status");
        std::string line;
        int ppid = 0, tracer = 0;
        while (std::getline(in, line)) {
            if (line.rfind("PPid:", 0) == 0) ppid = std::atoi(line.c_str() + 5);
            if (line.rfind("TracerPid:", 0) == 0) tracer = std::atoi(line.c_str() + 10);
        }
        // A process that vanishes before its status is opened leaves both numbers 0 and is not
        // counted.
        if (ppid == me || tracer == me) stray.push_back(pid);
    }
    ::closedir(d);
    return stray;
}

}  // namespace trelm_test
