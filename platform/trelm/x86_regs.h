// The 304-byte x86 register block exchanged with the debugger, built from
// and written back to the kernel's register sets of a 32-bit thread.
#pragma once

#include <cstddef>
#include <cstdint>

namespace trelm {

constexpr size_t kRegisterBlockSize = 304;

// The kernel's register set of a 32-bit thread (NT_PRSTATUS, i386 order).
struct KernelRegs32 {
    uint32_t ebx, ecx, edx, esi, edi, ebp, eax;
    uint32_t ds, es, fs, gs, orig_eax, eip, cs, eflags, esp, ss;
};
static_assert(sizeof(KernelRegs32) == 68);

// The kernel's 108-byte FSAVE image (NT_PRFPREG) and 512-byte FXSAVE image
// (NT_PRXFPREG), kept as raw bytes and read through fixed offsets.
constexpr size_t kFsaveSize = 108;
constexpr size_t kFxsaveSize = 512;

struct KernelFpu32 {
    uint8_t fsave[kFsaveSize];
    uint8_t fxsave[kFxsaveSize];
};

// Block offsets the debugger and the architecture plug-in rely on.
namespace block {
constexpr size_t kEax = 0, kEbx = 4, kEcx = 8, kEdx = 12, kEsi = 16, kEdi = 20;
constexpr size_t kEbp = 24, kEsp = 28, kEip = 32, kEflags = 36;
constexpr size_t kDs = 52, kEs = 54, kSs = 56, kCs = 58, kFs = 60, kGs = 62;
constexpr size_t kFpuControl = 64, kFpuStatus = 68, kFpuTag = 72;
constexpr size_t kFpuInstr = 76, kFpuOperand = 84, kSt0 = 92, kXmm0 = 172, kMxcsr = 300;
}  // namespace block

// Fills the block. The tag word stays in the processor's form (tags by
// physical register); the architecture plug-in rotates it for display.
void BuildRegisterBlock(const KernelRegs32 &gp, const KernelFpu32 &fpu, uint8_t *out);

// Writes the block's values into the kernel sets, keeping what the block
// does not carry (orig_eax, the last FPU opcode, the MXCSR mask, ...).
void ApplyRegisterBlock(const uint8_t *in, KernelRegs32 &gp, KernelFpu32 &fpu);

}  // namespace trelm
