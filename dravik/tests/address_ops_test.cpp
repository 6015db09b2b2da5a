// Address comparisons over the section forms, with a small segmented
// architecture plug-in (16-bit offsets, real-mode segments) as the active one.
#include <gtest/gtest.h>

#include "hosting/mad_manager.h"
#include "dig/plugin_frame.h"
#include "dravik/h/address_ops.h"
#include "hosting/plugin_start.h"
#include "platform/task/task.h"

namespace {

int Sign(int64_t v) { return v > 0 ? 1 : v < 0 ? -1 : 0; }

// Mode 1 carries overflow into the segment: 64K of offset is 0x1000 paragraphs, so 0x1000:0xffff
// plus 1 becomes 0x2000:0. A negative d works through unsigned wrap-around: 0x1000:0 minus 1 gives
// 0x0000:0xffff. In other modes the offset wraps and the segment stays.
void Add(AddressRecord *a, int32_t d, uint16_t mode) {
    uint32_t sum = (a->offset & 0xffff) + static_cast<uint32_t>(d);
    if (mode == 1) a->segment = static_cast<uint16_t>(a->segment + (sum >> 16) * 0x1000);
    a->offset = sum & 0xffff;
}
// The size of the answer tells what differed: 2 for segments (mode 1 only), 1 for offsets.
int16_t Comp(const AddressRecord *a, const AddressRecord *b, uint16_t mode) {
    if (mode == 1 && a->segment != b->segment) return a->segment > b->segment ? 2 : -2;
    // Widened before subtracting, since an unsigned difference could not go below zero.
    return static_cast<int16_t>(Sign(static_cast<int64_t>(a->offset) - b->offset));
}
int32_t Diff(const AddressRecord *a, const AddressRecord *b, uint16_t) {
    // Real-mode linear addresses: a segment counts 16-byte paragraphs.
    return static_cast<int32_t>((a->segment * 16 + a->offset) - (b->segment * 16 + b->offset));
}

// Load hands out this table's address, so SetUp must fill it before the plug-in is loaded.
MadRoutineTable table;
PluginFrame frame;
const MadRoutineTable *Load(MadStatus *s, const MadHostTable *) { return MadFrameLoad(&table, s); }
void Unload() { PostPluginQuit(frame); }
int Start(const char *tail, const TaskServices *services) {
    return RunPluginTask(frame, tail, services, reinterpret_cast<void *>(Load), reinterpret_cast<void *>(Unload));
}

// The hook reads this at each call, so a test can switch it after SetUp.
bool flat = false;
// Section 5 lies 0x100 paragraphs above its base segment.
void SectionToReal(AddressRecord *a) {
    if ((a->section & kSectionFormBit) && AddrSectionNumber(*a) == 5) {
        a->segment = static_cast<uint16_t>(a->segment + 0x100);
        // Dropping the form bit keeps a second call from adding 0x100 again: 0x1000 with section
        // 0x8005 becomes 0x1100 with section 5.
        a->section &= kSectionNumberMask;
    }
}

class AddressOpsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Routines not replaced below keep their fallback versions.
        table = *MADFallbackTable();
        table.addr_add = Add;
        table.addr_comp = Comp;
        table.addr_diff = Diff;
        platform::RegisterStaticModule("segmented.so", Start);
        ASSERT_EQ(MADRegister(kMadArchX86, "segmented", "Segmented"), 0);
        MADSelectArch(kMadArchX86);
        ASSERT_EQ(LoadMadByType(kMadArchX86), 0);
        SetAddressHooks({[] { return flat; }, SectionToReal});
        flat = false;
    }
    void TearDown() override {
        // The alias list outlives a test; entries left in it could change the next test's
        // comparisons.
        FreeSegmentAliases();
        MADFiniAll();
        EXPECT_EQ(LivePluginTasks(), 0);
    }
};

TEST_F(AddressOpsTest, ComparisonsOverTheSectionForms) {
    // Records are written offset, segment, section.
    struct Case {
        AddressRecord a, b;
        int16_t want;
        bool same_segment;
    } cases[] = {
        // the same place, once in section form and once real
        {{0x10, 0x1000, 0x8005}, {0x10, 0x1100, 0x0005}, 0, true},
        // no section known matches any section: compared by segment and offset
        {{0x10, 0x1100, 0x0000}, {0x10, 0x1100, 0x0005}, 0, true},
        {{0x20, 0x1100, 0x0000}, {0x10, 0x1000, 0x8005}, 1, true},
        {{0x20, 0x1000, 0x0000}, {0x10, 0x1100, 0x0005}, -2, false},
        // different sections: +3 or -3 whatever the offsets
        {{0x00, 0x0000, 0x0002}, {0xff, 0xffff, 0x0001}, 3, false},
        {{0xff, 0xffff, 0x0001}, {0x00, 0x0000, 0x0002}, -3, false},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(AddrComp(c.a, c.b), c.want) << std::hex << c.a.segment << ":" << c.a.offset;
        EXPECT_EQ(AddrSameSegment(c.a, c.b), c.same_segment) << std::hex << c.a.segment << ":" << c.a.offset;
    }
    AddressRecord a{0x10, 0x1000, 0x8005};
    AddrComp(a, {0, 0, 0});
    EXPECT_EQ(a.section, 0x8005);  // the caller's records are copies
    // Section 5 moves 0x1000 to 0x1100, leaving only the offsets to differ: 0x20 - 0x10.
    // Unconverted, the result would be -0xff0.
    EXPECT_EQ(AddrDiff({0x20, 0x1000, 0x8005}, {0x10, 0x1100, 0}), 0x10);
}

TEST_F(AddressOpsTest, FlatProgramsIgnoreSegments) {
    flat = true;
    // Comp in mode 1 would answer -2 for these segments.
    EXPECT_EQ(AddrComp({0x10, 0x1000, 0}, {0x10, 0x2000, 0}), 0);
    EXPECT_TRUE(AddrSameSegment({0x10, 0x1000, 0}, {0x10, 0x2000, 0}));
    EXPECT_EQ(AddrComp({0x11, 0x1000, 0}, {0x10, 0x2000, 0}), 1);
}

TEST_F(AddressOpsTest, MovingWithinAndAcrossSegments) {
    AddressRecord end{0xffff, 0x1000, 0x0003};
    EXPECT_EQ(AddrAdd(end, 1), (AddressRecord{0, 0x1000, 0x0003}));
    EXPECT_EQ(AddrAddHuge(end, 1), (AddressRecord{0, 0x2000, 0x0003}));
}

TEST_F(AddressOpsTest, SegmentAliases) {
    // RemapSegment turns the second value into the first, here 0x2000 into 0x1100.
    SetSegmentAlias(0x1100, 0x2000);
    SetSegmentAlias(0x1200, 0x3000);
    EXPECT_EQ(AddrComp({0x10, 0x2000, 0}, {0x10, 0x1100, 0}), 0);  // one place, two selectors
    SetSegmentAlias(0x7777, 0);  // not in the list: nothing changes
    AddressRecord a{0, 0x3000, 0};
    RemapSegment(&a);
    EXPECT_EQ(a.segment, 0x1200);
    // A zero second value removes the entry, so 0x3000 then stays as it is.
    SetSegmentAlias(0x1200, 0);
    // RemapSegment writes into the record, so the segment is set anew before each call.
    a.segment = 0x3000;
    RemapSegment(&a);
    EXPECT_EQ(a.segment, 0x3000);
    a.segment = 0x2000;
    RemapSegment(&a);
    EXPECT_EQ(a.segment, 0x1100);  // the other entry is still reachable
    SetSegmentAlias(0x1300, 0x2000);  // the newest entry is found first
    a.segment = 0x2000;
    RemapSegment(&a);
    EXPECT_EQ(a.segment, 0x1300);
}

}  // namespace
