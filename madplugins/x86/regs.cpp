/*
 * Maps the decoder's register numbers to cells of the register block and reads values there, and
 * turns the floating-point tag word in place. RegisterValue takes its offset from
 * RegisterCellOffset, so both accept the same numbers. The tag word carries no mark of its current
 * form, so callers must pair TagsToHost with TagsToTarget; repeating one rotates again.
 */
#include "madplugins/x86/regs.h"

#include "madplugins/x86/x86_decode.h"

namespace x86 {

namespace {

// Decoder field order eax ecx edx ebx esp ebp esi edi to block offsets.
constexpr uint16_t kCell[8] = {kOffEax, kOffEcx, kOffEdx, kOffEbx, kOffEsp, kOffEbp, kOffEsi, kOffEdi};
constexpr uint16_t kSegment[6] = {kOffEs, kOffCs, kOffSs, kOffDs, kOffFs, kOffGs};

uint16_t Rotate(uint16_t v, unsigned bits, bool right) {
    bits &= 15;
    if (!bits) return v;
    return right ? static_cast<uint16_t>((v >> bits) | (v << (16 - bits)))
                 : static_cast<uint16_t>((v << bits) | (v >> (16 - bits)));
}

// With top 3 the host form rotates right by 6 bits, so the tag of physical register 3 lands in
// bits 0-1, the place of st(0).
void RotateTags(uint8_t *block, bool right) {
    unsigned top = (GetU16(block, kOffFpuStatus) >> 11) & 7;
    PutU16(block, kOffFpuTag, Rotate(GetU16(block, kOffFpuTag), 2 * top, right));
}

}  // namespace

int RegisterCellOffset(unsigned reg) {
    if (reg >= kRegAh && reg <= kRegBl) return kCell[(reg - kRegAh) / 2];  // ah al, ch cl, dh dl, bh bl
    if (reg >= kRegAx && reg < kRegAx + 8) return kCell[reg - kRegAx];
    if (reg >= kRegEax && reg < kRegEax + 8) return kCell[reg - kRegEax];
    if (reg >= kRegEs && reg < kRegEs + 6) return kSegment[reg - kRegEs];
    return -1;
}

uint32_t RegisterValue(const uint8_t *block, unsigned reg) {
    int off = RegisterCellOffset(reg);
    if (off < 0) return 0;
    if (reg >= kRegAh && reg <= kRegBl) {
        bool high = ((reg - kRegAh) & 1) == 0;  // ah, ch, dh, bh
        return block[off + (high ? 1 : 0)];
    }
    if (reg >= kRegAx && reg < kRegAx + 8) return GetU16(block, off);
    if (reg >= kRegEs) return GetU16(block, off);
    return GetU32(block, off);
}

void TagsToHost(uint8_t *block) { RotateTags(block, true); }
void TagsToTarget(uint8_t *block) { RotateTags(block, false); }

}  // namespace x86
