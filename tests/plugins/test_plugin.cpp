// One source for the small test plug-ins; the build picks the kind (reader or
// architecture) and the behaviour of each with definitions:
//   TEST_PLUGIN_MAD      an architecture plug-in, else a reader
//   TEST_PLUGIN_NO_LINK  runs its message loop but writes no load entry
//   TEST_PLUGIN_FAIL     its start-up fails with status 0x4010
#include <cstring>

#include "dig/plugin_frame.h"

namespace {

PluginFrame frame;

#ifdef TEST_PLUGIN_MAD

const MadHostTable *host;

MadStatus Init() { return 0; }
uint16_t StateSize() { return 4; }
void StateInit(MadState *state) { memset(state, 0, 4); }
void StateSet(MadState *) {}
void Fini() {}
uint16_t RegistersSize() { return 16; }
uint16_t StackGrowsUp() { return 0; }

const MadRoutineTable table = [] {
    MadRoutineTable t{};
    t.major = kMadRoutineMajor;
    t.minor = kMadRoutineMinor;
    t.size = kMadRoutineTableSize;
    t.init = Init;
    t.fini = Fini;
    t.state_size = StateSize;
    t.state_init = StateInit;
    t.state_set = StateSet;
    t.registers_size = RegistersSize;
    t.call_stack_grows_up = StackGrowsUp;
    return t;
}();

[[maybe_unused]] const MadRoutineTable *Load(MadStatus *status, const MadHostTable *h) {
    host = h;
#ifdef TEST_PLUGIN_FAIL
    *status = 0x4010;
    return nullptr;
#else
    return MadFrameLoad(&table, status);
#endif
}

#else

const DipHostTable *host;

uint16_t QueryHandleSize(uint16_t kind) {
    static const uint16_t sizes[] = {24, 8, 8, 12};
    return kind < 4 ? sizes[kind] : 0;
}
void Shutdown() {}
DipStatus LoadInfo(PluginFile, DipImagePart *) { return 1; }  // no information of this kind

const DipRoutineTable table = [] {
    DipRoutineTable t{};
    t.major = 1;
    t.minor = 3;
    t.priority = kDipReaderPriority;
    t.name = "TESTDIP";
    t.query_handle_size = QueryHandleSize;
    t.shutdown = Shutdown;
    t.load_info = LoadInfo;
    return t;
}();

DipStatus Startup() {
#ifdef TEST_PLUGIN_FAIL
    return 0x4010;
#else
    // Take and give back a block through the host, as readers do.
    void *p = host->alloc(16);
    if (p == nullptr) return DipError(kDipNoMemory);
    host->free(p);
    return 0;
#endif
}

[[maybe_unused]] const DipRoutineTable *Load(DipStatus *status, const DipHostTable *h) {
    host = h;
    return DipFrameLoad(&table, Startup, status);
}

#endif

void Unload() { PostPluginQuit(frame); }

}  // namespace

PLUGIN_START_EXPORT int PluginTaskMain(const char *tail, const TaskServices *services) {
#ifdef TEST_PLUGIN_NO_LINK
    void *load = nullptr;
#else
    void *load = reinterpret_cast<void *>(Load);
#endif
    return RunPluginTask(frame, tail, services, load, reinterpret_cast<void *>(Unload));
}
