// The peers the profiler's results are checked against: nm for where a
// routine lies, addr2line for the line of an address, readelf for the
// converter's segment numbering.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <cstdint>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/shell.h"

namespace prof_test {

struct NmSymbol {
    uint32_t start = 0, size = 0;
};

// Code symbols with sizes, as nm -S gives them (link-time addresses).
inline std::map<std::string, NmSymbol> NmCode(const std::string &file) {
    std::map<std::string, NmSymbol> out;
    std::istringstream lines(ShellOutput("nm -S " + file));
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string a, b, type, name;
        if (!(fields >> a >> b >> type >> name)) continue;  // symbols without a size
        if (type == "T" || type == "t")
            out[name] = {static_cast<uint32_t>(std::stoul(a, nullptr, 16)), static_cast<uint32_t>(std::stoul(b, nullptr, 16))};
    }
    return out;
}

// The 1-based number, among a program's loadable segments, of the first
// executable one: the segment the converter gives the program's code.
inline uint16_t CodeSegmentNumber(const std::string &program) {
    std::string out = ShellOutput("readelf -lW " + program +
                            " | awk '$1 == \"LOAD\" { n++; if ($0 ~ / R?W?E /) { print n; exit } }'");
    int n = std::atoi(out.c_str());
    return static_cast<uint16_t>(n > 0 ? n : 1);
}

// addr2line's file and line of each address (one call for them all).
inline std::map<uint32_t, std::pair<std::string, uint32_t>> Addr2Line(const std::string &file,
                                                                      const std::vector<uint32_t> &addresses) {
    std::map<uint32_t, std::pair<std::string, uint32_t>> out;
    if (addresses.empty()) return out;
    std::string command = "addr2line -e " + file;
    for (uint32_t a : addresses) {
        char hex[16];
        std::snprintf(hex, sizeof hex, " 0x%x", a);
        command += hex;
    }
    std::istringstream lines(ShellOutput(command));
    std::string line;
    for (uint32_t a : addresses) {
        if (!std::getline(lines, line)) break;
        size_t colon = line.rfind(':');
        if (colon == std::string::npos) continue;
        out[a] = {line.substr(0, colon), static_cast<uint32_t>(std::strtoul(line.c_str() + colon + 1, nullptr, 10))};
    }
    return out;
}

}  // namespace prof_test
