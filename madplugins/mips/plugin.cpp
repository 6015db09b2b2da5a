// yastin.so: the MIPS architecture plug-in's routine table.
#include "dig/plugin_frame.h"
#include "madplugins/mips/mips_machine.h"

namespace {

PluginFrame frame;

const MadRoutineTable *Load(MadStatus *status, const MadHostTable *host) {
    risc::SetHost(host);
    return MadFrameLoad(risc::RoutineTable(&mips::MachineDescription(), &mips::InstructionSet()), status);
}

void Unload() { PostPluginQuit(frame); }

}  // namespace

PLUGIN_START_EXPORT int PluginTaskMain(const char *tail, const TaskServices *services) {
    // The casts drop the function types, so the compiler can't check Load and Unload against the
    // way the frame calls them; change their signatures only together with the frame's.
    return RunPluginTask(frame, tail, services, reinterpret_cast<void *>(Load), reinterpret_cast<void *>(Unload));
}
