// The reader manager with two fake readers (started as in-process tasks
// through the real handshake) and a fake internal table in slot 32.
#include "hosting/dip_manager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "dig/plugin_frame.h"
#include "hosting/plugin_start.h"
#include "platform/task/task.h"

namespace {

// Set by each Load to the table the host passed in; Lookup needs it to ask for result handles. The
// internal fake is registered without a Load, so it depends on another reader having been loaded.
const DipHostTable *host_table;

// A fake reader: accepts the file whose number is its id, covers 0x1000
// bytes from id * 0x1000 with two modules of 0x800 bytes, and counts the
// calls that tests must see or not see.
struct FakeReader {
    // The sizes stand in handle kind order: image, type, cue, symbol. The copy has no bound, so
    // the list may hold at most four.
    FakeReader(int i, std::initializer_list<uint16_t> s) : id(i) { std::copy(s.begin(), s.end(), sizes); }
    int id;
    uint16_t sizes[4] = {};
    int addr_mod_calls = 0;
    int load_calls = 0;
    int type_calls = 0;
    PluginFrame frame;
    DipRoutineTable table{};
};

// The largest parts are spread over the readers: image and type in B, cue in A, symbol in the
// internal table. A maximum that left one of them out would show.
FakeReader fake_a{1, {6, 3, 5, 7}};
FakeReader fake_b{2, {10, 9, 1, 2}};
FakeReader fake_internal{0, {0, 8, 0, 8}};

struct FakeImage {
    int id;
};

// The routine table holds plain function pointers with no context argument, so the reader is a
// template argument and each gets its own set of functions. The reader must therefore have static
// storage.
template <FakeReader &R>
struct Fake {
    static uint16_t QueryHandleSize(uint16_t kind) { return kind < 4 ? R.sizes[kind] : 0; }
    // Status 1 means "not mine" and lets the manager ask the next reader; file 4 makes A report an
    // error instead. The call is counted first, so refusals count too.
    static DipStatus LoadInfo(PluginFile file, DipImagePart *image) {
        ++R.load_calls;
        if (file == 4 && R.id == 1) return 0x4010;  // damaged
        if (file != R.id) return 1;
        FakeImage img{R.id};
        memcpy(image, &img, sizeof img);
        return 0;
    }
    static DipSearchResult AddrMod(DipImagePart *, AddressRecord a, uint16_t *module) {
        ++R.addr_mod_calls;
        // For reader 2 and offset 0x2900 the base is 0x2000, and 1 + 0x900 / 0x800 gives module 2.
        // On a miss the module is not written.
        uint32_t base = static_cast<uint32_t>(R.id) * 0x1000;
        if (a.offset < base || a.offset >= base + 0x1000) return kSearchNone;
        *module = static_cast<uint16_t>(1 + (a.offset - base) / 0x800);
        return kSearchClosest;
    }
    static DipSearchResult AddrSym(DipImagePart *, uint16_t module, AddressRecord a, DipSymPart *out) {
        // Encodes who answered: module 2 of reader 1 gives 102.
        uint16_t mark = static_cast<uint16_t>(R.id * 100 + module);
        memcpy(out, &mark, 2);
        (void)a;
        return kSearchExact;
    }
    static DipStatus TypeInfo(DipImagePart *, DipTypePart *, LocationContext *, TypeInfoRecord *out) {
        // Shares its counter with TypeCmp, so a test can show that the host answered a type
        // question without the reader.
        ++R.type_calls;
        *out = {4, kTypeInteger, kModSigned};
        return 0;
    }
    static int16_t TypeCmp(DipImagePart *, DipTypePart *, DipTypePart *) {
        ++R.type_calls;
        return 0;
    }
    static DipStatus SymType(DipImagePart *, DipSymPart *, DipTypePart *out) {
        // Fills exactly the reader's own part, so a test can check that the bytes behind it stay
        // untouched.
        memset(out, 0x5a, R.sizes[kHandleType]);
        return 0;
    }
    static DipWalkResult WalkMods(DipImagePart *image, DipModWalkFn *fn, void *data) {
        for (uint16_t mod = 1; mod <= 2; ++mod)
            if (DipWalkResult w = fn(image, mod, data)) return w;
        return 0;
    }
    static DipSearchResult Lookup(DipImagePart *image, uint8_t, void *, LookupItem *request, LocationContext *,
                                  void *data) {
        std::string want = R.id == 1 ? "a_sym" : R.id == 2 ? "b_sym" : "dbg$x";
        if (std::string(request->name, request->name_length) != want) return kSearchNone;
        // The handle comes from the host, which links it into the results; the fake fills only its
        // own part, with the byte 3 for B and 1 for the internal table.
        DipSymPart *part = host_table->new_sym_handle(image, data);
        if (part == nullptr) return kSearchFailed;
        memset(part, R.id + 1, R.sizes[kHandleSymbol]);
        return kSearchExact;
    }
    static const DipRoutineTable *Load(DipStatus *status, const DipHostTable *host) {
        host_table = host;
        *status = 0;
        return &R.table;
    }
    // Posts the quit that lets the task end; CallUnload on the host side then reaps it.
    static void Unload() { PostPluginQuit(R.frame); }
    static int Start(const char *tail, const TaskServices *services) {
        // Hands over both entries when the task starts, so StartTask finds them in the link block
        // and can call Load.
        return RunPluginTask(R.frame, tail, services, reinterpret_cast<void *>(Load), reinterpret_cast<void *>(Unload));
    }
    // Must run before the reader is loaded or registered. Entries not assigned here keep the
    // table's initial value; the address test counts on the symbol-to-module one being absent.
    static void Fill(uint16_t priority, const char *name) {
        DipRoutineTable &t = R.table;
        t.major = 1;
        t.minor = 3;
        t.priority = priority;
        t.name = name;
        t.query_handle_size = QueryHandleSize;
        t.load_info = LoadInfo;
        t.addr_mod = AddrMod;
        t.addr_sym = AddrSym;
        t.type_info = TypeInfo;
        t.type_cmp = TypeCmp;
        t.sym_type = SymType;
        t.walk_mod_list = WalkMods;
        t.lookup_sym_ex = Lookup;
    }
};

DipHostTable MakeHost() {
    DipHostTable t{};
    t.major = 1;
    t.size = kDipHostTableSize;
    t.new_sym_handle = DIPHostNewSymHandle;
    t.status = DIPHostStatus;
    return t;
}

const DipHostTable kHost = MakeHost();

class DipManagerTest : public ::testing::Test {
protected:
    // The host table is set before the first load, since load entries receive it. Modules are
    // registered with the .so that StartTask appends to the name. Loading A before B decides who
    // is asked first at their equal priority of 50.
    void SetUp() override {
        Fake<fake_a>::Fill(50, "FAKEA");
        Fake<fake_b>::Fill(50, "FAKEB");
        Fake<fake_internal>::Fill(75, "Debugger Internal");
        platform::RegisterStaticModule("fakea.so", Fake<fake_a>::Start);
        platform::RegisterStaticModule("fakeb.so", Fake<fake_b>::Start);
        DIPSetManagerHost({&kHost, nullptr});
        ASSERT_EQ(DIPRegisterInternal(&fake_internal.table), 0);
        ASSERT_EQ(LoadDipByName("fakea"), 0);
        ASSERT_EQ(LoadDipByName("fakeb"), 0);
        // The tests use the process without calling DIPSetProcess, so they count on creation
        // making it current.
        process = DIPCreateProcess();
        ASSERT_NE(process, nullptr);
    }
    void TearDown() override {
        DIPDestroyProcess(process);
        DIPUnloadAll();
        // Fails if an unload entry did not end its task.
        EXPECT_EQ(LivePluginTasks(), 0);
    }
    DipProcess *process = nullptr;
};

// The filler 0xee makes bytes nobody wrote recognizable. The size depends on the loaded readers,
// so handles are made after loading.
std::vector<uint8_t> Handle(uint16_t kind) { return std::vector<uint8_t>(DIPHandleBytes(kind), 0xee); }

DipWalkResult CollectImages(DipModHandle mod, void *data) {
    static_cast<std::vector<DipModHandle> *>(data)->push_back(mod);
    return 0;
}

TEST_F(DipManagerTest, HandleSizesArePrefixPlusTheLargestReaderPart) {
    EXPECT_EQ(DIPHandleBytes(kHandleImage), 14 + 10);
    EXPECT_EQ(DIPHandleBytes(kHandleType), 4 + 9);
    EXPECT_EQ(DIPHandleBytes(kHandleCue), 2 + 5);
    EXPECT_EQ(DIPHandleBytes(kHandleSymbol), 2 + 8);  // the internal table's part is the largest
    // A module handle has the image number in its upper 16 bits and the module in the lower, so
    // 0x10000 is image 1, module 0.
    EXPECT_STREQ(DIPModReaderName(0x10000), "Debugger Internal");  // image 1 of every process
    EXPECT_EQ(DIPModPriority(0x10000), 75);
    EXPECT_EQ(DIPModPriority(0x90000), kDipNoPriority);
    EXPECT_EQ(DIPNextPriority(0), 50);
    EXPECT_EQ(DIPNextPriority(50), 75);
    EXPECT_EQ(DIPNextPriority(75), 0);
}

TEST_F(DipManagerTest, ImagesAreOfferedByPriorityInSlotOrder) {
    // The fakes are globals and keep their counts from earlier tests.
    fake_a.load_calls = fake_b.load_calls = fake_internal.load_calls = 0;
    EXPECT_EQ(DIPLoadInfo(2, 0, 50), 0x20000u);  // image 2: index 1, module 0
    EXPECT_EQ(fake_a.load_calls, 1);             // A was asked first and said "not mine"
    EXPECT_EQ(fake_internal.load_calls, 0);      // never at the plug-ins' priority
    EXPECT_EQ(DIPLoadInfo(1, 8, 50), 0x30000u);  // image 3
    EXPECT_NE(DIPImageExtra(0x30000), nullptr);
    EXPECT_EQ(DIPImageExtra(0x20000), nullptr);
    EXPECT_EQ(DIPMapInfo(0x30000, nullptr), 0);
    EXPECT_EQ(DIPLoadInfo(1, 0, 75), 0u);        // only the internal table at 75: it accepts nothing
    EXPECT_EQ(fake_internal.load_calls, 1);

    // Clears the recorded status, so the check below sees only the effect of the next load.
    DIPHostStatus(0);
    EXPECT_EQ(DIPLoadInfo(3, 0, 50), 0u);  // status 1 from both: no image, no error
    EXPECT_EQ(DIPLastStatus(), 0);
    fake_b.load_calls = 0;
    EXPECT_EQ(DIPLoadInfo(4, 0, 50), 0u);  // 0x4010 from A stops the loop
    EXPECT_EQ(DIPLastStatus(), 0x4010);
    EXPECT_EQ(fake_b.load_calls, 0);

    std::vector<DipModHandle> order;
    DIPWalkImageList(CollectImages, &order);
    EXPECT_EQ(order, (std::vector<DipModHandle>{0x10000, 0x20000, 0x30000}));

    // Unloading the last image moves the append point back.
    DIPUnloadInfo(0x30000);
    EXPECT_EQ(DIPModReaderName(0x30000), nullptr);
    EXPECT_EQ(DIPLoadInfo(1, 0, 50), 0x30000u);  // the freed index is reused
    order.clear();
    DIPWalkImageList(CollectImages, &order);
    EXPECT_EQ(order, (std::vector<DipModHandle>{0x10000, 0x20000, 0x30000}));
    DIPUnloadInfo(0x20000);  // and unloading the middle one keeps the rest linked
    order.clear();
    DIPWalkImageList(CollectImages, &order);
    EXPECT_EQ(order, (std::vector<DipModHandle>{0x10000, 0x30000}));
    // Number 2 is free and gets reused, but the image joins the end of the list: walks follow load
    // order, not the number.
    EXPECT_EQ(DIPLoadInfo(2, 0, 50), 0x20000u);
    order.clear();
    DIPWalkImageList(CollectImages, &order);
    EXPECT_EQ(order, (std::vector<DipModHandle>{0x10000, 0x30000, 0x20000}));

    order.clear();
    DIPWalkModList(0, CollectImages, &order);  // every image's modules, in load order
    EXPECT_EQ(order, (std::vector<DipModHandle>{0x10001, 0x10002, 0x30001, 0x30002, 0x20001, 0x20002}));
}

TEST_F(DipManagerTest, AddressSearchesAskTheLastImageFirst) {
    ASSERT_EQ(DIPLoadInfo(1, 0, 50), 0x20000u);
    ASSERT_EQ(DIPLoadInfo(2, 0, 50), 0x30000u);
    DipModHandle mod = 0;
    EXPECT_EQ(DIPAddrMod({0x2900, 0, 0}, &mod), kSearchClosest);
    EXPECT_EQ(mod, 0x30002u);
    // The search above ended in image 3, and 0x2100 lies there too. With fresh counters, one call
    // to B and none to A shows that B was asked first.
    fake_a.addr_mod_calls = fake_b.addr_mod_calls = 0;
    EXPECT_EQ(DIPAddrMod({0x2100, 0, 0}, &mod), kSearchClosest);
    EXPECT_EQ(mod, 0x30001u);
    EXPECT_EQ(fake_b.addr_mod_calls, 1);
    EXPECT_EQ(fake_a.addr_mod_calls, 0);
    EXPECT_EQ(DIPAddrMod({0x9000, 0, 0}, &mod), kSearchNone);
    EXPECT_EQ(mod, 0u);

    std::vector<uint8_t> sym = Handle(kHandleSymbol);
    // 0x1900 lies in the second module of reader 1, so the reader's part holds 1 * 100 + 2 = 102.
    EXPECT_EQ(DIPAddrSym(0, {0x1900, 0, 0}, reinterpret_cast<DipSymHandle *>(sym.data())), kSearchExact);
    EXPECT_EQ(bytes::get16(sym.data()), 1);      // prefix: image index of image 2
    EXPECT_EQ(bytes::get16(sym.data() + 2), 102);  // the reader's part right behind it
    EXPECT_EQ(DIPSymMod(reinterpret_cast<DipSymHandle *>(sym.data())), 0u);  // the fake has no SYMMOD
    // The miss must leave the handle usable: DIPSymType takes it next and still expects image
    // index 1.
    EXPECT_EQ(DIPAddrSym(0, {0x9000, 0, 0}, reinterpret_cast<DipSymHandle *>(sym.data())), kSearchNone);

    std::vector<uint8_t> type = Handle(kHandleType);
    auto *th = reinterpret_cast<DipTypeHandle *>(type.data());
    ASSERT_EQ(DIPSymType(reinterpret_cast<DipSymHandle *>(sym.data()), th), 0);
    EXPECT_EQ(bytes::get16(type.data()), 1);
    EXPECT_EQ(bytes::get16(type.data() + 2), 0);  // no host pointer levels
    EXPECT_EQ(type[4], 0x5a);
    EXPECT_EQ(type[4 + 3], 0xee);  // A's type part is 3 bytes; the rest untouched
}

TEST_F(DipManagerTest, HostPointerLevels) {
    ASSERT_EQ(DIPLoadInfo(1, 0, 50), 0x20000u);
    ASSERT_EQ(DIPLoadInfo(2, 0, 50), 0x30000u);
    std::vector<uint8_t> base = Handle(kHandleType), p = Handle(kHandleType), q = Handle(kHandleType);
    auto *tb = reinterpret_cast<DipTypeHandle *>(base.data());
    auto *tp = reinterpret_cast<DipTypeHandle *>(p.data());
    auto *tq = reinterpret_cast<DipTypeHandle *>(q.data());
    // Built by hand: index 2 selects image 3. The type part keeps its 0xee filler, which takes
    // part in the later comparisons of whole handles.
    bytes::put16(base.data(), 2);  // a reader type of image 3
    bytes::put16(base.data() + 2, 0);

    ASSERT_EQ(DIPTypePointerTo(tb, kModNear, 2, tp), 0);
    ASSERT_EQ(DIPTypePointerTo(tp, kModFar, 6, tq), 0);
    // Each level takes three bits with the newest lowest: near is 1 and moves up by three when
    // far, 4, is added.
    EXPECT_EQ(DipTypePointerLevels(tq), (1 << 3) | 4);
    fake_b.type_calls = 0;
    TypeInfoRecord info;
    ASSERT_EQ(DIPTypeInfo(tq, nullptr, &info), 0);
    EXPECT_EQ(info.size, 6u);
    EXPECT_EQ(info.kind, kTypePointer);
    EXPECT_EQ(info.modifier, kModFar);
    EXPECT_EQ(fake_b.type_calls, 0);  // answered by the host
    // Source and destination are one handle, so each step must work in place. The far level comes
    // off first, then the near one.
    ASSERT_EQ(DIPTypeBase(tq, tq, nullptr, nullptr), 0);
    ASSERT_EQ(DIPTypeBase(tq, tq, nullptr, nullptr), 0);
    EXPECT_EQ(q, base);  // twice back: the reader's own type
    ASSERT_EQ(DIPTypeInfo(tq, nullptr, &info), 0);
    EXPECT_EQ(fake_b.type_calls, 1);
    EXPECT_EQ(DIPTypeArrayInfo(tp, nullptr, nullptr, nullptr), 0x4008);
    EXPECT_EQ(DIPTypePtrAddrSpace(tp, nullptr, nullptr), 1);

    q = base;
    for (int i = 0; i < 5; ++i) ASSERT_EQ(DIPTypePointerTo(tq, kModFar, 6, tq), 0);
    // Five far levels are 4 in five three-bit groups, 15 of the 16 bits, so a sixth does not fit.
    EXPECT_EQ(DipTypePointerLevels(tq), 0x4924);
    EXPECT_EQ(DIPTypePointerTo(tq, kModFar, 6, tp), 0x4007);
    // p still holds the single near level from above and would equal q only if the refused call
    // had copied.
    EXPECT_NE(p, q);  // nothing copied

    // Handles of different images compare by image index, without a reader.
    std::vector<uint8_t> other = base;
    // Index 0 against index 2 gives the difference, -2.
    bytes::put16(other.data(), 0);
    fake_b.type_calls = 0;
    EXPECT_EQ(DIPTypeCmp(reinterpret_cast<DipTypeHandle *>(other.data()), tb), -2);
    EXPECT_EQ(fake_b.type_calls, 0);
    EXPECT_EQ(DIPTypeCmp(tb, tb), 0);
    EXPECT_EQ(fake_b.type_calls, 1);
}

TEST_F(DipManagerTest, LookupsLinkOneResultPerMatchWithItsImage) {
    ASSERT_EQ(DIPLoadInfo(1, 0, 50), 0x20000u);
    ASSERT_EQ(DIPLoadInfo(2, 0, 50), 0x30000u);
    SymLookupResultEntry *results = nullptr;
    LookupItem req;
    req.name = "b_sym";
    req.name_length = 5;
    AddressRecord in_a{0x1100, 0, 0};
    // Scope: an address in image 2; B's symbol is found by asking the others.
    EXPECT_EQ(DIPLookupSym(kScopeAddress, &in_a, &req, nullptr, &results), kSearchExact);
    ASSERT_NE(results, nullptr);
    auto *h = reinterpret_cast<uint8_t *>(SymLookupResultHandle(results));
    EXPECT_EQ(bytes::get16(h), 2);  // image 3
    EXPECT_EQ(h[2], 3);
    EXPECT_EQ(results->next, nullptr);
    EXPECT_EQ(req.module, 0u);  // restored

    req.module = 0x20000;  // restricted to image 2: nobody else is asked
    EXPECT_EQ(DIPLookupSym(kScopeAddress, &in_a, &req, nullptr, &results), kSearchNone);
    req.module = 1;  // image 0, module 1 finds nothing
    DipModHandle internal = 0x10000;
    req.name = "dbg$x";
    EXPECT_EQ(DIPLookupSym(kScopeModule, &internal, &req, nullptr, &results), kSearchNone);
    req.module = 0;
    EXPECT_EQ(DIPLookupSym(kScopeModule, &internal, &req, nullptr, &results), kSearchExact);
    EXPECT_EQ(bytes::get16(reinterpret_cast<uint8_t *>(SymLookupResultHandle(results))), 0);
    // The b_sym result of the first lookup is still in the list; the new one was put in front of
    // it.
    EXPECT_NE(results->next, nullptr);
    DIPFreeLookupResults(&results);
    EXPECT_EQ(results, nullptr);
    EXPECT_EQ(DIPHostNewSymHandle(&req, &results), nullptr);  // not an image part of ours
}

TEST_F(DipManagerTest, OperationsOnImagesNotInTheProcess) {
    std::vector<uint8_t> type = Handle(kHandleType);
    bytes::put16(type.data(), 7);
    TypeInfoRecord info;
    EXPECT_EQ(DIPTypeInfo(reinterpret_cast<DipTypeHandle *>(type.data()), nullptr, &info), 0x4005);
    char buf[8] = "x";
    EXPECT_EQ(DIPModName(0x80001, buf, sizeof buf), 0);
    EXPECT_EQ(DIPImageExtra(0x80000), nullptr);
    EXPECT_EQ(DIPLineCue(0x20000, 1, 1, 0, nullptr), kSearchFailed);  // module 0
    DIPSetProcess(nullptr);
    // The null data pointer works only because the walk must end before it calls CollectImages,
    // which would use it.
    EXPECT_EQ(DIPWalkModList(0, CollectImages, nullptr), 2);
    EXPECT_EQ(DIPLastStatus(), 0x4005);
    EXPECT_EQ(DIPLoadInfo(1, 0, 50), 0u);
    // Makes the process current again before TearDown destroys it.
    DIPSetProcess(process);
}

// Runs without the fixture, which would already have taken two reader slots and the internal one.
TEST(DipManager, VersionAndSlotChecks) {
    static FakeReader old{5, {1, 1, 1, 1}};
    Fake<old>::Fill(50, "OLD");
    // Has to follow Fill, which sets the version to 1.
    old.table.major = 2;
    platform::RegisterStaticModule("fakeold.so", Fake<old>::Start);
    Fake<fake_a>::Fill(50, "FAKEA");
    Fake<fake_internal>::Fill(75, "Debugger Internal");
    platform::RegisterStaticModule("fakea.so", Fake<fake_a>::Start);
    DIPSetManagerHost({&kHost, nullptr});
    // The load entry has already run when the version can be read from its table, so the manager
    // must end the task again; the live count checks that.
    EXPECT_EQ(LoadDipByName("fakeold"), 0x4003);
    EXPECT_EQ(LivePluginTasks(), 0);
    EXPECT_EQ(LoadDipByName("nosuchreader"), 0x4009);
    EXPECT_EQ(DIPReaderInSlot(0), nullptr);
    // The same reader may fill all 32 slots. The load after that fails, and a count of still 32
    // shows that it left no task behind.
    for (int i = 0; i < 32; ++i) ASSERT_EQ(LoadDipByName("fakea"), 0);
    EXPECT_EQ(LoadDipByName("fakea"), 0x4002);
    EXPECT_EQ(LivePluginTasks(), 32);
    // The internal table has a place of its own, so it fits while the reader slots are full, but
    // only once.
    EXPECT_EQ(DIPRegisterInternal(&fake_internal.table), 0);
    EXPECT_EQ(DIPRegisterInternal(&fake_internal.table), 0x4002);
    DIPUnloadAll();
    EXPECT_EQ(LivePluginTasks(), 0);
}

TEST(DipManager, StatusTexts) {
    struct Case {
        DipStatus status;
        const char *text;
    } cases[] = {
        {0x4009, "File open failed"},       {0x4002, "Too many DIP files specified"},
        {0x4010, "Invalid debugging information"}, {0x4011, "Incorrect debugging information version"},
        {0x4004, "Out of memory"},          {0x4005, ""},
        {0x4019, ""},  // 25 and above count as 1
        {0x400d, "Invalid DIP file"},
    };
    // All cases share one assertion, so the status is added in hex to tell which one failed.
    for (const Case &c : cases) EXPECT_STREQ(DIPStatusText(c.status), c.text) << std::hex << c.status;
}

}  // namespace
