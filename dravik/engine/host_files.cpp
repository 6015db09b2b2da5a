// The host's file primitives on POSIX.
#include "dravik/engine/host_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "dig/text_copy.h"
#include "dig/trap/trap_records.h"
#include "dravik/h/errors.h"
#include "dravik/h/file_layer.h"

namespace {

// The error word from RecordSystemError passes through, so HostClose and HostDelete can return it
// directly. Nothing that may change errno can come between the failed call and this one.
uint16_t RecordErrno() { return RecordSystemError(DosErrorFromErrno(errno), kFileLocal); }

// When both create flags are set, kOpenCreateNew wins, so the file is emptied.
int OpenFlagsFor(uint8_t flags) {
    int mode;
    if (flags & kOpenWrite) {
        mode = (flags & kOpenRead) ? O_RDWR : O_WRONLY;
        if (flags & kOpenCreateNew) mode |= O_CREAT | O_TRUNC;
        else if (flags & kOpenCreate) mode |= O_CREAT;
    } else {
        mode = O_RDONLY;  // without write the create flags are dropped
    }
    return mode | O_CLOEXEC;
}

}  // namespace

// The 0666 applies only when the open creates the file, and the process's umask cuts it down: a
// umask of 022 leaves 0644.
int HostOpen(const char *name, uint8_t flags) {
    int fd = open(name, OpenFlagsFor(flags), 0666);
    if (fd < 0) RecordErrno();
    return fd;
}

int HostOpenReadOnly(const char *name) { return open(name, O_RDONLY | O_CLOEXEC); }

// A read broken off by a signal before it moved data is started again and not recorded. A short
// count is returned as it stands, and 0 means end of file.
long HostRead(int fd, void *buffer, size_t count) {
    ssize_t n;
    do n = read(fd, buffer, count);
    while (n < 0 && errno == EINTR);
    if (n < 0) RecordErrno();
    return n;
}

// Only an interrupted call is repeated. A partial write returns its smaller count, so the caller
// must compare it with the count asked for.
long HostWrite(int fd, const void *buffer, size_t count) {
    ssize_t n;
    do n = write(fd, buffer, count);
    while (n < 0 && errno == EINTR);
    if (n < 0) RecordErrno();
    return n;
}

uint32_t HostSeek(int fd, uint32_t offset, int method) {
    static const int kWhence[3] = {SEEK_SET, SEEK_CUR, SEEK_END};
    if (method < 0 || method > 2) {
        RecordSystemError(1, kFileLocal);  // invalid function
        return 0xFFFFFFFFu;
    }
    // Method 0 takes the offset unsigned, so it reaches past 2 GB. The others go through int32_t
    // to keep the sign: 0xFFFFFFFC with method 1 moves back 4 bytes.
    off_t distance = method == 0 ? static_cast<off_t>(offset) : static_cast<off_t>(static_cast<int32_t>(offset));
    off_t position = lseek(fd, distance, kWhence[method]);
    if (position < 0) {
        RecordErrno();
        return 0xFFFFFFFFu;
    }
    return static_cast<uint32_t>(position);
}

uint16_t HostClose(int fd) { return close(fd) == 0 ? 0 : RecordErrno(); }

uint16_t HostDelete(const char *name) { return unlink(name) == 0 ? 0 : RecordErrno(); }

int SystemHandle(int n) { return n; }

size_t HostGetEnv(const char *name, char *buffer, size_t size) {
    const char *value = std::getenv(name);
    return text::StoredLength(text::CopyText(value ? value : "", buffer, size), size);
}
