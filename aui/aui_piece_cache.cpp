// The piece cache. Each entry keeps its text buffer when it is reused, so
// that a busy cache settles without allocating.
#include "aui/aui_piece_cache.h"

#include <cstring>

#include "aui/aui_services.h"

namespace {

struct Entry {
    AUIPiece piece;
    const AUIWindow *window;  // null: free
    int row;
    int pieceNumber;
    char *text;
    size_t capacity;
};
Entry entries[kAUIPieceCacheEntries];
int next_victim = 0;

// The bytes a piece's text pointer covers: a bar record, a hot spot's
// glyph number, nothing for the connectors and rules drawn from their flags
// alone, or the text up to its end. (A drawn piece's length is its width on
// the screen, not the size of what its text points at.)
size_t TextBytes(const AUIPiece &p) {
    // A bar record's style is never 0: an empty text is no record.
    if (p.flags & AUIPieceBar) return p.text[0] != '\0' ? sizeof(AUIBarRecord) : 0;
    if (p.flags & AUIPieceHotSpot) return 1;
    if (p.flags & kAUIPieceOwnLength) return 0;
    return std::strlen(p.text);
}

Entry *Find(const AUIWindow *w, int row, int piece) {
    for (Entry &e : entries)
        if (e.window == w && e.row == row && e.pieceNumber == piece) return &e;
    return nullptr;
}

}  // namespace

void AUIPieceCacheStore(AUIWindow *w, int data_row, int piece, const AUIPiece &p) {
    if (w == nullptr) return;
    Entry *e = Find(w, data_row, piece);
    for (int i = 0; e == nullptr && i < kAUIPieceCacheEntries; ++i)
        if (entries[i].window == nullptr) e = &entries[i];
    if (e == nullptr) {
        e = &entries[next_victim];
        next_victim = (next_victim + 1) % kAUIPieceCacheEntries;
    }
    size_t n = p.text != nullptr ? TextBytes(p) : 0;
    if (n + 1 > e->capacity) {
        e->text = static_cast<char *>(AUIRealloc(e->text, n + 1));
        e->capacity = n + 1;
    }
    if (n > 0) std::memcpy(e->text, p.text, n);
    e->text[n] = '\0';
    e->piece = p;
    e->piece.text = e->text;
    e->window = w;
    e->row = data_row;
    e->pieceNumber = piece;
}

bool AUIPieceCacheLookup(const AUIWindow *w, int data_row, int piece, AUIPiece *out) {
    const Entry *e = w != nullptr ? Find(w, data_row, piece) : nullptr;
    if (e == nullptr) return false;
    *out = e->piece;
    return true;
}

void AUIPieceCacheForget(const AUIWindow *w, int data_row, int piece) {
    for (Entry &e : entries)
        if (e.window == w && (data_row == AUINoRow || e.row == data_row) && (piece == AUINoPiece || e.pieceNumber == piece))
            e.window = nullptr;
}

void AUIPieceCacheForgetWindow(const AUIWindow *w) { AUIPieceCacheForget(w, AUINoRow, AUINoPiece); }

void AUIPieceCacheFlush() {
    for (Entry &e : entries) {
        AUIFree(e.text);
        e = Entry{};
    }
    next_victim = 0;
}

bool AUIWndSetCaching(AUIWindow *w, bool on) {
    bool old = (w->flags[2] & AUIF3Cache) != 0;
    if (on) w->flags[2] |= AUIF3Cache;
    else w->flags[2] &= static_cast<uint8_t>(~AUIF3Cache);
    if (!on) AUIPieceCacheForgetWindow(w);
    return old;
}
