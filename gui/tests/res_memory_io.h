// File callbacks over bytes in memory, so that tests and the fuzzer feed the
// resource reader without files. One image at a time.
#pragma once

#include <cstdlib>
#include <cstring>
#include <vector>

#include "gui/gui_resource.h"

namespace resmem {

inline std::vector<unsigned char> &Image() {
    static std::vector<unsigned char> image;
    return image;
}
inline int64_t &Pos() {
    static int64_t pos = 0;
    return pos;
}

inline int Open(const char *) { return Pos() = 0, 0; }
inline int Close(int) { return 0; }
inline long Write(int, const void *, size_t) { return -1; }
inline long Read(int, void *buffer, size_t count) {
    int64_t size = static_cast<int64_t>(Image().size());
    if (Pos() >= size) return 0;
    size_t n = std::min(count, static_cast<size_t>(size - Pos()));
    std::memcpy(buffer, Image().data() + Pos(), n);
    Pos() += static_cast<int64_t>(n);
    return static_cast<long>(n);
}
inline int64_t Seek(int, int64_t offset, int whence) {
    int64_t base = whence == ResSeekSet ? 0 : whence == ResSeekCur ? Pos() : static_cast<int64_t>(Image().size());
    if (base + offset < 0) return -1;
    return Pos() = base + offset;
}
inline int64_t Tell(int) { return Pos(); }
inline void *Alloc(size_t n) { return std::malloc(n); }
inline void Free(void *p) { std::free(p); }

inline const ResFileIO io = {Open, Close, Write, Read, Seek, Tell, Alloc, Free};

}  // namespace resmem
