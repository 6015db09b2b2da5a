// Option texts: "-" options (and "/" words that are exactly options)
// matched by prefix against a small table, "?" alone, and the sample file
// name.
#include "pellor/windows/prof_options.h"

#include <algorithm>
#include <cctype>

#include "dig/ascii_case.h"
#include "dig/option_words.h"

// Holds the profiler's settings and turns text into them. ProfParseOptions walks one text word by
// word, adding readers and setting the sample name directly in g_prof_settings, and stops at the
// first usage request or unknown option; what earlier words set stays. It can be called for
// several texts in turn, and a later file name wins. CutoffText and CutoffFromText convert the
// gather cutoff between tenths of a percent and text.
ProfSettings g_prof_settings;

namespace {

enum class OptionAction { Reader, Usage };

struct OptionRow {
    const char *name;
    // Fewest characters accepted: "h" is enough for help, but dip must be written out.
    size_t minimum;
    OptionAction action;
};

constexpr OptionRow kOptions[] = {
    {"dip", 3, OptionAction::Reader},
    {"?", 1, OptionAction::Usage},
    {"help", 1, OptionAction::Usage},
};

// In whole percent; counted in tenths the limit is 10 * 10 = 100.
constexpr int kMaxCutoff = 10;
constexpr size_t kCutoffTextLimit = 10;

bool Blank(char c) { return c == ' ' || c == '\t'; }
bool Letter(char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0; }
bool LetterOrDigit(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; }

// The list is a run of zero-ended names closed by an empty one: adding "a" and then "b" gives a,
// 0, b, 0, 0. Inserting before the last zero keeps that end mark. An empty name, as from "-dip=",
// empties the list.
void AddReader(const std::string &name) {
    std::string &list = g_prof_settings.readers;
    if (name.empty()) {
        list.clear();
        return;
    }
    if (list.empty()) list.push_back('\0');  // the final empty name
    list.insert(list.size() - 1, name + std::string(1, '\0'));
}

const OptionRow *MatchOption(const std::string &name) {
    for (const OptionRow &row : kOptions) {
        std::string table = row.name;
        if (name.size() >= row.minimum && name.size() <= table.size() && table.compare(0, name.size(), name) == 0)
            return &row;
    }
    return nullptr;
}

bool IsOptionName(const char *name, size_t length, const void *) {
    std::string lower;
    for (size_t k = 0; k < length; ++k) lower += text::AsciiLower(name[k]);
    return MatchOption(lower) != nullptr;
}

size_t WordEnd(const std::string &text, size_t i) {
    while (i < text.size() && !Blank(text[i])) ++i;
    return i;
}

}  // namespace

ProfParse ProfParseOptions(const std::string &text, std::string &bad) {
    size_t i = 0;
    while (true) {
        while (i < text.size() && Blank(text[i])) ++i;
        if (i >= text.size()) return ProfParse::Done;
        char c = text[i];
        // '-' starts an option; a '/' word only when it is exactly options
        // ("/dip=x"), else it is the sample file's path ("/tmp/s.smp").
        bool slash_option =
            c == '/' && words::SlashWordIsOptions(text.c_str() + i, WordEnd(text, i) - i, IsOptionName, nullptr);
        if (c == '-' || slash_option) {
            size_t start = i++;
            std::string name;
            while (i < text.size() && (Letter(text[i]) || text[i] == '?'))
                name += text::AsciiLower(text[i++]);
            // A lone "-" has an empty name, shorter than each minimum, and so counts as a bad
            // option.
            const OptionRow *match = MatchOption(name);
            if (match == nullptr) {
                bad = text.substr(start);
                return ProfParse::Invalid;
            }
            if (match->action == OptionAction::Usage) return ProfParse::Usage;
            while (i < text.size() && Blank(text[i])) ++i;
            // The equals sign and the blanks around it are optional, so "-dip=x", "-dip = x" and
            // "-dip x" name the same reader.
            if (i < text.size() && text[i] == '=') ++i;
            while (i < text.size() && Blank(text[i])) ++i;
            std::string reader;
            while (i < text.size() && LetterOrDigit(text[i])) reader += text[i++];
            AddReader(reader);
            // Whatever followed the name up to a blank belongs to it.
            while (i < text.size() && !Blank(text[i])) ++i;
            continue;
        }
        if (c == '?') return ProfParse::Usage;
        std::string word;
        while (i < text.size() && !Blank(text[i])) word += text[i++];
        g_prof_settings.sample_name = word.substr(0, kProfNameLimit);
    }
}

std::string CutoffText(uint16_t tenths) { return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10); }

bool CutoffFromText(const std::string &text, uint16_t &tenths) {
    std::string t = text.substr(0, kCutoffTextLimit);
    // Only a plain decimal number counts (no exponents, hexadecimal, "inf").
    bool negative = !t.empty() && t[0] == '-';
    size_t k = (!t.empty() && (t[0] == '-' || t[0] == '+')) ? 1 : 0;
    bool digits = false, point = false;
    // Tenths from the digits themselves: through a binary fraction 2.3
    // would come out as 22.999... and be truncated to 2.2 %.
    unsigned whole = 0, tenth = 0;
    bool tenth_seen = false;
    for (; k < t.size(); ++k) {
        char c = t[k];
        if (std::isdigit(static_cast<unsigned char>(c))) {
            digits = true;
            // Holding the number at 100 keeps a long run of digits from overflowing, and anything
            // that large ends at the limit below anyway: "12" gives 120 and is stored as 100.
            if (!point) whole = std::min(whole * 10 + static_cast<unsigned>(c - '0'), 10u * kMaxCutoff);
            else if (!tenth_seen) tenth = static_cast<unsigned>(c - '0'), tenth_seen = true;
        } else if (c == '.' && !point) {
            point = true;
        } else {
            return false;
        }
    }
    // Refuses texts such as "", "-" and "."; as with the other false return, tenths is left
    // untouched.
    if (!digits) return false;
    // Further decimals were checked but dropped, not rounded: "0.19" gives 1.
    unsigned value = whole * 10 + tenth;
    // A negative number is taken as zero, not refused: "-2.3" gives 0.
    if (negative) value = 0;
    tenths = static_cast<uint16_t>(std::min(value, 10u * kMaxCutoff));
    return true;
}
