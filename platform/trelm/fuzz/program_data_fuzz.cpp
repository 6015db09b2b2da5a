// libFuzzer target: what the debugged program itself controls and the trap
// reads at its stops: its dynamic section and the loader's list of
// libraries (pointers that may point anywhere, lists that may loop), its
// memory maps, and the text of a message it sends. Seeded with memory
// recorded at real stops of real programs (record_program_memory).
#include <cstddef>
#include <cstdint>
#include <sstream>

#include "platform/trelm/fuzz/program_memory.h"
#include "platform/trelm/program_data.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    trelm_fuzz::ProgramMemory memory;
    if (!trelm_fuzz::Decode(data, size, memory)) return 0;
    trelm::MemoryReader read = [&](uint32_t addr, void *buf, size_t len) { return memory.Read(addr, buf, len); };
    std::istringstream mapsText(memory.maps);
    std::vector<trelm::Mapping> maps = trelm::ParseMappings(mapsText);
    uint32_t r_debug = 0, hook = 0;
    trelm::FindRendezvous(read, memory.dynamic, r_debug, hook);
    std::vector<trelm::LoadedObject> objects;
    trelm::ReadLoaderList(read, r_debug, maps, objects);
    std::string text;
    trelm::ReadMarkerText(read, memory.eip, memory.esp, text);
    return 0;
}
