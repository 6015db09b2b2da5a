// Error codes of the trap (error_texts.def lists them with their texts).
// ErrorText gives every code its text.
#pragma once

#include <cstddef>
#include <cstdint>

namespace trelm {

constexpr uint32_t kErrNone = 0;
#define TRAP_ERROR(name, code, text) constexpr uint32_t name = code;
#include "platform/trelm/error_texts.def"
#undef TRAP_ERROR

// Maps a C library errno onto the trap's error code (DOS number where one
// exists, else 0x4000 + errno so that no information is lost).
uint32_t ErrorFromErrno(int err);

// Writes the text of an error code, NUL-terminated and cut to `size`.
// Returns the length written without the NUL.
size_t ErrorText(uint32_t code, char *buffer, size_t size);

}  // namespace trelm
