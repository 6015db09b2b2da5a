// Records the seeds of program_data_fuzz: runs a 32-bit program under the
// trap to a stop (its first message, or a break at an address), lets the
// trap read there what it reads at every stop, and writes that memory with
// the program's maps.
//   record_program_memory <program> message|<hex address> <seed file>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>

#include "dig/bytes.h"
#include "platform/trelm/fuzz/program_memory.h"
#include "platform/trelm/inferior.h"
#include "platform/trelm/program_data.h"

using namespace trelm;

int main(int argc, char **argv) {
    if (argc != 4) {
        std::cerr << "usage: record_program_memory <program> message|<hex address> <seed file>\n";
        return 2;
    }
    Inferior inf;
    if (inf.Load(argv[1], {}, LaunchOptions{}) != 0) {
        std::cerr << "cannot load " << argv[1] << "\n";
        return 1;
    }
    std::string stop = argv[2];
    StopReport r;
    if (stop == "message") {
        do r = inf.Resume(false);
        while (!(r.condition & (kStopMessage | kStopTerminated)) || (r.condition & kStopTerminated));
    } else {
        uint32_t previous = 0, at = static_cast<uint32_t>(std::stoul(stop, nullptr, 16));
        inf.SetBreak(at, previous);
        do r = inf.Resume(false);
        while (!(r.condition & (kStopBreak | kStopTerminated)));
        inf.ClearBreak(at);
    }
    if (r.condition & kStopTerminated) {
        std::cerr << "the program ended first\n";
        return 1;
    }
    uint8_t block[kRegisterBlockSize];
    inf.ReadRegisters(block);
    trelm_fuzz::ProgramMemory m;
    m.eip = bytes::get32(block + block::kEip);
    m.esp = bytes::get32(block + block::kEsp);
    m.dynamic = inf.program_image().dynamic_vaddr + inf.program_bias();
    std::ifstream maps("/proc/" + std::to_string(inf.pid()) + "/maps");
    std::stringstream text;
    text << maps.rdbuf();
    m.maps = text.str();
    // Every byte the trap reads, gathered into runs.
    std::map<uint32_t, uint8_t> seen;
    MemoryReader read = [&](uint32_t addr, void *buf, size_t len) {
        size_t n = inf.ReadMemory(addr, buf, len);
        for (size_t i = 0; i < n; ++i) seen[addr + static_cast<uint32_t>(i)] = static_cast<uint8_t *>(buf)[i];
        return n;
    };
    std::istringstream mapsText(m.maps);
    uint32_t r_debug = 0, hook = 0;
    FindRendezvous(read, m.dynamic, r_debug, hook);
    std::vector<LoadedObject> objects;
    ReadLoaderList(read, r_debug, ParseMappings(mapsText), objects);
    std::string message;
    ReadMarkerText(read, m.eip, m.esp, message);
    for (const auto &[addr, byte] : seen) {
        if (m.regions.empty() || m.regions.back().address + m.regions.back().bytes.size() != addr)
            m.regions.push_back(trelm_fuzz::Region{addr, {}});
        m.regions.back().bytes.push_back(byte);
    }
    std::vector<uint8_t> seed = trelm_fuzz::Encode(m);
    std::ofstream(argv[3], std::ios::binary).write(reinterpret_cast<const char *>(seed.data()),
                                                  static_cast<std::streamsize>(seed.size()));
    std::cout << objects.size() << " libraries, message '" << message << "', " << seed.size() << " bytes\n";
    inf.Kill();
    return 0;
}
