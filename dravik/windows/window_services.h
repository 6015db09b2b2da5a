// Small services the windows give the engine and each other.
#pragma once

#include <cstddef>
#include <cstdint>

struct DipCueHandle;

// The value of an environment variable: its length, 0 and "" when missing.
size_t GetEnvironmentValue(const char *name, char *buffer, size_t size);
// Called before and after each run or step request; nothing more to do here.
uint16_t TargetRunHook(uint16_t value);
// Frees a block of the debugger's heap; null is ignored.
void WindowMemFree(void *block);
// The source line of the cue, from column 0, zero-terminated (empty when
// the file has no such line); false when the source cannot be opened, and
// then the buffer is left alone.
bool ReadCueSourceLine(DipCueHandle *cue, char *buffer, size_t size);
