// One rule for the words of every command line of the suite, and for the
// file names of the command language, on a host whose absolute paths start
// with '/':
//   - a word that starts with '-' starts an option, always;
//   - a word that starts with '/' is options only when it is exactly
//     options of that program (or command): every piece between its
//     slashes names one of them, as that program matches its names, and a
//     piece may end in its value after '=' or '#'; any other word that
//     starts with '/' is a path.
// So "/tmp/l.txt" is a path for every program, "/noinvoke" is an option of
// the debugger, and "/append" is an option of the Log command.
#pragma once

#include <cstddef>

namespace words {

// Whether the name (a run of letters, digits, '_' or '?') is one of the
// program's options; the context is the program's own.
using OptionNameTest = bool (*)(const char *name, size_t length, const void *context);

constexpr bool NameChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '?';
}

// The word (length characters, starting with '/') read as options: true
// when every piece names an option.
constexpr bool SlashWordIsOptions(const char *word, size_t length, OptionNameTest is_option, const void *context) {
    if (length < 2 || word[0] != '/' || is_option == nullptr) return false;
    size_t at = 0;
    while (at < length && word[at] == '/') {
        size_t start = ++at;
        while (at < length && NameChar(word[at])) ++at;
        if (at == start || !is_option(word + start, at - start, context)) return false;
        // A value runs to the end of the word, slashes and all.
        if (at < length && (word[at] == '=' || word[at] == '#')) return true;
    }
    return at == length;
}

// Whether a word of a program's command line starts its options (rather
// than being a path, the program or another operand).
constexpr bool StartsOption(const char *word, size_t length, OptionNameTest is_option, const void *context) {
    if (length >= 2 && word[0] == '-') return true;
    return SlashWordIsOptions(word, length, is_option, context);
}

}  // namespace words
