// The printer ports as the parallel link reaches them: three registers per
// port (data at the base, status at base + 1, control at base + 2) and the
// BIOS's count and table of ports. Behind them is a simulated cable in shared
// memory between two processes: the file $KELMOR_PARALLEL_CABLE, made by
// MakeCable with the cable's wiring. Each process that opens the cable takes
// its first free end; every printer port of the machine reaches that end.
// Without a cable the machine has no printer ports.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace parport {

// The wirings, named by the line value each shows while the other end writes
// 0x1A to its data port.
enum CableKind : uint8_t {
    kCableNone = 0,
    kCableByte = 26,      // data lines to status and control lines
    kCableByteCrossed = 42,  // as 26, with data bits 4 and 5 crossed
    kCableNibble = 82,    // data 0-3 to status 3-6, strobe to busy
    kCableNibbleInverted = 210,  // data 0-3 to status 3-6, data 4 to busy (inverted)
};

inline constexpr uint16_t kStatusOffset = 1;
inline constexpr uint16_t kControlOffset = 2;

// Makes a cable file with the given wiring, or rewires one in place (both
// ends' lines low), on machines whose BIOS reports `ports` printer ports (at
// most 3); false on failure.
bool MakeCable(const std::string &path, CableKind kind, int ports = 3);

// The number of printer ports (0 to 3) and the base address of one.
int PrinterPortCount();
uint16_t PrinterPortBase(int index);
// Whether the ports at base can be reached (this process holds an end).
bool Access(uint16_t base);
// Null when the cable file can be used (or none is named), else why not:
// a file that is not a regular one, too short, or not a cable.
const char *CableProblem();
// Whether a process holds the other end of the cable; an end is let go
// when its process ends, however it ends.
bool PeerAttached();
// The registers. Reading data gives what this end wrote; status and control
// bits come through the cable from the other end.
uint8_t In(uint16_t port);
void Out(uint16_t port, uint8_t value);

// Half BIOS ticks since start: one unit is about 110 ms.
uint32_t TimeUnits();
// Lets other processes run between polls.
void Pause();

// Logs one packet as it crossed the cable (its length prefix included) to
// the file $KELMOR_PARALLEL_LOG names, when it names one.
void LogPacket(const uint8_t *bytes, size_t count);

}  // namespace parport
