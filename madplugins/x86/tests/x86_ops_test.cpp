// Disassembly operations and the register block: stepping back, control
// classes, successors, memory references, operand inspection, toggles and
// the tag word's rotation.
#include <gtest/gtest.h>

#include "madplugins/x86/disasm_ops.h"
#include "madplugins/x86/regs.h"
#include "madplugins/x86/tests/fake_host.h"

namespace {

class KivvetOps : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(x86::DisasmStartup(), 0);
        host.install();
        std::memset(regs, 0, sizeof regs);
    }
    FakeHost host;
    uint8_t regs[x86::kRegisterBlockSize];
};

TEST_F(KivvetOps, StepBackFindsTheInstructionEndingAtTheAddress) {
    // 16-bit code: mov ax,1234 (3) ; push ax (1) ; nop (1) ; mov bx,[bp+2] (3) ; ret
    host.seg(0x1000, 0, 0, 0x100);
    host.put(0x1000, 2, {0xb8, 0x34, 0x12, 0x50, 0x90, 0x8b, 0x5e, 0x02, 0xc3});
    AddressRecord a{10, 0x1000, 0};  // after the mov bx
    ASSERT_TRUE(x86::StepBack(&a));  // the window starts at offset 0 here
    EXPECT_EQ(a.offset, 7u);
    // adjust 2: three instructions from offset 2, data holds the third.
    DisasmData d{};
    AddressRecord b{2, 0x1000, 0};
    EXPECT_EQ(x86::Disassemble(&d, &b, 2), 0);
    EXPECT_EQ(d.Address.offset, 6u);
    EXPECT_EQ(b.offset, 7u);
    // adjust -1 from offset 7 lands on the nop.
    AddressRecord c{7, 0x1000, 0};
    EXPECT_EQ(x86::Disassemble(&d, &c, -1), 0);
    EXPECT_EQ(d.Address.offset, 6u);
    // Unreadable memory: an instruction of size 0, still success.
    AddressRecord none{0, 0x2000, 0};
    EXPECT_EQ(x86::Disassemble(&d, &none, 0), 0);
    EXPECT_EQ(d.Ins.Size, 0);
}

TEST_F(KivvetOps, ControlClassesAndSuccessors) {
    host.seg(0x23, x86::kClass32, 0x1000, 0x100);
    struct Case {
        std::vector<uint8_t> bytes;
        uint32_t eflags;
        uint8_t control;
        uint32_t next;  // 0: not asked
    } cases[] = {
        {{0xeb, 0xfe}, 0, 0x11, 0x1010},              // jmp to itself: backwards? target == address -> forward
        {{0xeb, 0x10}, 0, 0x12, 0x1022},
        {{0xeb, 0xf0}, 0, 0x11, 0x1002},
        {{0x74, 0xf0}, 0, 0x90, 0x1012},               // je not taken
        {{0x74, 0xf0}, x86::kFlagZero, 0x91, 0x1002},  // je taken backwards
        {{0x7c, 0x05}, x86::kFlagSign, 0x92, 0x1017},  // jl: SF != OF
        {{0xc3}, 0, 0x43, 0},
        {{0xcd, 0x21}, 0, 0x33, 0},
        {{0xe8, 0x00, 0x01, 0x00, 0x00}, 0, 0x23, 0x1115},
        {{0xff, 0xd0}, 0, 0x23, 0x4242},               // call eax
    };
    for (auto &c : cases) {
        host.put(0x23, 0x1010, c.bytes);
        x86::PutU32(regs, x86::kOffEflags, c.eflags);
        x86::PutU32(regs, x86::kOffEip, 0x1010);
        x86::PutU16(regs, x86::kOffCs, 0x23);
        x86::PutU32(regs, x86::kOffEax, 0x4242);
        DisasmData d{};
        AddressRecord a{0x1010, 0x23, 0};
        x86::Disassemble(&d, &a, 0);
        uint8_t ctl = x86::ControlClass(&d, regs);
        if (c.bytes == std::vector<uint8_t>{0xeb, 0xfe}) {
            EXPECT_EQ(ctl, 0x12);  // the target is the instruction itself: not below it
            continue;
        }
        EXPECT_EQ(ctl, c.control) << int(c.bytes[0]);
        AddressRecord next;
        if (c.next) {
            EXPECT_EQ(x86::NextAddress(&d, regs, &next), 0);
            EXPECT_EQ(next.offset, c.next) << int(c.bytes[0]);
        }
    }
    // A software interrupt has no nameable successor.
    host.put(0x23, 0x1010, {0xcd, 0x80});
    DisasmData d{};
    AddressRecord a{0x1010, 0x23, 0};
    x86::Disassemble(&d, &a, 0);
    AddressRecord next;
    EXPECT_EQ(x86::NextAddress(&d, regs, &next), 1);
}

TEST_F(KivvetOps, CallThroughAFarPointerInMemoryAndReturns) {
    // 16-bit: call dword ptr [bx] with a 16:16 pointer at ds:bx; retf reads ss:sp.
    host.seg(0x1000, 0, 0, 0x100);
    host.seg(0x2000, 0, 0, 0x100);
    host.put(0x1000, 0x10, {0xff, 0x1f});
    host.put16(0x2000, 0x40, 0x5678);
    host.put16(0x2000, 0x42, 0x3000);
    x86::PutU16(regs, x86::kOffDs, 0x2000);
    x86::PutU16(regs, x86::kOffSs, 0x2000);
    x86::PutU16(regs, x86::kOffCs, 0x1000);
    x86::PutU32(regs, x86::kOffEip, 0x10);
    x86::PutU32(regs, x86::kOffEbx, 0x40);
    DisasmData d{};
    AddressRecord a{0x10, 0x1000, 0};
    x86::Disassemble(&d, &a, 0);
    AddressRecord next;
    ASSERT_EQ(x86::NextAddress(&d, regs, &next), 0);
    EXPECT_EQ(next.segment, 0x3000);
    EXPECT_EQ(next.offset, 0x5678u);
    host.put(0x1000, 0x10, {0xcb});
    x86::PutU32(regs, x86::kOffEsp, 0x40);
    AddressRecord b{0x10, 0x1000, 0};
    x86::Disassemble(&d, &b, 0);
    ASSERT_EQ(x86::NextAddress(&d, regs, &next), 0);
    EXPECT_EQ(next.segment, 0x3000);
    EXPECT_EQ(next.offset, 0x5678u);
}

TEST_F(KivvetOps, MemoryReferencesWithKindsTypesAndSegments) {
    host.seg(0x23, x86::kClass32, 0x1000, 0x100);
    x86::PutU32(regs, x86::kOffEbx, 0x500);
    x86::PutU32(regs, x86::kOffEbp, 0x700);
    x86::PutU32(regs, x86::kOffEsp, 0x800);
    x86::PutU16(regs, x86::kOffDs, 0x2b);
    x86::PutU16(regs, x86::kOffSs, 0x2b);
    x86::PutU16(regs, x86::kOffFs, 0x63);
    struct Ref {
        uint16_t kind, type;
        AddressRecord a;
    };
    auto walk = [&](std::vector<uint8_t> bytes) {
        host.put(0x23, 0x1000, bytes);
        DisasmData d{};
        AddressRecord a{0x1000, 0x23, 0};
        x86::Disassemble(&d, &a, 0);
        std::vector<Ref> refs;
        x86::MemRefWalk(&d, regs, [](void *ctx, uint16_t kind, uint16_t type, const AddressRecord &at) -> uint16_t {
            static_cast<std::vector<Ref> *>(ctx)->push_back({kind, type, at});
            return 0;
        }, &refs);
        return refs;
    };
    auto r = walk({0x89, 0x43, 0x04});  // mov [ebx+4],eax: a doubleword write
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].kind, 2);
    EXPECT_EQ(r[0].type, 2);
    EXPECT_EQ(r[0].a.offset, 0x504u);
    EXPECT_EQ(r[0].a.segment, 0x2b);
    r = walk({0x64, 0xff, 0x45, 0xf8});  // inc dword ptr fs:[ebp-8]: read and write, fs
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].kind, 3);
    EXPECT_EQ(r[0].a.offset, 0x6f8u);
    EXPECT_EQ(r[0].a.segment, 0x63);
    r = walk({0xc3});  // ret: the stack read at ss:esp
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].kind, 13);
    EXPECT_EQ(r[0].type, 20);
    EXPECT_EQ(r[0].a.offset, 0x800u);
    r = walk({0xdd, 0x45, 0x00});  // fld qword ptr [ebp]: a 64-bit real through ss
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].type, 23);
    EXPECT_EQ(r[0].a.segment, 0x2b);
}

TEST_F(KivvetOps, InspectTextBecomesAnAddressExpression) {
    char out[128];
    x86::InspectText("[ebp-8]", 7, out, sizeof out);
    EXPECT_STREQ(out, "+(ss:(ebp-8))");
    x86::InspectText("es:[bx+si+2]", 12, out, sizeof out);
    EXPECT_STREQ(out, "(es):(+((bx+si+2)))");
    EXPECT_EQ(x86::InspectText("[sp]", 4, out, 3), std::string("+(ss:(sp))").size());
    EXPECT_STREQ(out, "+(");
}

TEST_F(KivvetOps, TogglesFlipSetAndClear) {
    EXPECT_EQ(x86::ToggleOptions(0, 1, 1), 1);   // both: flip
    EXPECT_EQ(x86::ToggleOptions(1, 1, 1), 0);
    EXPECT_EQ(x86::ToggleOptions(0, 2, 0), 2);   // on only: set
    EXPECT_EQ(x86::ToggleOptions(3, 0, 2), 1);   // off only: clear
    EXPECT_EQ(x86::ToggleOptions(3, 0, 0), 3);
}

TEST_F(KivvetOps, TagWordRotatesByTopOfStack) {
    // Top of stack 3: physical register 3 is st(0).
    x86::PutU16(regs, x86::kOffFpuStatus, 3 << 11);
    x86::PutU16(regs, x86::kOffFpuTag, 0xff40);  // physical 3 = 01 (zero), 0-2 = 00, 4-7 empty
    x86::TagsToHost(regs);
    // Host form: tag 0 is st(0) = physical 3.
    EXPECT_EQ(x86::GetU16(regs, x86::kOffFpuTag) & 3, 1);
    EXPECT_EQ((x86::GetU16(regs, x86::kOffFpuTag) >> 2) & 3, 3);  // st(1) = physical 4, empty
    x86::TagsToTarget(regs);
    EXPECT_EQ(x86::GetU16(regs, x86::kOffFpuTag), 0xff40);
}

TEST_F(KivvetOps, RegisterValuesFollowTheBlockOrder) {
    x86::PutU32(regs, x86::kOffEbx, 0x11223344);
    x86::PutU32(regs, x86::kOffEcx, 0x55667788);
    EXPECT_EQ(x86::RegisterValue(regs, x86::kRegEbx), 0x11223344u);
    EXPECT_EQ(x86::RegisterValue(regs, x86::kRegCx), 0x7788u);
    EXPECT_EQ(x86::RegisterValue(regs, x86::kRegBh), 0x33u);
    EXPECT_EQ(x86::RegisterValue(regs, x86::kRegCl), 0x88u);
}

}  // namespace
