#include "platform/trelm/elf_image.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "dig/bytes.h"
#include "platform/trelm/errors.h"

namespace trelm {

namespace {

constexpr uint8_t kElfClass32 = 1;
constexpr uint8_t kElfClass64 = 2;
constexpr uint8_t kElfData2Lsb = 1;
constexpr uint16_t kEtExec = 2;
constexpr uint16_t kEtDyn = 3;
constexpr uint16_t kEm386 = 3;
constexpr uint32_t kPtLoad = 1;
constexpr uint32_t kPtDynamic = 2;
constexpr uint32_t kPtInterp = 3;
constexpr uint32_t kPtPhdr = 6;
constexpr uint32_t kPfX = 1;
constexpr size_t kPhdrSize = 32;
constexpr size_t kMaxHeaders = 64 * 1024;  // header and program headers must lie in here

}  // namespace

uint32_t ParseElfImage(const uint8_t *data, size_t size, ElfImage &image) {
    image = ElfImage{};
    bytes::ByteReader r(data, size);
    if (r.u8() != 0x7f || r.u8() != 'E' || r.u8() != 'L' || r.u8() != 'F') return kErrNotElf;
    uint8_t cls = r.u8();
    uint8_t order = r.u8();
    if (!r.ok()) return kErrNotElf;
    if (cls == kElfClass64) return kErr64Bit;
    if (cls != kElfClass32 || order != kElfData2Lsb) return kErrNotX86;
    r.seek(16);
    uint16_t type = r.u16();
    uint16_t machine = r.u16();
    r.u32();  // version
    image.entry = r.u32();
    uint32_t phoff = r.u32();
    r.u32();  // section headers
    r.u32();  // flags
    r.u16();  // header size
    uint16_t phentsize = r.u16();
    uint16_t phnum = r.u16();
    if (!r.ok()) return kErrNotElf;
    if (machine != kEm386) return kErrNotX86;
    if (type != kEtExec && type != kEtDyn) return kErrNotExecutable;
    image.position_independent = type == kEtDyn;
    if (phentsize < kPhdrSize) return kErrNotExecutable;
    for (uint32_t i = 0; i < phnum; ++i) {
        bytes::ByteReader ph = r.at(phoff + static_cast<size_t>(i) * phentsize, kPhdrSize);
        uint32_t ptype = ph.u32();
        ph.u32();  // file offset
        uint32_t vaddr = ph.u32();
        ph.u32();  // physical address
        ph.u32();  // file size
        uint32_t memsz = ph.u32();
        uint32_t flags = ph.u32();
        if (!ph.ok()) return kErrNotExecutable;
        if (ptype == kPtLoad) image.segments.push_back({vaddr, memsz, (flags & kPfX) != 0});
        if (ptype == kPtDynamic) image.dynamic_vaddr = vaddr;
        if (ptype == kPtInterp) image.has_interpreter = true;
        if (ptype == kPtPhdr) image.phdr_vaddr = vaddr;
    }
    if (image.segments.empty()) return kErrNotExecutable;
    return kErrNone;
}

uint32_t ReadElfImage(const std::string &path, ElfImage &image) {
    // A FIFO or a device would block the open or the read: it is refused
    // without waiting, from the descriptor that was opened.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return ErrorFromErrno(errno);
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        int err = S_ISDIR(st.st_mode) ? EISDIR : 0;
        ::close(fd);
        return err != 0 ? ErrorFromErrno(err) : kErrNotRegularFile;
    }
    static thread_local uint8_t head[kMaxHeaders];
    ssize_t n = ::pread(fd, head, sizeof head, 0);
    int err = errno;
    ::close(fd);
    if (n < 0) return ErrorFromErrno(err);
    return ParseElfImage(head, static_cast<size_t>(n), image);
}

}  // namespace trelm
