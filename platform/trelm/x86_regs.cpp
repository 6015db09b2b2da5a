#include "platform/trelm/x86_regs.h"

#include <cstring>

#include "dig/bytes.h"

namespace trelm {

namespace {

using bytes::get16;
using bytes::get32;
using bytes::put16;
using bytes::put32;

// FSAVE image fields (seven 32-bit words, then eight 10-byte registers in
// stack order).
constexpr size_t kFsCw = 0, kFsSw = 4, kFsTag = 8, kFsIp = 12, kFsCs = 16, kFsOp = 20, kFsOs = 24;
constexpr size_t kFsSt = 28;
// FXSAVE image fields used here.
constexpr size_t kFxIp = 8, kFxCs = 12, kFxOp = 16, kFxOs = 20, kFxMxcsr = 24, kFxXmm = 160;

}  // namespace

void BuildRegisterBlock(const KernelRegs32 &gp, const KernelFpu32 &fpu, uint8_t *out) {
    std::memset(out, 0, kRegisterBlockSize);
    const uint32_t cpu[] = {gp.eax, gp.ebx, gp.ecx, gp.edx, gp.esi,
                            gp.edi, gp.ebp, gp.esp, gp.eip, gp.eflags};
    for (size_t i = 0; i < 10; ++i) put32(out + 4 * i, cpu[i]);
    const uint32_t seg[] = {gp.ds, gp.es, gp.ss, gp.cs, gp.fs, gp.gs};
    for (size_t i = 0; i < 6; ++i) put16(out + block::kDs + 2 * i, static_cast<uint16_t>(seg[i]));

    const uint8_t *fs = fpu.fsave;
    put32(out + block::kFpuControl, get32(fs + kFsCw) & 0xFFFF);
    put32(out + block::kFpuStatus, get32(fs + kFsSw) & 0xFFFF);
    put32(out + block::kFpuTag, get32(fs + kFsTag) & 0xFFFF);
    // The pointers come from the FXSAVE image: a 64-bit kernel keeps no
    // selectors there (they read 0, as gdb shows them), while its FSAVE
    // image makes some up from the current segment registers.
    put32(out + block::kFpuInstr, get32(fpu.fxsave + kFxIp));
    put32(out + block::kFpuInstr + 4, get16(fpu.fxsave + kFxCs));
    put32(out + block::kFpuOperand, get32(fpu.fxsave + kFxOp));
    put32(out + block::kFpuOperand + 4, get16(fpu.fxsave + kFxOs));
    std::memcpy(out + block::kSt0, fs + kFsSt, 80);
    std::memcpy(out + block::kXmm0, fpu.fxsave + kFxXmm, 128);
    put32(out + block::kMxcsr, get32(fpu.fxsave + kFxMxcsr));
}

void ApplyRegisterBlock(const uint8_t *in, KernelRegs32 &gp, KernelFpu32 &fpu) {
    uint32_t *cpu[] = {&gp.eax, &gp.ebx, &gp.ecx, &gp.edx, &gp.esi,
                       &gp.edi, &gp.ebp, &gp.esp, &gp.eip, &gp.eflags};
    for (size_t i = 0; i < 10; ++i) *cpu[i] = get32(in + 4 * i);
    uint32_t *seg[] = {&gp.ds, &gp.es, &gp.ss, &gp.cs, &gp.fs, &gp.gs};
    for (size_t i = 0; i < 6; ++i) *seg[i] = get16(in + block::kDs + 2 * i);

    uint8_t *fs = fpu.fsave;
    auto keep_high = [](uint32_t old, uint32_t low16) { return (old & 0xFFFF0000u) | (low16 & 0xFFFF); };
    put32(fs + kFsCw, keep_high(get32(fs + kFsCw), get32(in + block::kFpuControl)));
    put32(fs + kFsSw, keep_high(get32(fs + kFsSw), get32(in + block::kFpuStatus)));
    put32(fs + kFsTag, keep_high(get32(fs + kFsTag), get32(in + block::kFpuTag)));
    // The pointers go back only when they were changed from what
    // BuildRegisterBlock showed, so an unchanged block writes nothing.
    const uint8_t *fx = fpu.fxsave;
    if (get32(in + block::kFpuInstr) != get32(fx + kFxIp)) put32(fs + kFsIp, get32(in + block::kFpuInstr));
    if (get32(in + block::kFpuInstr + 4) != get16(fx + kFxCs))
        put32(fs + kFsCs, keep_high(get32(fs + kFsCs), get32(in + block::kFpuInstr + 4)));
    if (get32(in + block::kFpuOperand) != get32(fx + kFxOp)) put32(fs + kFsOp, get32(in + block::kFpuOperand));
    if (get32(in + block::kFpuOperand + 4) != get16(fx + kFxOs))
        put32(fs + kFsOs, keep_high(get32(fs + kFsOs), get32(in + block::kFpuOperand + 4)));
    std::memcpy(fs + kFsSt, in + block::kSt0, 80);
    std::memcpy(fpu.fxsave + kFxXmm, in + block::kXmm0, 128);
    put32(fpu.fxsave + kFxMxcsr, get32(in + block::kMxcsr));
}

}  // namespace trelm
