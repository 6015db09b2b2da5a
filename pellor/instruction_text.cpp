// The text of one instruction for the assembly view: its address, the
// instruction's bytes when a count of them is set, and the instruction as
// the architecture plug-in formats it from the code on disk.
#include <cstdio>
#include <cstring>
#include <vector>

#include "hosting/mad_manager.h"
#include "pellor/executable.h"

uint16_t g_instruction_bytes_shown = 0;

namespace {

constexpr uint16_t kMnemonicAndOperands = 3;
constexpr uint16_t kHexRadix = 16;
constexpr size_t kGap = 2;
constexpr size_t kByteText = 3;  // two digits and a blank

// Appends text at *at without going beyond width characters.
void Append(char *buf, size_t width, size_t &at, const char *text) {
    size_t n = std::strlen(text);
    if (n > width - at) n = width - at;
    std::memcpy(buf + at, text, n);
    at += n;
    buf[at] = '\0';
}

void AppendBlanks(char *buf, size_t width, size_t &at, size_t n) {
    while (n-- > 0 && at < width) buf[at++] = ' ';
    buf[at] = '\0';
}

}  // namespace

size_t InstructionText(const AddressRecord &address, char *buf, size_t width) {
    if (width == 0) return 0;
    buf[0] = '\0';
    std::vector<uint8_t> dd(MADDisasmDataSize() + 1u);
    AddressRecord at = address;
    bool decoded = MADDisasm(dd.data(), &at, 0) == 0;
    size_t length = 0;
    char text[64];
    HexAddressText(address, text, sizeof text);
    Append(buf, width, length, text);
    AppendBlanks(buf, width, length, kGap);
    if (g_instruction_bytes_shown != 0) {
        uint16_t size = decoded ? MADDisasmInsSize(dd.data()) : 0;
        std::vector<uint8_t> code(size);
        uint16_t got = ReadCodeBytes(address, size, code.data());
        for (uint16_t i = 0; i < got && i < g_instruction_bytes_shown; ++i) {
            std::snprintf(text, sizeof text, "%02x ", code[i]);
            Append(buf, width, length, text);
        }
        size_t shown = got < g_instruction_bytes_shown ? got : g_instruction_bytes_shown;
        AppendBlanks(buf, width, length, (g_instruction_bytes_shown - shown) * kByteText);
        AppendBlanks(buf, width, length, kGap);
    }
    if (decoded && length < width) {
        std::vector<char> rest(width - length + 1);
        MADDisasmFormat(dd.data(), kMnemonicAndOperands, kHexRadix, rest.data(), static_cast<uint16_t>(rest.size()));
        Append(buf, width, length, rest.data());
    }
    return length;
}
