/*
 * Translates between C library errno values, the trap's own codes and readable text. One table
 * maps selected errno values to DOS numbers, and another, expanded from error_texts.def, supplies
 * the texts. ErrorText undoes the 0x4000 offset that ErrorFromErrno adds, so the two functions
 * must keep the same base.
 */
#include "platform/trelm/errors.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "dig/text_copy.h"

namespace trelm {

namespace {

struct ErrnoMapping {
    int err;
    uint32_t dos;
};

// The DOS numbers the debugger's texts are written for.
constexpr ErrnoMapping kErrnoToDos[] = {
    {ENOENT, kErrFileNotFound}, {ENOTDIR, kErrPathNotFound},  {EMFILE, kErrTooManyFiles},
    {ENFILE, kErrTooManyFiles}, {EACCES, kErrAccessDenied},   {EPERM, kErrAccessDenied},
    {EBADF, kErrInvalidHandle}, {ENOMEM, kErrNoMemory},       {EINVAL, kErrInvalidData},
    {EXDEV, kErrNotSameDevice}, {EEXIST, kErrFileExists},     {ENOSPC, kErrDiskFull},
};

struct CodeText {
    uint32_t code;
    const char *text;
};

constexpr CodeText kTexts[] = {
#define TRAP_ERROR(name, code, text) {code, text},
#include "platform/trelm/error_texts.def"
#undef TRAP_ERROR
};

}  // namespace

uint32_t ErrorFromErrno(int err) {
    if (err == 0) return kErrNone;
    for (const ErrnoMapping &m : kErrnoToDos)
        if (m.err == err) return m.dos;
    // EIO (5), for instance, has no entry and becomes 0x4005; ErrorText takes 0x4000 off again and
    // asks strerror for 5.
    return 0x4000u + static_cast<uint32_t>(err);
}

size_t ErrorText(uint32_t code, char *buffer, size_t size) {
    if (size == 0) return 0;
    const char *text = nullptr;
    for (const CodeText &t : kTexts)
        if (t.code == code) text = t.text;
    char scratch[96];
    if (text == nullptr) {
        // 0x4000 itself would stand for errno 0, so it gets the numbered text, as do unlisted
        // codes from 0x5000 up.
        if (code > 0x4000 && code < 0x4000 + 4096) {
            text = std::strerror(static_cast<int>(code - 0x4000));
        } else {
            std::snprintf(scratch, sizeof scratch, "Error %u", static_cast<unsigned>(code));
            text = scratch;
        }
    }
    return text::StoredLength(text::CopyText(text, std::strlen(text), buffer, size), size);
}

}  // namespace trelm
