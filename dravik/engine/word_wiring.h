// The rows of a program's wiring table: which routine answers each command
// word, set option and SHow word, and which part of the program owns it.
// Each program installs its rows once at start-up (WireWords); a word
// without a row answers that it is not available.
#pragma once

#include <cstddef>
#include <cstdint>

#include "dravik/h/commands.h"

enum class WordKind : uint8_t {
    kCommand,    // a word of kMainCommandList: its handler
    kSetOption,  // a word of kSetOptionList: its set and configuration routines
    kShowWord,   // a word of kShowWordList: its writer
};

struct WordWiring {
    WordKind kind;
    unsigned word;           // kCmd..., kSet... or kShow...
    CommandHandler routine;  // the handler, the set routine or the writer
    CommandHandler config;   // a set option's configuration routine (may be null)
    const char *owner;       // the part that implements it (its source file)
};

void WireWords(const WordWiring *rows, size_t count);
template <size_t N>
void WireWords(const WordWiring (&rows)[N]) {
    WireWords(rows, N);
}
