// Turns the bytes a terminal sends into key and mouse records: named keys as
// Windows-style virtual keys with their modifiers, typed characters as code
// page 437 bytes, and SGR mouse reports as button states at a cell.
#pragma once
#include <cstdint>

enum TermMods : uint8_t { TermShift = 0x01, TermAlt = 0x02, TermCtrl = 0x04 };

// Virtual keys the decoder produces (the values of the Windows key codes).
enum TermVk : uint8_t {
    TermVkBack = 0x08, TermVkTab = 0x09, TermVkReturn = 0x0D, TermVkEscape = 0x1B,
    TermVkSpace = 0x20, TermVkPrior = 0x21, TermVkNext = 0x22, TermVkEnd = 0x23,
    TermVkHome = 0x24, TermVkLeft = 0x25, TermVkUp = 0x26, TermVkRight = 0x27,
    TermVkDown = 0x28, TermVkInsert = 0x2D, TermVkDelete = 0x2E, TermVkF1 = 0x70,
};

enum TermInputKind : uint8_t {
    TermInputKey,    // vk with mods (letters as 'A'..'Z' when Ctrl is held)
    TermInputChar,   // ch, a printable code page 437 byte; mods may hold Alt
    TermInputMouse,  // buttons after the report, at row, col
};

// Mouse button bits, as the ui keeps them.
enum TermButtons : uint8_t { TermLeft = 0x01, TermRight = 0x02, TermMiddle = 0x04 };

struct TermInput {
    TermInputKind kind;
    uint8_t mods;
    uint8_t vk;
    uint8_t ch;
    uint8_t buttons;
    uint8_t motion;  // 1: a report of movement only
    int row, col;
};

// How long a lone ESC waits for the rest of a sequence before it counts as
// the Escape key; an incomplete UTF-8 character waits as long, then is dropped.
constexpr int kTermEscapeWaitMs = 30;

struct TermDecoder {
    uint8_t buf[256];
    int len = 0;
    int64_t esc_since_ms = 0;   // arrival of the bytes at the front (a pending ESC or UTF-8 lead)
    int64_t last_feed_ms = 0;   // arrival of the newest bytes
    bool paste = false;        // inside a bracketed paste
    uint8_t buttons = 0;       // mouse buttons held, from the reports so far
};

// Adds bytes that arrived at now_ms (bytes beyond the buffer are dropped only
// when a sequence runs on absurdly long; typed keys never are).
void TermDecoderFeed(TermDecoder* d, const uint8_t* bytes, int n, int64_t now_ms);

// Takes the next complete record; false when more bytes are needed.
bool TermDecoderNext(TermDecoder* d, TermInput* out, int64_t now_ms);

// Milliseconds until a pending lone ESC becomes Escape, or an incomplete
// UTF-8 character is dropped; -1 when nothing waits.
int TermDecoderWaitMs(const TermDecoder* d, int64_t now_ms);

// The code page 437 byte showing a Unicode code point; 0 when none does.
uint8_t TermCp437FromUnicode(uint32_t cp);
// The Unicode code point that shows a code page 437 byte.
uint32_t TermUnicodeFromCp437(uint8_t ch);
