// Single-step decisions against gdb-multiarch: a MIPS program stepped under
// qemu-mips from the entry of top (step/mksnap.sh records, before every
// stepi and every nexti, the program counter and the integer registers).
// Where the plug-in names the next address (answers 3 and 4) it must be
// gdb's; a transfer goes to the trap, which steps it with its delay slot.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "dig/hosting/plugin_start.h"

namespace {

struct Step {
    uint32_t pc;
    uint32_t regs[32];
};

std::vector<Step> gStepi, gNexti;
uint32_t gTextBase = 0;
std::vector<uint8_t> gText;

void LoadSnapshot(const std::string &path) {
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream w(line);
        std::string kind;
        w >> kind;
        if (kind == "stepi" || kind == "nexti") {
            Step s{};
            std::string v;
            w >> v;
            s.pc = static_cast<uint32_t>(std::stoul(v, nullptr, 0));
            for (auto &r : s.regs) {
                w >> v;
                r = static_cast<uint32_t>(std::stoul(v, nullptr, 0));
            }
            (kind == "stepi" ? gStepi : gNexti).push_back(s);
        } else if (kind == "mem") {
            std::string a, b;
            w >> a >> b;
            gTextBase = static_cast<uint32_t>(std::stoul(a, nullptr, 0));
            for (size_t i = 0; i + 1 < b.size(); i += 2) gText.push_back(static_cast<uint8_t>(std::stoul(b.substr(i, 2), nullptr, 16)));
        }
    }
}

// The text as the target holds it (big-endian words); the plug-in reads
// little-endian words, so the fake memory serves each word byte-reversed.
uint16_t ReadMem(AddressRecord a, uint16_t length, void *buf) {
    uint8_t *out = static_cast<uint8_t *>(buf);
    uint16_t n = 0;
    for (; n < length; ++n) {
        uint32_t at = a.offset + n - gTextBase;
        if (a.offset + n < gTextBase || at >= gText.size()) break;
        out[n] = gText[(at & ~3u) + 3 - (at & 3u)];
    }
    return n;
}

const MadHostTable kHost = [] {
    MadHostTable t{};
    t.major = 1;
    t.minor = 1;
    t.size = kMadHostTableSize;
    t.read_mem = ReadMem;
    return t;
}();

TEST(YastinSteps, DecisionsMatchGdbStepiAndNexti) {
    LoadSnapshot(YASTIN_STEP_SNAPSHOT);
    ASSERT_GT(gStepi.size(), 20u);
    ASSERT_GT(gNexti.size(), 20u);
    const MadRoutineTable *table = nullptr;
    MadUnloadEntry *unload = nullptr;
    ASSERT_EQ(StartMadTask("yastin", &kHost, &table, &unload), 0);
    ASSERT_EQ(table->init(), 0);
    uint16_t state[3];
    table->state_init(state);
    table->state_set(state);
    std::vector<uint8_t> regs(table->registers_size()), dd(table->disasm_data_size());
    unsigned named = 0, stepped = 0;
    for (auto [steps, type] : {std::make_pair(&gStepi, kTraceInto), std::make_pair(&gNexti, kTraceOver)}) {
        for (size_t k = 0; k + 1 < steps->size(); ++k) {
            const Step &s = (*steps)[k];
            std::fill(regs.begin(), regs.end(), 0);
            // A 32-bit program's registers, sign-extended as the processor holds them.
            for (unsigned r = 0; r < 32; ++r) {
                uint64_t v = static_cast<uint64_t>(static_cast<int64_t>(static_cast<int32_t>(s.regs[r])));
                for (int i = 0; i < 8; ++i) regs[8 * r + i] = static_cast<uint8_t>(v >> (8 * i));
            }
            for (int i = 0; i < 4; ++i) regs[256 + i] = static_cast<uint8_t>(s.pc >> (8 * i));
            auto *block = reinterpret_cast<MadRegisterBlock *>(regs.data());
            AddressRecord at{s.pc, 0, 0};
            ASSERT_EQ(table->disasm(dd.data(), &at, 0), 0) << std::hex << s.pc;
            uint32_t trace = 0;
            AddressRecord out{};
            MadTraceAnswer answer = table->trace_one(&trace, dd.data(), type, block, &out);
            char text[64];
            table->disasm_format(dd.data(), 3, 16, text, sizeof text);
            if (answer == 3 || answer == 4) {
                EXPECT_EQ(out.offset, (*steps)[k + 1].pc) << std::hex << s.pc << " " << text;
                ++named;
            } else {
                // Transfers: the simulation declines and the trap steps them.
                std::vector<uint8_t> after(regs.size());
                if (answer == 1) {
                    auto *simulated = reinterpret_cast<MadRegisterBlock *>(after.data());
                    EXPECT_EQ(table->trace_simulate(&trace, dd.data(), block, simulated), 2) << text;
                }
                ++stepped;
            }
        }
    }
    EXPECT_GT(named, 50u);
    EXPECT_GT(stepped, 5u);
    table->fini();
    CallMadUnload(unload);
    EXPECT_EQ(LivePluginTasks(), 0);
}

}  // namespace
