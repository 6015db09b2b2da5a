// The callback tables the debugger hands to its plug-ins, called as a
// plug-in calls them.
#include <cstring>
#include <vector>

#include "dig/bytes.h"
#include "dig/plugin_frame.h"
#include "dravik/h/plugin_hosting.h"
#include "dravik/tests/engine_fixture.h"
#include "hosting/plugin_start.h"
#include "platform/task/task.h"

namespace {

// A reader with one routine: code from 0x100 to 0x140, prologue 3 bytes,
// epilogue 2 bytes; and an architecture whose context item 9 is a register.
PluginFrame reader_frame, arch_frame;
// Both tables sit at file scope because the load routines are plain functions that carry no state
// and pass these addresses to the frame. SetUp fills them anew for each test.
DipRoutineTable reader;
MadRoutineTable arch;
// Bit 160 and a width of 32 bits are what ItemLocations expects back in the located piece.
const MadRegInfo reg_ebp{"ebp", 2, 160, 32};

// Only symbol handles get storage, 4 bytes; every other kind answers 0.
uint16_t HandleSize(uint16_t kind) { return kind == kHandleSymbol ? 4 : 0; }
// File 7 is the only one accepted, so SetUp has to load that number.
DipStatus LoadInfo(PluginFile file, DipImagePart *) { return file == 7 ? 0 : 1; }
// The range is half open: 0x13f is still code, 0x140 is not. The segment is not looked at.
DipSearchResult AddrMod(DipImagePart *, AddressRecord a, uint16_t *mod) {
    *mod = 1;
    return a.offset >= 0x100 && a.offset < 0x140 ? kSearchExact : kSearchNone;
}
// Answers for any address and leaves the symbol part unwritten; the range check is left to
// AddrMod.
DipSearchResult AddrSym(DipImagePart *, uint16_t, AddressRecord, DipSymPart *) { return kSearchClosest; }
// With a start of 0x100, these sizes put the prologue at 0x100 to 0x102, the body at 0x103 to
// 0x13d and the epilogue at 0x13e to 0x13f.
DipStatus SymInfo(DipImagePart *, DipSymPart *, LocationContext *, DipSymInfo *out) {
    *out = DipSymInfo();
    out->set_kind(kSymKindFunction);
    out->set_u32_at(kSymInfoSize, 0x40);
    out->set_u32_at(kSymInfoPrologue, 3);
    out->set_u32_at(kSymInfoEpilogue, 2);
    return 0;
}
DipStatus SymLocation(DipImagePart *, DipSymPart *, LocationContext *, LocationList *out) {
    *out = LocationList();
    out->count = 1;
    // Must agree with the lower bound in AddrMod, as offsets into the routine count from here.
    out->piece[0].address = {0x100, 0x23, 0};
    return 0;
}
const DipRoutineTable *LoadReader(DipStatus *s, const DipHostTable *) { return DipFrameLoad(&reader, nullptr, s); }
void UnloadReader() { PostPluginQuit(reader_frame); }
int StartReader(const char *tail, const TaskServices *services) {
    return RunPluginTask(reader_frame, tail, services, reinterpret_cast<void *>(LoadReader),
                         reinterpret_cast<void *>(UnloadReader));
}
const MadRegInfo *FromContextItem(uint16_t item) { return item == 9 ? &reg_ebp : nullptr; }
const MadRoutineTable *LoadArch(MadStatus *s, const MadHostTable *) { return MadFrameLoad(&arch, s); }
void UnloadArch() { PostPluginQuit(arch_frame); }
int StartArch(const char *tail, const TaskServices *services) {
    return RunPluginTask(arch_frame, tail, services, reinterpret_cast<void *>(LoadArch),
                         reinterpret_cast<void *>(UnloadArch));
}

class HostTablesTest : public EngineTest {
protected:
    // Order matters: the tables are filled and the modules registered before either plug-in is
    // loaded by name, and the process exists before debug info is loaded.
    void SetUp() override {
        EngineTest::SetUp();
        reader = DipRoutineTable{};
        reader.major = 1;
        reader.minor = 3;
        reader.priority = 50;
        reader.name = "ONEROUTINE";
        reader.query_handle_size = HandleSize;
        reader.load_info = LoadInfo;
        reader.addr_mod = AddrMod;
        reader.addr_sym = AddrSym;
        reader.sym_info = SymInfo;
        reader.sym_location = SymLocation;
        // Starting from the fallback table leaves one routine to replace; the others keep the
        // built-in behaviour.
        arch = *MADFallbackTable();
        arch.reg_from_context_item = FromContextItem;
        platform::RegisterStaticModule("oneroutine.so", StartReader);
        platform::RegisterStaticModule("onearch.so", StartArch);
        InstallDebuggerHostTables();
        ASSERT_EQ(LoadDipByName("oneroutine"), 0);
        process = DIPCreateProcess();
        ASSERT_EQ(DIPLoadInfo(7, 0, 50), 0x10000u);
        ASSERT_EQ(MADRegister(kMadArchX86, "onearch", "One"), 0);
        MADSelectArch(kMadArchX86);
        ASSERT_EQ(LoadMadByType(kMadArchX86), 0);
    }
    // Runs even when an ASSERT in SetUp failed. The task count is checked only after both kinds of
    // plug-in are unloaded, so a task left behind by either shows up here.
    void TearDown() override {
        DIPDestroyProcess(process);
        DIPUnloadAll();
        MADFiniAll();
        EXPECT_EQ(LivePluginTasks(), 0);
        EngineTest::TearDown();
    }
    DipProcess *process = nullptr;
    const DipHostTable &dip = DebuggerDipHostTable();
    const MadHostTable &mad = DebuggerMadHostTable();
};

TEST_F(HostTablesTest, TablesAndTexts) {
    EXPECT_EQ(dip.size, 76);
    EXPECT_EQ(mad.size, 92);
    char buf[8] = "xxxxxxx";
    EXPECT_EQ(mad.string(kMadTextCpuRegisters, 0, buf), 13);  // size 0: the length, nothing written
    EXPECT_STREQ(buf, "xxxxxxx");
    EXPECT_EQ(mad.string(kMadTextEmpty, sizeof buf, buf), 0);
    EXPECT_STREQ(buf, "");
    // The result is the full length, 5, although a size of 4 leaves room for three characters and
    // the terminator.
    EXPECT_EQ(mad.string(kMadTextMenuByte, 4, buf), 5);
    EXPECT_STREQ(buf, "&By");
    EXPECT_EQ(mad.string(500, sizeof buf, buf), 0);  // an id out of range is empty

    strcpy(buf, "keep");
    EXPECT_EQ(mad.radix_prefix(10, sizeof buf, buf), 0);  // the radix in effect: no prefix
    EXPECT_STREQ(buf, "keep");
    EXPECT_EQ(mad.radix_prefix(16, sizeof buf, buf), 2);
    EXPECT_STREQ(buf, "0x");

    uint16_t value = 0xbeef, length = sizeof buf;
    MadTypeInfoRecord u2;
    mad.type_info(kMadTypeInteger, 2, &u2);
    EXPECT_EQ(mad.type_to_string(16, &u2, &value, &length, buf), 0);
    EXPECT_STREQ(buf, "0xBEEF");
    u2.plugin_only = 1;
    EXPECT_EQ(mad.type_to_string(16, &u2, &value, &length, buf), 2);  // never handed back to the plug-in
}

TEST_F(HostTablesTest, NotificationsRaiseTheUpdateFlags) {
    ClearPendingUpdateFlags();
    MadStatus status = 0x4009;
    EXPECT_EQ(mad.notify(kMadNotifyStatus, &status), 0x4009);
    EXPECT_EQ(LastMadStatus(), 0x4009);
    mad.notify(kMadNotifyRegisters, nullptr);
    mad.notify(kMadNotifyDisasmDisplay, nullptr);
    mad.notify(9, nullptr);  // nothing
    // Exact equality also shows that the status notification and the unknown code 9 raise no flag.
    EXPECT_EQ(PendingUpdateFlags(), kUpdRegisters | kUpdDisasmDisplay);
}

// One context is carried through all the checks, so each step depends on the flags and addresses
// left by the one before.
TEST_F(HostTablesTest, ItemLocations) {
    LocationList out;
    // A missing context has its own status, distinct from the 0x4015 given for an item that cannot
    // be located.
    EXPECT_EQ(dip.item_location(nullptr, 2, &out), 0x4014);

    LocationContext context;
    context.execution = {0x101, 0x23, 0};  // inside the prologue: no frame yet
    context.frame = {0x2000, 0x2b, 0};
    context.stack = {0x1ff0, 0x2b, 0};
    context.flags = kContextFramePending | kContextStackValid;
    EXPECT_EQ(dip.item_location(&context, 0, &out), 0x4015);
    // The pending flag is cleared even though the lookup failed, so the next check has to set it
    // again.
    EXPECT_EQ(context.flags & kContextFramePending, 0);

    // Offset 0x10 is past the 3 prologue bytes and below 0x3e, where the epilogue starts (0x40 -
    // 2).
    context.execution = {0x110, 0x23, 0};  // in the body: the frame is set up
    context.flags |= kContextFramePending;
    ASSERT_EQ(dip.item_location(&context, 0, &out), 0);
    EXPECT_EQ(out.count, 1);
    EXPECT_EQ(out.piece[0].address, context.frame);

    context.execution = {0x13f, 0x23, 0};  // in the epilogue: gone again
    // Plain assignment, not |=, also drops kContextStackValid, which the check of item 1 below
    // relies on.
    context.flags = kContextFramePending;
    EXPECT_EQ(dip.item_location(&context, 0, &out), 0x4015);

    EXPECT_EQ(dip.item_location(&context, 1, &out), 0x4015);  // stack not valid
    ASSERT_EQ(dip.item_location(&context, 2, &out), 0);
    EXPECT_EQ(out.piece[0].address, context.execution);

    EXPECT_EQ(dip.item_location(&context, 9, &out), 0x4015);  // no register block
    // The register takes bytes 20 to 23 (bit 160, 32 bits), well within the 64.
    uint8_t regs[64] = {};
    context.registers = reinterpret_cast<MadRegisterBlock *>(regs);
    ASSERT_EQ(dip.item_location(&context, 9, &out), 0);
    // The low bit is 1 and the bit offset sits above it: 1 | 320 = 321.
    EXPECT_EQ(out.piece[0].kind_offset, 1 | (160 << 1));
    EXPECT_EQ(out.piece[0].bit_length, 32);
    EXPECT_EQ(dip.item_location(&context, 10, &out), 0x4015);  // no such register
}

TEST_F(HostTablesTest, AddressSpacesAndFiles) {
    // Offsets 1 and 9 differ in all three checks and play no part. Section 0 matches section 4,
    // while 3 and 4 differ, as do two segments.
    EXPECT_EQ(dip.compare_addr_space({1, 0x23, 0}, {9, 0x23, 0x0004}), 0);
    EXPECT_EQ(dip.compare_addr_space({1, 0x23, 0x0003}, {9, 0x23, 0x0004}), 1);
    EXPECT_EQ(dip.compare_addr_space({1, 0x23, 0}, {9, 0x2b, 0}), 1);
    EXPECT_EQ(dip.open("/nonexistent/file", 0), kPluginNoFile);
    void *p = dip.alloc(100);
    ASSERT_NE(p, nullptr);
    // The block must come from the same table's alloc, and the old pointer is replaced because the
    // block may move as it grows.
    p = dip.realloc(p, 1000);
    ASSERT_NE(p, nullptr);
    dip.free(p);
    dip.free(nullptr);
}

}  // namespace
