/*
 * Checks the byte layout of addresses, the section word's fields and the sharing of sections
 * between two addresses. The encoded bytes of the first test are read back in both their full and
 * their short form.
 */
#include "dig/address.h"

#include <gtest/gtest.h>

namespace {

TEST(AddressRecord, SerialisesBothFormsByteForByte) {
    uint8_t buf[8];
    bytes::ByteWriter w(buf, sizeof buf);
    ASSERT_TRUE(EncodeAddressRecord(w, {0x11223344, 0x5566, 0x8003}));
    const uint8_t want[] = {0x44, 0x33, 0x22, 0x11, 0x66, 0x55, 0x03, 0x80};
    EXPECT_EQ(0, memcmp(buf, want, 8));

    bytes::ByteReader r(buf, 6);  // the trap's form: the first six bytes
    TargetAddress t = DecodeTargetAddress(r);
    EXPECT_TRUE(r.ok() && r.at_end());
    EXPECT_EQ(t, (TargetAddress{0x11223344, 0x5566}));
    EXPECT_EQ(AddrFromTarget(t), (AddressRecord{0x11223344, 0x5566, 0}));

    // Each form is tried one byte short: seven bytes for the full record of eight, then five for
    // the short one of six.
    bytes::ByteReader short_read(buf, 7);
    DecodeAddressRecord(short_read);
    EXPECT_FALSE(short_read.ok());
    uint8_t small[5];
    bytes::ByteWriter too_small(small, sizeof small);
    EXPECT_FALSE(EncodeTargetAddress(too_small, t));
}

TEST(AddressRecord, SectionWordFields) {
    // The top bit marks section form and the low bits hold the number, so 0x8005 is section 5.
    AddressRecord a{0, 0, 0x8005};
    EXPECT_EQ(AddrSectionNumber(a), 5);
    EXPECT_TRUE(AddrInSectionForm(a));
    EXPECT_TRUE(AddrIsNull(NullAddress));
    EXPECT_FALSE(AddrIsNull(a));
}

TEST(AddressRecord, MissingSectionTakesTheOthersButKeepsItsForm) {
    struct Case {
        uint16_t a, b, want_a, want_b;
    } cases[] = {
        {0x0000, 0x0005, 0x0005, 0x0005},
        {0x8000, 0x0005, 0x8005, 0x0005},
        {0x0002, 0x8000, 0x0002, 0x8002},
        {0x0002, 0x0001, 0x0002, 0x0001},
        {0x0000, 0x0000, 0x0000, 0x0000},
    };
    // A zero number takes the other side's while the top bit stays put: 0x8000 beside 0x0005
    // becomes 0x8005. Two nonzero numbers stay as they are.
    for (const Case &c : cases) {
        AddressRecord a{1, 2, c.a}, b{1, 2, c.b};
        AddrShareSections(a, b);
        EXPECT_EQ(a.section, c.want_a) << std::hex << c.a << " " << c.b;
        EXPECT_EQ(b.section, c.want_b) << std::hex << c.a << " " << c.b;
    }
}

}  // namespace
