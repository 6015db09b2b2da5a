/*
 * Checks that the byte reader and writer refuse to pass the end of their buffer, and that a
 * failure sticks.
 */
#include "dig/bytes.h"

#include <gtest/gtest.h>

TEST(ByteReader, ReadsLittleEndianAndStopsAtTheEnd) {
    const uint8_t buf[] = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07};
    bytes::ByteReader r(buf, sizeof buf);
    EXPECT_EQ(r.u16(), 0x0201);
    EXPECT_EQ(r.u32(), 0x06050403u);
    EXPECT_TRUE(r.ok());
    EXPECT_EQ(r.u16(), 0);  // only one byte left
    EXPECT_FALSE(r.ok());
    // Byte 0x07 was never consumed, yet the failed reader gives 0.
    EXPECT_EQ(r.u8(), 0);  // stays failed
}

TEST(ByteReader, TextsAndSubReadersStayInside) {
    const uint8_t buf[] = {'a', 'b', 0, 'c', 'd'};
    bytes::ByteReader r(buf, sizeof buf);
    EXPECT_EQ(r.cstr(), "ab");
    EXPECT_EQ(r.cstr(), "");  // "cd" has no terminator
    EXPECT_FALSE(r.ok());

    bytes::ByteReader whole(buf, sizeof buf);
    EXPECT_FALSE(whole.at(4, 2).ok());
    // SIZE_MAX + 2 wraps round to 1, so a bounds check on the plain sum would let this through.
    EXPECT_FALSE(whole.at(SIZE_MAX, 2).ok());
    auto part = whole.at(3, 2);
    EXPECT_EQ(part.view(2), "cd");
}

TEST(ByteWriter, RefusesWritesThatDoNotFit) {
    uint8_t buf[5] = {};
    bytes::ByteWriter w(buf, sizeof buf);
    EXPECT_TRUE(w.u32(0x11223344));
    EXPECT_FALSE(w.u16(1));
    EXPECT_EQ(buf[0], 0x44);
    // A refused write leaves no partial bytes behind.
    EXPECT_EQ(buf[4], 0);
    EXPECT_FALSE(w.ok());
}
