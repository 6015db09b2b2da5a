// libFuzzer: any bytes as a file for the CodeView reader, then the common
// queries on whatever loaded.
#include <cstddef>
#include <cstdint>

#include "dipplugins/tests/nebbin_exercise.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    nbexercise::LoadAndAsk(std::vector<uint8_t>(data, data + size));
    return 0;
}
