// The log's line buffer. Lines are kept in order in one double-ended
// queue, so a window row finds its line at once instead of walking from
// the oldest line.
#include "dravik/windows/log_buffer.h"

#include <cstring>
#include <deque>
#include <string>

namespace {

struct StoredLine {
    uint16_t sequence;
    uint8_t colour;
    std::string text;
};

std::deque<StoredLine> g_lines;
uint16_t g_next_sequence = 0;
void (*g_changed)() = nullptr;

void Changed() {
    if (g_changed != nullptr) g_changed();
}

void DropOldest() {
    g_lines.pop_front();
    Changed();
}

}  // namespace

void LogText(const char *text) {
    const char *p = text;
    for (const char *nl; (nl = std::strchr(p, '\n')) != nullptr; p = nl + 1)
        AppendLogLine(p, static_cast<size_t>(nl - p), kLogTextColour);
    if (*p != '\0' || p == text) AppendLogLine(p, std::strlen(p), kLogTextColour);
}

void AppendLogLine(const char *text, size_t length, uint8_t colour) {
    g_lines.push_back(StoredLine{g_next_sequence++, colour, std::string(text, length)});
    Changed();
    // Sequence numbers are 16 bits and wrap: the difference is taken in 16 bits.
    while (static_cast<uint16_t>(g_lines.back().sequence - g_lines.front().sequence) > kLogLineSpan) DropOldest();
}

size_t LogLineCount() { return g_lines.size(); }

LogLine LogLineAt(size_t n) {
    const StoredLine &line = g_lines[n];
    return LogLine{line.sequence, line.colour, line.text.c_str()};
}

bool ReleaseLogMemory() {
    if (g_lines.size() <= 2) return false;
    DropOldest();
    return true;
}

void FreeLog() { g_lines.clear(); }

void SetLogChangedHook(void (*hook)()) { g_changed = hook; }
