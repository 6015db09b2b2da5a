// Any bytes as a sample file: the checker reports problems, never reads past the end.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "sampler/sample_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std::vector<uint8_t> file(data, data + size);
    CheckSampleFile(file, true);
    CheckSampleFile(file, false);
    return 0;
}
