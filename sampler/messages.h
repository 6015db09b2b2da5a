// The sampler's message texts in the chosen language, and the message list:
// every message the sampler shows goes through ShowMessage, line by line.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <string>

#include "sampler/sampler_messages.h"

// Fixed texts that are not translated.
inline constexpr char kSamplerBanner[] = "Open Kelmor Execution Sampler Version 1.6\r\n";
inline constexpr char kSamplerTitle[] = "Open Kelmor Sampler";

// 0 English, 1 Japanese: QLANG ("english", "japanese", or a leading digit),
// else the locale (LC_ALL, LC_MESSAGES, LANG) naming Japanese.
int ChooseMessageLanguage();

bool LoadMessages(int language);
void FreeMessages();
// The text of an id in the loaded language; empty for ids without a text.
const char *MessageText(uint16_t id);

// Where the lines of the message list go (standard output by default).
using MessageLineSink = void (*)(const std::string &line);
void SetMessageLineSink(MessageLineSink sink);

// Adds a text to the message list: a line feed ends a line, a carriage
// return is dropped, and a line longer than 255 bytes keeps its first 254
// bytes and its last one (never cutting a character in two).
void AddMessageLines(const char *text);

// Formats a message (at most 256 bytes) into the list.
void ShowMessage(const char *format, ...) __attribute__((format(printf, 1, 2)));
void ShowMessageId(uint16_t id, ...);

// A message box: the text on standard error, titled.
void ShowMessageBox(const std::string &text);

// The usage text, as the Options command shows it.
void ShowUsage();
