// libFuzzer target: the ELF header reader over arbitrary bytes.
#include <cstddef>
#include <cstdint>

#include "platform/trelm/elf_image.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    trelm::ElfImage image;
    trelm::ParseElfImage(data, size, image);
    return 0;
}
