// The peer tools the tests compare the suite with, asked through the shell:
// nm for symbols, readelf for headers, objdump for code, gdb for values and
// frames. Each answers what the tool printed, unchanged apart from what the
// helper's comment says.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace test_support {

// One line of `nm` (the value and size in hexadecimal as nm printed them;
// an undefined symbol has no value).
struct NmEntry {
    std::string value, size;
    char type = 0;
    std::string name;
};
// The symbols of `nm <options> <file>`; options may ask for sizes (-S),
// the dynamic table (-D) or demangled names (-C).
std::vector<NmEntry> NmSymbols(const std::string &file, const std::string &options = "");
// The value of the first symbol of that name, as nm writes it (eight
// hexadecimal digits), or "" when the file has none.
std::string NmValueText(const std::string &file, const std::string &name);
// The same as a number; 0 when there is none.
uint32_t NmValue(const std::string &file, const std::string &name);

// `readelf <options> <file>` as printed.
std::string ReadelfOutput(const std::string &file, const std::string &options);
// `objdump <options> <file>` as printed.
std::string ObjdumpOutput(const std::string &file, const std::string &options);
// gdb -batch -nx on the program with each command as one -ex, standard
// error dropped, at most `seconds` long.
std::string GdbBatch(const std::string &program, const std::vector<std::string> &commands, int seconds = 60);

}  // namespace test_support

using test_support::GdbBatch;
using test_support::NmEntry;
using test_support::NmSymbols;
using test_support::NmValue;
using test_support::NmValueText;
using test_support::ObjdumpOutput;
using test_support::ReadelfOutput;
