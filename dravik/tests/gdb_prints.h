// Values of a gcc -m32 program printed by dravik-batch and by gdb at the same
// stop. Where the two natural forms legitimately differ, the normalisation
// says so rule by rule; a value that differs is a failure.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "dig/ascii_case.h"
#include "dravik/tests/exec_batch.h"

struct Row {
    std::string ours;         // the debugger's expression
    std::string gdb;          // gdb's, when it is written differently
    std::string gdb_format;   // gdb's print format, e.g. "/d" for byte arrays
};

inline std::vector<std::string> Lines(const std::string &text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

// The line of a program's source (a file of tests/programs) that holds the marker text.
inline int MarkerLine(const std::string &source, const std::string &marker) {
    std::ifstream in(std::string(SUITE_SOURCE_DIR) + "/tests/programs/" + source);
    int n = 0;
    for (std::string line; std::getline(in, line);) {
        ++n;
        if (line.find(marker) != std::string::npos) return n;
    }
    return 0;
}

// The address gdb puts a break point at for the location ("probe",
// "typed.c:63", "*probe"), as hexadecimal digits.
inline std::string GdbBreakAddress(const std::string &program, const std::string &where) {
    std::string out = ShellOutput("timeout 30 gdb -batch -nx -ex 'break " + where + "' " + RunProgramPath(program) +
                                  " 2>&1");
    const std::string lead = "Breakpoint 1 at 0x";
    size_t at = out.find(lead);
    if (at == std::string::npos) return "";
    at += lead.size();
    size_t end = at;
    while (end < out.size() && std::isxdigit(static_cast<unsigned char>(out[end]))) ++end;
    return out.substr(at, end - at);
}

// gdb's values, one per row, after "$N = " (an error line stands for its row).
inline std::vector<std::string> GdbPrints(const std::string &program, const std::string &where,
                                          const std::vector<Row> &rows) {
    std::string script;
    // Double quotes around each command: gdb's own expressions quote file names with "'".
    for (const Row &r : rows) {
        std::string command = "print" + r.gdb_format + " " + (r.gdb.empty() ? r.ours : r.gdb);
        // gdb's registers ("$pc") are not the shell's variables.
        for (size_t at = command.find('$'); at != std::string::npos; at = command.find('$', at + 2)) command.insert(at, "\\");
        script += " -ex \"" + command + "\"";
    }
    std::string out = ShellOutput("timeout 60 gdb -batch -nx -ex 'break " + where + "' -ex run" + script + " " +
                                  RunProgramPath(program) + " 2>&1");
    std::vector<std::string> values;
    for (const std::string &line : Lines(out)) {
        size_t digits = 1;
        while (digits < line.size() && std::isdigit(static_cast<unsigned char>(line[digits]))) ++digits;
        if (line[0] == '$' && digits > 1 && line.compare(digits, 3, " = ") == 0) values.push_back(line.substr(digits + 3));
        else if (line.find("No symbol") != std::string::npos || line.find("Cannot access") != std::string::npos)
            values.push_back("gdb error: " + line);
    }
    return values;
}

// The debugger's answers after the stop: each LOG or ERROR line.
inline std::vector<std::string> OurPrints(const std::string &program, const std::string &address,
                                          const std::vector<Row> &rows) {
    std::vector<std::string> commands = {"break 0x" + address, "go"};
    for (const Row &r : rows) commands.push_back("print " + r.ours);
    commands.push_back("quit");
    std::string out = RunBatch(program, commands);
    std::vector<std::string> values;
    bool stopped = false;
    for (const std::string &line : Lines(out)) {
        if (line.rfind("LOG: Break on execute", 0) == 0) {
            stopped = true;
            continue;
        }
        if (!stopped) continue;
        if (line.rfind("LOG: ", 0) == 0) values.push_back(line.substr(5));
        else if (line.rfind("ERROR: ", 0) == 0) values.push_back(line);
    }
    return values;
}

inline bool IsHex(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }
inline bool IsDigit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }

// The end of a quoted text that starts at `at` (its closing quote's next
// position), backslash escapes included; npos when it is not closed.
inline size_t QuotedEnd(const std::string &v, size_t at) {
    char quote = v[at];
    for (size_t i = at + 1; i < v.size(); ++i) {
        if (v[i] == '\\') ++i;
        else if (v[i] == quote) return i + 1;
    }
    return std::string::npos;
}

// Whether the text ends in "0x" and hexadecimal digits.
inline bool EndsWithHexNumber(const std::string &text) {
    size_t i = text.size();
    while (i > 0 && IsHex(text[i - 1])) --i;
    return i < text.size() && i >= 2 && text.compare(i - 2, 2, "0x") == 0;
}

// gdb's natural forms brought to the shape of ours. Each rule drops only
// what gdb adds beside the value; none changes a number.
inline std::string NormaliseGdb(const std::string &v) {
    std::string out;
    for (size_t i = 0; i < v.size();) {
        // "(struct outer *) 0x..": the pointer's type
        if (v[i] == '(') {
            size_t close = v.find(')', i);
            if (close != std::string::npos && close > i + 1 && v[close - 1] == '*' && v.compare(close, 4, ") 0x") == 0) {
                i = close + 2;
                continue;
            }
        }
        // " = " of a member: our "="
        if (v.compare(i, 3, " = ") == 0) {
            out += '=';
            i += 3;
            continue;
        }
        bool after_hex = EndsWithHexNumber(out);
        bool after_digit = !out.empty() && IsDigit(out.back());
        // "1.5e+10": a real's exponent, ours with a capital E
        if (after_digit && !after_hex && v[i] == 'e' && i + 1 < v.size() && (v[i + 1] == '+' || v[i + 1] == '-')) {
            out += 'E';
            ++i;
            continue;
        }
        // "0x.. <things+20>": the symbol a pointer points at
        if (after_hex && v.compare(i, 2, " <") == 0 && v.find('>', i) != std::string::npos) {
            i = v.find('>', i) + 1;
            continue;
        }
        // "0x.. \"hello\"": the text a char * points at; "113 'q'": a character's glyph
        if ((after_hex && v.compare(i, 2, " \"") == 0) || (after_digit && v.compare(i, 2, " '") == 0)) {
            size_t end = QuotedEnd(v, i + 1);
            if (end != std::string::npos) {
                i = end;
                continue;
            }
        }
        out += v[i++];
    }
    return out;
}

// Ours: "{[0]=1, [1]=2}" lists the indexes gdb leaves out; hexadecimal
// digits are upper case; the null pointer is named.
inline std::string NormaliseOurs(const std::string &v) {
    std::string out;
    for (size_t i = 0; i < v.size();) {
        if (v[i] == '[') {
            size_t j = i + 1;
            if (j < v.size() && v[j] == '-') ++j;
            size_t digits = j;
            while (j < v.size() && IsDigit(v[j])) ++j;
            if (j > digits && v.compare(j, 2, "]=") == 0) {
                i = j + 2;
                continue;
            }
        }
        if (v.compare(i, 2, "0x") == 0) {
            out += "0x";
            for (i += 2; i < v.size() && IsHex(v[i]); ++i) out += text::AsciiLower(v[i]);
            continue;
        }
        if (v.compare(i, 4, "NULL") == 0) {
            out += "0x0";
            i += 4;
            continue;
        }
        out += v[i++];
    }
    return out;
}

inline void ExpectSameAsGdb(const std::string &program, const std::string &gdb_where, const std::vector<Row> &rows) {
    std::string address = GdbBreakAddress(program, gdb_where);
    ASSERT_FALSE(address.empty()) << gdb_where;
    std::vector<std::string> gdb = GdbPrints(program, gdb_where, rows);
    std::vector<std::string> ours = OurPrints(program, address, rows);
    ASSERT_EQ(gdb.size(), rows.size()) << "gdb at " << gdb_where;
    ASSERT_EQ(ours.size(), rows.size()) << "dravik at 0x" << address;
    int differences = 0;
    for (size_t i = 0; i < rows.size(); ++i) {
        std::string want = NormaliseGdb(gdb[i]), got = NormaliseOurs(ours[i]);
        if (want != got) ++differences;
        EXPECT_EQ(got, want) << "print " << rows[i].ours << "\n  gdb: " << gdb[i] << "\n  ours: " << ours[i];
    }
    EXPECT_EQ(differences, 0);
}
