/*
 * Feeds raw terminal bytes to a TermDecoder and checks the keys, characters and mouse events it
 * hands back. Feeding and taking are separate calls, and the test passes the time in milliseconds
 * to both, so waits for unfinished sequences are tested without sleeping. The key table, mouse and
 * paste tests go through one helper that drains the decoder twice. The tests of waiting and of
 * split input drive the decoder directly, because there the moment of each call matters.
 */
#include "platform/terminal/term_input.h"

#include <gtest/gtest.h>

#include <cstring>

#include <string>
#include <vector>

namespace {

// The first drain runs at time 0, the moment of the feed, and yields what can be decided at once.
// The second runs at later_ms, by which time a held-back ESC must have timed out, so later_ms may
// not be shorter than kTermEscapeWaitMs.
std::vector<TermInput> Decode(const std::string& bytes, int64_t later_ms = 100) {
    TermDecoder d;
    TermDecoderFeed(&d, reinterpret_cast<const uint8_t*>(bytes.data()), int(bytes.size()), 0);
    std::vector<TermInput> out;
    TermInput in;
    while (TermDecoderNext(&d, &in, 0)) out.push_back(in);
    while (TermDecoderNext(&d, &in, later_ms)) out.push_back(in);
    return out;
}

// vk_or_ch is compared with vk for a key and with ch for a character. The bytes end at the first
// NUL, so a row cannot test a zero byte.
struct KeyCase { const char* bytes; TermInputKind kind; uint8_t vk_or_ch; uint8_t mods; };

// The sequences tmux and xterm send for the keys the debugger binds.
TEST(TermInput, KeySequences) {
    // In the xterm forms the number after the semicolon is one more than the modifier bits (Shift
    // 1, Alt 2, Ctrl 4): "1;5D" gives 5 - 1 = 4, Ctrl with Left.
    const KeyCase cases[] = {
        {"\x1b[Z", TermInputKey, TermVkTab, TermShift},
        {"\x1b[1;2H", TermInputKey, TermVkHome, TermShift},
        {"\x1bOP", TermInputKey, TermVkF1, 0},
        {"\x1b[1;5D", TermInputKey, TermVkLeft, TermCtrl},
        {"\x1bx", TermInputChar, 'x', TermAlt},
        {"\x1b[2~", TermInputKey, TermVkInsert, 0},
        {"\x1b[1~", TermInputKey, TermVkHome, 0},
        {"\x1b[4~", TermInputKey, TermVkEnd, 0},
        {"\x1b[15;5~", TermInputKey, 0x74, TermCtrl},
        {"\x1b[1;2R", TermInputKey, 0x72, TermShift},
        {"\x1b[24~", TermInputKey, 0x7B, 0},
        {"\x1b[[A", TermInputKey, TermVkF1, 0},
        {"\x1b[3;3~", TermInputKey, TermVkDelete, TermAlt},
        {"\x1b\x1b[A", TermInputKey, TermVkUp, TermAlt},
        {"\x1b ", TermInputChar, ' ', TermAlt},
        {"\x7f", TermInputKey, TermVkBack, 0},
        {"\x08", TermInputKey, TermVkBack, 0},
        {"\r", TermInputKey, TermVkReturn, 0},
        {"\n", TermInputKey, TermVkReturn, TermCtrl},
        {"\x03", TermInputKey, 'C', TermCtrl},
        {"\t", TermInputKey, TermVkTab, 0},
        {"A", TermInputChar, 'A', 0},
        {"\xc3\xa9", TermInputChar, 0x82, 0},       // é
        {"\xe2\x94\x80", TermInputChar, 0xC4, 0},   // ─
        {"\x1b", TermInputKey, TermVkEscape, 0},
    };
    for (const KeyCase& c : cases) {
        std::vector<TermInput> got = Decode(c.bytes);
        // Stops the test before got[0] is read from an empty vector. Printing from the second byte
        // keeps a leading ESC out of the failure message.
        ASSERT_EQ(got.size(), 1u) << c.bytes + 1;
        EXPECT_EQ(got[0].kind, c.kind) << c.bytes + 1;
        EXPECT_EQ(c.kind == TermInputKey ? got[0].vk : got[0].ch, c.vk_or_ch) << c.bytes + 1;
        EXPECT_EQ(got[0].mods, c.mods) << c.bytes + 1;
    }
}

TEST(TermInput, LoneEscapeWaitsThenCounts) {
    TermDecoder d;
    const uint8_t esc = 0x1B;
    TermDecoderFeed(&d, &esc, 1, 1000);
    TermInput in;
    EXPECT_FALSE(TermDecoderNext(&d, &in, 1010));
    EXPECT_EQ(TermDecoderWaitMs(&d, 1010), kTermEscapeWaitMs - 10);
    // The deadline itself counts as expired: 10 ms after the feed the decoder still holds the ESC,
    // at exactly kTermEscapeWaitMs it gives it up.
    ASSERT_TRUE(TermDecoderNext(&d, &in, 1000 + kTermEscapeWaitMs));
    EXPECT_EQ(in.vk, TermVkEscape);
    // -1 means nothing is pending; as a read timeout in TermPort it means wait forever.
    EXPECT_EQ(TermDecoderWaitMs(&d, 1100), -1);
}

TEST(TermInput, IncompleteUtf8IsFlushedLikeALoneEscape) {
    TermDecoder d;
    TermInput in;
    // A lead byte that the next byte cannot continue: the key behind it comes at once.
    TermDecoderFeed(&d, reinterpret_cast<const uint8_t*>("\xe2z"), 2, 1000);
    ASSERT_TRUE(TermDecoderNext(&d, &in, 1000));
    EXPECT_EQ(in.kind, TermInputChar);
    EXPECT_EQ(in.ch, 'z');
    EXPECT_EQ(TermDecoderWaitMs(&d, 1000), -1);
    // A character split across reads still arrives whole ("\xc3\xa9" is e acute, 82h).
    TermDecoderFeed(&d, reinterpret_cast<const uint8_t*>("\xc3"), 1, 1000);
    EXPECT_FALSE(TermDecoderNext(&d, &in, 1005));
    TermDecoderFeed(&d, reinterpret_cast<const uint8_t*>("\xa9"), 1, 1005);
    ASSERT_TRUE(TermDecoderNext(&d, &in, 1005));
    EXPECT_EQ(in.ch, 0x82);
    // A character whose rest never comes waits as a lone ESC does, then is dropped.
    for (const char* head : {"\xe2", "\xe2\x82", "\xf0\x9f\x98", "\x1b\xc3"}) {
        TermDecoderFeed(&d, reinterpret_cast<const uint8_t*>(head), int(std::strlen(head)), 2000);
        EXPECT_FALSE(TermDecoderNext(&d, &in, 2010)) << head;
        EXPECT_EQ(TermDecoderWaitMs(&d, 2010), kTermEscapeWaitMs - 10) << head;
        // The number of events at the deadline is left open; what matters is that the buffer ends
        // empty, since the next head goes into the same decoder.
        while (TermDecoderNext(&d, &in, 2000 + kTermEscapeWaitMs)) {}
        EXPECT_EQ(d.len, 0) << head;
        EXPECT_EQ(TermDecoderWaitMs(&d, 2000 + kTermEscapeWaitMs), -1) << head;
    }
}

TEST(TermInput, SequenceSplitAcrossReads) {
    TermDecoder d;
    TermInput in;
    TermDecoderFeed(&d, reinterpret_cast<const uint8_t*>("\x1b[1;"), 4, 0);
    EXPECT_FALSE(TermDecoderNext(&d, &in, 5));
    // Completes the sequence from the first feed and brings a plain q behind it, which must stay
    // queued for the next call.
    TermDecoderFeed(&d, reinterpret_cast<const uint8_t*>("5Cq"), 3, 5);
    ASSERT_TRUE(TermDecoderNext(&d, &in, 5));
    EXPECT_EQ(in.vk, TermVkRight);
    EXPECT_EQ(in.mods, TermCtrl);
    ASSERT_TRUE(TermDecoderNext(&d, &in, 5));
    EXPECT_EQ(in.ch, 'q');
}

TEST(TermInput, MouseReportsKeepButtonState) {
    // Six reports give five events. In the SGR form 32 marks motion and 3 no button, so 35 is a
    // plain move; 0 is left, 2 right, 64 the wheel, and a final m is a release. Column comes
    // before row and both count from 1: "11;6" is col 10, row 5.
    std::vector<TermInput> got = Decode("\x1b[<35;11;6M\x1b[<0;11;6M\x1b[<32;12;6M\x1b[<0;12;6m\x1b[<2;1;1M\x1b[<64;1;1M");
    ASSERT_EQ(got.size(), 5u);
    EXPECT_EQ(got[0].kind, TermInputMouse);
    EXPECT_EQ(got[0].motion, 1);
    EXPECT_EQ(got[0].buttons, 0);
    EXPECT_EQ(got[0].row, 5);
    EXPECT_EQ(got[0].col, 10);
    EXPECT_EQ(got[1].buttons, TermLeft);
    EXPECT_EQ(got[2].buttons, TermLeft);  // drag
    EXPECT_EQ(got[2].col, 11);
    EXPECT_EQ(got[3].buttons, 0);
    EXPECT_EQ(got[4].buttons, TermRight);  // the wheel report is dropped
}

TEST(TermInput, PasteIsTypedTextAndJunkIsDropped) {
    std::vector<TermInput> got = Decode("\x1b[200~a\x1b[A\nb\x1b[201~\x1b[?99x\x1b[<1M\x01");
    ASSERT_EQ(got.size(), 6u);
    EXPECT_EQ(got[0].ch, 'a');
    EXPECT_EQ(got[1].ch, '[');  // ESC inside a paste is dropped, the rest typed
    EXPECT_EQ(got[2].ch, 'A');
    EXPECT_EQ(got[3].vk, TermVkReturn);
    EXPECT_EQ(got[4].ch, 'b');
    EXPECT_EQ(got[5].vk, 'A');
    // The private sequence and the short mouse report vanish; Ctrl-A remains.
    std::vector<TermInput> tail = Decode("\x1b[?99x\x1b[<1M\x01");
    ASSERT_EQ(tail.size(), 1u);
    EXPECT_EQ(tail[0].vk, 'A');
    EXPECT_EQ(tail[0].mods, TermCtrl);
}

TEST(TermInput, Cp437RoundTrip) {
    // Codes 0 and 255 are left out. For the rest, passing also proves that no two codes share a
    // Unicode character.
    for (int i = 1; i < 255; ++i)
        EXPECT_EQ(TermCp437FromUnicode(TermUnicodeFromCp437(uint8_t(i))), i) << i;
}

}  // namespace
