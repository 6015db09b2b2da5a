#include "platform/sampler/sample_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace sample_io {

int CreateFile(const std::string &path) {
    return open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
}

int OpenFile(const std::string &path) { return open(path.c_str(), O_RDWR | O_CLOEXEC); }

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

std::string LastErrorText() { return std::strerror(errno); }

}  // namespace sample_io
