// The frame every RISC plug-in test starts from: the plug-in loaded with a
// test host, its state made current and a zeroed register block.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "hosting/plugin_start.h"

class RiscPluginTest : public ::testing::Test {
protected:
    void StartPlugin(const char *name, const MadHostTable *host) {
        ASSERT_EQ(StartMadTask(name, host, &table, &unload), 0);
        ASSERT_NE(table, nullptr);
        ASSERT_EQ(table->init(), 0);
        table->state_init(state);
        table->state_set(state);
        regs.assign(table->registers_size(), 0);
    }
    void TearDown() override {
        if (table) table->fini();
        CallMadUnload(unload);
        EXPECT_EQ(LivePluginTasks(), 0);
    }
    MadRegisterBlock *Regs() { return reinterpret_cast<MadRegisterBlock *>(regs.data()); }
    void SetReg(unsigned bit, uint64_t v) {
        for (int i = 0; i < 8; ++i) regs[bit / 8 + i] = static_cast<uint8_t>(v >> (8 * i));
    }
    const MadRoutineTable *table = nullptr;
    MadUnloadEntry *unload = nullptr;
    uint16_t state[3];
    std::vector<uint8_t> regs;
};
