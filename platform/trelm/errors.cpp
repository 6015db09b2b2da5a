#include "platform/trelm/errors.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace trelm {

namespace {

struct ErrnoMapping {
    int err;
    uint32_t dos;
};

// The DOS numbers the debugger's texts are written for.
constexpr ErrnoMapping kErrnoToDos[] = {
    {ENOENT, 2}, {ENOTDIR, 3}, {EMFILE, 4}, {ENFILE, 4}, {EACCES, 5}, {EPERM, 5},
    {EBADF, 6},  {ENOMEM, 8},  {EINVAL, 13}, {EXDEV, 17}, {EEXIST, 80}, {ENOSPC, 39},
};

struct CodeText {
    uint32_t code;
    const char *text;
};

constexpr CodeText kTexts[] = {
    {2, "File not found"},
    {3, "Path not found"},
    {4, "Too many open files"},
    {5, "Access denied"},
    {6, "Invalid handle"},
    {8, "Not enough memory"},
    {13, "Invalid data"},
    {17, "Not the same device"},
    {39, "Disk full"},
    {80, "File exists"},
    {kErrNotElf, "The file is not an ELF program"},
    {kErr64Bit, "The file is a 64-bit program; this trap debugs 32-bit x86 programs only"},
    {kErrNotX86, "The file is not an x86 program; this trap debugs 32-bit x86 programs only"},
    {kErrNotExecutable, "The file is not an executable ELF program"},
    {kErrNoProgram, "No program is loaded"},
    {kErrAlreadyLoaded, "A program is already loaded"},
    {kErrTraceFailed, "The program could not be started under trace"},
    {kErrExitedAtStart, "The program ended before reaching its entry point"},
    {kErrCommandsRefused, "Running commands is not allowed by this trap (start it with the parameter allowcommands)"},
    {kErrBadHandle, "Invalid file handle"},
    {kErrBadRequest, "Malformed trap request"},
    {kErrNoThread, "No such thread"},
    {kErrNoLoader, "The program's dynamic loader is missing (the 32-bit C library may not be installed)"},
};

}  // namespace

uint32_t ErrorFromErrno(int err) {
    if (err == 0) return kErrNone;
    for (const ErrnoMapping &m : kErrnoToDos)
        if (m.err == err) return m.dos;
    return 0x4000u + static_cast<uint32_t>(err);
}

size_t ErrorText(uint32_t code, char *buffer, size_t size) {
    if (size == 0) return 0;
    const char *text = nullptr;
    for (const CodeText &t : kTexts)
        if (t.code == code) text = t.text;
    char scratch[96];
    if (text == nullptr) {
        if (code > 0x4000 && code < 0x4000 + 4096) {
            text = std::strerror(static_cast<int>(code - 0x4000));
        } else {
            std::snprintf(scratch, sizeof scratch, "Error %u", static_cast<unsigned>(code));
            text = scratch;
        }
    }
    size_t n = std::strlen(text);
    if (n > size - 1) n = size - 1;
    std::memcpy(buffer, text, n);
    buffer[n] = 0;
    return n;
}

}  // namespace trelm
