/*
 * Wraps the C heap so that a caller gets a usable block or the process ends: a failed request is
 * retried for as long as the readers report freed memory.
 */
#include "pellor/prof_heap.h"

#include <cstdlib>
#include <cstring>

#include "hosting/dip_manager.h"
#include "pellor/prof_error.h"

namespace {

constexpr uint16_t kReaderFreedNothing = 1;
constexpr uint16_t kReclaimRequest = 0xFFFF;

// Whether a reader released cached memory, so a retry may succeed.
bool ReadersFreedMemory() { return DIPMoreMem(kReclaimRequest) != kReaderFreedNothing; }

}  // namespace

void *ProfAlloc(size_t size) {
    // malloc(0) may return null, which the loop would take for exhausted memory.
    if (size == 0) size = 1;
    void *p;
    while ((p = std::malloc(size)) == nullptr)
        if (!ReadersFreedMemory()) ProfFatal("Out of memory");
    return p;
}

void *ProfAllocZeroed(size_t size) {
    void *p = ProfAlloc(size);
    std::memset(p, 0, size);
    return p;
}

void *ProfRealloc(void *block, size_t size) {
    if (size == 0) size = 1;
    void *p;
    // A failed realloc leaves the old block intact, so the same pointer can be retried.
    while ((p = std::realloc(block, size)) == nullptr)
        if (!ReadersFreedMemory()) ProfFatal("Unable to reallocate memory");
    return p;
}

void ProfFree(void *block) { std::free(block); }
