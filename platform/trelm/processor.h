// The processor the trap reports in SystemConfig, asked of the processor
// itself: its level and whether it has MMX and SSE registers and a
// floating-point unit.
#pragma once

#include <cstdint>

namespace trelm {

struct ProcessorBytes {
    uint8_t cpu = 0;  // level in the low four bits, kCpuHasMmx and kCpuHasXmm above
    uint8_t fpu = 0;  // the level of the floating-point unit, 0 without one
};

inline constexpr uint8_t kCpuHasMmx = 0x10;
inline constexpr uint8_t kCpuHasXmm = 0x20;
// The highest level the record names: the Pentium Pro and every later x86.
inline constexpr uint8_t kCpuTopLevel = 6;

ProcessorBytes AskProcessor();

// The bytes for a processor whose cpuid leaf 1 answered eax and edx.
ProcessorBytes ProcessorFromCpuid(uint32_t eax, uint32_t edx);

}  // namespace trelm
