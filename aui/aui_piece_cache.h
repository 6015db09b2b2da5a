// The piece cache: copies of recently fetched pieces, library-wide, for
// windows whose pieces are dear to make (their third flag byte's cache
// bit). A cached piece's text is the cache's own copy.
#pragma once

#include "aui/aui.h"

constexpr int kAUIPieceCacheEntries = 100;

// Stores a copy under (window, data row, piece), replacing the entry of
// that key, else a free entry, else the next one in turn.
void AUIPieceCacheStore(AUIWindow *w, int data_row, int piece, const AUIPiece &p);
bool AUIPieceCacheLookup(const AUIWindow *w, int data_row, int piece, AUIPiece *out);
// AUINoRow matches every row, AUINoPiece every piece.
void AUIPieceCacheForget(const AUIWindow *w, int data_row, int piece);
void AUIPieceCacheForgetWindow(const AUIWindow *w);
// Empties the cache and frees its copies.
void AUIPieceCacheFlush();
// Switches a window's caching on or off; answers the old setting.
bool AUIWndSetCaching(AUIWindow *w, bool on);
