// Any bytes as the headers of a program file: the link-address and symbol
// lookups stay inside them.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/sampler/program_image.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 4) return 0;
    std::vector<uint8_t> header(data + 4, data + size);
    sampler_device::CodeMapping m;
    m.start = 0x56556000;
    m.end = 0x56560000;
    m.file_offset = static_cast<uint32_t>(data[0] | data[1] << 8 | data[2] << 16 | data[3] << 24);
    uint32_t vaddr = 0;
    uint16_t number = 0;
    sampler_device::LinkAddressOfMapping(header, m, vaddr, number);
    sampler_device::FindDynamicSymbolIn(header, "_dl_debug_state", vaddr);
    return 0;
}
