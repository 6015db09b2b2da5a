// The disassembly, trace, call and stack-walk routines of the RISC plug-ins
// over one instruction set's decisions.
#pragma once

#include <cstdint>

#include "dig/mad.h"
#include "madplugins/risc/machine.h"

namespace risc {

// Control-flow classes (MIDISASMCONTROL): kind in bits 0x70, conditional
// 0x80, direction in the low bits.
inline constexpr uint8_t kCtlKindMask = 0x70;
inline constexpr uint8_t kCtlConditional = 0x80;
inline constexpr uint8_t kCtlDirMask = 0x03;
inline constexpr uint8_t kCtlJump = 0x10, kCtlCall = 0x20, kCtlInterrupt = 0x30, kCtlReturn = 0x40;
inline constexpr uint8_t kCtlOther = 0x03;
inline constexpr uint8_t kDirBackward = 1, kDirForward = 2, kDirIndirect = 3;

// Memory reference kinds.
inline constexpr uint16_t kRefRead = 1, kRefWrite = 2, kRefStack = 8;
// The 8-bit unsigned machine type, the first of every RISC type table.
inline constexpr MadTypeHandle kByteType = 0;

// What one memory operand RefType moves: the machine type of one element
// and its bytes; `aligned` accesses reach the whole element that holds the
// operand's address (the address rounded down to the element).
struct AccessSize {
    MadTypeHandle type;
    uint8_t bytes;
    bool aligned;
};

struct Isa {
    const DisasmHandle *(*handle)();
    uint16_t (*disasmStartup)();
    // The control-flow class of the decoded instruction on the registers.
    uint8_t (*control)(const DisasmData &d, const DecodedIns &ins, const uint8_t *block);
    // The target of a taken transfer; false when the plug-in does not compute it.
    bool (*target)(const DisasmData &d, const DecodedIns &ins, const uint8_t *block, uint32_t &target);
    // Trace answers by the class's kind (0x00 to 0x70), for into and over.
    uint8_t into[8], over[8];
    // Over a call: MIPS runs past the delay slot; PowerPC single-steps a
    // call to the next instruction.
    bool callSkipsDelaySlot, callToNextSteps;
    MadStatus (*simulate)(const DisasmData &d, const DecodedIns &ins, const uint8_t *in, uint8_t *out);
    bool (*undoable)(const DecodedIns &ins);
    // Whether the instruction's memory operand is read (kRefRead), written
    // (kRefWrite) or not reached at all (0: an address computation, a
    // prefetch, a jump through a register).
    uint16_t (*access)(const DecodedIns &ins);
    // The access of each memory operand RefType (index 0: none).
    const AccessSize *accessSizes;
    unsigned accessSizeCount;
    // The bytes an instruction moves, given the bytes of one element: more
    // for a multiple or string move (null: every access is one element).
    uint32_t (*accessBytes)(const DecodedIns &ins, const uint8_t *block, uint32_t element);
    uint8_t stackBase;  // the engine's number of the stack pointer register
    uint8_t zeroReg;    // a register that always reads as 0 (0 none)
    uint8_t zeroBase;   // a register that reads as 0 where it is a base (0 none)
    uint8_t firstIntegerReg;  // the engine's number of r0
    void (*registersHost)(uint8_t *block);
    void (*registersTarget)(uint8_t *block);
    // MIUNEXPECTEDBREAK: the break word, the short branch and the
    // description index of the register holding the message address.
    uint32_t breakWord, branchWord;
    unsigned messageReg;
    bool bigEndianWords;
    // Types only the plug-in formats and converts (null: the host's own).
    MadStatus (*typeToString)(uint16_t radix, const MadTypeInfoRecord *type, const void *value, uint16_t *length,
                              char *buffer);
    MadStatus (*typeConvert)(const MadTypeInfoRecord *srcType, const void *src, const MadTypeInfoRecord *dstType,
                             void *dst, uint16_t segment);
    uint16_t callUpStackSize;
    MadStatus (*upStackInit)(uint8_t *state, const uint8_t *block);
    uint16_t (*upStackLevel)(uint8_t *state, const AddressRecord &start, AddressRecord *exec, AddressRecord *frame,
                             AddressRecord *stack);
};

const Isa &CurrentIsa();
void SetIsa(const Isa *isa);

// The decisions every instruction set supplies, and its trace answers by
// class kind; the rest of the description starts empty.
struct IsaRoutines {
    decltype(Isa::handle) handle;
    decltype(Isa::disasmStartup) disasmStartup;
    decltype(Isa::control) control;
    decltype(Isa::target) target;
    decltype(Isa::simulate) simulate;
    decltype(Isa::undoable) undoable;
    decltype(Isa::access) access;
};
Isa IsaOf(const IsaRoutines &routines, const uint8_t (&into)[8], const uint8_t (&over)[8]);

// The stack pointer, frame pointer and return address of a register block
// (all 0 without one).
struct FrameRegisters {
    uint32_t sp, fp, ra;
};
static_assert(sizeof(FrameRegisters) == 12);
FrameRegisters FrameRegistersOf(const uint8_t *block);

// The walk state of a machine that tells the first level from the callers':
// the frame registers and the first-level flag.
#pragma pack(push, 1)
struct LevelUpStack {
    uint32_t sp, fp, ra;
    uint16_t firstLevel;
};
#pragma pack(pop)
static_assert(sizeof(LevelUpStack) == 14);
MadStatus LevelUpStackInit(uint8_t *state, const uint8_t *block);

// The stack walk over a plug-in's own walk state `State`.
template <class State>
void SetStackWalk(Isa &isa, decltype(Isa::upStackInit) init, decltype(Isa::upStackLevel) level) {
    isa.callUpStackSize = sizeof(State);
    isa.upStackInit = init;
    isa.upStackLevel = level;
}

// The program counter of a block, and the low 32 bits of an integer
// register by the engine's number (0 for none or the zero register).
uint32_t ProgramCounter(const uint8_t *block);
uint32_t RegisterValue(const uint8_t *block, uint8_t engineReg);
// The first memory operand, or null; its address is the displacement plus
// the base register (0 for the zero base) plus the scaled index register.
const DecodedOperand *MemoryOperand(const DecodedIns &ins);
uint32_t OperandAddress(const DecodedOperand &op, const uint8_t *block);
// Decodes the instruction at `offset` (false when it cannot be read).
bool DecodeAt(uint32_t offset, DisasmData &data, DecodedIns &ins);

uint16_t Disassemble(DisasmData *data, AddressRecord *address, int adjust);
size_t FormatText(DisasmData *data, unsigned parts, char *buffer, size_t size);
uint8_t ControlClass(DisasmData *data, const uint8_t *block);
MadStatus NextAddress(DisasmData *data, const uint8_t *block, AddressRecord *out);
MadWalkResult MemRefWalk(DisasmData *data, MadMemRefWalkFn *fn, const uint8_t *block, void *context);
MadStatus InspectAddress(const char *text, uint16_t length, uint16_t radix, AddressRecord *out);

struct TraceData {
    uint32_t Next;
};
static_assert(sizeof(TraceData) == 4);
MadTraceAnswer TraceOne(TraceData *trace, DisasmData *data, uint16_t type, const uint8_t *block, AddressRecord *out);
uint16_t TraceHaveRecursed(AddressRecord stack, const uint8_t *block);
uint16_t UnexpectedBreak(uint8_t *block, uint16_t *length, char *buffer);

MadStatus BuildCallFrame(AddressRecord ret, AddressRecord routine, const uint8_t *in, uint8_t *out);

// The routine table of a RISC plug-in over `machine` and `isa`.
const MadRoutineTable *RoutineTable(const Machine *machine, const Isa *isa);

}  // namespace risc
