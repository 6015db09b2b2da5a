#include "platform/trelm/peer_files.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace trelm {

namespace {

// Waits until `fd` is ready for `events` when it is non-blocking; false with
// errno set when it did not become ready in time.
bool WaitReady(int fd, short events) {
    int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || !(flags & O_NONBLOCK)) return true;
    pollfd p{fd, events, 0};
    for (;;) {
        int n = ::poll(&p, 1, kPeerFileWaitMs);
        if (n < 0 && errno == EINTR) continue;
        if (n == 0) errno = ETIMEDOUT;
        return n > 0;
    }
}

}  // namespace

int OpenPeerFile(const char *path, int flags, mode_t mode) {
    int fd = ::open(path, flags | O_NONBLOCK | O_NOCTTY, mode);
    if (fd < 0) return fd;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

ssize_t ReadPeerFile(int fd, void *buffer, size_t length) {
    if (!WaitReady(fd, POLLIN)) return -1;
    ssize_t n = ::read(fd, buffer, length);
    if (n < 0 && errno == EAGAIN) errno = ETIMEDOUT;
    return n;
}

ssize_t WritePeerFile(int fd, const void *data, size_t length) {
    if (!WaitReady(fd, POLLOUT)) return -1;
    ssize_t n = ::write(fd, data, length);
    if (n < 0 && errno == EAGAIN) errno = ETIMEDOUT;
    return n;
}

}  // namespace trelm
