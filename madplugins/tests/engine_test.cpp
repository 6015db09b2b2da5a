// The disassembler engine on a toy instruction set: chains that fall
// through on a mask failure, the overlapping name pool, the invalid
// instruction by granularity, operand counting and the default text.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "madplugins/engine/disasm.h"

struct DisasmData {
    uint32_t address;
    const uint8_t *bytes;
    size_t size;
};

namespace {

uint8_t ReadBytes(DisasmData *d, uint32_t offset, unsigned length, uint8_t *buf) {
    if (offset >= d->size) return 1;
    size_t n = std::min<size_t>(length, d->size - offset);
    std::memcpy(buf, d->bytes + offset, n);
    return 0;
}

size_t Value(DisasmData *, const DecodedIns *ins, unsigned op, char *out, size_t room) {
    const DecodedOperand &o = ins->Operands[op];
    if ((o.Type & kOpKindMask) == kOpRegister || o.Value == 0) {
        if (room) *out = 0;
        return 0;
    }
    return static_cast<size_t>(snprintf(out, room, "%u", o.Value));
}

// Pool: "mul" and "ul" share bytes; "add" runs across the length byte of "dd".
// Index n names the length byte at n + 1.
const uint8_t kPool[] = {3,    0x80, 0x83, 'a',  0x82, 'd', 'd',  0x83, 'm', 0x82,
                         'u',  'l',  0x82, 'r',  '1',  0x82, 'r', '2',  0x84, '?', '?', '?', '?'};
enum : uint16_t { kEmpty = 0, kAdd = 1, kDd = 3, kMul = 6, kUl = 8, kR1 = 11, kR2 = 14, kBad = 17 };
const uint16_t kRegNames[] = {kEmpty, kR1, kR2};

// Handler 1: one register operand from byte 1, one hidden immediate, size 2.
uint8_t TwoBytes(const DisasmHandle *, DisasmData *, DecodedIns *ins) {
    ins->Size += 2;
    ins->Operands[0].Type = kOpRegister;
    ins->Operands[0].Base = static_cast<uint8_t>((ins->Word >> 8) & 3);
    ins->Operands[1].Type = kOpImmediate | kOpHidden;
    ins->Operands[1].Value = 7;
    ins->Operands[2].Type = kOpBaseIndex;
    ins->Operands[2].Base = 1;
    ins->Operands[2].IndexReg = 2;
    ins->Operands[2].Scale = 1;
    ins->Operands[2].Value = 5;
    return kHandlerDone;
}
uint8_t Prefix(const DisasmHandle *, DisasmData *, DecodedIns *ins) {
    ins->Size += 1;
    ins->Flags |= 1;
    return kHandlerPrefix;
}
uint8_t Reject(const DisasmHandle *, DisasmData *, DecodedIns *) { return kHandlerInvalid; }
const DisasmHandler kHandlers[] = {nullptr, TwoBytes, Prefix, Reject};

// Records: 0 invalid; 1 add (0x01, byte 1 high bits 0); 2 mul (0x02 any);
// 3 prefix 0xF0; 4 rejected 0x03; 5 ul in chain 1 for 0x01 with high bits set.
const DisasmInsRecord kRecords[] = {
    {kBad, 1, 0, 0},           {kAdd, 0x0001, 0xc0ff, 1}, {kMul, 0x02, 0xff, 1},
    {kEmpty, 0xf0, 0xff, 2},   {kAdd, 0x03, 0xff, 3},     {kUl, 0x4001, 0x40ff, 1},
};
// Chain 0: range 0 on the low byte: 1 -> record 1, 2 -> 2, 0xF0 -> 3, 3 -> 4.
// Chain 1 (starting at range 1): low byte 1 continues at range 2 (k = 1), which
// looks at bit 14.
const DisasmRange kRanges[] = {{0xff, 0, 0}, {0xff, 0, 256}, {0x01, 14, 512}};
int16_t gSelectors[514];
const uint16_t kStarts[] = {0, 1, kRangeListEnd};

DisasmCpuRecord MakeCpu(uint8_t granularity) {
    gSelectors[1] = 1;
    gSelectors[2] = 2;
    gSelectors[0xf0] = 3;
    gSelectors[3] = 4;
    gSelectors[256 + 1] = -1;
    gSelectors[512] = 0;
    gSelectors[513] = 5;
    DisasmCpuRecord c{};
    c.Instructions = kRecords;
    c.InstructionCount = 6;
    c.Ranges = kRanges;
    c.RangeStarts = kStarts;
    c.Selectors = gSelectors;
    c.RegisterNames = kRegNames;
    c.RegisterCount = 3;
    c.Pool = kPool;
    c.Handlers = kHandlers;
    c.ReadInsBytes = ReadBytes;
    c.FormatOperandValue = Value;
    c.Granularity = granularity;
    c.MaxPrefixBytes = 3;
    return c;
}

struct Engine {
    DisasmCpuRecord cpu;
    DisasmHandle h{};
    explicit Engine(uint8_t granularity = 1) : cpu(MakeCpu(granularity)) { DisasmInit(4, 4, &cpu, &h, 0); }
    std::string Dis(std::vector<uint8_t> bytes, DecodedIns *out = nullptr) {
        DisasmData d{0x100, bytes.data(), bytes.size()};
        DecodedIns ins;
        DecodeClear(&h, &ins);
        if (DecodeIns(&h, &d, &ins) != 0) return "unreadable";
        if (out) *out = ins;
        char name[16], ops[64];
        FormatIns(&h, &d, &ins, 0, name, sizeof name, ops, sizeof ops);
        return std::string(name) + "|" + ops + "|" + std::to_string(ins.Size);
    }
};

TEST(MadEngine, InitAcceptsOnlyItsOwnCpu) {
    DisasmCpuRecord cpu = MakeCpu(1);
    DisasmHandle h{};
    EXPECT_EQ(DisasmInit(2, 4, &cpu, &h, 0), 1);
    EXPECT_EQ(DisasmInit(4, 4, &cpu, &h, 0), 0);
    EXPECT_EQ(DisasmNameMax(&h), 3);
}

TEST(MadEngine, DecodesWalksChainsAndFormats) {
    Engine e;
    DecodedIns ins;
    // The hidden operand is skipped without a comma; base and index print in
    // parentheses without a scale digit.
    EXPECT_EQ(e.Dis({0x01, 0x01}, &ins), "add|r1,5(r1,r2) |2");
    EXPECT_EQ(ins.OperandCount, 3);
    // A mask failure in chain 0 falls through to chain 1, whose selector
    // continues relative to the chain's start.
    EXPECT_EQ(e.Dis({0x01, 0x42}), "ul|r2,5(r1,r2) |2");
    // Name across another's length byte.
    EXPECT_EQ(e.Dis({0x02, 0x00}), "mul|5(r1,r2) |2");
    // Prefix: decoded again after it, size accumulates.
    EXPECT_EQ(e.Dis({0xf0, 0x02, 0x01}), "mul|r1,5(r1,r2) |3");
    // Rejected by the handler, or no record: "????" of the granularity.
    EXPECT_EQ(e.Dis({0x03}), "????||1");
    EXPECT_EQ(e.Dis({0x77}), "????||1");
    Engine risc(4);
    EXPECT_EQ(risc.Dis({0x77, 0, 0, 0}), "????||4");
    // Nothing readable.
    EXPECT_EQ(e.Dis({}), "unreadable");
    // A prefix run beyond the limit is one invalid unit.
    EXPECT_EQ(e.Dis({0xf0, 0xf0, 0xf0, 0xf0, 0x02, 0}), "????||1");
}

TEST(MadEngine, PoolTextsAndUpperCase) {
    char b[8];
    EXPECT_EQ(MnemonicText(kPool, kAdd, b, sizeof b, true), 3u);
    EXPECT_STREQ(b, "ADD");
    EXPECT_EQ(MnemonicText(kPool, kDd, b, sizeof b, false), 2u);
    EXPECT_STREQ(b, "dd");
    EXPECT_EQ(MnemonicText(kPool, kMul, b, 3, false), 2u);  // sized: cut, never overrun
    EXPECT_STREQ(b, "mu");
    EXPECT_EQ(SignExtendBit(0x80, 7), 0xffffff80u);
    EXPECT_EQ(SignExtendBit(0x7f, 7), 0x7fu);
}

}  // namespace
