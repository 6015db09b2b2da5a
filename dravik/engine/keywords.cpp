// Keyword lookup by capital-letter abbreviation.
#include "dravik/h/keywords.h"

#include <cctype>

#include "dig/ascii_case.h"
#include "dig/option_words.h"
#include "dravik/h/commands.h"
#include "dravik/h/scanner.h"

namespace {

// Matches typed words against packed keyword lists, words laid end to end and closed by an empty
// one, and gives a match as its position from 1, or 0 for none. ScanKeyword and SlashStartsOptions
// find the word at the scanner, and LookupKeyword tries the list in order through WordAccepts. The
// scanner moves only when ScanKeyword matches, so a caller can test for options first and read
// them afterwards.
bool IsCapital(char c) { return c >= 'A' && c <= 'Z'; }

// Whether one word accepts the token: every capital must be typed, the rest
// may be left off once the token has ended.
bool WordAccepts(const char *word, const char *token, int length) {
    for (int i = 0;; i++) {
        char w = word[i];
        // Only the next letter is looked at, so a word's capitals must stand together at its
        // front: with MOdify, "m" meets O and fails, "mo" meets d and passes.
        if (i >= length) return !IsCapital(w);
        char t = text::AsciiUpper(token[i]);
        if (w == '\0') return false;
        if ((IsCapital(w) ? w : text::AsciiUpper(w)) != t) return false;
    }
}

const char *NextWord(const char *word) {
    while (*word != '\0') word++;
    return word + 1;
}

}  // namespace

// The first accepting word wins, so the order of a list decides who gets an abbreviation that two
// words share.
unsigned LookupKeyword(KeywordList list, const char *token, int length) {
    if (length < 0) length = 0;
    unsigned n = 1;
    for (const char *word = list; *word != '\0'; word = NextWord(word), n++)
        if (WordAccepts(word, token, length)) return n;
    return 0;
}

bool SlashStartsOptions(KeywordList options) {
    if (CurrentToken() != kTokSlash) return false;
    const char *word = ScanPos();
    // Glued to the command word ("new/bogus"): that word is no path, so
    // the slash starts its options, right or wrong.
    const char *command_end = CommandStart();
    while (std::isalpha(static_cast<unsigned char>(*command_end)) || *command_end == '_') command_end++;
    // The position is that of the slash itself, which is where the loop stops for "new/bogus"; the
    // second test rules out a command with no leading letters.
    if (command_end == word && command_end != CommandStart()) return true;
    size_t length = 0;
    while (word[length] != '\0' && word[length] != ' ' && word[length] != '\t' && word[length] != ';' &&
           word[length] != '\r' && word[length] != '{')
        length++;
    auto is_word = [](const char *name, size_t n, const void *list) {
        return LookupKeyword(static_cast<KeywordList>(list), name, static_cast<int>(n)) != 0;
    };
    return words::SlashWordIsOptions(word, length, is_word, options);
}

unsigned ScanKeyword(KeywordList list) {
    const char *start = ScanPos();
    const char *end = start;
    while (std::isalpha(static_cast<unsigned char>(*end)) || *end == '_') end++;
    if (end == start) return 0;
    unsigned n = LookupKeyword(list, start, static_cast<int>(end - start));
    if (n != 0) {
        SetScanPos(end);
    }
    return n;
}

// Returns the address of the terminator, not the start, so a caller can append to the name; the
// buffer must have room for the longest word.
char *GetKeywordName(KeywordList list, unsigned n, char *buffer) {
    const char *word = list;
    for (unsigned i = 1; i < n && *word != '\0'; i++) word = NextWord(word);
    // The loop does not run for 0, which would otherwise give the first word.
    if (n == 0) word = "";
    char *out = buffer;
    while (*word != '\0') *out++ = text::AsciiLower(*word++);
    *out = '\0';
    return out;
}

unsigned KeywordCount(KeywordList list) {
    unsigned n = 0;
    for (const char *word = list; *word != '\0'; word = NextWord(word)) n++;
    return n;
}
