// The bounded message formatter and its small text helpers.
#include "dravik/h/format.h"

#include <cstring>

#include "dig/address.h"
#include "dravik/h/errors.h"
#include "dravik/h/file_layer.h"
#include "dravik/h/scanner.h"

namespace {

// Expands a format string with typed arguments into a buffer of fixed size, cutting what does not
// fit and ending the text with a zero. FormatStringV walks the format and sends its output through
// an Out cursor, which holds the bound for the helpers. Error words, addresses and symbols go
// through the hooks in g_conversions, shared by all callers; the first two have defaults here,
// while a symbol prints nothing until its hook is set.
FormatConversions g_conversions{};

// An output cursor that never passes the last byte kept for the zero.
struct Out {
    char *pos;
    // Writers keep pos at or below last, so the final zero has a place even after the text was
    // cut.
    char *last;  // where the terminating zero goes at the latest

    void put(char c) {
        if (pos < last) *pos++ = c;
    }
    void put(const char *text, size_t n) {
        // An empty piece may come with a null pointer, which must not reach memcpy.
        if (n == 0) return;
        size_t room = static_cast<size_t>(last - pos);
        if (n > room) n = room;
        std::memcpy(pos, text, n);
        pos += n;
    }
    // Counts the byte for the zero as well: a fresh buffer of 8 gives 8 here, though 7 characters
    // fit.
    size_t room() const { return static_cast<size_t>(last - pos) + 1; }
};

void PutUnsigned(Out &out, uint64_t v) {
    // The largest 64-bit value has 20 digits. They are produced lowest first and written out in
    // reverse.
    char digits[24];
    int n = 0;
    do {
        digits[n++] = static_cast<char>('0' + v % 10);
        v /= 10;
    } while (v != 0);
    while (n > 0) out.put(digits[--n]);
}

void PutSigned(Out &out, int64_t v) {
    if (v < 0) {
        out.put('-');
        // Negating v + 1 avoids overflow for the smallest 64-bit value, which has no positive
        // counterpart; -5 becomes 4, then 5.
        PutUnsigned(out, static_cast<uint64_t>(-(v + 1)) + 1);
    } else {
        PutUnsigned(out, static_cast<uint64_t>(v));
    }
}

void PutHex8(Out &out, uint32_t v) {
    static const char kHex[] = "0123456789ABCDEF";
    for (int shift = 28; shift >= 0; shift -= 4) out.put(kHex[(v >> shift) & 0xF]);
}

uint64_t AsUnsigned(const FormatArg &a) {
    switch (a.kind) {
        case FormatArg::Kind::Signed: return static_cast<uint64_t>(a.s);
        case FormatArg::Kind::Unsigned: return a.u;
        case FormatArg::Kind::Error: return a.error;
        default: return 0;
    }
}

CountedChars AsCounted(const FormatArg &a) {
    if (a.kind == FormatArg::Kind::Counted) return a.counted.text != nullptr ? a.counted : CountedChars{};
    if (a.kind == FormatArg::Kind::Text && a.text != nullptr) return {a.text, std::strlen(a.text)};
    return {};
}

// Lets a conversion hook write straight into the output.
template <class Convert>
void PutConverted(Out &out, Convert convert) {
    size_t n = convert(out.pos, out.room());
    // A hook may report more than it could store, so the cursor moves by at most the room before
    // the final zero.
    size_t room = static_cast<size_t>(out.last - out.pos);
    out.pos += n < room ? n : room;
}

size_t DefaultAddressText(char, const AddressRecord &a, char *buffer, size_t size) {
    // The size must be at least 1. Segment 0x23 with offset 0x1000 gives "0023:00001000".
    Out out{buffer, buffer + size - 1};
    static const char kHex[] = "0123456789ABCDEF";
    for (int shift = 12; shift >= 0; shift -= 4) out.put(kHex[(a.segment >> shift) & 0xF]);
    out.put(':');
    PutHex8(out, a.offset);
    *out.pos = '\0';
    return static_cast<size_t>(out.pos - buffer);
}

size_t DefaultErrorText(uint16_t word, char *buffer, size_t size) {
    // ErrorWordText returns the end of its text, and the hook form wants a length.
    return static_cast<size_t>(ErrorWordText(word, buffer, size) - buffer);
}

}  // namespace

FormatConversions &FormatConversionHooks() { return g_conversions; }

char *FormatStringV(char *buffer, size_t size, const char *format, const FormatArg *args, size_t count) {
    if (buffer == nullptr || size == 0) return buffer;
    Out out{buffer, buffer + size - 1};
    size_t next = 0;
    // Stands in when the arguments run out: numbers print as 0, and texts, addresses and symbols
    // print nothing.
    static const FormatArg kMissing(0);
    auto take = [&]() -> const FormatArg & { return next < count ? args[next++] : kMissing; };
    for (const char *f = format != nullptr ? format : ""; *f != '\0'; f++) {
        if (*f != '%') {
            out.put(*f);
            continue;
        }
        char d = *++f;
        if (d == '\0') {  // a lone '%' at the end stays as it is
            out.put('%');
            break;
        }
        switch (d) {
            case '%': out.put('%'); break;
            case 'c': out.put(static_cast<char>(AsUnsigned(take()))); break;
            case 's':
            case 't': {
                CountedChars c = AsCounted(take());
                out.put(c.text, c.length);
                break;
            }
            // Just the low 16 bits count, taken as signed: 65535 prints as -1. The 'u' directive
            // cuts to 16 bits too, so 70000 prints as 4464; 'U' keeps 32.
            case 'd': PutSigned(out, static_cast<int16_t>(AsUnsigned(take()))); break;
            case 'u': PutUnsigned(out, static_cast<uint16_t>(AsUnsigned(take()))); break;
            case 'U': PutUnsigned(out, static_cast<uint32_t>(AsUnsigned(take()))); break;
            case 'o': {
                int32_t v = static_cast<int32_t>(AsUnsigned(take()));
                out.put(v < 0 ? '-' : '+');
                // The second argument is the address just past the buffer, since last itself still
                // belongs to it.
                out.pos = AppendHexPrefix(out.pos, out.last + 1);
                // Subtracting in unsigned arithmetic also handles the smallest 32-bit value. An
                // argument of -16 gives a minus, the hex prefix and 00000010.
                PutHex8(out, v < 0 ? 0u - static_cast<uint32_t>(v) : static_cast<uint32_t>(v));
                break;
            }
            case 'e': {
                uint16_t word = static_cast<uint16_t>(AsUnsigned(take()));
                auto text = g_conversions.ErrorText != nullptr ? g_conversions.ErrorText : DefaultErrorText;
                PutConverted(out, [&](char *p, size_t room) { return text(word, p, room); });
                break;
            }
            case 'A':
            case 'a':
            case 'l':
            case 'p': {
                // The argument is taken before its kind is checked, so a mismatch prints nothing
                // but later directives still get their own arguments.
                const FormatArg &a = take();
                if (a.kind != FormatArg::Kind::Address || a.address == nullptr) break;
                auto text = g_conversions.AddressText != nullptr ? g_conversions.AddressText : DefaultAddressText;
                // The directive letter is passed on, so the hook can tell the four address forms
                // apart; the default ignores it.
                PutConverted(out, [&](char *p, size_t room) { return text(d, *a.address, p, room < 513 ? room : 513); });
                break;
            }
            case 'S': {
                const FormatArg &a = take();
                if (a.kind != FormatArg::Kind::Symbol || g_conversions.SymbolName == nullptr) break;
                PutConverted(out, [&](char *p, size_t room) {
                    return g_conversions.SymbolName(a.symbol, p, room < 513 ? room : 513);
                });
                break;
            }
            default: break;  // an unknown directive is dropped with its '%'
        }
    }
    *out.pos = '\0';
    return out.pos;
}

char *StrCopyEnd(const char *source, char *target) {
    if (source == nullptr || target == nullptr) return nullptr;
    size_t n = std::strlen(source);
    // Copies the zero too, with no bound: the target must have room and must not overlap the
    // source. The returned pointer is at that zero, ready for the next piece.
    std::memcpy(target, source, n + 1);
    return target + n;
}

char *StrCopyEndBounded(const char *source, char *target, const char *target_end) {
    if (source == nullptr || target == nullptr || target >= target_end) return nullptr;
    // target_end lies one past the buffer, so the last byte is kept for the zero: "abcdef" into 4
    // bytes gives "abc" and returns target + 3.
    Out out{target, const_cast<char *>(target_end) - 1};
    out.put(source, std::strlen(source));
    *out.pos = '\0';
    return out.pos;
}

char *TrimTrailingBlanks(char *text) {
    // Spaces alone are trimmed, not tabs, and a text of nothing but spaces becomes empty.
    char *end = text + std::strlen(text);
    while (end > text && end[-1] == ' ') end--;
    *end = '\0';
    return end;
}
