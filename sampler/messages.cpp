/*
 * Looks up translated message texts and turns text into lines of bounded length for one
 * replaceable sink. ShowMessage, ShowMessageId and ShowUsage pass their text to AddMessageLines,
 * which hands each line to EmitLine and so to the sink; ShowMessageBox writes straight to standard
 * error instead. The loaded language and the sink are globals shared by these functions, and until
 * LoadMessages succeeds each id reads as an empty text.
 */
#include "sampler/messages.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "dig/ascii_case.h"

namespace {

constexpr size_t kFormatBuffer = 256;
constexpr size_t kLineLimit = 255;

// -1 means that no table is loaded; MessageText tests for it before it indexes the table.
int g_language = -1;

void WriteLineToStdout(const std::string &line) {
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

MessageLineSink g_sink = WriteLineToStdout;

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (text::AsciiLower(a[i]) != text::AsciiLower(b[i]))
            return false;
    return true;
}

bool IsContinuation(char c) { return (static_cast<unsigned char>(c) & 0xc0) == 0x80; }

// The length of the longest prefix of `s` of at most n bytes that ends on a
// character boundary.
size_t BoundaryAtMost(std::string_view s, size_t n) {
    // Past this test s[n] exists, and a continuation byte there means that a cut at n would split
    // a character: if bytes 250 to 252 are one character, n = 252 moves back to 250.
    if (n >= s.size()) return s.size();
    while (n > 0 && IsContinuation(s[n])) --n;
    return n;
}

// The last character of `s` (one UTF-8 sequence).
std::string_view LastCharacter(std::string_view s) {
    size_t start = s.size() - 1;
    while (start > 0 && IsContinuation(s[start])) --start;
    return s.substr(start);
}

void EmitLine(std::string line) {
    if (line.size() > kLineLimit) {
        std::string_view view(line);
        std::string_view last = LastCharacter(view);
        // The last character's size comes off the limit first: with a three-byte last character at
        // most 252 bytes of the start remain. `cut` is a string of its own because both views
        // point into `line`.
        std::string cut(view.substr(0, BoundaryAtMost(view, kLineLimit - last.size())));
        cut += last;
        line = cut;
    }
    if (g_sink) g_sink(line);
}

// The length of `s` without a last character that was cut short.
size_t WholeCharacters(std::string_view s) {
    if (s.empty()) return 0;
    size_t lead = s.size() - 1;
    while (lead > 0 && IsContinuation(s[lead])) --lead;
    unsigned char c = static_cast<unsigned char>(s[lead]);
    // The lead byte tells how long the sequence should be. If a three-byte character was cut after
    // two bytes, lead + 3 lies past the end and the result is `lead`, which drops both bytes.
    size_t want = c < 0x80 ? 1 : c >= 0xf0 ? 4 : c >= 0xe0 ? 3 : c >= 0xc0 ? 2 : 1;
    return lead + want <= s.size() ? s.size() : lead;
}

void FormatInto(char (&buffer)[kFormatBuffer], const char *format, va_list args) {
    std::vsnprintf(buffer, sizeof buffer, format, args);
    // vsnprintf stops after 255 bytes, perhaps in the middle of a character, so the broken rest is
    // cut off here.
    buffer[WholeCharacters(std::string_view(buffer, std::strlen(buffer)))] = 0;
}

}  // namespace

int ChooseMessageLanguage() {
    if (const char *q = std::getenv("QLANG")) {
        if (EqualsIgnoringCase(q, "english")) return 0;
        if (EqualsIgnoringCase(q, "japanese")) return 1;
        if (std::isdigit(static_cast<unsigned char>(q[0]))) return q[0] - '0';
        return 0;
    }
    for (const char *name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char *v = std::getenv(name);
        // An empty variable counts as unset; the first non-empty one decides, even when a later
        // one names Japanese.
        if (v == nullptr || *v == 0) continue;
        return std::strncmp(v, "ja", 2) == 0 ? 1 : 0;
    }
    return 0;
}

bool LoadMessages(int language) {
    // A language without a table has no text for id 16, which fails the load.
    if (language < 0 || language > 1) return false;
    g_language = language;
    return true;
}

void FreeMessages() { g_language = -1; }

const char *MessageText(uint16_t id) {
    if (g_language < 0 || id < kSamplerMessageFirst || id > kSamplerMessageLast) return "";
    return kSamplerMessageTexts[g_language][id - kSamplerMessageFirst];
}

void SetMessageLineSink(MessageLineSink sink) { g_sink = sink; }

void AddMessageLines(const char *text) {
    std::string line;
    for (const char *p = text; *p; ++p) {
        if (*p == '\r') continue;
        if (*p == '\n') {
            EmitLine(line);
            line.clear();
            continue;
        }
        line += *p;
    }
    // Text without a closing line feed still becomes a line, while "a\n" gives one line and no
    // empty one after it.
    if (!line.empty()) EmitLine(line);
}

void ShowMessage(const char *format, ...) {
    char buffer[kFormatBuffer];
    va_list args;
    va_start(args, format);
    FormatInto(buffer, format, args);
    va_end(args);
    AddMessageLines(buffer);
}

void ShowMessageId(uint16_t id, ...) {
    char buffer[kFormatBuffer];
    va_list args;
    va_start(args, id);
    FormatInto(buffer, MessageText(id), args);
    va_end(args);
    AddMessageLines(buffer);
}

void ShowMessageBox(const std::string &text) {
    std::fprintf(stderr, "%s: %s\n", kSamplerTitle, text.c_str());
    std::fflush(stderr);
}

void ShowUsage() {
    AddMessageLines(kSamplerBanner);
    // The call-graph line (32) is not shown: the option is accepted but inert.
    const uint16_t ids[] = {29, 30, 31, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43, 44, 45, 46, 47, 48, 49, 50};
    for (uint16_t id : ids) {
        std::string text = MessageText(id);
        AddMessageLines((text + "\r").c_str());
    }
}
