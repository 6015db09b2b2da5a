#include "platform/sampler/sample_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace sample_io {

namespace {

constexpr char kNotRegular[] = "not a regular file";
const char *g_failure = nullptr;  // a failure of ours, not the system's

// The sample file is written, sought and cut: only a regular file will do. A
// FIFO would block the open until a reader came, so the open does not wait,
// and the check is made on the descriptor that was opened.
int OpenRegular(const std::string &path, int flags) {
    g_failure = nullptr;
    int fd = open(path.c_str(), flags | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, 0666);
    if (fd < 0) return -1;
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        g_failure = kNotRegular;
        return -1;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

}  // namespace

int CreateFile(const std::string &path) { return OpenRegular(path, O_WRONLY | O_CREAT | O_TRUNC); }

int OpenFile(const std::string &path) { return OpenRegular(path, O_RDWR); }

bool SeekTo(int handle, uint32_t position) {
    return lseek(handle, static_cast<off_t>(position), SEEK_SET) == static_cast<off_t>(position);
}

size_t WriteBytes(int handle, const void *data, size_t count) {
    size_t done = 0;
    while (done < count) {
        ssize_t n = write(handle, static_cast<const char *>(data) + done, count - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    return done;
}

bool CutAt(int handle, uint32_t position) { return ftruncate(handle, static_cast<off_t>(position)) == 0; }

void CloseFile(int handle) {
    if (handle >= 0) close(handle);
}

uint32_t ModificationTime(const std::string &path) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) return 0;
    return static_cast<uint32_t>(st.st_mtime);
}

std::string LastErrorText() { return g_failure != nullptr ? g_failure : std::strerror(errno); }

}  // namespace sample_io
