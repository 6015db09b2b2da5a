// A stopped program as gdb saw it, for the stack-walk tests: registers,
// memory blocks, symbols and the return addresses of gdb's frames 1..n,
// one "reg NAME VALUE", "mem ADDRESS HEX", "sym ADDRESS NAME" or
// "bt ADDRESS" line each.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

struct GdbSnapshot {
    std::map<std::string, uint32_t> regs;
    std::vector<std::pair<uint32_t, std::vector<uint8_t>>> memory;
    std::map<uint32_t, std::string> symbols;
    std::vector<uint32_t> returns;  // gdb's frames 1..n
};

inline GdbSnapshot LoadGdbSnapshot(const std::string &path) {
    GdbSnapshot s;
    std::ifstream in(path);
    std::string line;
    auto number = [](const std::string &t) { return static_cast<uint32_t>(std::stoul(t, nullptr, 0)); };
    while (std::getline(in, line)) {
        std::istringstream w(line);
        std::string kind, a, b;
        w >> kind >> a >> b;
        if (kind == "reg") s.regs[a] = number(b);
        if (kind == "sym") s.symbols[number(a)] = b;
        if (kind == "bt") s.returns.push_back(number(a));
        if (kind == "mem") {
            std::vector<uint8_t> bytes;
            for (size_t i = 0; i + 1 < b.size(); i += 2) bytes.push_back(static_cast<uint8_t>(std::stoul(b.substr(i, 2), nullptr, 16)));
            s.memory.push_back({number(a), bytes});
        }
    }
    return s;
}

// Copies up to length bytes at the offset from the block holding it; 0 where
// the snapshot has no memory.
inline size_t ReadGdbSnapshot(const GdbSnapshot &s, uint32_t offset, size_t length, void *out) {
    for (auto &[base, bytes] : s.memory)
        if (offset >= base && offset - base < bytes.size()) {
            size_t at = offset - base, n = std::min<size_t>(length, bytes.size() - at);
            std::memcpy(out, bytes.data() + at, n);
            return n;
        }
    return 0;
}
