// The plug-in itself: started as a task through the hosting, its table used
// as the host uses it, on the generated program's symbol file.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "hosting/dip_manager.h"
#include "hosting/host_services.h"
#include "hosting/plugin_start.h"

namespace {

// Backing store for the symbol handles NewSym gives out. Growing the outer vector moves the inner
// ones without moving their bytes, so pointers given out earlier stay valid until clear() frees
// them. Clearing before a lookup makes size() count that lookup's results alone.
std::vector<std::vector<uint8_t>> new_symbols;

const PluginHostServices &kFiles = LocalPluginHostServices();
PluginFile Open(const char *name, PluginOpenMode mode) { return kFiles.open(name, mode); }
void Close(PluginFile f) { kFiles.close(f); }
// Zero means the same space. Only segments are compared, so two addresses with different offsets
// in one segment match.
uint16_t CompareAddrSpace(AddressRecord a, AddressRecord b) { return a.segment == b.segment ? 0 : 1; }
// The handles the plug-in fills are 12 bytes, as the size query below checks, so 16 bytes hold
// one.
DipSymPart *NewSym(DipImagePart *, void *) {
    new_symbols.emplace_back(16, 0);
    return new_symbols.back().data();
}

// Built during static initialization from kFiles, which must therefore stay defined above it.
// map_addr and addr_section leave addresses as they are, so results can be compared unmapped.
// status drops its argument, which leaves return values as the only sign of failure.
const DipHostTable kHost = [] {
    DipHostTable t = DipHostTableWith(kFiles);
    t.map_addr = [](AddressRecord *, void *) {};
    t.new_sym_handle = NewSym;
    t.compare_addr_space = CompareAddrSpace;
    t.addr_section = [](AddressRecord *) {};
    t.status = [](DipStatus) {};
    return t;
}();

std::string BuildDir() {
    const char *k = std::getenv("KELMOR");
    return k ? k : ".";
}

TEST(KelmorPlugin, StartsAndAnswersThroughItsTable) {
    const DipRoutineTable *t = nullptr;
    DipUnloadEntry *unload = nullptr;
    ASSERT_EQ(StartDipTask("kelmor", &kHost, &t, &unload), 0);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->major, 1);
    EXPECT_EQ(t->minor, 3);
    EXPECT_EQ(t->priority, 50);
    EXPECT_STREQ(t->name, "KELMOR");
    // The fixed arrays below (image[24], cue[8], sym[12]) rely on these sizes.
    EXPECT_EQ(t->query_handle_size(kHandleImage), 24);
    EXPECT_EQ(t->query_handle_size(kHandleType), 8);
    EXPECT_EQ(t->query_handle_size(kHandleCue), 8);
    EXPECT_EQ(t->query_handle_size(kHandleSymbol), 12);

    uint8_t other[24];
    PluginFile self = Open("/proc/self/exe", 0);
    // A readable file without this format gives 1, while the bad handle -1 gives the error status
    // 0x4009.
    EXPECT_EQ(t->load_info(self, other), 1);
    Close(self);
    EXPECT_EQ(t->load_info(-1, other), 0x4009);

    uint8_t image[24];
    PluginFile f = Open((BuildDir() + "/m32/kelmor_big.sym").c_str(), 0);
    ASSERT_EQ(t->load_info(f, image), 0);
    ASSERT_EQ(t->map_info(image, nullptr), 0);
    int modules = 0;
    // The lambda captures nothing, so it converts to a plain function pointer, and the counter
    // travels through the void pointer. Returning 0 keeps the walk going.
    t->walk_mod_list(image, [](DipImagePart *, uint16_t, void *d) -> DipWalkResult {
        ++*static_cast<int *>(d);
        return 0;
    }, &modules);
    EXPECT_EQ(modules, 41);

    LookupItem item;
    item.name = "main";
    item.name_length = 4;
    // Module 0 starts the lookup from the global scope instead of from a module.
    uint16_t module = 0;
    new_symbols.clear();
    ASSERT_EQ(t->lookup_sym(image, kScopeModule, &module, &item, nullptr), kSearchExact);
    ASSERT_EQ(new_symbols.size(), 1u);
    LocationList loc;
    ASSERT_EQ(t->sym_location(image, new_symbols[0].data(), nullptr, &loc), 0);
    AddressRecord inside = loc.piece[0].address;
    // Three bytes past the start, so for a main at 0x1000 the address is 0x1003: the symbol match
    // is closest, not exact, while the module match stays exact because the address lies in its
    // range.
    inside.offset += 3;
    uint8_t sym[12], cue[8];
    ASSERT_EQ(t->addr_sym(image, 0, inside, sym), kSearchClosest);
    char name[64];
    EXPECT_EQ(t->sym_name(image, sym, nullptr, 1, name, sizeof name), 4);
    EXPECT_STREQ(name, "main");
    uint16_t m = 0;
    ASSERT_EQ(t->addr_mod(image, inside, &m), kSearchExact);
    EXPECT_EQ(t->mod_name(image, m, name, sizeof name), 4);
    EXPECT_STREQ(name, "main");
    ASSERT_NE(t->addr_cue(image, m, inside, cue), kSearchNone);
    EXPECT_GT(t->cue_line(image, cue), 0u);
    DipScopeBlock scope, outer;
    EXPECT_EQ(t->addr_scope(image, m, inside, &scope), kSearchClosest);
    EXPECT_EQ(scope.start, loc.piece[0].address);
    // The block that starts at main is the outermost one, so nothing encloses it.
    EXPECT_EQ(t->scope_outer(image, m, &scope, &outer), kSearchNone);
    // The image goes first, then the reader's own state, then the task. The table is not used
    // after the task's unload.
    t->unload_info(image);
    t->shutdown();
    CallDipUnload(unload);
    EXPECT_EQ(LivePluginTasks(), 0);
}

// The same through the reader manager, as the debugger and the profiler
// use it: handles with the host's prefixes, lookups into the result list.
TEST(KelmorPlugin, AnswersThroughTheReaderManager) {
    // Static, because the manager is given a pointer to this table and it must outlive the test
    // body.
    static DipHostTable host = kHost;
    // Replaces NewSym, so that found symbols land in the manager's result list.
    host.new_sym_handle = DIPHostNewSymHandle;
    host.status = DIPHostStatus;
    DipManagerHost m;
    m.table = &host;
    DIPSetManagerHost(m);
    ASSERT_EQ(LoadDipByName("kelmor"), 0);
    DipProcess *process = DIPCreateProcess();
    DIPSetProcess(process);
    PluginFile f = Open((BuildDir() + "/m32/kelmor_scopes.sym").c_str(), 0);
    DipModHandle image = DIPLoadInfo(f, 0, kDipReaderPriority);
    ASSERT_NE(image, 0u);
    EXPECT_STREQ(DIPModReaderName(image), "KELMOR");
    ASSERT_EQ(DIPMapInfo(image, nullptr), 0);

    LookupItem item;
    item.name = "main";
    item.name_length = 4;
    SymLookupResultEntry *results = nullptr;
    // Holds the image handle on entry, where the direct test passes module 0.
    DipModHandle scope = image;
    ASSERT_EQ(DIPLookupSym(kScopeModule, &scope, &item, nullptr, &results), kSearchExact);
    ASSERT_NE(results, nullptr);
    LocationList loc;
    ASSERT_EQ(DIPSymLocation(SymLookupResultHandle(results), nullptr, &loc), 0);
    // Copied out before the result list is freed, since the symbol handle belongs to that list.
    AddressRecord at = loc.piece[0].address;
    DIPFreeLookupResults(&results);
    at.offset += 4;

    DipModHandle mod = 0;
    ASSERT_NE(DIPAddrMod(at, &mod), kSearchNone);
    char name[128];
    DIPModName(mod, name, sizeof name);
    EXPECT_STREQ(name, "scopes");
    // Sized at run time, because the manager's handles carry a prefix before the plug-in's own 12
    // or 8 bytes.
    std::vector<uint8_t> sym(DIPHandleBytes(kHandleSymbol)), cue(DIPHandleBytes(kHandleCue));
    ASSERT_EQ(DIPAddrSym(mod, at, reinterpret_cast<DipSymHandle *>(sym.data())), kSearchClosest);
    DIPSymName(reinterpret_cast<DipSymHandle *>(sym.data()), nullptr, 1, name, sizeof name);
    EXPECT_STREQ(name, "main");
    ASSERT_NE(DIPAddrCue(mod, at, reinterpret_cast<DipCueHandle *>(cue.data())), kSearchNone);
    EXPECT_EQ(DIPCueLine(reinterpret_cast<DipCueHandle *>(cue.data())), 24u); // as addr2line says
    DIPCueFile(reinterpret_cast<DipCueHandle *>(cue.data()), name, sizeof name);
    // A substring match, so a directory in front of the file name does no harm.
    EXPECT_NE(std::string(name).find("scopes.c"), std::string::npos);
    DIPUnloadInfo(image);
    // The process stops being current before it is destroyed, and the readers are unloaded last.
    DIPSetProcess(nullptr);
    DIPDestroyProcess(process);
    DIPUnloadAll();
    EXPECT_EQ(LivePluginTasks(), 0);
}

} // namespace
