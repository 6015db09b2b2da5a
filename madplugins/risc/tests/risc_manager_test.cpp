// The three RISC plug-ins selected by the architecture manager by their
// codes and loaded from binw: each one's register block, register sets and
// descriptions as the debugger sees them through the manager.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hosting/mad_manager.h"
#include "hosting/plugin_start.h"
#include "madplugins/risc/tests/test_host_table.h"

namespace {

const MadHostTable kHost = TestHostTable();

struct SetRows {
    MadHostTextId name;
    size_t count;
    std::string first, last;
};

struct ArchCase {
    MadArchCode code;
    const char *description;
    uint16_t blockSize;
    SetRows cpu, fpu;
    uint16_t pcItem;        // the debug-information item of the program counter
    const char *pcName;
};

SetRows Rows(uint16_t kind) {
    SetRows rows{};
    const MadRegSet *set = nullptr;
    MADRegSetWalk(kind, [](const MadRegSet *s, void *d) -> MadWalkResult {
        *static_cast<const MadRegSet **>(d) = s;
        return 1;
    }, &set);
    if (!set) return rows;
    rows.name = MADRegSetName(set);
    std::vector<std::string> names;
    MADRegWalk(set, nullptr, [](const MadRegInfo *r, void *d) -> MadWalkResult {
        static_cast<std::vector<std::string> *>(d)->push_back(r->name);
        return 0;
    }, &names);
    rows.count = names.size();
    if (!names.empty()) {
        rows.first = names.front();
        rows.last = names.back();
    }
    return rows;
}

TEST(RiscManager, EachArchitectureThroughTheManager) {
    // Alpha AXP in mode 0 leaves out fir, softfpcr and psr (mode 1 only).
    const ArchCase cases[] = {
        {kMadArchPpc, "PowerPC Architecture", 560, {28, 32 + 1 + 6, "r0", "xer"}, {29, 33, "f0", "fpscr"}, 162, "iar"},
        {kMadArchAxp, "Alpha Architecture", 541, {28, 32 + 31, "r0", "sp"}, {29, 32 + 1, "f0", "fpcr"}, 95, "fir"},
        {kMadArchMips, "MIPS Architecture", 536, {28, 32 + 32 + 1 + 2, "r0", "hi"}, {29, 32 + 2, "f0", "fpivr"}, 231, "pc"},
    };
    MADSetManagerHost(&kHost);
    ASSERT_EQ(MADInit(), 0);
    for (const ArchCase &c : cases) {
        SCOPED_TRACE(c.description);
        ASSERT_EQ(LoadMadByType(c.code), 0);
        MADSelectArch(c.code);
        ASSERT_EQ(MADActiveArch(), c.code);
        char text[40];
        MADArchDescription(c.code, sizeof text, text);
        EXPECT_STREQ(text, c.description);
        EXPECT_EQ(MADRegistersSize(), c.blockSize);
        for (auto [kind, want] : {std::make_pair(uint16_t{1}, c.cpu), std::make_pair(uint16_t{4}, c.fpu)}) {
            SetRows got = Rows(kind);
            EXPECT_EQ(got.name, want.name);
            EXPECT_EQ(got.count, want.count);
            EXPECT_EQ(got.first, want.first);
            EXPECT_EQ(got.last, want.last);
        }
        const MadRegInfo *pc = MADRegFromContextItem(c.pcItem);
        ASSERT_NE(pc, nullptr);
        EXPECT_STREQ(pc->name, c.pcName);
    }
    MADFiniAll();
    EXPECT_EQ(LivePluginTasks(), 0);
}

}  // namespace
