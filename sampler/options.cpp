/*
 * Turns the command line into a SamplerOptions, finds the program to run and derives the sample
 * file's name. ParseCommandLine moves one Cursor over the words, and ReadNumber and the -f branch
 * read their values through that same cursor, so each must leave it just behind what it used.
 * FindProgram and SampleFileName do not depend on the parser and work on the strings they are
 * given. The error texts come from MessageText, so a language must be loaded before parsing for
 * them to have any wording.
 */
#include "sampler/options.h"

#include <sys/stat.h>

#include <cctype>

#include "dig/ascii_case.h"
#include "dig/option_words.h"
#include "sampler/messages.h"

namespace {

constexpr uint32_t kMinRate = 1;
constexpr uint32_t kMaxRate = 1000;
constexpr char kEnd = 0;

// A cursor over the words; the gap after each word reads as a blank.
struct Cursor {
    const std::vector<std::string> &words;
    size_t word = 0;
    size_t at = 0;

    // For the words "-r" and "=5" the cursor yields '-', 'r', ' ', '=', '5', ' ' and then kEnd, so
    // one option may spread over several words.
    char peek() const {
        if (word >= words.size()) return kEnd;
        return at < words[word].size() ? words[word][at] : ' ';
    }
    void next() {
        if (word >= words.size()) return;
        if (at < words[word].size()) {
            ++at;
        } else {
            ++word;
            at = 0;
        }
    }
    static bool blank(char c) { return c == ' ' || c == '\t'; }
    void skip_blanks() {
        while (blank(peek())) next();
    }
    // The rest of the current word.
    std::string rest_of_word() {
        std::string s = word < words.size() ? words[word].substr(at) : std::string();
        // Stops in the gap after the word and leaves `word` alone; ParseCommandLine counts on that
        // when it takes the arguments from cur.word + 1.
        at = word < words.size() ? words[word].size() : 0;
        return s;
    }
};

std::string WithCharacter(uint16_t id, char c) {
    std::string text = MessageText(id);
    if (c != kEnd && c != ' ') text += c;
    return text;
}

// "=" or "#", then a decimal number ending at a blank or the end.
bool ReadNumber(Cursor &cur, uint32_t low, uint32_t high, uint32_t &value, std::string &message) {
    cur.skip_blanks();
    char c = cur.peek();
    if (c != '=' && c != '#') {
        message = WithCharacter(kMsgExpectingEquals, c);
        return false;
    }
    cur.next();
    cur.skip_blanks();
    uint64_t v = 0;
    bool too_big = false;
    while (std::isdigit(static_cast<unsigned char>(cur.peek()))) {
        v = v * 10 + static_cast<uint64_t>(cur.peek() - '0');
        // Capping v keeps the next v * 10 far below the 64-bit limit however many digits follow;
        // too_big remembers that the number did not fit.
        if (v > 0xffffffffull) too_big = true, v = 0xffffffffull;
        cur.next();
    }
    c = cur.peek();
    if (c != kEnd && !Cursor::blank(c)) {
        message = MessageText(kMsgBadNumberEnd);
        return false;
    }
    // Without any digit v is still 0, which is below the lowest rate, so "-r=" alone gets the
    // range message.
    if (too_big || v < low || v > high) {
        message = MessageText(kMsgNumberRange);
        return false;
    }
    value = static_cast<uint32_t>(v);
    return true;
}

// The options are single letters.
bool IsOptionName(const char *name, size_t length, const void *) {
    if (length != 1) return false;
    char c = text::AsciiLower(name[0]);
    return c == 'c' || c == 'f' || c == 'r';
}

bool IsRegularFile(const std::string &path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Directory (with its '/'), base name and extension (without its '.').
struct PathParts {
    std::string dir, base, ext;
};

PathParts SplitPath(const std::string &path) {
    PathParts p;
    size_t slash = path.rfind('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (slash != std::string::npos) p.dir = path.substr(0, slash + 1);
    // Only the last dot splits: "a.tar.gz" gives "a.tar" and "gz", and ".conf" gives an empty base
    // with the extension "conf".
    size_t dot = name.rfind('.');
    if (dot == std::string::npos) {
        p.base = name;
    } else {
        p.base = name.substr(0, dot);
        p.ext = name.substr(dot + 1);
    }
    return p;
}

}  // namespace

ParseStatus ParseCommandLine(const std::vector<std::string> &words, SamplerOptions &options, std::string &message) {
    options = SamplerOptions{};
    Cursor cur{words};
    for (;;) {
        cur.skip_blanks();
        char c = cur.peek();
        // A line that ends before it names a program asks for the usage, whatever options came
        // before.
        if (c == kEnd || c == '?') return ParseStatus::Usage;
        // '-' starts an option; so does '/' in a word that is exactly options
        // ("/r=1"); any other '/' word is the program's path.
        bool slash_option = c == '/' && cur.word < cur.words.size() &&
                            words::SlashWordIsOptions(cur.words[cur.word].c_str() + cur.at,
                                                      cur.words[cur.word].size() - cur.at, IsOptionName, nullptr);
        if (c != '-' && !slash_option) break;
        cur.next();
        cur.skip_blanks();
        char option = text::AsciiLower(cur.peek());
        cur.next();
        if (option == 'c') {
            options.callgraph = true;
        } else if (option == 'f') {
            // Unlike ReadNumber, this branch skips no blanks around the sign: "-f =x" is an error,
            // and "-f=" followed by a separate word leaves the name empty and that word to the
            // loop.
            char eq = cur.peek();
            if (eq != '=' && eq != '#') {
                message = WithCharacter(kMsgExpectingEquals, eq);
                return ParseStatus::Error;
            }
            cur.next();
            options.sample_file = cur.rest_of_word();
        } else if (option == 'r') {
            if (!ReadNumber(cur, kMinRate, kMaxRate, options.rate_ms, message)) return ParseStatus::Error;
        } else {
            message = WithCharacter(kMsgInvalidOption, option);
            return ParseStatus::Error;
        }
    }
    options.program = cur.rest_of_word();
    for (size_t i = cur.word + 1; i < words.size(); ++i) options.arguments.push_back(words[i]);
    return ParseStatus::Run;
}

std::vector<std::string> SplitCommandLine(const std::string &line) {
    std::vector<std::string> words;
    std::string word;
    for (char c : line) {
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
            // Runs of blanks give no empty words, and quotes have no special meaning.
            if (!word.empty()) words.push_back(word);
            word.clear();
        } else {
            word += c;
        }
    }
    if (!word.empty()) words.push_back(word);
    return words;
}

bool FindProgram(const std::string &name, const std::string &path_list, std::string &found) {
    if (name.empty()) return false;
    if (name.find('/') != std::string::npos) {
        // `found` is set even when the file is missing; the return value alone tells whether it is
        // there.
        found = name;
        return IsRegularFile(name);
    }
    size_t start = 0;
    for (;;) {
        size_t colon = path_list.find(':', start);
        std::string dir = path_list.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
        std::string candidate = dir.empty() ? name : dir + "/" + name;
        if (IsRegularFile(candidate)) {
            // The "./" gives the result a slash, so that a later start by this name is not
            // searched along PATH again.
            found = dir.empty() ? "./" + name : candidate;
            return true;
        }
        // The last entry has no colon behind it. An empty list still counts as one empty entry, so
        // the current directory is tried once.
        if (colon == std::string::npos) return false;
        start = colon + 1;
    }
}

std::string SampleFileName(const std::string &f_value, const std::string &program) {
    PathParts f = SplitPath(f_value);
    PathParts p = SplitPath(program);
    // A program found along PATH was typed without a directory: its sample
    // file goes to the current directory, not next to the installed program.
    std::string dir = f.dir.empty() ? p.dir : f.dir;
    // For the -f value "out" and the program "bin/app.exe" the parts are "bin/", "out" and "smp",
    // giving "bin/out.smp"; an empty -f value gives "bin/app.smp".
    std::string base = f.base.empty() ? p.base : f.base;
    std::string ext = f.ext.empty() ? "smp" : f.ext;
    return dir + base + "." + ext;
}
