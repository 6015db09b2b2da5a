/*
 * Replays a recorded run through a plug-in and compares its trace answers with the addresses that
 * really came next. LoadRecordedRun parses the text recording; CheckRecordedRun starts the plug-in
 * with a host table whose memory reads land in ReadMem, which serves the recorded text. That
 * callback takes no context argument, so the run and byte order reach it through two file-level
 * variables, set before the plug-in starts. Replays therefore can't overlap.
 */
#include "madplugins/risc/tests/step_check.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "hosting/plugin_start.h"
#include "madplugins/risc/tests/test_host_table.h"

namespace {

const RecordedRun *gRun = nullptr;
bool gReverse = false;

// Stops at the first byte outside the recorded text and returns the count copied so far, which is
// 0 if the first byte is already outside.
uint16_t ReadMem(AddressRecord a, uint16_t length, void *buf) {
    uint8_t *out = static_cast<uint8_t *>(buf);
    uint16_t n = 0;
    for (; n < length; ++n) {
        uint32_t at = a.offset + n - gRun->textBase;
        if (a.offset + n < gRun->textBase || at >= gRun->text.size()) break;
        // Mirrors the index within its four-byte word: at = 5 reads index 4 + 3 - 1 = 6. Words are
        // counted from textBase.
        out[n] = gRun->text[gReverse ? (at & ~3u) + 3 - (at & 3u) : at];
    }
    return n;
}

const MadHostTable kHost = TestHostTable(ReadMem);

}  // namespace

RecordedRun LoadRecordedRun(const std::string &path) {
    RecordedRun run;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream w(line);
        std::string kind, v;
        w >> kind;
        if (kind == "stepi" || kind == "nexti") {
            RecordedStep s{};
            w >> v;
            s.pc = static_cast<uint32_t>(std::stoul(v, nullptr, 0));
            while (w >> v) s.values.push_back(static_cast<uint32_t>(std::stoul(v, nullptr, 0)));
            (kind == "stepi" ? run.stepi : run.nexti).push_back(s);
        } else if (kind == "mem") {
            std::string a, b;
            w >> a >> b;
            run.textBase = static_cast<uint32_t>(std::stoul(a, nullptr, 0));
            for (size_t i = 0; i + 1 < b.size(); i += 2)
                run.text.push_back(static_cast<uint8_t>(std::stoul(b.substr(i, 2), nullptr, 16)));
        }
    }
    return run;
}

StepTally CheckRecordedRun(const char *plugin, const RecordedRun &run, bool reverseWords,
                           void (*fill)(uint8_t *block, const RecordedStep &step)) {
    gRun = &run;
    gReverse = reverseWords;
    StepTally tally;
    const MadRoutineTable *table = nullptr;
    MadUnloadEntry *unload = nullptr;
    EXPECT_EQ(StartMadTask(plugin, &kHost, &table, &unload), 0);
    // EXPECT_EQ doesn't end the function, so a failed start must be caught here before the table
    // is used.
    if (!table) return tally;
    EXPECT_EQ(table->init(), 0);
    uint16_t state[3];
    table->state_init(state);
    table->state_set(state);
    std::vector<uint8_t> regs(table->registers_size()), after(regs.size()), dd(table->disasm_data_size());
    for (auto [steps, type] : {std::make_pair(&run.stepi, kTraceInto), std::make_pair(&run.nexti, kTraceOver)}) {
        // The last record has no successor, so it only supplies the expected pc for the one before
        // it. Adding to k rather than subtracting from size() keeps an empty list from wrapping.
        for (size_t k = 0; k + 1 < steps->size(); ++k) {
            const RecordedStep &s = (*steps)[k];
            std::fill(regs.begin(), regs.end(), 0);
            fill(regs.data(), s);
            auto *block = reinterpret_cast<MadRegisterBlock *>(regs.data());
            AddressRecord at{s.pc, 0, 0};
            // The later calls of this step all take dd, so it has to be filled first.
            EXPECT_EQ(table->disasm(dd.data(), &at, 0), 0) << std::hex << s.pc;
            uint32_t trace = 0;
            AddressRecord out{};
            MadTraceAnswer answer = table->trace_one(&trace, dd.data(), type, block, &out);
            char text[64];
            table->disasm_format(dd.data(), 3, 16, text, sizeof text);
            if (answer == 3 || answer == 4) {
                EXPECT_EQ(out.offset, (*steps)[k + 1].pc) << std::hex << s.pc << " " << text;
                ++tally.named;
            } else {
                if (answer == 1) {
                    auto *simulated = reinterpret_cast<MadRegisterBlock *>(after.data());
                    EXPECT_EQ(table->trace_simulate(&trace, dd.data(), block, simulated), 2) << text;
                }
                ++tally.stepped;
            }
        }
    }
    table->fini();
    CallMadUnload(unload);
    EXPECT_EQ(LivePluginTasks(), 0);
    return tally;
}
