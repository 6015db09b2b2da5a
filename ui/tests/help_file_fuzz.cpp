// Any bytes as a help file: the index is read or refused, every lookup,
// type-ahead, name listing, bisection and line read ends inside the file.
// The file is served from memory through the reader's file hooks.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "ui/help_file.h"

namespace {

const uint8_t* g_data;
size_t g_size;
size_t g_pos;

HelpHandle MemOpen(const char*, int, int) { return 1; }
int MemClose(HelpHandle) { return 0; }
int MemRead(HelpHandle, size_t length, void* buffer) {
    size_t n = g_pos < g_size ? std::min(length, g_size - g_pos) : 0;
    std::memcpy(buffer, g_data + g_pos, n);
    g_pos += n;
    return int(n);
}
int32_t MemSeek(HelpHandle, int origin, int32_t offset) {
    int64_t base = origin == HelpSeekStart ? 0 : origin == HelpSeekCurrent ? int64_t(g_pos) : int64_t(g_size);
    int64_t at = base + offset;
    if (at < 0 || at > INT32_MAX) return -1;
    g_pos = size_t(at);
    return int32_t(at);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // An odd first byte puts an index signature in front, so that the
    // fuzzer spends its time inside the index rather than finding it.
    std::string file;
    if (size > 0 && (data[0] & 1)) {
        file.assign(reinterpret_cast<const char*>(helpfmt::kSignature), sizeof helpfmt::kSignature);
        file += char(1 + (data[0] >> 7));
        file += '\0';
        file.append(reinterpret_cast<const char*>(data + 1), size - 1);
        data = reinterpret_cast<const uint8_t*>(file.data());
        size = file.size();
    }
    g_data = data;
    g_size = size;
    g_pos = 0;
    helpFs = HelpFileHooks{MemOpen, MemClose, MemRead, MemSeek};
    HelpIndex* index = HelpIndexOpen(1);
    static const char* const kNames[] = {"", "a", "Topic 100", "zzzz", "TABLE OF CONTENTS", "\x1b\"q"};
    for (const char* name : kNames) {
        HelpIndexLookup(index, name);
        HelpIndexOrdinal(index, name);
        HelpBisectTopic(1, name);
    }
    if (index) {
        for (uint32_t i = 0; i < index->topics && i < 40; ++i)
            if (const char* n = HelpIndexNameAt(index, i)) {
                std::string copy = n;
                HelpIndexLookup(index, copy.c_str());
            }
        HelpIndexFree(index);
    }
    MemSeek(1, HelpSeekStart, 0);
    helpFiles.current = 1;
    for (int lines = 0; lines < 200 && HelpNextLine(); ++lines) {
        const char* end;
        if (HelpHeaderName(helpFiles.line, &end)) {
            int numbers[helpfmt::kHeaderNumbers];
            HelpHeaderNumbers(helpFiles.line, numbers);
        }
    }
    return 0;
}
