// Keyword lists: the words of the command language, whose capital letters
// say how far each must be typed ("NOSYmbols" accepts nosy, NOSYM, nosymbols,
// but not nos).
//
// A KeywordList is zero-terminated words back to back, ended by an empty
// word: write it as one string literal, "Set\0SHow\0SYstem\0" (the literal's
// own zero ends the list). Words are numbered from 1; 0 means no word.
#pragma once

#include <cstddef>

using KeywordList = const char *;

// The number of the first word that accepts the token (length characters,
// not zero-terminated), or 0.
unsigned LookupKeyword(KeywordList list, const char *token, int length);
// Reads the run of letters and '_' at the current token's start and looks it
// up. On a match the scanner continues after the word; on none it is left
// exactly as it was and 0 is returned (nothing is reported).
unsigned ScanKeyword(KeywordList list);
// At a '/' token: whether it starts options of the command: glued to the
// command word ("new/program"), or a word that is exactly options, every
// piece between its slashes a word of the list. Otherwise the slash begins a
// file name or other operand ("log /tmp/log.txt"): the command reads its
// item from the '/' on.
bool SlashStartsOptions(KeywordList options);
// Copies the n-th word in lower case into buffer and returns a pointer to its
// terminating zero. Out of range: the empty text.
char *GetKeywordName(KeywordList list, unsigned n, char *buffer);
// The number of words in a list.
unsigned KeywordCount(KeywordList list);
