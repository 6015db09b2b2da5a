// The servers' command line: -Trap=, -Once, -Bind=, -AllowCommands and the
// link parameter. Options start with '-' at the start of a word, or with '/'
// in a word that is exactly options (the suite's one rule,
// dig/option_words.h); a '/' or '-' inside a word is part of it, so Linux
// paths pass through.
#include <cctype>
#include <cstring>
#include <string>

#include "dig/option_words.h"
#include "servers/common/server.h"
#include "servers/common/server_texts.h"

namespace {

bool Blank(char c) { return c == ' ' || c == '\t'; }

struct Cursor {
    ServerState &s;
    const char *p;
    void SkipBlanks() {
        while (Blank(*p)) ++p;
    }
    // A word runs to a blank, ';', '{' or the end.
    void CopyWord(std::string &to) {
        SkipBlanks();
        while (*p != '\0' && !Blank(*p) && *p != ';' && *p != '{') to += *p++;
    }
    // A brace group: everything up to the brace that closes the first one.
    void CopyGroup(std::string &to) {
        int depth = 0;
        for (;; ++p) {
            if (*p == '\0') {
                ShowServerError(s, Text(ServerText::ExpectingBrace));
                return;
            }
            if (*p == '{' && depth++ == 0) continue;
            if (*p == '}' && --depth == 0) {
                ++p;
                return;
            }
            to += *p;
        }
    }
    void CopyParameter(std::string &to) {
        SkipBlanks();
        if (*p == '{') CopyGroup(to);
        else CopyWord(to);
    }
    // "=" or "#" before an option's value.
    bool Equals() {
        SkipBlanks();
        if (*p != '=' && *p != '#') {
            ShowServerError(s, Text(ServerText::ExpectingEquals));
            return false;
        }
        ++p;
        return true;
    }
};

// Any leading part of the option's name selects it, without regard to case.
bool Selects(const std::string &word, const char *option) {
    return word.size() <= std::strlen(option) && strncasecmp(word.c_str(), option, word.size()) == 0;
}

constexpr const char *kOptionNames[] = {"trap", "once", "bind", "allowcommands", "window"};

bool IsOptionName(const char *name, size_t length, const void *) {
    std::string word(name, length);
    for (const char *option : kOptionNames)
        if (Selects(word, option)) return true;
    return false;
}

size_t WordLength(const char *p) {
    size_t n = 0;
    while (p[n] != '\0' && !Blank(p[n])) ++n;
    return n;
}

}  // namespace

bool ParseServerCommandLine(ServerState &s, const char *commandLine) {
    s.once = false;
    s.trapSpec.clear();
    Cursor c{s, commandLine};
    c.SkipBlanks();
    if (*c.p == '?') {
        ShowServerError(s, s.program ? s.program->usage : "?");
        if (s.program) ShowServerError(s, Text(ServerText::ExtraOptions));
        return false;
    }
    for (;;) {
        c.SkipBlanks();
        if (*c.p != '-' && !words::SlashWordIsOptions(c.p, WordLength(c.p), IsOptionName, nullptr)) break;
        ++c.p;
        c.SkipBlanks();
        std::string word;
        while (std::isalpha(static_cast<unsigned char>(*c.p))) word += *c.p++;
        if (word.empty()) {
            ShowServerError(s, Text(ServerText::ExpectingOption));
            return false;
        }
        if (Selects(word, "trap")) {
            if (!c.Equals()) return false;
            c.CopyWord(s.trapSpec);
            c.SkipBlanks();
            if (*c.p == ';') {
                s.trapSpec += ';';
                ++c.p;
                c.CopyParameter(s.trapSpec);
            } else if (*c.p == '{') {
                s.trapSpec += ';';
                c.CopyGroup(s.trapSpec);
            }
        } else if (Selects(word, "once")) {
            s.once = true;
        } else if (Selects(word, "bind")) {
            if (!c.Equals()) return false;
            s.bindAddress.clear();
            c.CopyParameter(s.bindAddress);
        } else if (Selects(word, "allowcommands")) {
            s.allowCommands = true;
        } else if (Selects(word, "window")) {
            s.windowed = true;
        }
        // Any other word is ignored without a message.
    }
    s.linkParameter.clear();
    c.CopyParameter(s.linkParameter);
    s.version.remote = 1;
    return true;
}
