// Disassembly texts of the x86 plug-in and of objdump -d -M intel made
// comparable, for tests that check what the debugger shows against objdump.
#pragma once

// With the sanitizers, GCC 12 warns falsely that std::regex's std::function
// members may be used uninitialised (inside libstdc++); the tests that use
// this header take that one warning off.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include <cstdint>
#include <cstdio>
#include <map>
#include <regex>
#include <sstream>
#include <string>

#include "dig/ascii_case.h"
#include "dravik/tests/exec_batch.h"

// Both forms made comparable: lower case; no "ptr", "near" or "short";
// numbers in hexadecimal without 0x and leading zeros; our displacement
// before the bracket ("0x8[ebp]") moved inside it ("[ebp+8]"); a direct
// target (ours a symbol, symbol+offset or loaded address) as objdump's
// unloaded address.
inline std::string Numbers(const std::string &text) {
    static const std::regex number("\\b0x0*([0-9a-f]+)\\b|\\b0+([0-9a-f]+)\\b");
    return std::regex_replace(text, number, "$1$2");
}

inline std::string CanonObjdump(std::string text) {
    for (char &c : text) c = text::AsciiLower(c);
    text = std::regex_replace(text, std::regex("ptr "), "");
    return Numbers(text);
}

inline std::string CanonOurs(std::string text, uint32_t base, const std::string &program) {
    for (char &c : text) c = text::AsciiLower(c);
    text = std::regex_replace(text, std::regex("(ptr|near|short) "), "");
    text = std::regex_replace(text, std::regex("(-?)0x([0-9a-f]+)\\[([^\\]]+)\\]"), "[$3$1+$2]");
    text = std::regex_replace(text, std::regex("-\\+"), "-");
    std::smatch m;
    static const std::regex branch("^((call|j[a-z]+|loop[a-z]*) )(\\S+)$");
    if (std::regex_match(text, m, branch)) {
        std::string target = m[3];
        uint32_t address = 0;
        std::smatch t;
        if (std::regex_match(target, t, std::regex("(?:0x)?([0-9a-f]+)"))) {
            address = static_cast<uint32_t>(std::stoul(t[1], nullptr, 16)) - base;
        } else if (std::regex_match(target, t, std::regex("(?:[a-z_0-9]+@)?([a-z_][a-z_0-9]*)(?:\\+(?:0x)?([0-9a-f]+))?"))) {
            std::string symbol = RunSymbol(program, t[1]);
            if (!symbol.empty()) address = static_cast<uint32_t>(std::stoul(symbol, nullptr, 16));
            if (t[2].matched) address += static_cast<uint32_t>(std::stoul(t[2], nullptr, 16));
        }
        if (address != 0) {
            char hex[16];
            std::snprintf(hex, sizeof hex, "%x", address);
            text = std::string(m[1]) + hex;
        }
    }
    return Numbers(text);
}


// objdump's instructions of the program (of one routine when named), by
// unloaded address: the text after the bytes, blanks squeezed, without the
// symbol comment of a direct target.
inline std::map<uint32_t, std::string> ObjdumpInstructions(const std::string &path, const std::string &routine) {
    std::string out = ShellOutput("objdump -d -M intel --no-show-raw-insn " +
                                  (routine.empty() ? std::string() : "--disassemble=" + routine + " ") + path);
    std::map<uint32_t, std::string> ins;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        unsigned address;
        char rest[256] = {};
        if (std::sscanf(line.c_str(), " %x:\t%255[^\n]", &address, rest) != 2) continue;
        std::string text;
        for (char c : std::string(rest)) {
            if (c == '\t') c = ' ';
            if (c == ' ' && (text.empty() || text.back() == ' ')) continue;
            text += c;
        }
        while (!text.empty() && text.back() == ' ') text.pop_back();
        size_t comment = text.find(" <");
        if (comment != std::string::npos) text.erase(comment);
        ins[address] = text;
    }
    return ins;
}
