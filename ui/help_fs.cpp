// The help reader's file hooks over the host's files: small handles to
// stdio streams, so that the reader sees the 16-bit handles it keeps.
#include <cstdio>

#include "ui/help_file.h"

namespace {

// The handle is the slot's index plus one, so open streams have handles 1 to 32 and 0 stays free
// for a file not opened yet.
constexpr int kSlots = 32;
std::FILE* g_files[kSlots];

std::FILE* Stream(HelpHandle h) { return h >= 1 && h <= kSlots ? g_files[h - 1] : nullptr; }

HelpHandle HostOpen(const char* name, int mode, int extra) {
    if (mode != kHelpOpenRead || extra != 0 || !name) return kHelpOpenFailed;
    // The first empty slot is taken. A failed fopen leaves null there, so the slot stays free;
    // with all 32 in use the open fails.
    for (int i = 0; i < kSlots; ++i) {
        if (g_files[i]) continue;
        g_files[i] = std::fopen(name, "rb");
        return g_files[i] ? HelpHandle(i + 1) : kHelpOpenFailed;
    }
    return kHelpOpenFailed;
}

int HostClose(HelpHandle h) {
    if (std::FILE* f = Stream(h)) {
        std::fclose(f);
        g_files[h - 1] = nullptr;
    }
    return 0;
}

int HostRead(HelpHandle h, size_t length, void* buffer) {
    std::FILE* f = Stream(h);
    if (!f) return -1;
    size_t n = std::fread(buffer, 1, length, f);
    // A short count is no failure, just the end of the file; -1 needs the stream's error flag.
    return std::ferror(f) ? -1 : int(n);
}

int32_t HostSeek(HelpHandle h, int origin, int32_t offset) {
    std::FILE* f = Stream(h);
    static const int kWhence[] = {SEEK_SET, SEEK_CUR, SEEK_END};
    if (!f || origin < 0 || origin > 2) return -1;
    if (std::fseek(f, offset, kWhence[origin]) != 0) return -1;
    long at = std::ftell(f);
    return at < 0 || at > INT32_MAX ? -1 : int32_t(at);
}

}  // namespace

const HelpFileHooks kHelpHostFiles = {HostOpen, HostClose, HostRead, HostSeek};
HelpFileHooks helpFs = kHelpHostFiles;

int32_t HelpFsTell(HelpHandle handle) { return helpFs.seek(handle, HelpSeekCurrent, 0); }
// The file is left at its end, so a caller has to seek before it reads on.
int32_t HelpFsLength(HelpHandle handle) { return helpFs.seek(handle, HelpSeekEnd, 0); }

bool HelpFsExists(const char* name) {
    HelpHandle h = helpFs.open(name, kHelpOpenRead, 0);
    if (h == kHelpOpenFailed) return false;
    helpFs.close(h);
    return true;
}
