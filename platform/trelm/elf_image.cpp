/*
 * Reads the headers at the start of an ELF file and collects the entry point, the loadable
 * segments and a few addresses from the program headers. ReadElfImage opens the file and reads its
 * head into a buffer; ParseElfImage works on bytes in memory and accepts 32-bit little-endian x86
 * files of the executable or shared-object type. Both answer an error code, kErrNone on success.
 */
#include "platform/trelm/elf_image.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "dig/elf_headers.h"
#include "platform/trelm/errors.h"

namespace trelm {

namespace {

constexpr size_t kMaxHeaders = 64 * 1024;  // header and program headers must lie in here

}  // namespace

// Clears image first and fills it while checking, so after an error it may be half filled: use it
// only on kErrNone.
uint32_t ParseElfImage(const uint8_t *data, size_t size, ElfImage &image) {
    image = ElfImage{};
    elf::FileHeader h;
    bool complete = elf::ReadFileHeader(data, size, h);
    if (!h.is_elf) return kErrNotElf;
    if (h.elf_class == elf::kClass64) return kErr64Bit;
    if (h.elf_class != elf::kClass32 || h.data_order != elf::kData2Lsb) return kErrNotX86;
    // Tested after class and byte order, so that a 64-bit file is reported as such even when
    // ReadFileHeader returned false.
    if (!complete) return kErrNotElf;
    if (h.machine != elf::kMachine386) return kErrNotX86;
    if (h.type != elf::kTypeExec && h.type != elf::kTypeDyn) return kErrNotExecutable;
    image.entry = h.entry;
    image.position_independent = h.type == elf::kTypeDyn;
    if (h.phentsize < elf::kProgramHeaderSize) return kErrNotExecutable;
    for (uint32_t i = 0; i < h.phnum; ++i) {
        elf::ProgramHeader ph;
        if (!elf::ReadProgramHeader(data, size, h, i, ph)) return kErrNotExecutable;
        if (ph.type == elf::kSegmentLoad)
            image.segments.push_back({ph.vaddr, ph.memsz, (ph.flags & elf::kSegmentExecute) != 0});
        if (ph.type == elf::kSegmentDynamic) image.dynamic_vaddr = ph.vaddr;
        if (ph.type == elf::kSegmentInterp) image.has_interpreter = true;
        if (ph.type == elf::kSegmentPhdr) image.phdr_vaddr = ph.vaddr;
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
        // If fstat failed, st is still zeroed and the answer is kErrNotRegularFile.
        int err = S_ISDIR(st.st_mode) ? EISDIR : 0;
        ::close(fd);
        return err != 0 ? ErrorFromErrno(err) : kErrNotRegularFile;
    }
    // Static because 64 KB is a lot for a stack, and one per thread so that parallel calls do not
    // share it.
    static thread_local uint8_t head[kMaxHeaders];
    ssize_t n = ::pread(fd, head, sizeof head, 0);
    // Saved before close, which may change errno.
    int err = errno;
    ::close(fd);
    if (n < 0) return ErrorFromErrno(err);
    return ParseElfImage(head, static_cast<size_t>(n), image);
}

}  // namespace trelm
