// The profiler's heap: a failed request first asks the debug-information
// readers to give cached memory back, and ends the profiler only when
// nothing more can be freed.
#pragma once

#include <cstddef>

void *ProfAlloc(size_t size);
void *ProfAllocZeroed(size_t size);
void *ProfRealloc(void *block, size_t size);
void ProfFree(void *block);
