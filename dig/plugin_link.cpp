#include "dig/plugin_link.h"

#include <cstdlib>

#include "dig/text_copy.h"

namespace {

unsigned PutHex(uint32_t value, char *out) {
    static const char digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    char tmp[8];
    unsigned n = 0;
    do {
        tmp[n++] = digits[value % 16];
        value /= 16;
    } while (value != 0);
    for (unsigned i = 0; i < n; ++i) out[i] = tmp[n - 1 - i];
    return n;
}

// strtoul's rule: blanks skipped, then hexadecimal digits; returns where it stopped.
const char *ReadHex(const char *p, uint32_t *value) {
    while (*p == ' ' || *p == '\t') ++p;
    uint64_t v = 0;
    const char *start = p;
    for (;; ++p) {
        int d;
        if (*p >= '0' && *p <= '9') d = *p - '0';
        else if (*p >= 'a' && *p <= 'f') d = *p - 'a' + 10;
        else if (*p >= 'A' && *p <= 'F') d = *p - 'A' + 10;
        else break;
        v = v * 16 + static_cast<unsigned>(d);
        if (v > 0xffffffffull) return nullptr;  // too long for one half
    }
    if (p == start) return nullptr;
    *value = static_cast<uint32_t>(v);
    return p;
}

}  // namespace

unsigned BuildPluginCommandTail(uint32_t high, uint32_t low, char *buf, unsigned size) {
    char text[20];
    unsigned n = 0;
    text[n++] = ' ';
    n += PutHex(high, text + n);
    text[n++] = ' ';
    n += PutHex(low, text + n);
    return static_cast<unsigned>(text::CopyText(text, n, buf, size));
}

bool ParsePluginCommandTail(const char *tail, uint32_t *high, uint32_t *low) {
    if (tail == nullptr) return false;
    uint32_t h = 0, l = 0;
    const char *p = ReadHex(tail, &h);
    if (p == nullptr) return false;
    if (ReadHex(p, &l) == nullptr) return false;
    // The high half stands where the host's segment stood; on a host whose
    // addresses fit in 32 bits it is 0, so only the low half must be nonzero.
    if (l == 0) return false;
    *high = h;
    *low = l;
    return true;
}
