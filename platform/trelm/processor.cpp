#include "platform/trelm/processor.h"

#include <cpuid.h>

namespace trelm {

namespace {

constexpr unsigned kFeatureLeaf = 1;
constexpr uint32_t kEdxFpu = 1u << 0;
constexpr uint32_t kEdxMmx = 1u << 23;
constexpr uint32_t kEdxSse = 1u << 25;
constexpr unsigned kFamilyShift = 8;
constexpr uint32_t kFamilyMask = 0xF;
// A processor without cpuid is at most a 486.
constexpr uint8_t kLevelWithoutCpuid = 4;

}  // namespace

ProcessorBytes ProcessorFromCpuid(uint32_t eax, uint32_t edx) {
    // Family 15 (and the extended families beyond it) are later than the
    // Pentium Pro, the highest level there is a code for.
    uint32_t family = (eax >> kFamilyShift) & kFamilyMask;
    ProcessorBytes p;
    uint8_t level = family >= kCpuTopLevel ? kCpuTopLevel : static_cast<uint8_t>(family);
    p.cpu = level;
    if (edx & kEdxMmx) p.cpu |= kCpuHasMmx;
    if (edx & kEdxSse) p.cpu |= kCpuHasXmm;
    p.fpu = (edx & kEdxFpu) ? level : 0;
    return p;
}

ProcessorBytes AskProcessor() {
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (__get_cpuid(kFeatureLeaf, &eax, &ebx, &ecx, &edx) == 0) return ProcessorBytes{kLevelWithoutCpuid, 0};
    return ProcessorFromCpuid(eax, edx);
}

}  // namespace trelm
