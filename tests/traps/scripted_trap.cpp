// scripted.so: a trap library that answers from a script and records every
// request's bytes, for tests of the debugger and of the servers.
//
// The trap's parameter text names the script file ("scripted;/tmp/t.scr").
// One statement per line; '#' starts a comment line:
//
//   version <major> <minor> <remote>   what init reports (default 17 1 0)
//   init-error <text>                  init writes this error text
//   log <file>                         append the transcript to this file
//   reply <pattern> => <bytes> [length <n>]   answer every matching request
//   once <pattern> => <bytes> [length <n>]    answer the first matching request
//   fail <pattern>                      answer 0xFFFF (the link is broken)
//
// A request matches when its bytes begin with the pattern. "once" rules are
// tried first, in file order, each used at most once; then "reply" and
// "fail" rules in file order. The reply bytes are scattered over the
// out-pieces; the reported length is the number of bytes placed, or <n>.
// A request no rule matches gets nothing (length 0), except Connect, which
// gets a maximum message size of 1024 and no error.
//
// Byte tokens: two hex digits (0a), a quoted text ("Files", no NUL added),
// w:<n> a u16, d:<n> a u32 (little-endian; decimal or 0x hex), z:<n> n zero
// bytes, r:<n> n bytes counting 0, 1, 2, ... (mod 256).
//
// The transcript has one line per request, "> " and its bytes in hex, then
// one line "< " with the reply bytes placed (or "< FFFF"). The running
// transcript is also returned by the exported ScriptedTrapTranscript().
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "dig/trap/trap_entries.h"

namespace {

struct Rule {
    enum Kind { Reply, Once, Fail } kind;
    std::vector<uint8_t> pattern;
    std::vector<uint8_t> reply;
    long length = -1;
    bool used = false;
};

struct Script {
    TrapVersion version{17, 1, 0};
    std::string initError;
    std::string logFile;
    std::vector<Rule> rules;
    std::string transcript;
} g_script;

bool ParseNumber(const std::string &text, unsigned long *value) {
    char *end = nullptr;
    *value = std::strtoul(text.c_str(), &end, 0);
    return !text.empty() && end && *end == '\0';
}

// Appends the bytes of one token; false for a token that is not one.
bool ParseToken(const std::string &token, std::vector<uint8_t> &out) {
    unsigned long n = 0;
    if (token.size() >= 2 && token.front() == '"' && token.back() == '"') {
        out.insert(out.end(), token.begin() + 1, token.end() - 1);
        return true;
    }
    if (token.size() > 2 && token[1] == ':' && ParseNumber(token.substr(2), &n)) {
        switch (token[0]) {
        case 'w': for (int i = 0; i < 2; ++i) out.push_back(static_cast<uint8_t>(n >> (8 * i))); return true;
        case 'd': for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(n >> (8 * i))); return true;
        case 'z': out.insert(out.end(), n, 0); return true;
        case 'r': for (unsigned long i = 0; i < n; ++i) out.push_back(static_cast<uint8_t>(i)); return true;
        default: return false;
        }
    }
    if (token.size() == 2 && std::isxdigit(static_cast<unsigned char>(token[0])) &&
        std::isxdigit(static_cast<unsigned char>(token[1]))) {
        out.push_back(static_cast<uint8_t>(std::strtoul(token.c_str(), nullptr, 16)));
        return true;
    }
    return false;
}

// Splits a line into tokens; a quoted text is one token.
std::vector<std::string> Tokens(const std::string &line) {
    std::vector<std::string> tokens;
    size_t i = 0;
    while (i < line.size()) {
        if (std::isspace(static_cast<unsigned char>(line[i]))) { ++i; continue; }
        size_t start = i;
        if (line[i] == '"') {
            size_t close = line.find('"', i + 1);
            i = close == std::string::npos ? line.size() : close + 1;
        } else {
            while (i < line.size() && !std::isspace(static_cast<unsigned char>(line[i]))) ++i;
        }
        tokens.push_back(line.substr(start, i - start));
    }
    return tokens;
}

// Reads the script; an error text for the first bad line, else "".
std::string LoadScript(const char *file) {
    g_script = Script{};
    std::ifstream in(file);
    if (!in) return std::string("scripted trap: cannot open script '") + file + "'";
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        std::vector<std::string> t = Tokens(line);
        if (t.empty() || t[0][0] == '#') continue;
        std::string bad = "scripted trap: bad line " + std::to_string(number) + " of the script";
        if (t[0] == "version" && t.size() == 4) {
            unsigned long v[3];
            for (int i = 0; i < 3; ++i)
                if (!ParseNumber(t[i + 1], &v[i])) return bad;
            g_script.version = TrapVersion{uint8_t(v[0]), uint8_t(v[1]), uint8_t(v[2])};
        } else if (t[0] == "init-error") {
            g_script.initError = line.substr(line.find("init-error") + 11);
        } else if (t[0] == "log" && t.size() == 2) {
            g_script.logFile = t[1];
        } else if (t[0] == "reply" || t[0] == "once" || t[0] == "fail") {
            Rule rule;
            rule.kind = t[0] == "reply" ? Rule::Reply : t[0] == "once" ? Rule::Once : Rule::Fail;
            auto *target = &rule.pattern;
            for (size_t i = 1; i < t.size(); ++i) {
                unsigned long n;
                if (t[i] == "=>" && rule.kind != Rule::Fail) target = &rule.reply;
                else if (t[i] == "length" && i + 1 < t.size() && ParseNumber(t[i + 1], &n)) rule.length = long(n), ++i;
                else if (!ParseToken(t[i], *target)) return bad;
            }
            g_script.rules.push_back(rule);
        } else {
            return bad;
        }
    }
    return "";
}

std::string Hex(const uint8_t *p, size_t n) {
    std::string s;
    char b[4];
    for (size_t i = 0; i < n; ++i) {
        std::snprintf(b, sizeof b, i ? " %02x" : "%02x", p[i]);
        s += b;
    }
    return s;
}

void Record(const std::string &line) {
    g_script.transcript += line + "\n";
    if (g_script.logFile.empty()) return;
    if (FILE *f = std::fopen(g_script.logFile.c_str(), "a")) {
        std::fprintf(f, "%s\n", line.c_str());
        std::fclose(f);
    }
}

bool Matches(const Rule &rule, const std::vector<uint8_t> &request) {
    return rule.pattern.size() <= request.size() && std::equal(rule.pattern.begin(), rule.pattern.end(), request.begin());
}

Rule *FindRule(const std::vector<uint8_t> &request) {
    for (Rule &r : g_script.rules)
        if (r.kind == Rule::Once && !r.used && Matches(r, request)) return r.used = true, &r;
    for (Rule &r : g_script.rules)
        if (r.kind != Rule::Once && Matches(r, request)) return &r;
    return nullptr;
}

}  // namespace

extern "C" {

TrapVersion TrapOrdinal2(const char *parameter, char *error256, uint16_t) {
    std::string error = LoadScript(parameter);
    if (error.empty()) error = g_script.initError;
    std::snprintf(error256, 256, "%s", error.c_str());
    return g_script.version;
}

void TrapOrdinal3(void) {}

uint16_t TrapOrdinal4(uint16_t inCount, const TrapMessagePiece *in, uint16_t outCount, const TrapMessagePiece *out) {
    std::vector<uint8_t> request;
    for (uint16_t i = 0; i < inCount; ++i) {
        const uint8_t *p = static_cast<const uint8_t *>(in[i].data);
        request.insert(request.end(), p, p + in[i].length);
    }
    Record("> " + Hex(request.data(), request.size()));
    Rule *rule = FindRule(request);
    static const std::vector<uint8_t> kConnectReply = {0x00, 0x04, 0x00};
    const std::vector<uint8_t> *reply = nullptr;
    if (rule && rule->kind == Rule::Fail) {
        Record("< FFFF");
        return 0xFFFF;
    }
    if (rule) reply = &rule->reply;
    else if (!request.empty() && request[0] == 0) reply = &kConnectReply;
    size_t placed = 0;
    if (reply) {
        for (uint16_t i = 0; i < outCount && placed < reply->size(); ++i) {
            size_t n = std::min<size_t>(out[i].length, reply->size() - placed);
            std::memcpy(out[i].data, reply->data() + placed, n);
            placed += n;
        }
    }
    Record("< " + Hex(reply ? reply->data() : nullptr, placed));
    return static_cast<uint16_t>(rule && rule->length >= 0 ? rule->length : long(placed));
}

TrapInputHookRoutine g_input_hook = nullptr;
void TrapOrdinal5(TrapInputHookRoutine hook) { g_input_hook = hook; }
// The input hook the debugger handed over (null before).
TrapInputHookRoutine ScriptedTrapInputHook(void) { return g_input_hook; }
void TrapOrdinal6(uint16_t) {}
uint16_t TrapOrdinal7(void) { return 0; }
void TrapOrdinal8(void) {}
void TrapOrdinal12(TrapRunWatchRoutine) {}
void TrapOrdinal13(void) {}

// The transcript since the script was loaded.
const char *ScriptedTrapTranscript(void) { return g_script.transcript.c_str(); }
// Forgets the transcript so far (a test's next step starts clean).
void ScriptedTrapClearTranscript(void) { g_script.transcript.clear(); }

}  // extern "C"
