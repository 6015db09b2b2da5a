// The history ring: each entry is its length, its characters and its
// length again, so the ring can be walked both ways; the oldest entries give
// way to new ones.
#include "aui/aui_history.h"

#include <cstring>

#include "aui/aui_services.h"

namespace {

// An entry's length is one byte: longer texts are cut to it.
constexpr size_t kMaxEntry = 255;

uint16_t Wrap(int i) { return static_cast<uint16_t>(((i % kAUIHistorySize) + kAUIHistorySize) % kAUIHistorySize); }
uint8_t At(const AUIHistoryBuffer *h, int i) { return h->ring[Wrap(i)]; }
uint16_t Next(const AUIHistoryBuffer *h, uint16_t pos) { return Wrap(pos + At(h, pos) + 2); }
uint16_t Prev(const AUIHistoryBuffer *h, uint16_t pos) { return Wrap(pos - At(h, pos - 1) - 2); }

void Put(AUIHistoryBuffer *h, uint8_t byte) {
    if (h->nextFree == h->oldest) h->oldest = Next(h, h->oldest);
    h->ring[h->nextFree] = byte;
    h->nextFree = Wrap(h->nextFree + 1);
}

bool Copy(const AUIHistoryBuffer *h, uint16_t pos, char *buffer, size_t size) {
    if (buffer == nullptr || size == 0) return false;
    size_t n = At(h, pos);
    size_t k = n < size - 1 ? n : size - 1;
    for (size_t i = 0; i < k; ++i) buffer[i] = static_cast<char>(At(h, pos + 1 + static_cast<int>(i)));
    buffer[k] = '\0';
    return n > 0;
}

}  // namespace

AUIHistoryBuffer *AUIHistoryCreate() {
    AUIHistoryBuffer *h = static_cast<AUIHistoryBuffer *>(AUIAlloc(sizeof(AUIHistoryBuffer)));
    std::memset(h, 0, sizeof *h);
    h->nextFree = 2;  // one empty entry at 0
    return h;
}

void AUIHistoryDestroy(AUIHistoryBuffer *h) { AUIFree(h); }

void AUIHistoryStore(AUIHistoryBuffer *h, const char *text, size_t n) {
    if (n > kMaxEntry) n = kMaxEntry;
    h->recall = h->nextFree;
    Put(h, static_cast<uint8_t>(n));
    for (size_t i = 0; i < n; ++i) Put(h, static_cast<uint8_t>(text[i]));
    Put(h, static_cast<uint8_t>(n));
}

void AUIHistoryAdd(AUIHistoryBuffer *h, const char *text) {
    if (h == nullptr || text == nullptr) return;
    uint16_t newest = Prev(h, h->nextFree);
    h->recall = newest;
    h->flag = 0;
    size_t n = std::strlen(text);
    if (n == 0) return;
    if (n > kMaxEntry) n = kMaxEntry;
    if (At(h, newest) == n) {
        bool same = true;
        for (size_t i = 0; i < n && same; ++i) same = At(h, newest + 1 + static_cast<int>(i)) == static_cast<uint8_t>(text[i]);
        if (same) return;
    }
    AUIHistoryStore(h, text, n);
}

// The flag says the entry at the recall position has been shown.
bool AUIHistoryOlder(AUIHistoryBuffer *h, char *buffer, size_t size) {
    if (buffer != nullptr && size > 0) buffer[0] = '\0';
    if (h->recall == h->oldest) {
        h->flag = 1;
        return false;
    }
    h->recall = Prev(h, h->recall);
    h->flag = 1;
    return Copy(h, h->recall, buffer, size);
}

bool AUIHistoryNewer(AUIHistoryBuffer *h, char *buffer, size_t size) {
    if (buffer != nullptr && size > 0) buffer[0] = '\0';
    if (!h->flag) {
        uint16_t next = Next(h, h->recall);
        if (next == h->nextFree) return false;
        h->recall = next;
    }
    uint16_t after = Next(h, h->recall);
    if (after == h->nextFree) return false;
    h->recall = after;
    h->flag = 1;
    return Copy(h, after, buffer, size);
}
