// The profiler's settings and its command line: the environment variable
// PELLOR, then the command line, each parsed as one option text.
#pragma once

#include <cstdint>
#include <string>

#include "pellor/windows/sample_view.h"

inline constexpr size_t kProfNameLimit = 144;

struct ProfSettings {
    std::string sample_name;
    std::string readers;  // NUL-terminated names ended by an empty one; empty for the built-in list
    std::string convert_name;
    bool convert_dif = true;
    LevelOptions bars;  // stretch, absolute, relative, gather, sort
    uint16_t cutoff_tenths = 10;
};
extern ProfSettings g_prof_settings;

// What parsing asked for beyond the settings.
enum class ProfParse { Done, Usage, Invalid };
// Parses one option text into the settings; on Invalid, `bad` holds the
// text from the option's "-" or "/" to the end.
ProfParse ProfParseOptions(const std::string &text, std::string &bad);

inline constexpr const char *kProfUsage[] = {
    "Usage: pellor [-option] [sample_file]", "  where option is one or more of", "    -DIP=dip_name", "    -?",
    "    -Help",
};
inline constexpr char kMsgBadOption[] = "Command line option '%s' is not valid";

// The cutoff text of the Options dialog: "%d.%d" of the tenths, and the
// tenths a text gives (false when the whole text is not a number).
std::string CutoffText(uint16_t tenths);
bool CutoffFromText(const std::string &text, uint16_t &tenths);
