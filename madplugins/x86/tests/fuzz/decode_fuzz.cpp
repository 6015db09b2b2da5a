// libFuzzer target: program memory is outside input. Decodes, formats and
// steps back over arbitrary bytes in both code sizes.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "madplugins/x86/disasm_ops.h"
#include "madplugins/x86/x86_decode.h"

namespace {
const uint8_t *gData;
size_t gSize;
// A request that runs past the end is cut to what is left: with gSize 10, offset 8 and len 4 it
// copies and returns 2 bytes.
unsigned Read(void *, const AddressRecord &a, unsigned len, void *out) {
    if (a.offset >= gSize) return 0;
    size_t n = len < gSize - a.offset ? len : gSize - a.offset;
    std::memcpy(out, gData + a.offset, n);
    return static_cast<unsigned>(n);
}
uint8_t Class(void *, const AddressRecord &a) { return a.segment & 1; }
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    // The initialiser of a local static runs once per process, so startup and the seam belong to
    // the first input; later ones change just gData and gSize.
    static bool ready = [] {
        x86::DisasmStartup();
        x86::HostSeam s = x86::GetHostSeam();
        s.ReadMem = Read;
        s.AddrClass = Class;
        x86::SetHostSeam(s);
        return true;
    }();
    (void)ready;
    gData = data;
    gSize = size;
    for (uint16_t seg : {0, 1}) {
        AddressRecord a{0, seg, 0};
        DisasmData d{};
        d.Radix = 16;
        char text[96];
        while (a.offset < size) {
            // The loop has no step of its own: Disassemble moves a.offset, and a failure or a size
            // of 0 ends the loop instead of repeating it.
            if (x86::Disassemble(&d, &a, 0) != 0 || d.Ins.Size == 0) break;
            x86::FormatText(&d, 3, x86::kFormatSizes | x86::kFormatInside | 3, text, sizeof text);
        }
        AddressRecord back{static_cast<uint32_t>(size), seg, 0};
        x86::StepBack(&back);
    }
    return 0;
}
