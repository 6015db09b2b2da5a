// Address arithmetic over the three kinds of x86 segment, the option state,
// and the machine types' walk, defaults and question-mark texts.
#include <gtest/gtest.h>

#include "madplugins/x86/addr.h"
#include "madplugins/x86/tests/fake_host.h"
#include "madplugins/x86/types.h"

namespace {

uint8_t gConfig[8];

class KivvetAddr : public ::testing::Test {
protected:
    void SetUp() override {
        host.install();
        host.seg(0x1234, 0, 0, 16);       // 16-bit protected mode
        host.seg(0x123c, 0, 0, 16);
        host.seg(0x1000, x86::kClassReal, 0, 16);
        host.seg(0x1010, x86::kClassReal, 0, 16);
        host.seg(0x0023, x86::kClass32, 0, 16);
        std::memset(gConfig, 0, sizeof gConfig);
        // The selectors of neighbouring 64K tiles lie 1 << 3 = 8 apart, which is why 0x1234 is
        // followed by 0x123c in these tests.
        gConfig[5] = 3;  // huge shift
        // Starts from the current seam and replaces one entry, so the others stay as they were.
        x86::HostSeam s = x86::GetHostSeam();
        s.SystemConfig = [](void *) -> const uint8_t * { return gConfig; };
        x86::SetHostSeam(s);
    }
    FakeHost host;
};

TEST_F(KivvetAddr, AddCarriesIntoTheSegmentOnlyInFullMode) {
    AddressRecord a{0x10, 0x1234, 0};
    // The sum is 0x10010: the low 16 bits leave the offset at 0x10, and the carry moves the
    // selector on by 8. Plain mode below drops the carry.
    x86::AddrAdd(&a, 0x10000, x86::kAddrFull);
    EXPECT_EQ(a.segment, 0x123c);
    EXPECT_EQ(a.offset, 0x10u);
    AddressRecord b{0x10, 0x1234, 0};
    x86::AddrAdd(&b, 0x10000, x86::kAddrPlain);
    EXPECT_EQ(b.segment, 0x1234);
    EXPECT_EQ(b.offset, 0x10u);
    AddressRecord c{0xfffffff0u, 0x23, 0};  // 32-bit segments never carry
    // The sum wraps modulo 2^32 to 0x10, with the selector unchanged.
    x86::AddrAdd(&c, 0x20, x86::kAddrFull);
    EXPECT_EQ(c.segment, 0x23);
    EXPECT_EQ(c.offset, 0x10u);
}

TEST_F(KivvetAddr, CompareNormalisesRealModeAddresses) {
    // Both are linear 0x10100: 0x1000 * 16 + 0x100 and 0x1010 * 16. Full mode therefore finds them
    // equal, while plain mode does not bring them to one form and gives 1.
    AddressRecord a{0x100, 0x1000, 0}, b{0, 0x1010, 0};
    EXPECT_EQ(x86::AddrComp(a, b, x86::kAddrFull), 0);
    EXPECT_EQ(x86::AddrComp(a, b, x86::kAddrPlain), 1);
    AddressRecord c{0, 0x1234, 0}, d{0, 0x123c, 0};
    // The offsets are equal here, so the -2 comes from the segments alone.
    EXPECT_EQ(x86::AddrComp(c, d, x86::kAddrFull), -2);
}

TEST_F(KivvetAddr, DifferenceAcrossTiles) {
    // The first address is one tile up, so the distance is 0x10010 - 0xfff0 = 0x20.
    AddressRecord a{0x10, 0x123c, 0}, b{0xfff0, 0x1234, 0};
    EXPECT_EQ(x86::AddrDiff(a, b), 0x20);
}

TEST_F(KivvetAddr, InterruptVectorsUseLinearAddresses) {
    EXPECT_EQ(x86::AddrInterrupt({0x3fe, 0, 0}, 4), 1);  // not real mode: segment 0 unknown, class 0
    host.seg(0, x86::kClassReal, 0, 16);
    // A result of 0 means inside the vectors, which fill 0 to 0x3ff in real mode. The start
    // decides: 0x3fe is inside although four bytes from there run past the end.
    EXPECT_EQ(x86::AddrInterrupt({0x3fe, 0, 0}, 4), 0);
    EXPECT_EQ(x86::AddrInterrupt({0x400, 0, 0}, 4), 1);
    // 1000:0000 is linear 0x10000, not inside the vectors.
    EXPECT_EQ(x86::AddrInterrupt({0, 0x1000, 0}, 4), 1);
}

TEST_F(KivvetAddr, FreshStateAndTypes) {
    x86::State s{};
    x86::StateInit(&s);
    EXPECT_EQ(s.regSet[0], 1);
    EXPECT_EQ(s.regSet[1], 0);
    EXPECT_EQ(s.regSet[2], 6);
    EXPECT_EQ(s.regSet[3], 6);
    EXPECT_EQ(s.disasm, 0);
    // CPU value 2, mask 0x41: the named integer types, no unnamed ones.
    gConfig[0] = 2;
    std::vector<MadTypeHandle> walked;
    // A lambda without captures is needed to convert to the plain callback pointer, so the vector
    // travels through the data argument. Returning 0 lets the walk go on.
    x86::TypeWalk(0x41, [](MadTypeHandle t, void *d) -> MadWalkResult {
        static_cast<std::vector<MadTypeHandle> *>(d)->push_back(t);
        return 0;
    }, &walked);
    EXPECT_EQ(walked, (std::vector<MadTypeHandle>{0, 1, 2, 3, 8, 9, 10, 11, 12, 13, 14, 15}));
    // CPU value 3, mask 0x84: no real is offered.
    gConfig[0] = 3;
    walked.clear();
    x86::TypeWalk(0x84, [](MadTypeHandle t, void *d) -> MadWalkResult {
        static_cast<std::vector<MadTypeHandle> *>(d)->push_back(t);
        return 0;
    }, &walked);
    EXPECT_TRUE(walked.empty());
    TypeInfoRecord shortInt;
    shortInt.size = 2;
    shortInt.kind = 1;
    shortInt.modifier = 1;
    EXPECT_EQ(x86::TypeForDipType(shortInt), 9);
    MadTypeInfoRecord info;
    x86::TypeInfo(26, &info);
    char buf[8];
    uint16_t len = sizeof buf;
    // The text fills the buffer exactly: seven question marks and the terminator.
    EXPECT_EQ(x86::TypeToString(16, &info, nullptr, &len, buf), 0);
    EXPECT_STREQ(buf, "???????");
    EXPECT_EQ(x86::TypeDefault(2, 1, nullptr, nullptr), 21);  // CPU 3: 32-bit, segmented
}

}  // namespace
