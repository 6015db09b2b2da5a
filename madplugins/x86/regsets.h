// The x86 register descriptions grouped into the CPU, FPU, MMX and XMM
// register sets, with their display layouts, toggles and change reports.
#pragma once

#include <cstdint>

#include "dig/mad.h"

namespace x86 {

// A register description: the host reads the leading MadRegInfo.
struct X86RegInfo {
    MadRegInfo info;
    uint8_t sets;    // 1 CPU, 2 FPU, 4 MMX, 8 XMM
    uint16_t flags;  // 0xFFFF for cw, sw, mxcsr and the XMM registers, 8 for fl
    uint8_t level;   // bits 0-2 processor level, 4-6 floating-point unit level
};

struct X86RegSet;

MadWalkResult RegSetWalk(uint16_t kinds, MadRegSetWalkFn *fn, void *data);
MadHostTextId RegSetName(const MadRegSet *set);
uint16_t RegSetLevel(const MadRegSet *set, char *buf, uint16_t size);
uint16_t RegSetGrouping(const MadRegSet *set);
uint16_t RegSetPiece(const MadRegSet *set, const uint8_t *regs, uint16_t piece, const char **label,
                     uint16_t *labelWidth, const MadRegInfo **reg, MadTypeHandle *type, uint16_t *valueWidth);
const MadHostTextId *RegSetToggleList(const MadRegSet *set);
uint16_t RegSetToggle(const MadRegSet *set, uint16_t on, uint16_t off);
MadWalkResult RegWalk(const MadRegSet *set, const MadRegInfo *parent, MadRegWalkFn *fn, void *data);
uint16_t RegModified(const MadRegInfo *reg, const uint8_t *oldRegs, const uint8_t *newRegs);
void RegUpdateEnd(uint16_t sets, uint16_t firstBit);
const MadRegInfo *RegFromContextItem(uint16_t item);
// The values a new setting of `reg` is chosen from: 0 with the list, or 1
// when the register cannot be edited.
MadStatus RegSetModify(const MadRegInfo *reg, const MadModifyEntry **list, uint16_t *count);

// Machine types of the flags and small fields, of the FPU's and mxcsr's
// fields with named values, of the
// FPU's code and data pointers (real mode, 16-bit and 32-bit selector and
// offset), and of a stack register whose tag says special (NaN, infinity).
enum : MadTypeHandle {
    kFieldType = 17,  // a flag or a field of a few bits, shown as its value
    kSpecialRealType = 27,
    kPrecisionType = 33, kRoundingType = 34, kInfinityType = 35, kTagType = 36,
    kRealModePointerType = 37, kPointer16Type = 38, kPointer32Type = 39,
};
// The host text id of a field's value, 0 for a value without a name.
MadHostTextId NamedValueText(MadTypeHandle type, unsigned value);

// Descriptions by name (tests and the call routines).
const X86RegInfo *FindRegister(const char *name);

}  // namespace x86
