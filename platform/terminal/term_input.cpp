#include "platform/terminal/term_input.h"

#include <cstring>

namespace {

constexpr uint32_t kCp437[256] = {
#define CP437_ROW(base, ...) __VA_ARGS__,
#include "platform/terminal/cp437.def"
#undef CP437_ROW
};

struct FinalKey { uint8_t final, vk; };
constexpr FinalKey kFinals[] = {
#define TERM_FINAL(f, vk) {f, vk},
#define TERM_TILDE(n, vk)
#define TERM_LINUX(f, vk)
#include "platform/terminal/term_keys.def"
#undef TERM_FINAL
#undef TERM_TILDE
#undef TERM_LINUX
};
struct TildeKey { int n; uint8_t vk; };
constexpr TildeKey kTildes[] = {
#define TERM_FINAL(f, vk)
#define TERM_TILDE(n, vk) {n, vk},
#define TERM_LINUX(f, vk)
#include "platform/terminal/term_keys.def"
#undef TERM_FINAL
#undef TERM_TILDE
#undef TERM_LINUX
};
constexpr FinalKey kLinux[] = {
#define TERM_FINAL(f, vk)
#define TERM_TILDE(n, vk)
#define TERM_LINUX(f, vk) {f, vk},
#include "platform/terminal/term_keys.def"
#undef TERM_FINAL
#undef TERM_TILDE
#undef TERM_LINUX
};

enum Parse { Done, NeedMore, Drop };

TermInput Key(uint8_t vk, uint8_t mods) {
    TermInput in{};
    in.kind = TermInputKey;
    in.vk = vk;
    in.mods = mods;
    return in;
}

TermInput Char(uint8_t ch, uint8_t mods) {
    TermInput in{};
    in.kind = TermInputChar;
    in.ch = ch;
    in.mods = mods;
    return in;
}

uint8_t ModsFromParam(int m) {
    if (m < 2) return 0;
    int bits = m - 1;
    uint8_t mods = 0;
    if (bits & 1) mods |= TermShift;
    if (bits & 2) mods |= TermAlt;
    if (bits & 4) mods |= TermCtrl;
    return mods;
}

// A single byte below 80h, or the control keys; Alt comes from an ESC prefix.
Parse PlainByte(uint8_t b, uint8_t alt, TermInput* out) {
    switch (b) {
    case 0x7F: case 0x08: *out = Key(TermVkBack, alt); return Done;
    case 0x09: *out = Key(TermVkTab, alt); return Done;
    case 0x0D: *out = Key(TermVkReturn, alt); return Done;
    case 0x0A: *out = Key(TermVkReturn, uint8_t(alt | TermCtrl)); return Done;
    case 0x1B: *out = Key(TermVkEscape, alt); return Done;
    case 0x00: *out = Key(TermVkSpace, uint8_t(alt | TermCtrl)); return Done;
    default: break;
    }
    if (b >= 0x01 && b <= 0x1A) { *out = Key(uint8_t('A' + b - 1), uint8_t(alt | TermCtrl)); return Done; }
    if (b < 0x20) return Drop;
    *out = Char(b, alt);
    return Done;
}

// UTF-8 at p (n bytes available): the character as its code page 437 byte.
Parse Utf8(const uint8_t* p, int n, int* used, uint8_t alt, TermInput* out) {
    uint8_t b = p[0];
    int len = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
    if (len == 1 || b >= 0xF8) { *used = 1; return Drop; }
    // A byte that cannot continue the character ends it at once: the key
    // behind a broken lead byte is not held back until the next one.
    for (int i = 1; i < len && i < n; ++i)
        if ((p[i] & 0xC0) != 0x80) { *used = i; return Drop; }
    if (n < len) return NeedMore;
    uint32_t cp = b & (0x7F >> len);
    for (int i = 1; i < len; ++i) cp = cp << 6 | (p[i] & 0x3F);
    *used = len;
    uint8_t ch = TermCp437FromUnicode(cp);
    if (ch < 0x20 && ch != 0) {
        // A glyph of the control range still types as that character.
        *out = Char(ch, alt);
        return Done;
    }
    if (ch == 0) return Drop;
    *out = Char(ch, alt);
    return Done;
}

// "CSI < b ; x ; y M|m": an SGR mouse report.
Parse Mouse(TermDecoder* d, const int* params, int count, uint8_t final, TermInput* out) {
    if (count < 3) return Drop;
    int b = params[0];
    if (b & 64) return Drop;  // wheel: no ui event stands for it
    uint8_t bit = 0;
    switch (b & 3) {
    case 0: bit = TermLeft; break;
    case 1: bit = TermMiddle; break;
    case 2: bit = TermRight; break;
    default: break;
    }
    TermInput in{};
    in.kind = TermInputMouse;
    in.motion = (b & 32) ? 1 : 0;
    if (!in.motion) {
        if (final == 'M') d->buttons |= bit;
        else d->buttons &= uint8_t(~bit);
    }
    in.buttons = d->buttons;
    in.col = params[1] > 0 ? params[1] - 1 : 0;
    in.row = params[2] > 0 ? params[2] - 1 : 0;
    if (b & 4) in.mods |= TermShift;
    if (b & 8) in.mods |= TermAlt;
    if (b & 16) in.mods |= TermCtrl;
    *out = in;
    return Done;
}

// p starts after "ESC [". Parses one control sequence.
Parse Csi(TermDecoder* d, const uint8_t* p, int n, int* used, uint8_t alt, TermInput* out) {
    if (n < 1) return NeedMore;
    if (p[0] == '[') {  // the console's "CSI [ A".."E"
        if (n < 2) return NeedMore;
        *used = 2;
        for (const FinalKey& k : kLinux)
            if (k.final == p[1]) { *out = Key(k.vk, alt); return Done; }
        return Drop;
    }
    int params[8] = {0};
    int count = 0;
    bool any = false;
    char private_mark = 0;
    int i = 0;
    for (;; ++i) {
        if (i >= n) return NeedMore;
        uint8_t c = p[i];
        if (c >= '0' && c <= '9') {
            if (count < 8 && params[count] < 100000) params[count] = params[count] * 10 + (c - '0');
            any = true;
        } else if (c == ';') {
            if (count < 7) ++count;
            any = true;
        } else if (c >= 0x3C && c <= 0x3F) {
            private_mark = char(c);
        } else if (c >= 0x20 && c <= 0x2F) {
            // intermediate bytes: no key uses them
        } else if (c >= 0x40 && c <= 0x7E) {
            break;
        } else {
            *used = i;  // a stray control byte ends a broken sequence
            return Drop;
        }
    }
    *used = i + 1;
    if (any) ++count;
    uint8_t final = p[i];
    if (private_mark == '<' && (final == 'M' || final == 'm')) return Mouse(d, params, count, final, out);
    if (private_mark) return Drop;
    uint8_t mods = uint8_t(alt | (count >= 2 ? ModsFromParam(params[1]) : 0));
    if (final == 'Z') { *out = Key(TermVkTab, uint8_t(mods | TermShift)); return Done; }
    if (final == '~') {
        if (params[0] == 200) { d->paste = true; return Drop; }
        if (params[0] == 201) { d->paste = false; return Drop; }
        for (const TildeKey& k : kTildes)
            if (k.n == params[0]) { *out = Key(k.vk, mods); return Done; }
        return Drop;
    }
    for (const FinalKey& k : kFinals)
        if (k.final == final) {
            if (k.vk == 0x0C) return Drop;
            *out = Key(k.vk, mods);
            return Done;
        }
    return Drop;
}

// p starts after "ESC O".
Parse Ss3(const uint8_t* p, int n, int* used, uint8_t alt, TermInput* out) {
    if (n < 1) return NeedMore;
    *used = 1;
    for (const FinalKey& k : kFinals)
        if (k.final == p[0] && k.vk != 0x0C) { *out = Key(k.vk, alt); return Done; }
    return Drop;
}

// One record from the front of the buffer.
Parse One(TermDecoder* d, int* used, TermInput* out, bool esc_timed_out) {
    const uint8_t* p = d->buf;
    int n = d->len;
    if (d->paste) {
        // Pasted text is typed text; only the end marker is a sequence.
        static const uint8_t kEnd[] = {0x1B, '[', '2', '0', '1', '~'};
        if (p[0] == 0x1B) {
            int k = n < 6 ? n : 6;
            if (std::memcmp(p, kEnd, size_t(k)) == 0) {
                if (n < 6) return NeedMore;
                *used = 6;
                d->paste = false;
                return Drop;
            }
            *used = 1;
            return Drop;
        }
        if (p[0] == 0x0A) { *used = 1; *out = Key(TermVkReturn, 0); return Done; }
        if (p[0] >= 0x80) return Utf8(p, n, used, 0, out);
        *used = 1;
        if (p[0] < 0x20 && p[0] != 0x09 && p[0] != 0x0D) return Drop;
        return PlainByte(p[0], 0, out);
    }
    if (p[0] != 0x1B) {
        if (p[0] >= 0x80) return Utf8(p, n, used, 0, out);
        *used = 1;
        return PlainByte(p[0], 0, out);
    }
    if (n == 1) {
        if (!esc_timed_out) return NeedMore;
        *used = 1;
        *out = Key(TermVkEscape, 0);
        return Done;
    }
    int sub = 0;
    Parse r;
    if (p[1] == '[') {
        r = Csi(d, p + 2, n - 2, &sub, 0, out);
        if (r == NeedMore && esc_timed_out) { *used = n; return Drop; }
        *used = 2 + sub;
        return r;
    }
    if (p[1] == 'O') {
        r = Ss3(p + 2, n - 2, &sub, 0, out);
        if (r == NeedMore && esc_timed_out) { *used = 2; *out = Char('O', TermAlt); return Done; }
        *used = 2 + sub;
        return r;
    }
    if (p[1] == 0x1B) {
        // ESC before a sequence or before ESC: the key with Alt.
        if (n == 2) {
            if (!esc_timed_out) return NeedMore;
            *used = 2;
            *out = Key(TermVkEscape, TermAlt);
            return Done;
        }
        if (p[2] == '[' || p[2] == 'O') {
            if (p[2] == '[') r = Csi(d, p + 3, n - 3, &sub, TermAlt, out);
            else r = Ss3(p + 3, n - 3, &sub, TermAlt, out);
            if (r == NeedMore && esc_timed_out) { *used = n; return Drop; }
            *used = 3 + sub;
            return r;
        }
        *used = 2;
        *out = Key(TermVkEscape, TermAlt);
        return Done;
    }
    if (p[1] >= 0x80) {
        r = Utf8(p + 1, n - 1, &sub, TermAlt, out);
        *used = 1 + sub;
        return r;
    }
    *used = 2;
    return PlainByte(p[1], TermAlt, out);
}

}  // namespace

void TermDecoderFeed(TermDecoder* d, const uint8_t* bytes, int n, int64_t now_ms) {
    if (n <= 0) return;
    if (d->len == 0) d->esc_since_ms = now_ms;
    d->last_feed_ms = now_ms;
    int room = int(sizeof d->buf) - d->len;
    if (n > room) n = room;  // the caller feeds at most what Next drains
    std::memcpy(d->buf + d->len, bytes, size_t(n));
    d->len += n;
}

bool TermDecoderNext(TermDecoder* d, TermInput* out, int64_t now_ms) {
    while (d->len > 0) {
        bool waited = now_ms - d->esc_since_ms >= kTermEscapeWaitMs;
        bool timed_out = d->buf[0] == 0x1B && waited;
        int used = 0;
        Parse r = One(d, &used, out, timed_out);
        if (r == NeedMore) {
            if (timed_out && !d->paste) {
                // The rest of an ESC sequence never came: the ESC was a key.
                *out = Key(TermVkEscape, 0);
                r = Done;
                used = 1;
            } else if (waited) {
                // The rest of a UTF-8 character (or of a paste's end marker)
                // never came: the byte is dropped, as a broken one is.
                r = Drop;
                used = 1;
            } else if (d->len == int(sizeof d->buf)) {
                used = 1;  // hopeless: drop a byte
            } else {
                return false;
            }
        }
        if (used <= 0) used = 1;
        if (used > d->len) used = d->len;
        std::memmove(d->buf, d->buf + used, size_t(d->len - used));
        d->len -= used;
        // What is left arrived no later than the newest bytes.
        if (d->len > 0) d->esc_since_ms = d->last_feed_ms;
        if (r == Done) return true;
    }
    return false;
}

int TermDecoderWaitMs(const TermDecoder* d, int64_t now_ms) {
    if (d->len == 0) return -1;
    int64_t left = d->esc_since_ms + kTermEscapeWaitMs - now_ms;
    return left < 0 ? 0 : int(left);
}

uint8_t TermCp437FromUnicode(uint32_t cp) {
    if (cp >= 0x20 && cp < 0x7F) return uint8_t(cp);
    for (int i = 1; i < 256; ++i)
        if (kCp437[i] == cp && i != 0xFF) return uint8_t(i);
    if (cp == 0xA0) return 0xFF;
    return 0;
}

uint32_t TermUnicodeFromCp437(uint8_t ch) { return kCp437[ch]; }
