// What the debugged program itself controls, read the way a hostile or
// broken program cannot turn against the trap: its dynamic section and
// loader's list of libraries, its memory maps, and the texts it sends
// through its break marker. Every walk is bounded and every read goes
// through the caller's reader, which answers short where memory ends.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <istream>
#include <string>
#include <vector>

namespace trelm {

// Reads len bytes at addr into buf: the count read (short on a hole).
using MemoryReader = std::function<size_t(uint32_t addr, void *buf, size_t len)>;

struct Mapping {
    unsigned long low = 0, high = 0;
    std::string path;
};

// The lines of /proc/PID/maps; lines that are not a mapping are skipped.
std::vector<Mapping> ParseMappings(std::istream &in);

// The loader's rendezvous (r_debug) named in the dynamic section at
// `dynamic`, and the address of its hook routine; false when there is none.
bool FindRendezvous(const MemoryReader &read, uint32_t dynamic, uint32_t &r_debug, uint32_t &hook);

struct LoadedObject {
    uint32_t base = 0;     // load displacement (l_addr)
    uint32_t dynamic = 0;  // l_ld
    std::string path;      // the file the process maps it from
};

// The loader's list of objects after the program itself, each named by the
// mapping its dynamic section lies in (else by the loader's own name for
// it); the kernel's pages are left out. False while the loader is in the
// middle of a change (the list is not to be read then).
bool ReadLoaderList(const MemoryReader &read, uint32_t r_debug, const std::vector<Mapping> &maps,
                    std::vector<LoadedObject> &objects);

// The program's break marker (a short jump over the marker bytes right
// after the break instruction, the text's address on top of the stack):
// true with the text when the code at eip is one.
bool ReadMarkerText(const MemoryReader &read, uint32_t eip, uint32_t esp, std::string &text);

// The longest name or text read from the program.
inline constexpr size_t kMaxProgramText = 4096;

}  // namespace trelm
