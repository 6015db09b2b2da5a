// The converter on one generated many-file program built at -O0 and at -O2:
// every routine nm lists has a module and a line, every external one is
// found by name from the global scope, and what the -O2 build's information
// holds beyond the format (location lists, routines without a frame
// pointer) is summed up and makes the run fail unless accepted.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <sstream>

#include "dipplugins/tests/test_host.h"

namespace {

using testhost::BuildDir;

struct Routine {
    uint32_t addr;
    char type;
    std::string name;
};

bool Digits(const std::string &s) { return !s.empty() && s.find_first_not_of("0123456789") == std::string::npos; }

// "main", "entry_N" and "fN_M": the generator's routines.
bool Generated(const std::string &name) {
    if (name == "main") return true;
    if (name.rfind("entry_", 0) == 0) return Digits(name.substr(6));
    size_t u = name.find('_');
    return name.size() > 1 && name[0] == 'f' && u != std::string::npos && Digits(name.substr(1, u - 1)) &&
           Digits(name.substr(u + 1));
}

// The program's own routines as nm lists them: the generated ones, and the
// pieces and clones the compiler made of them ("f0_3.constprop.0", "main.cold").
std::vector<Routine> OwnRoutines(const std::string &program) {
    std::vector<Routine> out;
    std::istringstream in(ShellOutput("nm --defined-only " + program));
    std::string line;
    while (std::getline(in, line)) {
        char name[512];
        unsigned addr;
        char type;
        if (std::sscanf(line.c_str(), "%x %c %511s", &addr, &type, name) != 3 || (type != 'T' && type != 't')) continue;
        std::string base = std::string(name).substr(0, std::string(name).find('.'));
        if (Generated(base))
            out.push_back({addr, type, name});
    }
    return out;
}

struct Conversion {
    int status = -1;
    std::string summary;
    std::vector<uint8_t> info;
};

Conversion Convert(const std::string &program, const std::string &options) {
    Conversion c;
    std::string out = testhost::TempFile({});
    std::string err = testhost::TempFile({});
    int raw = std::system((BuildDir() + "/binw/dwarf2dbg " + options + " -o " + out + " " + program + " 2> " + err).c_str());
    c.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    c.summary = ShellOutput("cat " + err);
    c.info = testhost::ReadFile(out);
    std::remove(out.c_str());
    std::remove(err.c_str());
    return c;
}

void EveryRoutineHasAModuleALineAndExternalsAName(const std::string &program, const Conversion &c) {
    std::vector<Routine> routines = OwnRoutines(program);
    ASSERT_GT(routines.size(), 40u) << program;
    testhost::Loaded l(c.info);
    ASSERT_EQ(l.status, 0) << program;
    uint16_t segment = testhost::CodeSegmentNumber(program);
    int externals = 0;
    for (const Routine &r : routines) {
        kelmor::Address at{r.addr, segment, 0};
        uint16_t module = 0;
        ASSERT_EQ(l.reader.AddrMod(l.image, at, &module), 1) << program << " " << r.name;
        uint8_t cue[8];
        ASSERT_NE(l.reader.AddrCue(l.image, module, at, cue), 0) << program << " " << r.name;
        EXPECT_GT(l.reader.CueLine(l.image, cue), 0u) << program << " " << r.name;
        if (r.type != 'T') continue;
        ++externals;
        uint16_t global = 0;
        l.host.symbols.clear();
        ASSERT_EQ(l.reader.LookupSym(l.image, 0, &global, l.Request(r.name.c_str(), 2), nullptr), 1)
            << program << " " << r.name;
        kelmor::LocationList loc;
        ASSERT_EQ(l.reader.SymLocation(l.image, l.host.symbols[0].data(), nullptr, &loc), 0) << r.name;
        EXPECT_EQ(loc.piece[0].address.offset, r.addr) << program << " " << r.name;
    }
    EXPECT_GT(externals, 10) << program;
}

TEST(ConverterOptimized, AtO0NothingIsLeftOut) {
    std::string program = BuildDir() + "/m32/dbginfo_gen_O0";
    Conversion c = Convert(program, "");
    EXPECT_EQ(c.status, 0) << c.summary;
    EXPECT_EQ(c.summary, "");
    EveryRoutineHasAModuleALineAndExternalsAName(program, c);
}

TEST(ConverterOptimized, AtO2WhatIsLeftOutIsListedAndFailsTheRunUnlessAccepted) {
    std::string program = BuildDir() + "/m32/dbginfo_gen_O2";
    Conversion c = Convert(program, "");
    EXPECT_EQ(c.status, 3) << c.summary;
    EXPECT_NE(c.summary.find(" x ranges of location lists the format cannot express\n"), std::string::npos) << c.summary;
    EXPECT_NE(c.summary.find(" x location lists written as blocks\n"), std::string::npos) << c.summary;
    EXPECT_NE(c.summary.find(" x a routine without a frame pointer\n"), std::string::npos) << c.summary;
    EXPECT_NE(c.summary.find("dwarf2dbg: left out "), std::string::npos) << c.summary;
    // Nothing is given a made-up place: no constant stands in for a location.
    EXPECT_EQ(c.summary.find("constant 0"), std::string::npos);
    EveryRoutineHasAModuleALineAndExternalsAName(program, c);
    Conversion accepted = Convert(program, "--accept-drops");
    EXPECT_EQ(accepted.status, 0) << accepted.summary;
    EXPECT_EQ(accepted.info, c.info);
}

}  // namespace
