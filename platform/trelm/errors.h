// Error codes of the trap. Codes below 0x100 are the DOS error numbers the
// debugger already knows how to name (the host convention maps the C
// library's errno onto them); the trap's own conditions use codes from
// 0x8001 up. ErrorText gives every code its text.
#pragma once

#include <cstddef>
#include <cstdint>

namespace trelm {

constexpr uint32_t kErrNone = 0;
constexpr uint32_t kErrFileNotFound = 2;
constexpr uint32_t kErrInvalidData = 13;
constexpr uint32_t kErrNotElf = 0x8001;
constexpr uint32_t kErr64Bit = 0x8002;
constexpr uint32_t kErrNotX86 = 0x8003;
constexpr uint32_t kErrNotExecutable = 0x8004;
constexpr uint32_t kErrNoProgram = 0x8005;
constexpr uint32_t kErrAlreadyLoaded = 0x8006;
constexpr uint32_t kErrTraceFailed = 0x8007;
constexpr uint32_t kErrExitedAtStart = 0x8008;
constexpr uint32_t kErrCommandsRefused = 0x8009;
constexpr uint32_t kErrBadHandle = 0x800A;
constexpr uint32_t kErrBadRequest = 0x800B;
constexpr uint32_t kErrNoThread = 0x800C;
constexpr uint32_t kErrNoLoader = 0x800D;

// Maps a C library errno onto the trap's error code (DOS number where one
// exists, else 0x4000 + errno so that no information is lost).
uint32_t ErrorFromErrno(int err);

// Writes the text of an error code, NUL-terminated and cut to `size`.
// Returns the length written without the NUL.
size_t ErrorText(uint32_t code, char *buffer, size_t size);

}  // namespace trelm
