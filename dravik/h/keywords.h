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
// Copies the n-th word in lower case into buffer and returns a pointer to its
// terminating zero. Out of range: the empty text.
char *GetKeywordName(KeywordList list, unsigned n, char *buffer);
// The number of words in a list.
unsigned KeywordCount(KeywordList list);
