// ASCII case folding for names and keywords: the same answer whatever the
// locale, and bytes outside A-Z / a-z left as they are.
#pragma once

#include <cstddef>

namespace text {

constexpr char AsciiUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }
constexpr char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
// The same for a character code held in an int (a byte read as unsigned,
// an event or key code): other codes are left as they are.
constexpr int AsciiUpper(int c) { return (c >= 'a' && c <= 'z') ? c - 'a' + 'A' : c; }
constexpr int AsciiLower(int c) { return (c >= 'A' && c <= 'Z') ? c - 'A' + 'a' : c; }
constexpr bool IsAsciiLetter(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Whether the first n characters of a and b are the same, with or without
// regard to ASCII case.
constexpr bool SameChars(const char *a, const char *b, size_t n, bool with_case) {
    for (size_t i = 0; i < n; ++i)
        if (with_case ? a[i] != b[i] : AsciiLower(a[i]) != AsciiLower(b[i])) return false;
    return true;
}

}  // namespace text
