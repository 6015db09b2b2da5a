// The memory references of loads and stores through each RISC plug-in's
// routine table, with a distinct value in every integer register: the
// address each names, its machine type (and so its size) and its kind; and
// an instruction word that memory holds only in part, which no plug-in
// decodes.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "madplugins/risc/tests/plugin_fixture.h"
#include "madplugins/risc/tests/test_host_table.h"

namespace {

constexpr uint32_t kCodeAt = 0x10000;

// Readable memory: [gStart, gEnd) holds gBytes.
uint32_t gStart = 0, gEnd = 0;
std::vector<uint8_t> gBytes;

uint16_t ReadMem(AddressRecord a, uint16_t length, void *buf) {
    uint16_t n = 0;
    for (; n < length && a.offset + n >= gStart && a.offset + n < gEnd; ++n)
        static_cast<uint8_t *>(buf)[n] = gBytes[a.offset + n - gStart];
    return n;
}

void HoldWord(uint32_t word, bool bigEndian, uint32_t at = kCodeAt, unsigned bytes = 4) {
    gStart = at;
    gEnd = at + bytes;
    gBytes.assign(4, 0);
    for (int i = 0; i < 4; ++i) gBytes[i] = static_cast<uint8_t>(word >> (bigEndian ? 24 - 8 * i : 8 * i));
}

const MadHostTable kHost = TestHostTable(ReadMem);

// Every integer register rn holds a value of its own, with high bits that an
// address must not use.
uint32_t R(unsigned n) { return 0x20000011u + 0x100u * n; }

struct Ref {
    uint32_t address;
    MadTypeHandle type;
    unsigned bytes;
    uint16_t kind;  // 1 read, 2 write, 8 added through the stack pointer
};
struct Row {
    uint32_t word;
    const char *text;
    std::vector<Ref> refs;
};

struct Machine {
    const char *plugin;
    bool bigEndian;
    unsigned firstInteger;  // byte offset of r0 in the register block
};

class RiscMemRefs : public RiscPluginTest {
protected:
    void Start(const Machine &m) {
        StartPlugin(m.plugin, &kHost);
        // Every byte of the block differs from its neighbours, so that no
        // other register can stand in for the one an instruction names.
        for (size_t i = 0; i < regs.size(); ++i) regs[i] = static_cast<uint8_t>(i * 37 + 11);
        for (unsigned n = 0; n < 32; ++n) SetReg((m.firstInteger + 8 * n) * 8, 0xdead000000000000ull | R(n));
    }
    std::vector<Ref> Walk(const Machine &m, uint32_t word, std::string &text) {
        HoldWord(word, m.bigEndian);
        std::vector<uint8_t> dd(table->disasm_data_size());
        AddressRecord at{kCodeAt, 0, 0};
        EXPECT_EQ(table->disasm(dd.data(), &at, 0), 0);
        char buf[64];
        table->disasm_format(dd.data(), 3, 16, buf, sizeof buf);
        text = buf;
        struct Seen {
            const MadRoutineTable *table;
            std::vector<Ref> refs;
        } seen{table, {}};
        table->disasm_mem_ref_walk(
            dd.data(),
            [](AddressRecord a, MadTypeHandle type, uint16_t kind, void *data) -> MadWalkResult {
                auto *s = static_cast<Seen *>(data);
                MadTypeInfoRecord info;
                s->table->type_info(type, &info);
                s->refs.push_back({a.offset, type, info.bits / 8u, kind});
                return 0;
            },
            Regs(), &seen);
        return seen.refs;
    }
    void Check(const Machine &m, const std::vector<Row> &rows) {
        for (const Row &row : rows) {
            std::string text;
            std::vector<Ref> refs = Walk(m, row.word, text);
            SCOPED_TRACE(std::string(m.plugin) + " " + row.text);
            EXPECT_EQ(text, row.text);
            ASSERT_EQ(refs.size(), row.refs.size());
            for (size_t i = 0; i < refs.size(); ++i) {
                EXPECT_EQ(refs[i].address, row.refs[i].address) << std::hex << refs[i].address << " ref " << i;
                EXPECT_EQ(refs[i].type, row.refs[i].type) << "ref " << i;
                EXPECT_EQ(refs[i].bytes, row.refs[i].bytes) << "ref " << i;
                EXPECT_EQ(refs[i].kind, row.refs[i].kind) << "ref " << i;
            }
        }
    }
};

const Machine kPpc{"tolmar", true, 0}, kAlpha{"greddle", false, 256}, kMips{"yastin", false, 0};

// Types of tolmar's big-endian half (and of the others' one list): byte,
// halfword, word, doubleword; IEEE single and double.
constexpr MadTypeHandle kB = 0, kH = 1, kW = 2, kD = 3, kS = 13, kT = 14;
constexpr uint16_t kRead = 1, kWrite = 2, kStack = 8;

TEST_F(RiscMemRefs, PowerPcLoadsAndStores) {
    Start(kPpc);
    regs[292] = 6;  // the byte count of lswx in the low bits of xer (host form: little-endian)
    const std::vector<Row> rows = {
        {0x88640008, "lbz r3,0x8(r4)", {{R(4) + 8, kB, 1, kRead}}},
        {0x88600008, "lbz r3,0x8(r0)", {{8, kB, 1, kRead}}},  // rA 0: the value 0
        {0x7c6428ee, "lbzux r3,r4,r5", {{R(4) + R(5), kB, 1, kRead}}},
        {0xa061fffe, "lhz r3,-0x2(r1)", {{R(1) - 2, kH, 2, kRead | kStack}}},
        {0x7c602a2e, "lhzx r3,r0,r5", {{R(5), kH, 2, kRead}}},
        {0xa8640006, "lha r3,0x6(r4)", {{R(4) + 6, kH, 2, kRead}}},
        {0x7c642e2c, "lhbrx r3,r4,r5", {{R(4) + R(5), kH, 2, kRead}}},
        {0x80610008, "lwz r3,0x8(r1)", {{R(1) + 8, kW, 4, kRead | kStack}}},
        {0x7c64286e, "lwzux r3,r4,r5", {{R(4) + R(5), kW, 4, kRead}}},
        {0x7c64002e, "lwzx r3,r4,r0", {{R(4) + R(0), kW, 4, kRead}}},  // rB 0 is r0 itself
        {0xe8640010, "ld r3,0x10(r4)", {{R(4) + 16, kD, 8, kRead}}},
        {0x7c6428a8, "ldarx r3,r4,r5", {{R(4) + R(5), kD, 8, kRead}}},
        {0x98640001, "stb r3,0x1(r4)", {{R(4) + 1, kB, 1, kWrite}}},
        {0xb0640002, "sth r3,0x2(r4)", {{R(4) + 2, kH, 2, kWrite}}},
        {0x7c642f2c, "sthbrx r3,r4,r5", {{R(4) + R(5), kH, 2, kWrite}}},
        {0x90010014, "stw r0,0x14(r1)", {{R(1) + 0x14, kW, 4, kWrite | kStack}}},
        {0x7c64292d, "stwcx. r3,r4,r5", {{R(4) + R(5), kW, 4, kWrite}}},
        {0xf8610008, "std r3,0x8(r1)", {{R(1) + 8, kD, 8, kWrite | kStack}}},
        {0x7c6029ad, "stdcx. r3,r0,r5", {{R(5), kD, 8, kWrite}}},
        {0xc0240004, "lfs f1,0x4(r4)", {{R(4) + 4, kS, 4, kRead}}},
        {0x7c242cee, "lfdux f1,r4,r5", {{R(4) + R(5), kT, 8, kRead}}},
        {0xd021fffc, "stfs f1,-0x4(r1)", {{R(1) - 4, kS, 4, kWrite | kStack}}},
        {0x7c242fae, "stfiwx f1,r4,r5", {{R(4) + R(5), kW, 4, kWrite}}},  // an integer word from f1
        {0xbfa1fff4,
         "stmw r29,-0xc(r1)",
         {{R(1) - 12, kW, 4, kWrite | kStack}, {R(1) - 8, kW, 4, kWrite | kStack}, {R(1) - 4, kW, 4, kWrite | kStack}}},
        {0x7c6434aa, "lswi r3,r4,0x6", {{R(4), kW, 4, kRead}, {R(4) + 4, kB, 1, kRead}, {R(4) + 5, kB, 1, kRead}}},
        {0x7c642c2a,
         "lswx r3,r4,r5",
         {{R(4) + R(5), kW, 4, kRead}, {R(4) + R(5) + 4, kB, 1, kRead}, {R(4) + R(5) + 5, kB, 1, kRead}}},
        {0x7c0428ac, "dcbf r4,r5", {}},  // a cache operation is no load or store
    };
    Check(kPpc, rows);
}

TEST_F(RiscMemRefs, AlphaLoadsAndStores) {
    Start(kAlpha);
    const std::vector<Row> rows = {
        {0xa4220008, "ldq t0,0x8(t1)", {{R(2) + 8, kD, 8, kRead}}},
        {0xb03efffc, "stl t0,-0x4(sp)", {{R(30) - 4, kW, 4, kWrite | kStack}}},
        {0x2c220003, "ldq_u t0,0x3(t1)", {{(R(2) + 3) & ~7u, kD, 8, kRead}}},  // the quadword holding it
        {0x94220008, "stg f1,0x8(t1)", {{R(2) + 8, 17, 8, kWrite}}},           // VAX G
        {0x80220004, "ldf f1,0x4(t1)", {{R(2) + 4, 16, 4, kRead}}},            // VAX F
        {0x8c220008, "ldt f1,0x8(t1)", {{R(2) + 8, kT, 8, kRead}}},
        {0xb43f0000, "stq t0,0x0(zero)", {{0, kD, 8, kWrite}}},  // r31 reads 0 whatever the block holds
        {0x20220008, "lda t0,0x8(t1)", {}},                      // an address computation only
    };
    Check(kAlpha, rows);
}

TEST_F(RiscMemRefs, MipsLoadsAndStores) {
    Start(kMips);
    const std::vector<Row> rows = {
        {0x8c830008, "lw v1,0x8(a0)", {{R(4) + 8, kW, 4, kRead}}},
        {0xa3a3ffff, "sb v1,-0x1(sp)", {{R(29) - 1, kB, 1, kWrite | kStack}}},
        {0x88830005, "lwl v1,0x5(a0)", {{(R(4) + 5) & ~3u, kW, 4, kRead}}},  // the word holding it
        {0xb4830003, "sdr v1,0x3(a0)", {{(R(4) + 3) & ~7u, kD, 8, kWrite}}},
        {0xfc030010, "sd v1,0x10(zero)", {{16, kD, 8, kWrite}}},  // $0 reads 0
        {0xd4820008, "ldc1 f2,0x8(a0)", {{R(4) + 8, kT, 8, kRead}}},
        {0xe4820004, "swc1 f2,0x4(a0)", {{R(4) + 4, kS, 4, kWrite}}},
    };
    Check(kMips, rows);
}

// Memory that holds 1 to 3 bytes of the word, or ends 1 to 3 bytes into it:
// no plug-in decodes the bytes it has, zero-filled, as an instruction.
TEST_F(RiscMemRefs, AWordCutShortByUnreadableMemoryIsNotDecoded) {
    for (const Machine *m : {&kPpc, &kAlpha, &kMips}) {
        if (table) {
            table->fini();
            CallMadUnload(unload);
            table = nullptr;
            unload = nullptr;
        }
        Start(*m);
        const uint32_t kLoadImmediate = m->bigEndian ? 0x38600010u : 0x24030010u;  // li r3,0x10 / addiu
        for (unsigned have = 1; have <= 4; ++have) {
            for (bool atEnd : {false, true}) {
                SCOPED_TRACE(std::string(m->plugin) + " " + std::to_string(have) + (atEnd ? " at the end" : " held"));
                // The same thing seen two ways: a region of `have` bytes, or
                // the word starting `have` bytes before the end of memory.
                HoldWord(kLoadImmediate, m->bigEndian, kCodeAt, have);
                if (atEnd) gStart = kCodeAt - 8;
                if (atEnd) gBytes.insert(gBytes.begin(), 8, 0);
                std::vector<uint8_t> dd(table->disasm_data_size());
                AddressRecord at{kCodeAt, 0, 0};
                EXPECT_EQ(table->disasm(dd.data(), &at, 0), have == 4 ? 0 : 0x4001);
            }
        }
    }
}

}  // namespace
