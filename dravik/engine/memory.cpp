// Memory wrappers with the recovery hook and the start-up preallocation.
#include "dravik/h/memory.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "dravik/h/errors.h"
#include "dravik/h/ui_services.h"

namespace {

// With TRMEMFILE set every block carries a header and a trailer guard and is
// linked into a list, so HeapCheck can find the first damaged block.
struct CheckedHeader {
    CheckedHeader *next;
    CheckedHeader *previous;
    size_t size;
    uint64_t magic;
};
constexpr uint64_t kHeaderMagic = 0x4b454c4d4f524d45ull;
constexpr uint64_t kTrailerMagic = 0x454d524f4d4c454bull;

// Asked once and then fixed for the whole run: a block allocated without a header must never reach
// CheckedFree, which steps back to find one.
bool HeapChecking() {
    static const bool on = std::getenv("TRMEMFILE") != nullptr;
    return on;
}

// The list is a ring through this sentinel, linked to itself when empty, so linking and unlinking
// need no null tests.
CheckedHeader g_blocks{&g_blocks, &g_blocks, 0, kHeaderMagic};

void *CheckedAlloc(size_t size) {
    auto *h = static_cast<CheckedHeader *>(std::malloc(sizeof(CheckedHeader) + size + sizeof kTrailerMagic));
    if (h == nullptr) return nullptr;
    h->size = size;
    h->magic = kHeaderMagic;
    // Copied bytewise because the trailer directly follows the block and may be unaligned, for
    // instance at offset 5 for a size of 5.
    std::memcpy(reinterpret_cast<uint8_t *>(h + 1) + size, &kTrailerMagic, sizeof kTrailerMagic);
    h->next = g_blocks.next;
    h->previous = &g_blocks;
    g_blocks.next->previous = h;
    g_blocks.next = h;
    return h + 1;
}

void CheckedFree(void *block) {
    auto *h = static_cast<CheckedHeader *>(block) - 1;
    h->previous->next = h->next;
    h->next->previous = h->previous;
    h->magic = 0;
    std::free(h);
}

bool (*g_reader_reclaim)(size_t) = nullptr;
// All bits set means that no amount was given, and PreallocateHeap then does nothing.
uint32_t g_preallocate = 0xFFFFFFFFu;
// Negative switches the simulated failure off, 0 fails every request, and a positive value counts
// down to 0 with each allowed attempt.
long g_fail_after = -1;

void *RawAlloc(size_t size) {
    if (g_fail_after == 0) return nullptr;
    if (g_fail_after > 0) g_fail_after--;
    // A request for nothing still yields a block, so null from here means failure and nothing
    // else.
    if (size == 0) size = 1;
    return HeapChecking() ? CheckedAlloc(size) : std::malloc(size);
}

}  // namespace

void SetReaderReclaimHook(bool (*more_memory)(size_t)) { g_reader_reclaim = more_memory; }

// The reader hook is asked first and the windows only if it frees nothing. True makes the
// allocators try again without limit, so a hook must return it only when it really released
// something.
bool ReclaimMemory(size_t size) {
    if (g_reader_reclaim != nullptr && g_reader_reclaim(size)) return true;
    return Ui().ReleaseWindowMemory();
}

void *MemAlloc(size_t size) {
    for (;;) {
        void *p = RawAlloc(size);
        if (p != nullptr) return p;
        if (!ReclaimMemory(size)) return nullptr;
    }
}

void *MemAllocOrError(size_t size, const char *message) {
    void *p = MemAlloc(size);
    if (p == nullptr) ReportError(0, message);
    return p;
}

void *MemAllocOrFail(size_t size) { return MemAllocOrError(size, Literal(LiteralId::OutOfMemory30102)); }

// On failure returns null and leaves the old block valid and still owned by the caller.
void *MemRealloc(void *block, size_t size) {
    if (block == nullptr) return MemAlloc(size);
    for (;;) {
        if (g_fail_after == 0) {
            if (!ReclaimMemory(size)) return nullptr;
            continue;
        }
        if (g_fail_after > 0) g_fail_after--;
        if (HeapChecking()) {
            size_t old = (static_cast<CheckedHeader *>(block) - 1)->size;
            // Under checking the block always moves: the new one gets its own header, trailer and
            // links before the old one is unlinked and freed.
            void *p = CheckedAlloc(size == 0 ? 1 : size);
            if (p != nullptr) {
                std::memcpy(p, block, old < size ? old : size);
                CheckedFree(block);
                return p;
            }
        } else {
            void *p = std::realloc(block, size == 0 ? 1 : size);
            if (p != nullptr) return p;
        }
        if (!ReclaimMemory(size)) return nullptr;
    }
}

void MemFree(void *block) {
    if (block == nullptr) return;
    if (HeapChecking()) CheckedFree(block);
    else std::free(block);
}

bool HeapCheck() {
    if (!HeapChecking()) return true;
    const char *damage = nullptr;
    size_t walked = 0;
    for (CheckedHeader *h = g_blocks.next; h != &g_blocks && damage == nullptr; h = h->next) {
        // The order matters: the links are tested first, then the magic, and only behind an intact
        // header is its size used to find the trailer.
        if (h == nullptr || h->next == nullptr || h->next->previous != h) damage = "bad pointer";
        else if (h->magic != kHeaderMagic) damage = "bad header info";
        else if (std::memcmp(reinterpret_cast<uint8_t *>(h + 1) + h->size, &kTrailerMagic, sizeof kTrailerMagic) != 0)
            damage = "bad node";
        if (++walked > (size_t{1} << 32)) damage = "bad pointer";  // a cycle
    }
    if (damage == nullptr) return true;
    std::printf("ERROR - Heap is corrupted - %s\n", damage);
    std::fflush(stdout);
    return false;
}

// Copies exactly length bytes, so the text needs no terminator of its own. The copy is released
// with MemFree; null comes back for a null text or when memory runs out.
char *DupStringN(const char *text, size_t length) {
    if (text == nullptr) return nullptr;
    char *copy = static_cast<char *>(MemAlloc(length + 1));
    if (copy == nullptr) return nullptr;
    std::memcpy(copy, text, length);
    copy[length] = '\0';
    return copy;
}

char *DupString(const char *text) { return text == nullptr ? nullptr : DupStringN(text, std::strlen(text)); }

void SetPreallocateAmount(uint32_t bytes) { g_preallocate = bytes; }
uint32_t PreallocateAmount() { return g_preallocate; }

// Takes the whole amount in blocks and then gives it all back, returning how many blocks were
// obtained. An amount of 150000 asks for 61440, 61440 and 27120, so 3 when all succeed.
unsigned PreallocateHeap() {
    if (g_preallocate == 0xFFFFFFFFu) return 0;
    constexpr size_t kBlock = 61440;
    void *chain = nullptr;  // each block's first word links the previous one
    unsigned blocks = 0;
    for (uint32_t covered = 0; covered < g_preallocate;) {
        size_t size = g_preallocate - covered < kBlock ? g_preallocate - covered : kBlock;
        // Counted before the allocation is tried, so a failed block is passed over and the loop
        // still ends.
        covered += static_cast<uint32_t>(size);
        // The last block may be smaller than the link stored in it: 61442 leaves a remainder of 2,
        // which is raised to the size of a pointer.
        if (size < sizeof(void *)) size = sizeof(void *);
        void *block = MemAlloc(size);
        if (block == nullptr) continue;
        *static_cast<void **>(block) = chain;
        chain = block;
        blocks++;
    }
    // Freed only after the last allocation; released one by one, the same memory could serve every
    // request and the heap would not grow.
    while (chain != nullptr) {
        void *next = *static_cast<void **>(chain);
        MemFree(chain);
        chain = next;
    }
    return blocks;
}

// With 2, two attempts go through and every later one fails, retries after a reclaim included,
// until a new value is set.
void SetAllocationFailureAfter(long allowed) { g_fail_after = allowed; }
