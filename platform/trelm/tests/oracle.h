// Answers of the peer tools the trap's tests compare against: nm for
// symbol addresses, objdump for instruction bytes and addresses, gdb for
// registers at a break.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "tests/support/oracles.h"
#include "tests/support/shell.h"

namespace trelm_test {

std::string BuildDir();  // from $KELMOR
std::string M32(const std::string &name);  // path of a test program

struct Insn {
    uint32_t addr;
    std::vector<uint8_t> bytes;
};
// The instructions of one function as objdump -d lists them.
std::vector<Insn> ObjdumpFunction(const std::string &program, const std::string &symbol);

// gdb's "info registers" at a break at `addr`, name -> value; `which`
// names registers beyond the general ones (e.g. "fstat ftag").
std::map<std::string, uint32_t> GdbRegistersAt(const std::string &program, uint32_t addr, const std::string &which = "");

// The environment the tests give the program.
std::vector<std::string> TestEnvironment();
// The environment of gdb's inferior in GdbRegistersAt, for a program that
// must start exactly like it.
std::vector<std::string> GdbEnvironment();

// Processes that are children of, or traced by, this process.
std::vector<int> StrayProcesses();

}  // namespace trelm_test
