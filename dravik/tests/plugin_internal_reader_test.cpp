// The debugger's own symbol table as image 1 of every process: debugger
// variables and the registers of the active architecture plug-in.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "dig/bytes.h"
#include "dig/plugin_frame.h"
#include "dravik/expr/plugin_internal_reader.h"
#include "dravik/h/plugin_hosting.h"
#include "hosting/mad_types.h"
#include "platform/task/task.h"

namespace {

// A variable record: type bytes, storage class, value, name at 26/27.
std::vector<uint8_t> Variable(const char *name, uint8_t storage, uint16_t value) {
    // The fixed part is 27 bytes and the name follows it without a terminator, its length in byte
    // 26. "dbg$radix" has 9 characters, so its record takes 36 bytes.
    std::vector<uint8_t> v(27 + strlen(name), 0);
    v[0] = kTypeInteger;
    v[1] = kModUnsigned;
    bytes::put16(v.data() + 2, 2);
    v[4] = storage;
    bytes::put16(v.data() + 5, value);
    v[26] = static_cast<uint8_t>(strlen(name));
    memcpy(v.data() + 27, name, strlen(name));
    return v;
}

// Storage class 1 makes this a constant, as DebuggerVariables checks. The record must be defined
// before builtin, which takes its data() pointer during initialization, and must not be resized
// afterwards.
std::vector<uint8_t> radix_var = Variable("dbg$radix", 1, 16);
const uint8_t *const builtin[] = {radix_var.data(), nullptr};

// A small architecture plug-in with one register set: eip, esp.
const MadRegInfo reg_eip{"eip", 2, 64, 32}, reg_esp{"esp", 2, 32, 32};
// Only the address matters: SetWalk passes it on to stand for the set, and RegWalk lists the same
// registers whatever set it is given.
const int the_set = 0;
PluginFrame frame;
MadRoutineTable table;
MadWalkResult SetWalk(uint16_t, MadRegSetWalkFn *fn, void *data) { return fn(&the_set, data); }
// Registers are listed only when in is null; with a register given, the walk ends at once with 0.
// A nonzero result from fn stops the walk and goes back to the caller, so esp is not offered once
// eip has ended it.
MadWalkResult RegWalk(const MadRegSet *, const MadRegInfo *in, MadRegWalkFn *fn, void *data) {
    if (in != nullptr) return 0;
    if (MadWalkResult w = fn(&reg_eip, data)) return w;
    return fn(&reg_esp, data);
}
// The handle is ignored and the answer is a 4-byte integer, which is what the register test finds
// as the type of eip.
void TypeInfo(MadTypeHandle, MadTypeInfoRecord *out) { MADHostTypeInfo(kMadTypeInteger, 4, out); }
const MadRoutineTable *Load(MadStatus *status, const MadHostTable *) { return MadFrameLoad(&table, status); }
void Unload() { PostPluginQuit(frame); }
int Start(const char *tail, const TaskServices *services) {
    return RunPluginTask(frame, tail, services, reinterpret_cast<void *>(Load), reinterpret_cast<void *>(Unload));
}

class InternalReaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Entries not replaced below keep the fallback's answers. The table must be filled before
        // the plug-in is loaded, since Load hands out this same object.
        table = *MADFallbackTable();
        table.reg_set_walk = SetWalk;
        table.reg_walk = RegWalk;
        table.type_info = TypeInfo;
        platform::RegisterStaticModule("fakex86.so", Start);
        SetInternalVariables({builtin, nullptr, nullptr});
        InstallDebuggerHostTables();
        ASSERT_EQ(DIPRegisterInternal(InternalReaderTable()), 0);
        process = DIPCreateProcess();
        ASSERT_NE(process, nullptr);
        ASSERT_EQ(MADInit(), 0);
    }
    void TearDown() override {
        DIPDestroyProcess(process);
        DIPUnloadAll();
        MADFiniAll();
    }

    // Looks a name up in the internal image; returns the symbol handle or empty.
    std::vector<uint8_t> Find(const char *name, uint16_t flags = 0) {
        LookupItem req;
        req.name = name;
        req.name_length = static_cast<uint16_t>(strlen(name));
        req.flags = flags;
        DipModHandle internal = 0x10000;
        SymLookupResultEntry *results = nullptr;
        std::vector<uint8_t> handle;
        // Only an exact match counts as found. The handle bytes are copied out because the result
        // list is freed just below; with other outcomes the vector stays empty.
        if (DIPLookupSym(kScopeModule, &internal, &req, nullptr, &results) == kSearchExact && results) {
            auto *h = reinterpret_cast<uint8_t *>(SymLookupResultHandle(results));
            handle.assign(h, h + DIPHandleBytes(kHandleSymbol));
        }
        DIPFreeLookupResults(&results);
        return handle;
    }
    // The result points into h, so the vector must outlive it and keep its size.
    static DipSymHandle *Sym(std::vector<uint8_t> &h) { return reinterpret_cast<DipSymHandle *>(h.data()); }

    DipProcess *process = nullptr;
};

TEST_F(InternalReaderTest, ModuleAndImage) {
    EXPECT_TRUE(IsInternalImage(0x10000));
    EXPECT_EQ(DIPModPriority(0x10000), 75);
    char buf[8];
    // With room for 3 bytes the name is cut to two characters and a terminator, yet the return
    // value 4 still counts the uncut name.
    EXPECT_EQ(DIPModName(0x10001, buf, 3), 4);
    EXPECT_STREQ(buf, "_d");
    EXPECT_EQ(DIPModInfo(0x10001, kHandleType), 0);
    EXPECT_EQ(DIPModInfo(0x10001, kHandleCue), 1);
    EXPECT_EQ(DIPLoadInfo(3, 0, 75), 0u);  // it accepts no executable image
}

TEST_F(InternalReaderTest, RegistersOnlyWithAnArchitecturePlugInActive) {
    EXPECT_TRUE(Find("eip").empty());  // the built-in entry has no registers
    ASSERT_EQ(MADRegister(kMadArchX86, "fakex86", "Fake"), 0);
    MADSelectArch(kMadArchX86);
    ASSERT_EQ(LoadMadByType(kMadArchX86), 0);
    std::vector<uint8_t> eip = Find("EIP");  // case-insensitive by default
    ASSERT_FALSE(eip.empty());
    EXPECT_TRUE(Find("EIP", kLookupCaseSensitive).empty());
    char name[8];
    EXPECT_EQ(DIPSymName(Sym(eip), nullptr, 0, name, sizeof name), 3);
    EXPECT_STREQ(name, "eip");
    DipSymInfo info;
    ASSERT_EQ(DIPSymInfo(Sym(eip), nullptr, &info), 0);
    EXPECT_EQ(info.kind(), kSymKindData);
    EXPECT_TRUE(info.is_global());

    LocationList where;
    EXPECT_EQ(DIPSymLocation(Sym(eip), nullptr, &where), 0x4015);  // no machine state
    LocationContext context;
    uint8_t regs[16] = {};
    context.registers = reinterpret_cast<MadRegisterBlock *>(regs);
    ASSERT_EQ(DIPSymLocation(Sym(eip), &context, &where), 0);
    EXPECT_EQ(where.count, 1);
    // eip starts at bit 64 and is 32 bits long. Bit 0 is set and the start bit sits above it: 64
    // << 1 is 128, plus 1 gives 129. The memory pointer stays at the start of the register block,
    // with no offset added.
    EXPECT_EQ(where.piece[0].kind_offset, 1 | (64 << 1));
    EXPECT_EQ(where.piece[0].bit_length, 32);
    EXPECT_EQ(where.piece[0].memory, regs);

    std::vector<uint8_t> type(DIPHandleBytes(kHandleType));
    ASSERT_EQ(DIPSymType(Sym(eip), reinterpret_cast<DipTypeHandle *>(type.data())), 0);
    TypeInfoRecord ti;
    ASSERT_EQ(DIPTypeInfo(reinterpret_cast<DipTypeHandle *>(type.data()), nullptr, &ti), 0);
    EXPECT_EQ(ti.kind, kTypeInteger);
    EXPECT_EQ(ti.size, 4u);
}

TEST_F(InternalReaderTest, DebuggerVariables) {
    std::vector<uint8_t> radix = Find("DBG$RADIX");
    ASSERT_FALSE(radix.empty());
    uint16_t value = 0;
    ASSERT_EQ(DIPSymValue(Sym(radix), nullptr, &value), 0);
    EXPECT_EQ(value, 16);
    DipSymInfo info;
    ASSERT_EQ(DIPSymInfo(Sym(radix), nullptr, &info), 0);
    EXPECT_EQ(info.kind(), kSymKindConstant);
    LocationList where;
    // A constant has a value but no place in memory, so asking for its location gives a nonzero
    // status.
    EXPECT_EQ(DIPSymLocation(Sym(radix), nullptr, &where), 0x400e);
    char name[4];
    EXPECT_EQ(DIPSymName(Sym(radix), nullptr, 3, name, sizeof name), 0);  // name kind 3: none
    EXPECT_TRUE(Find("dbg$nothing").empty());
}

}  // namespace
