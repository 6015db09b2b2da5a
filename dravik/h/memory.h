// The engine's memory wrappers.
//
// Every block comes from the C heap. When an allocation fails the engine
// first asks the debug-information readers and then the windows to give
// memory back (ReclaimMemory) and tries again; MemAllocOrFail reports
// "Out of memory" through the error routine when that does not help.
#pragma once

#include <cstddef>
#include <cstdint>

void *MemAlloc(size_t size);
void *MemAllocOrFail(size_t size);
void *MemAllocOrError(size_t size, const char *message);
void *MemRealloc(void *block, size_t size);
void MemFree(void *block);
// A new zero-terminated heap copy; null for null and when memory is short.
char *DupString(const char *text);
char *DupStringN(const char *text, size_t length);

// Asked when an allocation fails: true when something was released.
bool ReclaimMemory(size_t size);
// Set by the reader manager: asks the readers to release cached memory.
void SetReaderReclaimHook(bool (*more_memory)(size_t size));

// The amount the command line asks to preallocate (0xFFFFFFFF: none).
void SetPreallocateAmount(uint32_t bytes);
uint32_t PreallocateAmount();
// Allocates blocks of at most 61440 bytes until the amount is covered, then
// frees them all; returns how many blocks it took (for tests).
unsigned PreallocateHeap();

// With the environment variable TRMEMFILE set, every block is guarded and
// HeapCheck walks them all; the first damaged one writes "ERROR - Heap is
// corrupted - " and "bad header info", "bad node" or "bad pointer" to the
// standard output. True when nothing is damaged (or checking is off).
bool HeapCheck();

// For tests: the next allocations fail after `allowed` more succeed
// (negative: never fail).
void SetAllocationFailureAfter(long allowed);
