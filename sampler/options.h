// The sampler's command line, the search for the program and the name of
// the sample file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

inline constexpr uint32_t kDefaultRateMs = 55;

struct SamplerOptions {
    uint32_t rate_ms = kDefaultRateMs;
    bool callgraph = false;
    std::string sample_file;            // as given with -f (may be empty)
    std::string program;                // as typed
    std::vector<std::string> arguments; // passed to the program unchanged
};

enum class ParseStatus { Run, Usage, Error };

// Reads the options from the words of the command line (blanks inside a word
// count as blanks, the end of a word does too). An option starts with '-';
// the first word that is no option names the program, and every word after
// it is the program's. On Error, `message` holds the text to show.
ParseStatus ParseCommandLine(const std::vector<std::string> &words, SamplerOptions &options, std::string &message);

// Splits a typed command line at blanks and tabs.
std::vector<std::string> SplitCommandLine(const std::string &line);

// A name with a '/' must exist where it says; a bare name is looked for along
// `path_list` (':'-separated; an empty entry is the current directory).
bool FindProgram(const std::string &name, const std::string &path_list, std::string &found);

// The sample file's name: the parts the -f value lacks (directory, base name,
// extension) come from the program as typed and the extension "smp".
std::string SampleFileName(const std::string &f_value, const std::string &program);
