// The architecture manager with in-process fake plug-ins started through the
// real handshake, and the built-in fallback table.
#include "hosting/mad_manager.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "dig/plugin_frame.h"
#include "hosting/mad_types.h"
#include "hosting/plugin_start.h"
#include "platform/task/task.h"

namespace {

// Status codes in the order they were reported, so a test can compare the whole sequence. SetUp
// clears it, and tests clear it again where earlier reports would get in the way.
std::vector<MadStatus> notified;
// The kind is tested before the cast because data is read as a MadStatus for the status kind
// alone. Any other kind is answered with 0 and not recorded.
MadStatus Notify(uint8_t kind, void *data) {
    if (kind != kMadNotifyStatus) return 0;
    notified.push_back(*static_cast<MadStatus *>(data));
    return notified.back();
}
uint16_t Prefix(uint16_t radix, uint16_t size, char *buf) {
    return radix == 16 ? CopyPluginText("0x", 2, buf, size) : 0;
}

// The value-initialised table leaves the slots not assigned here null, so a test that reaches
// another host callback needs it filled in first.
MadHostTable MakeHost() {
    MadHostTable t{};
    t.major = 1;
    t.size = kMadHostTableSize;
    t.notify = Notify;
    t.radix_prefix = Prefix;
    return t;
}
const MadHostTable kHost = MakeHost();

// A fake x86-like plug-in; what it is asked is counted.
struct FakeMad {
    PluginFrame frame;
    MadRoutineTable table{};
    MadStatus init_status = 0;
    int inits = 0, finis = 0, state_sets = 0, converts = 0;
    MadState *last_state = nullptr;
};
// Global because the callbacks below are plain functions with no context argument. SetUp replaces
// it before each test, so counts start from zero.
FakeMad fake;

// Register sets: one set with eax containing ax containing al.
const MadRegInfo reg_eax{"eax", 2, 0, 32}, reg_ax{"ax", 1, 0, 16}, reg_al{"al", 0, 0, 8}, reg_ebx{"ebx", 2, 32, 32};
const int the_set = 0;

// Counts the call even when it fails; a test sets init_status beforehand to make the start-up fail
// with a chosen code.
MadStatus Init() {
    ++fake.inits;
    return fake.init_status;
}
void Fini() { ++fake.finis; }
uint16_t StateSize() { return 10; }
// The ten bytes written must match what StateSize answers. The 0x11 pattern lets a test read byte
// 9, the last one, and see that the whole state was filled.
void StateInit(MadState *s) { memset(s, 0x11, 10); }
void StateSet(MadState *s) {
    ++fake.state_sets;
    fake.last_state = s;
}
uint16_t RegistersSize() { return 304; }
MadStatus Convert(const MadTypeInfoRecord *, const void *, const MadTypeInfoRecord *, void *, uint16_t) {
    ++fake.converts;
    return 0;
}
MadWalkResult SetWalk(uint16_t, MadRegSetWalkFn *fn, void *data) { return fn(&the_set, data); }
// A null register asks for the top level, eax then ebx; otherwise the one register directly inside
// it is reported, and al has none. A nonzero callback result ends the walk and is passed up, so
// ebx is not offered once eax has been accepted.
MadWalkResult RegWalk(const MadRegSet *, const MadRegInfo *in, MadRegWalkFn *fn, void *data) {
    if (in == nullptr) {
        if (MadWalkResult w = fn(&reg_eax, data)) return w;
        return fn(&reg_ebx, data);
    }
    if (in == &reg_eax) return fn(&reg_ax, data);
    if (in == &reg_ax) return fn(&reg_al, data);
    return 0;
}
const MadRoutineTable *Load(MadStatus *status, const MadHostTable *) { return MadFrameLoad(&fake.table, status); }
void Unload() { PostPluginQuit(fake.frame); }
// Entry point registered as a static module in SetUp. The task is tied to fake.frame, which Unload
// later uses to post the quit, so the frame must outlive the task.
int Start(const char *tail, const TaskServices *services) {
    return RunPluginTask(fake.frame, tail, services, reinterpret_cast<void *>(Load), reinterpret_cast<void *>(Unload));
}

class MadManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        MadRoutineTable t = *MADFallbackTable();  // answers for everything the fake leaves out
        t.init = Init;
        t.fini = Fini;
        t.state_size = StateSize;
        t.state_init = StateInit;
        t.state_set = StateSet;
        t.registers_size = RegistersSize;
        t.type_convert = Convert;
        t.reg_set_walk = SetWalk;
        t.reg_walk = RegWalk;
        // The reset has to come before the table is assigned, or it would wipe the table just
        // built.
        fake = FakeMad{};
        fake.table = t;
        platform::RegisterStaticModule("fakemad.so", Start);
        MADSetManagerHost(&kHost);
        notified.clear();
        ASSERT_EQ(MADInit(), 0);
    }
    void TearDown() override {
        // Unloads whatever a test left loaded, so the two checks after it catch a plug-in task
        // that outlives the manager or an architecture still selected.
        MADFiniAll();
        EXPECT_EQ(LivePluginTasks(), 0);
        EXPECT_EQ(MADActiveArch(), kMadArchNone);
    }
};

TEST_F(MadManagerTest, WithoutAPlugInTheFallbackAnswers) {
    EXPECT_EQ(MADActiveTable(), MADFallbackTable());
    AddressRecord a{0xfffffffe, 8, 0}, b{1, 9, 0};
    // 0xfffffffe + 3 is 0x100000001, which leaves 1 in 32 bits.
    MADAddrAdd(&a, 3, 0);
    EXPECT_EQ(a.offset, 1u);  // 32-bit offsets wrap
    EXPECT_EQ(MADAddrComp(&a, &b, 1), 0);  // segments play no part
    EXPECT_EQ(MADAddrDiff(&b, &a, 1), 0);
    char text[8];
    AddressRecord at{0x100, 0, 0};
    ASSERT_EQ(MADDisasm(nullptr, &at, 2), 0);
    EXPECT_EQ(at.offset, 0x102u);
    EXPECT_EQ(MADDisasmFormat(nullptr, 1, 16, text, sizeof text), 4);
    EXPECT_STREQ(text, "????");
    // Three bytes hold two characters and the terminator, yet the result is still the full length,
    // 4.
    EXPECT_EQ(MADDisasmFormat(nullptr, 1, 16, text, 3), 4);
    EXPECT_STREQ(text, "??");
    EXPECT_EQ(MADDisasmFormat(nullptr, 2, 16, text, sizeof text), 0);
    EXPECT_EQ(MADDisasmControl(nullptr, nullptr), 3);
    EXPECT_EQ(MADTypeForDipType(nullptr), kMadNoType);
    uint16_t length = 5;
    // Starts with text and a nonzero length so that clearing both can be seen.
    char brk[5] = "xxxx";
    EXPECT_EQ(MADUnexpectedBreak(nullptr, &length, brk), 1);
    EXPECT_EQ(length, 0);
    EXPECT_STREQ(brk, "");
    const MadRoutineTable *t = MADFallbackTable();
    EXPECT_EQ(t->size, 276);
    EXPECT_EQ(t->slot45, nullptr);
    EXPECT_EQ(t->major, 1);
    EXPECT_EQ(t->minor, 1);
}

TEST_F(MadManagerTest, KnownPlugInsAndRegistration) {
    char buf[64];
    EXPECT_EQ(MADArchName(kMadArchMips, sizeof buf, buf), 6);
    EXPECT_STREQ(buf, "yastin");
    EXPECT_EQ(MADArchDescription(kMadArchX86, sizeof buf, buf), 28);
    EXPECT_STREQ(buf, "Intel Architecture [80(x)86]");
    std::vector<MadArchCode> codes;
    MADWalkArchs([](MadArchCode c, void *d) -> MadWalkResult {
        static_cast<std::vector<MadArchCode> *>(d)->push_back(c);
        return 0;
    }, &codes);
    EXPECT_EQ(codes, (std::vector<MadArchCode>{1, 2, 3, 4, 5}));
    EXPECT_EQ(MADCheckLoaded(kMadArchX86), 1);
    EXPECT_EQ(MADCheckLoaded(9), 0x4005);
    EXPECT_EQ(MADArchName(9, sizeof buf, buf), 0);
    // One report from MADCheckLoaded(9) and one from MADArchName(9). The x86 check answered 1,
    // known but not loaded, without reporting anything.
    EXPECT_EQ(notified, (std::vector<MadStatus>{0x4005, 0x4005}));

    ASSERT_EQ(MADRegister(kMadArchX86, "fakemad", "Fake"), 0);  // replaces the first entry
    EXPECT_EQ(MADArchDescription(kMadArchX86, sizeof buf, buf), 4);
    ASSERT_EQ(MADRegister(kMadArchX86, nullptr, nullptr), 0);  // a null name only removes
    // Finding nothing after the removal also shows that the earlier registration replaced the
    // built-in entry instead of hiding it, or that entry would turn up again here.
    EXPECT_EQ(MADFind(kMadArchX86), nullptr);
    EXPECT_EQ(MADFind(kMadArchNone), nullptr);
}

TEST_F(MadManagerTest, LoadingOnFirstUseAndFailures) {
    ASSERT_EQ(MADRegister(kMadArchX86, "fakemad", "Fake"), 0);
    EXPECT_EQ(MADSelectArch(kMadArchX86), kMadArchNone);
    ASSERT_EQ(LoadMadByType(kMadArchX86), 0);
    EXPECT_EQ(fake.inits, 1);
    EXPECT_EQ(fake.state_sets, 1);  // its first state selected
    EXPECT_EQ(static_cast<uint8_t *>(fake.last_state)[9], 0x11);
    EXPECT_EQ(MADRegistersSize(), 304);
    EXPECT_EQ(MADCheckLoaded(kMadArchX86), 0);
    ASSERT_EQ(LoadMadByType(kMadArchX86), 0);  // already loaded: nothing again
    EXPECT_EQ(fake.inits, 1);
    EXPECT_EQ(LivePluginTasks(), 1);

    // The plug-in only converts what the host cannot.
    MadTypeInfoRecord s4, u2;
    MADHostTypeInfo(kMadTypeInteger, -4, &s4);
    MADHostTypeInfo(kMadTypeInteger, 2, &u2);
    int32_t v = -2;
    uint16_t out = 0;
    EXPECT_EQ(MADTypeConvert(&s4, &v, &u2, &out, 0), 0);
    // -2 is 0xfffffffe in four bytes, and its low two bytes are kept.
    EXPECT_EQ(out, 0xfffe);
    EXPECT_EQ(fake.converts, 0);
    s4.plugin_only = 1;
    EXPECT_EQ(MADTypeConvert(&s4, &v, &u2, &out, 0), 0);
    EXPECT_EQ(fake.converts, 1);

    char name[32];
    // The name is built from the outermost register inwards, through the nesting RegWalk reports:
    // 3 + 1 + 2 + 1 + 2 = 9 characters with the dots.
    EXPECT_EQ(MADRegFullName(&reg_al, sizeof name, name), 9);
    EXPECT_STREQ(name, "eax.ax.al");
    EXPECT_EQ(MADRegFullName(&reg_ebx, sizeof name, name), 3);

    MADUnloadArch(kMadArchX86);
    EXPECT_EQ(fake.finis, 1);
    EXPECT_EQ(LivePluginTasks(), 0);
    // Unloading keeps the registration, so the later loads in this test need no new MADRegister.
    EXPECT_EQ(MADCheckLoaded(kMadArchX86), 1);

    notified.clear();
    ASSERT_EQ(MADRegister(kMadArchMips, "nosuchmad", "MIPS Architecture"), 0);
    // Two different failures: here the architecture is registered but its module cannot be found,
    // while 77 has no registration at all.
    EXPECT_EQ(LoadMadByType(kMadArchMips), 0x4009);
    EXPECT_EQ(LoadMadByType(77), 0x4005);
    EXPECT_EQ(notified, (std::vector<MadStatus>{0x4009, 0x4005}));

    fake.init_status = 0x4001;
    EXPECT_EQ(LoadMadByType(kMadArchX86), 0x4001);
    EXPECT_EQ(fake.finis, 1);  // no MIFINI after a failed MIINIT
    EXPECT_EQ(LivePluginTasks(), 0);

    fake.init_status = 0;
    // init_status goes back to 0 first so that the version is the sole reason to fail. Major 2
    // does not match the host's 1, and the task must still be gone afterwards.
    fake.table.major = 2;
    EXPECT_EQ(LoadMadByType(kMadArchX86), 0x4007);
    EXPECT_EQ(LivePluginTasks(), 0);
}

TEST_F(MadManagerTest, States) {
    ASSERT_EQ(MADRegister(kMadArchX86, "fakemad", "Fake"), 0);
    MADSelectArch(kMadArchX86);
    ASSERT_EQ(LoadMadByType(kMadArchX86), 0);
    // A null handle changes nothing and returns the current state; a real one returns the state
    // that was current before it.
    MadStateHandle *first = MADStateSet(nullptr);
    ASSERT_NE(first, nullptr);
    MadStateHandle *second = MADStateCreate();
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(MADStateSet(nullptr), second);  // created at the head
    EXPECT_EQ(MADStateSet(first), second);
    EXPECT_EQ(MADStateSet(nullptr), first);
    notified.clear();
    // The address of an unrelated object, so it matches no state. Setting it must leave first
    // current and report 0x400c; destroying it must report 0x4008.
    MadStateHandle *stranger = reinterpret_cast<MadStateHandle *>(&notified);
    EXPECT_EQ(MADStateSet(stranger), first);
    MADStateDestroy(stranger);
    EXPECT_EQ(notified, (std::vector<MadStatus>{0x400c, 0x4008}));
    MADStateDestroy(second);
    EXPECT_EQ(MADStateSet(nullptr), first);
}

}  // namespace
