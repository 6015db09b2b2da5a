// Any bytes as a bitmap resource: what the check takes, every pixel of it
// is read, and nothing is read outside the bytes.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/wl/wl_dib.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    // A copy of exactly that size, so a read past it is caught.
    std::vector<uint8_t> bytes(data, data + size);
    dib::Layout l;
    if (!dib::Check(bytes.data(), bytes.size(), &l, nullptr)) return 0;
    static volatile uint32_t sink;
    for (int y = 0; y < l.height; ++y)
        for (int x = 0; x < l.width; ++x) sink = dib::Pixel(bytes.data(), l, x, y);
    return 0;
}
