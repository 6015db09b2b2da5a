// The stack walk against gdb: a snapshot of a gcc -m32 -O0 program stopped
// in a leaf function (registers, stack, text, symbols and gdb's backtrace,
// written by walk/mksnap.sh) must give the same return addresses as gdb's bt.
// Also the walk's own rules on small 16-bit fixtures.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "madplugins/x86/regs.h"
#include "madplugins/x86/stack_walk.h"
#include "madplugins/x86/tests/fake_host.h"
#include "madplugins/tests/gdb_snapshot.h"

namespace {

GdbSnapshot *gSnap = nullptr;

unsigned SnapRead(void *, const AddressRecord &a, unsigned len, void *out) {
    return static_cast<unsigned>(ReadGdbSnapshot(*gSnap, a.offset, len, out));
}

TEST(KivvetWalk, MatchesGdbBacktraceOnAThirtyTwoBitSnapshot) {
    GdbSnapshot snap = LoadGdbSnapshot(KIVVET_WALK_SNAPSHOT);
    ASSERT_FALSE(snap.returns.empty());
    gSnap = &snap;
    ASSERT_EQ(x86::DisasmStartup(), 0);
    x86::HostSeam seam = x86::GetHostSeam();
    seam.ReadMem = SnapRead;
    seam.AddrClass = [](void *, const AddressRecord &) -> uint8_t { return x86::kClass32; };
    seam.SymbolText = nullptr;
    x86::SetHostSeam(seam);

    uint16_t cs = static_cast<uint16_t>(snap.regs["cs"]), ss = static_cast<uint16_t>(snap.regs["ss"]);
    AddressRecord exec{snap.regs["eip"], cs, 0}, frame{snap.regs["ebp"], ss, 0}, stack{snap.regs["esp"], ss, 0};
    std::vector<uint32_t> ours;
    for (int level = 0; level < 20; ++level) {
        // The debugger gives the routine that holds the execution address.
        auto it = snap.symbols.upper_bound(exec.offset);
        if (it == snap.symbols.begin()) break;
        --it;
        AddressRecord start{it->first, cs, 0};
        if (x86::UpStackLevel(&start, false, -1, &exec, &frame, &stack) != 0) break;
        ours.push_back(exec.offset);
    }
    ASSERT_GE(ours.size(), snap.returns.size());
    ours.resize(snap.returns.size());
    EXPECT_EQ(ours, snap.returns);
}

class KivvetWalk16 : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(x86::DisasmStartup(), 0);
        host.install();
        host.seg(0x1000, 0, 0, 0x200);  // code
        host.seg(0x2000, 0, 0, 0x200);  // stack
    }
    FakeHost host;
};

TEST_F(KivvetWalk16, FrameChainWithFarAndNearFrames) {
    // bp 0x100 holds an odd saved bp (far frame): return 1234:0056 follows it.
    host.put16(0x2000, 0x100, 0x121);
    host.put16(0x2000, 0x102, 0x0056);
    host.put16(0x2000, 0x104, 0x1234);
    AddressRecord exec{0x10, 0x1000, 0}, frame{0x100, 0x2000, 0}, stack{0xf0, 0x2000, 0};
    ASSERT_EQ(x86::UpStackLevel(nullptr, false, -1, &exec, &frame, &stack), 0);
    EXPECT_EQ(exec.segment, 0x1234);
    EXPECT_EQ(exec.offset, 0x56u);
    EXPECT_EQ(frame.offset, 0x120u);
    EXPECT_EQ(stack.offset, 0x106u);
    // An even saved bp: a near return in the same segment.
    host.put16(0x2000, 0x120, 0x140);
    host.put16(0x2000, 0x122, 0x0078);
    ASSERT_EQ(x86::UpStackLevel(nullptr, false, -1, &exec, &frame, &stack), 0);
    EXPECT_EQ(exec.segment, 0x1234);
    EXPECT_EQ(exec.offset, 0x78u);
    // A saved bp of 0 ends the walk.
    host.put16(0x2000, 0x140, 0);
    EXPECT_EQ(x86::UpStackLevel(nullptr, false, -1, &exec, &frame, &stack), 1);
}

TEST_F(KivvetWalk16, AFramePointerThatMovesTheStackDownEndsTheWalk) {
    host.put16(0x2000, 0x80, 0x90);
    host.put16(0x2000, 0x82, 0x0078);
    AddressRecord exec{0x10, 0x1000, 0}, frame{0x80, 0x2000, 0}, stack{0xf0, 0x2000, 0};
    EXPECT_EQ(x86::UpStackLevel(nullptr, false, -1, &exec, &frame, &stack), 1);
}

TEST_F(KivvetWalk16, PrologueScanVerifiesTheCallAndCountsHelpers) {
    // caller at 0x40: call 0x100 (E8), returns to 0x43.
    host.put(0x1000, 0x40, {0xe8, 0xbd, 0x00});
    // routine at 0x100: push bp ; mov bp,sp ; call __CHK (near, pops 4) ; push si ; <stopped here>
    host.put(0x1000, 0x100, {0x55, 0x89, 0xe5, 0xe8, 0xfa, 0x00, 0x56, 0x90});
    host.symbols[0x200] = "__CHK";
    // Stack: sp=0xe8: [si] then saved bp at 0xea, return 0x43 at 0xec.
    host.put16(0x2000, 0xe8, 0x1111);
    host.put16(0x2000, 0xea, 0x0f00);
    host.put16(0x2000, 0xec, 0x0043);
    AddressRecord start{0x100, 0x1000, 0};
    AddressRecord exec{0x107, 0x1000, 0}, frame{0xea, 0x2000, 0}, stack{0xe8, 0x2000, 0};
    // The frame pointer was set after the push of bp: the return address is
    // right above the saved bp, and the call before it verifies it.
    ASSERT_EQ(x86::UpStackLevel(&start, false, -1, &exec, &frame, &stack), 0);
    EXPECT_EQ(exec.offset, 0x43u);
    EXPECT_EQ(frame.offset, 0xf00u);
    EXPECT_EQ(stack.offset, 0xeeu);
}

TEST_F(KivvetWalk16, StoppedOnReturnOrEpilogueAdd) {
    host.put(0x1000, 0x100, {0xc3});
    host.put16(0x2000, 0xe0, 0x0043);
    AddressRecord start{0x100, 0x1000, 0};
    AddressRecord exec{0x100, 0x1000, 0}, frame{0x0, 0x2000, 0}, stack{0xe0, 0x2000, 0};
    ASSERT_EQ(x86::UpStackLevel(&start, false, -1, &exec, &frame, &stack), 0);
    EXPECT_EQ(exec.offset, 0x43u);
    EXPECT_EQ(stack.offset, 0xe2u);
    // add sp,4 ; ret at 0x110: the return address is above the raised sp.
    host.put(0x1000, 0x40, {0xe8, 0xcb, 0x00});  // call 0x110
    host.put(0x1000, 0x110, {0x83, 0xc4, 0x04, 0xc3});
    host.put16(0x2000, 0xd4, 0x0043);
    AddressRecord start2{0x110, 0x1000, 0};
    AddressRecord e2{0x110, 0x1000, 0}, f2{0, 0x2000, 0}, s2{0xd0, 0x2000, 0};
    ASSERT_EQ(x86::UpStackLevel(&start2, false, -1, &e2, &f2, &s2), 0);
    EXPECT_EQ(e2.offset, 0x43u);
}

TEST_F(KivvetWalk16, BuildingAFarFramePushesFourBytes) {
    uint8_t in[x86::kRegisterBlockSize] = {}, out[x86::kRegisterBlockSize];
    x86::PutU32(in, x86::kOffEsp, 0x100);
    x86::PutU16(in, x86::kOffSs, 0x2000);
    AddressRecord ret{0x55, 0x1000, 0}, routine{0x10, 0x1000, 0};
    ASSERT_EQ(x86::BuildCallFrame(0, ret, routine, in, out), 0);  // 16-bit default: far
    EXPECT_EQ(x86::GetU32(out, x86::kOffEsp), 0xfcu);
    EXPECT_EQ(host.segments[0x2000].bytes[0xfe] | host.segments[0x2000].bytes[0xff] << 8, 0x1000);
    EXPECT_EQ(host.segments[0x2000].bytes[0xfc] | host.segments[0x2000].bytes[0xfd] << 8, 0x55);
    EXPECT_EQ(x86::GetU32(out, x86::kOffEip), 0x10u);
}

}  // namespace
