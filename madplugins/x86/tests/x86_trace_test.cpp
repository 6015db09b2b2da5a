// Trace decisions: one table of (bytes, mode, configuration, trace type) ->
// (answer, out address, notifications), the recursion check, simulation and
// the program's own break with its message text.
#include <gtest/gtest.h>

#include "madplugins/x86/disasm_ops.h"
#include "madplugins/x86/regs.h"
#include "madplugins/x86/tests/fake_host.h"
#include "madplugins/x86/trace.h"

namespace {

// Stands for the host's configuration: byte 0 is the processor, 1 the coprocessor, 4 the operating
// system. The callbacks below capture nothing, so this array and gNotes have to be globals.
uint8_t gConfig[8];
std::vector<uint8_t> gNotes;

// Puts an instruction in the fake host's memory, disassembles it and asks TraceOne what to do with
// it.
class KivvetTrace : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(x86::DisasmStartup(), 0);
        host.install();
        host.seg(0x1000, x86::kClassReal, 0, 0x200);     // real-mode code
        host.seg(0x0023, x86::kClass32, 0x1000, 0x200);  // 32-bit code
        host.seg(0x2000, x86::kClassReal, 0, 0x200);     // real-mode stack
        std::memset(gConfig, 0, sizeof gConfig);
        gConfig[4] = 2;  // an operating system without screen checks
        gNotes.clear();
        // The seam is copied after install(), so the fake host's other callbacks stay in place and
        // just these two are replaced.
        x86::HostSeam s = x86::GetHostSeam();
        s.SystemConfig = [](void *) -> const uint8_t * { return gConfig; };
        s.Notify = [](void *, uint8_t kind) { gNotes.push_back(kind); };
        x86::SetHostSeam(s);
        std::memset(regs, 0, sizeof regs);
    }
    // Each call starts from a fresh TraceData, so TraceOne sees no previous instruction. The code
    // goes 0x100 bytes into its segment, which for selector 0x23 means offset 0x1100.
    uint16_t Trace(uint16_t seg, std::vector<uint8_t> bytes, uint16_t type, AddressRecord *out) {
        uint32_t at = seg == 0x23 ? 0x1100 : 0x100;
        host.put(seg, at, bytes);
        x86::PutU16(regs, x86::kOffCs, seg);
        x86::PutU32(regs, x86::kOffEip, at);
        DisasmData d{};
        AddressRecord a{at, seg, 0};
        x86::Disassemble(&d, &a, 0);
        // TraceOne takes bit 2 of AddrKind as real mode; without it int 21h at 0x100 would run to
        // 0x102 instead of being simulated.
        if (x86::AddrClassOf(a) & x86::kClassReal) d.AddrKind |= 2;
        x86::TraceData td{};
        x86::TraceInit(&td);
        return x86::TraceOne(&td, &d, type, regs, out);
    }
    FakeHost host;
    uint8_t regs[x86::kRegisterBlockSize];
};

TEST_F(KivvetTrace, DecisionsByInstructionAndTraceType) {
    // Answers are 0 done, 1 simulate, 2 step, 3 run to the address and 4 run freely to it. The
    // address is the instruction's end, whatever a call's displacement: e8 10 00 at 0x100 is three
    // bytes long, giving 0x103.
    struct Case {
        const char *what;
        uint16_t seg;
        std::vector<uint8_t> bytes;
        uint16_t type;
        // A processor below 3 may not step a load of ds or es; 0xff as fpu means an emulated
        // coprocessor.
        uint8_t cpu, fpu;
        uint16_t answer;
        uint32_t out;  // 0: none written
        std::vector<uint8_t> notes;
    } cases[] = {
        {"over a call to the next instruction", 0x1000, {0xe8, 0x00, 0x00}, 1, 3, 1, 2, 0, {}},
        {"over a near call", 0x1000, {0xe8, 0x10, 0x00}, 1, 3, 1, 4, 0x103, {6}},
        {"over rep movsb", 0x1000, {0xf3, 0xa4}, 1, 3, 1, 4, 0x102, {}},
        {"over movsb", 0x1000, {0xa4}, 1, 3, 1, 2, 0, {}},
        {"into int 21h in real mode", 0x1000, {0xcd, 0x21}, 0, 3, 1, 1, 0, {}},
        {"into int 21h in protected mode", 0x23, {0xcd, 0x21}, 0, 3, 1, 3, 0x1102, {}},
        {"into an emulated fld", 0x1000, {0xcd, 0x35, 0x07}, 0, 3, 1, 3, 0x103, {}},
        {"over fwait, emulated coprocessor", 0x1000, {0x9b}, 1, 3, 0xff, 3, 0x101, {}},
        {"over fwait, real coprocessor", 0x1000, {0x9b}, 1, 3, 1, 2, 0, {}},
        {"into pop ds on a 286", 0x1000, {0x1f}, 0, 2, 1, 3, 0x101, {}},
        {"into pop ds on a 386", 0x1000, {0x1f}, 0, 3, 1, 2, 0, {}},
        {"next on a call", 0x23, {0xe8, 0x10, 0x00, 0x00, 0x00}, 3, 3, 1, 4, 0x1105, {6}},
        {"a trace type above next", 0x23, {0x90}, 7, 3, 1, 0, 0, {}},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.what);
        gConfig[0] = c.cpu;
        gConfig[1] = c.fpu;
        gNotes.clear();
        // TraceOne writes the address for answers 3 and 4 alone, so the other answers must leave
        // 0xdead in place.
        AddressRecord out{0xdead, 0, 0};
        EXPECT_EQ(Trace(c.seg, c.bytes, c.type, &out), c.answer);
        EXPECT_EQ(out.offset, c.out ? c.out : 0xdead);
        EXPECT_EQ(gNotes, c.notes);
    }
}

TEST_F(KivvetTrace, ScreenCheckByOperatingSystem) {
    host.seg(0xb800, x86::kClassReal, 0, 0x10);
    // The operand [di] goes through ds, and 0xb800 lies in the range 0xa000 to 0xbfff that
    // operating system 1 counts as screen. The answer stays a step either way; the check adds a
    // note.
    x86::PutU16(regs, x86::kOffDs, 0xb800);
    AddressRecord out;
    gConfig[4] = 1;
    EXPECT_EQ(Trace(0x1000, {0x88, 0x05}, 0, &out), 2);  // mov [di],al
    EXPECT_EQ(gNotes, std::vector<uint8_t>{5});
    gNotes.clear();
    gConfig[4] = 2;
    EXPECT_EQ(Trace(0x1000, {0x88, 0x05}, 0, &out), 2);
    EXPECT_TRUE(gNotes.empty());
}

TEST_F(KivvetTrace, OutRunsToTheReturnAddressOnTheStack) {
    x86::PutU16(regs, x86::kOffSs, 0x2000);
    x86::PutU32(regs, x86::kOffEsp, 0x80);
    host.put16(0x2000, 0x80, 0x0123);
    AddressRecord out;
    EXPECT_EQ(Trace(0x1000, {0x90}, 2, &out), 4);
    // With no earlier step recorded, the segment is not taken from the stack, so the offset alone
    // is checked.
    EXPECT_EQ(out.offset, 0x123u);
}

TEST_F(KivvetTrace, RecursionCheck) {
    x86::PutU16(regs, x86::kOffSs, 0x2b);
    x86::PutU32(regs, x86::kOffEsp, 0x1000);
    // Esp equal to the given offset gives 1, esp one byte below it gives 0, and in another stack
    // segment the offsets are not compared.
    EXPECT_EQ(x86::TraceHaveRecursed({0x1000, 0x2b, 0}, regs), 1);
    EXPECT_EQ(x86::TraceHaveRecursed({0x1001, 0x2b, 0}, regs), 0);
    EXPECT_EQ(x86::TraceHaveRecursed({0x1001, 0x33, 0}, regs), 1);
}

TEST_F(KivvetTrace, RealModeInterruptIsSimulatedAsAWholeEntry) {
    host.seg(0, x86::kClassReal, 0, 0x400);
    // Vector 0x21 sits at 0x21 * 4 = 0x84, with ip first and cs two bytes above it.
    host.put16(0, 0x21 * 4, 0x0456);
    host.put16(0, 0x21 * 4 + 2, 0x0789);
    host.put(0x1000, 0x100, {0xcd, 0x21});
    x86::PutU16(regs, x86::kOffCs, 0x1000);
    x86::PutU32(regs, x86::kOffEip, 0x100);
    x86::PutU16(regs, x86::kOffSs, 0x2000);
    x86::PutU32(regs, x86::kOffEsp, 0x80);
    // 0x302 has both the interrupt and the trap flag set: the pushed copy must keep them, the new
    // flags must not.
    x86::PutU32(regs, x86::kOffEflags, 0x0302);
    DisasmData d{};
    AddressRecord a{0x100, 0x1000, 0};
    x86::Disassemble(&d, &a, 0);
    d.AddrKind |= 2;
    uint8_t out[x86::kRegisterBlockSize];
    ASSERT_EQ(x86::TraceSimulate(&d, regs, out), 0);
    EXPECT_EQ(x86::GetU32(out, x86::kOffEsp), 0x7au);
    EXPECT_EQ(x86::GetU32(out, x86::kOffEip), 0x456u);
    EXPECT_EQ(x86::GetU16(out, x86::kOffCs), 0x789);
    EXPECT_EQ(x86::GetU32(out, x86::kOffEflags) & (x86::kFlagInterrupt | x86::kFlagTrap), 0u);
    auto &stack = host.segments[0x2000].bytes;
    EXPECT_EQ(stack[0x7a] | stack[0x7b] << 8, 0x102);   // return ip
    EXPECT_EQ(stack[0x7c] | stack[0x7d] << 8, 0x1000);  // cs
    EXPECT_EQ(stack[0x7e] | stack[0x7f] << 8, 0x302);   // flags
}

TEST_F(KivvetTrace, ProgramBreakWithMessageText) {
    host.seg(0x3000, 0, 0, 0x100);
    x86::PutU16(regs, x86::kOffSs, 0x2000);
    x86::PutU32(regs, x86::kOffEsp, 0x80);
    x86::PutU16(regs, x86::kOffCs, 0x1000);
    x86::PutU32(regs, x86::kOffEip, 0x100);
    // The int 3 is followed by a short jump over six letters, which together announce a text. Its
    // far pointer, offset 0x10 and then segment 0x3000, lies on top of the stack.
    host.put(0x1000, 0x100, {0xcc, 0xeb, 0x06, 'O', 's', 't', 'a', 'v', 'i'});
    host.put16(0x2000, 0x80, 0x10);
    host.put16(0x2000, 0x82, 0x3000);
    std::string msg = "thirty characters of a message";
    std::vector<uint8_t> text(msg.begin(), msg.end());
    text.push_back(0);
    host.put(0x3000, 0x10, text);
    char buf[10];
    uint16_t len = sizeof buf;
    EXPECT_EQ(x86::UnexpectedBreak(regs, &len, buf), 0);
    EXPECT_EQ(len, 30);
    EXPECT_STREQ(buf, "thirty ch");
    EXPECT_EQ(x86::GetU32(regs, x86::kOffEip), 0x101u);
    // A lone int 3: empty text.
    host.put(0x1000, 0x100, {0xcc, 0x90});
    x86::PutU32(regs, x86::kOffEip, 0x100);
    // The last call replaced len with the text's length, so the buffer size has to be set again.
    len = sizeof buf;
    EXPECT_EQ(x86::UnexpectedBreak(regs, &len, buf), 0);
    EXPECT_EQ(len, 0);
    EXPECT_STREQ(buf, "");
    // Not a break: nothing changes.
    host.put(0x1000, 0x100, {0x90});
    x86::PutU32(regs, x86::kOffEip, 0x100);
    len = sizeof buf;
    EXPECT_EQ(x86::UnexpectedBreak(regs, &len, buf), 1);
    EXPECT_EQ(x86::GetU32(regs, x86::kOffEip), 0x100u);
    // A text without a terminator stops at the limit.
    host.seg(0x3000, 0, 0, 0x3000);
    // The stack still points at 3000:0010 and no zero byte follows, so reading ends at the limit.
    std::memset(host.segments[0x3000].bytes.data(), 'x', 0x3000);
    host.put(0x1000, 0x100, {0xcc, 0xeb, 0x06, 'O', 's', 't', 'a', 'v', 'i'});
    len = sizeof buf;
    EXPECT_EQ(x86::UnexpectedBreak(regs, &len, buf), 0);
    EXPECT_EQ(len, x86::kMaxBreakText);
}

}  // namespace
