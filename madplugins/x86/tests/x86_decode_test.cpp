// Decoding and text of single instructions: prefixes, emulator calls, the
// mandatory-prefix chains, x87 register forms, addressing forms, and the
// limits that keep hostile bytes from looping or overreading.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "madplugins/x86/x86_decode.h"

namespace {

struct Memory {
    std::vector<uint8_t> bytes;
    uint32_t base = 0;
};
Memory gMemory;

unsigned ReadMemory(void *, const AddressRecord &a, unsigned length, void *out) {
    if (a.offset < gMemory.base || a.offset - gMemory.base >= gMemory.bytes.size()) return 0;
    size_t at = a.offset - gMemory.base;
    size_t n = std::min<size_t>(length, gMemory.bytes.size() - at);
    std::memcpy(out, gMemory.bytes.data() + at, n);
    return static_cast<unsigned>(n);
}

class KivvetDecode : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(x86::DisasmStartup(), 0);
        x86::HostSeam seam = x86::GetHostSeam();
        seam.ReadMem = ReadMemory;
        x86::SetHostSeam(seam);
    }
    // Decodes bytes placed at 0x1000 and returns "text|size".
    std::string Dis(std::vector<uint8_t> bytes, bool code32, unsigned flags = x86::kFormatSizes | x86::kFormatInside) {
        gMemory.bytes = std::move(bytes);
        gMemory.base = 0x1000;
        x86::InvalidateReadCache();
        DisasmData data{};
        data.Address.offset = 0x1000;
        data.Radix = 16;
        x86::DecodeAt(&data, code32);
        last = data.Ins;
        char text[128];
        x86::FormatText(&data, 3, flags, text, sizeof text);
        return std::string(text) + "|" + std::to_string(data.Ins.Size);
    }
    DecodedIns last{};
};

struct Case {
    std::vector<uint8_t> bytes;
    bool code32;
    const char *expected;
};

TEST_F(KivvetDecode, TextAndLengthOfEdgeForms) {
    const Case cases[] = {
        // An operand-size prefix toggles once, however often it repeats.
        {{0x66, 0x66, 0x90}, false, "xchg eax,eax|3"},
        {{0x66, 0x90}, true, "xchg ax,ax|2"},
        {{0x90}, true, "nop|1"},
        // F3 90 is pause and shows no repeat prefix.
        {{0xf3, 0x90}, true, "pause|2"},
        // Strings: short forms unless a segment or address-size prefix is present.
        {{0xa4}, false, "movsb|1"},
        {{0x2e, 0xa4}, false, "movs byte ptr [di],byte ptr cs:[si]|2"},
        {{0xf3, 0xa6}, true, "repe cmpsb|2"},
        {{0xf3, 0xab}, true, "rep stosd|2"},
        {{0xd7}, true, "xlatb|1"},
        // DC register forms: fsubr/fsub and fdivr/fdiv as the processor encodes them.
        {{0xdc, 0xe1}, true, "fsubr st(1),st|2"},
        {{0xdc, 0xe9}, true, "fsub st(1),st|2"},
        {{0xdc, 0xf9}, true, "fdiv st(1),st|2"},
        // 16-bit addressing: mod 0 rm 6 is an unsigned absolute offset;
        // mod 2 displacement 0xFFFE is negative.
        {{0x8b, 0x06, 0xfe, 0xff}, false, "mov ax,word ptr 0xFFFE|4"},
        {{0x8b, 0x86, 0xfe, 0xff}, false, "mov ax,word ptr [bp-0x2]|4"},
        {{0x8b, 0x04}, false, "mov ax,word ptr [si]|2"},
        {{0x8b, 0x44, 0x24, 0x08}, true, "mov eax,dword ptr [esp+0x8]|4"},
        {{0x8d, 0x04, 0x8d, 0x00, 0x00, 0x00, 0x00}, true, "lea eax,dword ptr [ecx*4]|7"},
        // An index without a base keeps its scale of 1; with a base it needs none.
        {{0x8b, 0x04, 0x05, 0x10, 0x00, 0x00, 0x00}, true, "mov eax,dword ptr [eax*1+0x10]|7"},
        {{0x8b, 0x04, 0x03}, true, "mov eax,dword ptr [ebx+eax]|3"},
        // 3DNow!: the suffix byte names the operation; an unnamed suffix is invalid.
        {{0x0f, 0x0f, 0xc1, 0x9e}, true, "pfadd mm0,mm1|4"},
        {{0x0f, 0x0f, 0xc1, 0x00}, true, "????|1"},
        // Mandatory prefixes select the SSE form and are not printed.
        {{0xf2, 0x0f, 0x58, 0xc1}, true, "addsd xmm0,xmm1|4"},
        {{0x66, 0x0f, 0x6e, 0xc0}, false, "movd xmm0,eax|4"},
        {{0x0f, 0x58, 0xc1}, true, "addps xmm0,xmm1|3"},
        // Register forms of memory-only instructions are invalid, prefix and all.
        {{0x66, 0x8d, 0xc0}, true, "????|1"},
        {{0x0f, 0x01, 0xc0}, true, "????|1"},
        // Folded wait.
        {{0x9b, 0xdb, 0xe3}, true, "finit|3"},
        {{0xdb, 0xe3}, true, "fninit|2"},
        {{0x9b, 0x90}, true, "fwait|1"},
        // Alternative names by size.
        {{0x98}, true, "cwde|1"},
        {{0x66, 0x98}, true, "cbw|2"},
        {{0xe3, 0x00}, true, "jecxz 0x1002|2"},
        {{0x67, 0xe2, 0x00}, true, "loopw 0x1003|3"},
        {{0x66, 0x6a, 0x01}, true, "pushw 0x1|3"},
        // Transfers.
        {{0xe8, 0x00, 0x00, 0x00, 0x00}, true, "call near ptr 0x1005|5"},
        {{0xea, 0x34, 0x12, 0x00, 0xf0}, false, "jmp far ptr 0xF000:0x1234|5"},
        {{0xcc}, true, "int 0x3|1"},
        {{0xcd, 0x21}, false, "int 0x21|2"},
        // A control register field without a register is invalid.
        {{0x0f, 0x20, 0xc8}, true, "????|1"},
        {{0x0f, 0x20, 0xd8}, true, "mov eax,cr3|3"},
        // cmps with a segment prefix keeps the size keyword of both operands.
        {{0x2e, 0xa6}, true, "cmps byte ptr cs:[esi],byte ptr [edi]|2"},
        {{0x26, 0x66, 0xa7}, true, "cmps word ptr es:[esi],word ptr [edi]|3"},
        // A memory operand without a size keyword keeps its brackets, so it
        // cannot be read as an immediate.
        {{0xf2, 0x0f, 0x10, 0x05, 0x00, 0x00, 0x00, 0x00}, true, "movsd xmm0,[0x0]|8"},
        // Prefixes the processor ignores on the hint-NOP range: one
        // instruction of the full length (endbr32 at every function entry).
        {{0xf3, 0x0f, 0x1e, 0xfb}, true, "rep nop ebx|4"},
        {{0xf2, 0x0f, 0x1f, 0xc0}, true, "repne nop eax|4"},
    };
    for (const Case &c : cases) EXPECT_EQ(Dis(c.bytes, c.code32), c.expected) << "bytes[0]=" << int(c.bytes[0]);
}

TEST_F(KivvetDecode, EmulatorInterruptsDecodeAsTheEscapeTheyStandFor) {
    // CD 35 + D9-form ModRM: fld dword ptr [bx], one byte longer, with a trailer.
    EXPECT_EQ(Dis({0xcd, 0x35, 0x07}, false), "fld dword ptr [bx] ; int 0x35|3");
    // CD 3C: the next byte's top bits give the segment (01 = ss), then the escape.
    EXPECT_EQ(Dis({0xcd, 0x3c, 0x5d, 0x07}, false), "fld qword ptr ss:[bx] ; int 0x3C|4");
    // CD 3D is a nop.
    EXPECT_EQ(Dis({0xcd, 0x3d}, false), "nop ; int 0x3D|2");
    // The rewrite applies to the first fetch after the int only: a prefix
    // between them is not rewritten again.
    EXPECT_EQ(Dis({0xcd, 0x34, 0xc1}, false), "fadd st,st(1) ; int 0x34|3");
    EXPECT_TRUE(last.Flags & x86::kEmulatorInt);
}

TEST_F(KivvetDecode, UpperCaseAndOutsideDisplacements) {
    EXPECT_EQ(Dis({0x8b, 0x45, 0xfc}, true, x86::kFormatSizes | 3), "MOV EAX,DWORD PTR -0x4[EBP]|3");
    EXPECT_EQ(Dis({0x8b, 0x45, 0xfc}, true, x86::kFormatSizes), "mov eax,dword ptr -0x4[ebp]|3");
}

TEST_F(KivvetDecode, PrefixRunsAreCutOff) {
    // An endless run of prefixes must end as one invalid byte, not loop or wrap.
    std::vector<uint8_t> run(300, 0x66);
    run.push_back(0x90);
    EXPECT_EQ(Dis(run, true), "????|1");
    std::vector<uint8_t> ok(13, 0x2e);
    ok.push_back(0x90);
    EXPECT_EQ(Dis(ok, true), "nop|14");
}

TEST_F(KivvetDecode, InstructionsCutShortOrTooLongAreInvalid) {
    // The last readable byte is an opcode whose immediate is missing: the
    // instruction is invalid, never completed with zero (or stale) bytes.
    Dis({0xb8, 0x11, 0x22, 0x33, 0x44}, true);
    EXPECT_EQ(Dis({0xb8}, true), "????|1");
    EXPECT_EQ(Dis({0xb8, 0x11, 0x22, 0x33}, true), "????|1");
    EXPECT_EQ(Dis({0xb8, 0x11, 0x22, 0x33, 0x44}, true), "mov eax,0x44332211|5");
    // Fourteen prefixes and a two-byte opcode with its ModRM: 17 bytes.
    std::vector<uint8_t> longest(14, 0x2e);
    longest.insert(longest.end(), {0x8b, 0xc0});
    EXPECT_EQ(Dis(longest, true), "????|1");
    std::vector<uint8_t> fifteen(13, 0x2e);
    fifteen.insert(fifteen.end(), {0x8b, 0xc0});
    EXPECT_EQ(Dis(fifteen, true), "mov eax,eax|15");
    // Nothing readable: size 0.
    gMemory.bytes.clear();
    x86::InvalidateReadCache();
    DisasmData data{};
    data.Address.offset = 0x1000;
    EXPECT_EQ(x86::DecodeAt(&data, true), 1);
    EXPECT_EQ(data.Ins.Size, 0);
    // Prefixes at the end of memory with nothing after them.
    EXPECT_EQ(Dis({0x66}, true), "????|1");
}

TEST_F(KivvetDecode, HiddenStackOperandsAreNotPrinted) {
    EXPECT_EQ(Dis({0x50}, true), "push eax|1");
    EXPECT_EQ(last.OperandCount, 2);
    EXPECT_TRUE(last.Operands[0].Type & kOpHidden);
    EXPECT_EQ(last.Operands[0].Base, x86::kRegEsp);
    EXPECT_EQ(Dis({0x9c}, true), "pushfd|1");
}

TEST_F(KivvetDecode, FormatTruncatesButReportsTheFullLength) {
    gMemory.bytes = {0x8b, 0x45, 0xfc};
    gMemory.base = 0x1000;
    x86::InvalidateReadCache();
    DisasmData data{};
    data.Address.offset = 0x1000;
    x86::DecodeAt(&data, true);
    char buf[5];
    std::memset(buf, 'x', sizeof buf);
    size_t full = x86::FormatText(&data, 3, x86::kFormatSizes | x86::kFormatInside, buf, sizeof buf);
    EXPECT_EQ(full, std::string("mov eax,dword ptr [ebp-0x4]").size());
    EXPECT_STREQ(buf, "mov ");
    EXPECT_EQ(x86::FormatText(&data, 3, 0, buf, 0), full - std::string("dword ptr ").size());
}

}  // namespace
