// Terminal input is outside input: whatever bytes arrive, in whatever
// pieces, the decoder takes them apart without reading out of bounds, keeps
// its buffer bounded and ends every sequence and character once the Escape
// wait is over.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "platform/terminal/term_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TermDecoder d;
    TermInput in;
    int64_t now = 0;
    size_t at = 0;
    while (at < size) {
        // Each piece: one byte of length and timing, then the bytes.
        size_t n = 1 + data[at] % 16;
        now += data[at] >> 4;
        ++at;
        if (n > size - at) n = size - at;
        TermDecoderFeed(&d, data + at, int(n), now);
        at += n;
        while (TermDecoderNext(&d, &in, now)) {
            if (in.kind == TermInputMouse && (in.row < 0 || in.col < 0)) std::abort();
        }
        if (d.len < 0 || d.len > int(sizeof d.buf)) std::abort();
    }
    // After the wait nothing incomplete stays pending: no ESC sequence, no
    // UTF-8 character, nothing. Each record takes at least one byte.
    now += kTermEscapeWaitMs;
    if (TermDecoderWaitMs(&d, now) > 0) std::abort();
    for (int i = 0; i <= int(sizeof d.buf) && TermDecoderNext(&d, &in, now); ++i) {}
    if (d.len != 0 || TermDecoderWaitMs(&d, now) != -1) std::abort();
    return 0;
}
