// The debugger's log as the Log window shows it: every text the engine
// logs, cut into lines, each with its sequence number and colour. The
// oldest lines go once the numbers of the newest and the oldest are more
// than kLogLineSpan apart.
#pragma once

#include <cstddef>
#include <cstdint>

inline constexpr uint16_t kLogLineSpan = 30000;
inline constexpr uint8_t kLogTextColour = 13;

struct LogLine {
    uint16_t sequence;
    uint8_t colour;
    const char *text;
};

// Appends the text, cut at each line feed (a carriage return stays in its
// line): an empty text is one empty line, and a line feed at the end adds
// no empty line after it.
void LogText(const char *text);
void AppendLogLine(const char *text, size_t length, uint8_t colour);
size_t LogLineCount();
// The n-th line from the oldest; n below LogLineCount().
LogLine LogLineAt(size_t n);
// Drops the oldest line when more than two are kept (memory ran short).
bool ReleaseLogMemory();
void FreeLog();
// Heard after lines were added or dropped (the Log window's update).
void SetLogChangedHook(void (*hook)());
