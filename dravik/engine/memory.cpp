// Memory wrappers with the recovery hook and the start-up preallocation.
#include "dravik/h/memory.h"

#include <cstdlib>
#include <cstring>

#include "dravik/h/errors.h"
#include "dravik/h/ui_services.h"

namespace {

bool (*g_reader_reclaim)(size_t) = nullptr;
uint32_t g_preallocate = 0xFFFFFFFFu;
long g_fail_after = -1;

void *RawAlloc(size_t size) {
    if (g_fail_after == 0) return nullptr;
    if (g_fail_after > 0) g_fail_after--;
    return std::malloc(size == 0 ? 1 : size);
}

}  // namespace

void SetReaderReclaimHook(bool (*more_memory)(size_t)) { g_reader_reclaim = more_memory; }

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

void *MemRealloc(void *block, size_t size) {
    if (block == nullptr) return MemAlloc(size);
    for (;;) {
        if (g_fail_after == 0) {
            if (!ReclaimMemory(size)) return nullptr;
            continue;
        }
        if (g_fail_after > 0) g_fail_after--;
        void *p = std::realloc(block, size == 0 ? 1 : size);
        if (p != nullptr) return p;
        if (!ReclaimMemory(size)) return nullptr;
    }
}

void MemFree(void *block) { std::free(block); }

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

unsigned PreallocateHeap() {
    if (g_preallocate == 0xFFFFFFFFu) return 0;
    constexpr size_t kBlock = 61440;
    void *chain = nullptr;  // each block's first word links the previous one
    unsigned blocks = 0;
    for (uint32_t covered = 0; covered < g_preallocate;) {
        size_t size = g_preallocate - covered < kBlock ? g_preallocate - covered : kBlock;
        covered += static_cast<uint32_t>(size);
        if (size < sizeof(void *)) size = sizeof(void *);
        void *block = MemAlloc(size);
        if (block == nullptr) continue;
        *static_cast<void **>(block) = chain;
        chain = block;
        blocks++;
    }
    while (chain != nullptr) {
        void *next = *static_cast<void **>(chain);
        MemFree(chain);
        chain = next;
    }
    return blocks;
}

void SetAllocationFailureAfter(long allowed) { g_fail_after = allowed; }
