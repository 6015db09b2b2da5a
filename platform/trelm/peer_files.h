// Files a peer opens through the trap's Files service. A FIFO, a pipe or a
// device may never deliver or take data; the trap serves every debugger of
// a server, so such a file must not hold it for ever.
#pragma once

#include <sys/types.h>

#include <cstddef>

namespace trelm {

// How long one read or write of a file that is not a regular one may wait.
inline constexpr int kPeerFileWaitMs = 2000;

// open(2) that never blocks in the open itself: a regular file is then made
// blocking again, anything else stays non-blocking.
int OpenPeerFile(const char *path, int flags, mode_t mode);

// read(2) and write(2) that wait at most kPeerFileWaitMs on a non-blocking
// descriptor; the time-out is ETIMEDOUT.
ssize_t ReadPeerFile(int fd, void *buffer, size_t length);
ssize_t WritePeerFile(int fd, const void *data, size_t length);

}  // namespace trelm
