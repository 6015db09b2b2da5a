// The x86 instruction set for the disassembler engine: prefix and mode bits,
// register numbers, size classes, the operand codes of the table source, and
// the plug-in's disassembly data.
#pragma once

#include <cstddef>
#include <cstdint>

#include "dig/address.h"
#include "madplugins/engine/disasm.h"

namespace x86 {

// DecodedIns::Flags
enum : uint16_t {
    kPfxCs = 0x0001,
    kPfxDs = 0x0002,
    kPfxEs = 0x0004,
    kPfxFs = 0x0008,
    kPfxGs = 0x0010,
    kPfxSs = 0x0020,
    kPfxSegments = 0x003f,
    kPfxLock = 0x0040,
    kPfxRepe = 0x0080,
    kPfxRepne = 0x0100,
    kWaitFolded = 0x0200,
    kPfxOpSize = 0x0400,
    kPfxAddrSize = 0x0800,
    kEmulatorInt = 0x1000,
    kOp32 = 0x2000,
    kAddr32 = 0x4000,
    kFloat = 0x8000,
    kMandatoryBits = kPfxRepe | kPfxRepne | kPfxOpSize,
};

// Register numbers of the register-name table.
enum Reg : uint8_t {
    kRegNone = 0,
    kRegAh = 1, kRegAl = 2, kRegCh = 3, kRegCl = 4, kRegDh = 5, kRegDl = 6, kRegBh = 7, kRegBl = 8,
    kRegAx = 9, kRegCx, kRegDx, kRegBx, kRegSp, kRegBp, kRegSi, kRegDi,
    kRegEax = 17, kRegEcx, kRegEdx, kRegEbx, kRegEsp, kRegEbp, kRegEsi, kRegEdi,
    kRegSt0 = 25,
    kRegMm0 = 33,
    kRegXmm0 = 41,
    kRegCr0 = 49,
    kRegDr0 = 53,
    kRegTr3 = 59,
    kRegEs = 64, kRegCs, kRegSs, kRegDs, kRegFs, kRegGs,
    kRegSizeKeywords = 70,
    kRegisterCount = 94,
};

// Size classes of operands.
enum RefType : uint8_t {
    kRefByte = 1, kRefWord = 2, kRefDword = 3, kRefQword = 4, kRefReal80 = 5, kRefBcd = 6,
    kRefEnv32 = 7, kRefEnv16 = 8, kRefState32 = 9, kRefState16 = 10, kRefFxState = 11, kRefCacheLine = 12,
    kRefReal32 = 13, kRefReal64 = 14, kRefFar32 = 15, kRefFar16 = 16, kRefTable16 = 17, kRefTable32 = 18,
    kRefMmx = 19, kRefXmmHalf = 20, kRefSse32 = 21, kRefSse64 = 22, kRefSse128 = 23,
};

// Operand Type flag of a string destination that always uses es.
inline constexpr uint8_t kOpEsOnly = 0x20;

// Operand codes of the table source (opcode-map notation). E: ModRM rm,
// G: ModRM reg, M: memory-only rm, I: immediate, J: relative target, Z: the
// register in the opcode's low bits, P/Q/N: MMX reg/rm/register-only rm,
// V/W/U: XMM reg/rm/register-only rm. Suffix x takes the size from the
// opcode's w bit, v from the operand size.
enum Operand : uint8_t {
    OP_none = 0,
    OP_Eb, OP_Ew, OP_Ed, OP_Ev, OP_Ex, OP_Esw, OP_Edw,
    OP_Gb, OP_Gw, OP_Gd, OP_Gv, OP_Gx,
    OP_Mb, OP_Mw, OP_Md, OP_Mq, OP_Mv, OP_Mp, OP_Ms, OP_Mr4, OP_Mr8, OP_Mi2, OP_Mi4, OP_Mi8, OP_Mt, OP_Mbcd,
    OP_Menv, OP_Mst, OP_Mfx, OP_Mcl, OP_Mcsr, OP_Mx, OP_Mmq,
    OP_Ib, OP_Ibs, OP_Iw, OP_Iv, OP_Ix, OP_Iz, OP_I1,
    OP_Jb, OP_Jv, OP_Ap, OP_Ox,
    OP_Sw, OP_Cd, OP_Dd, OP_Td, OP_Rd,
    OP_AL, OP_CL, OP_DX, OP_AX, OP_eAX, OP_Ax,
    OP_ES, OP_CS, OP_SS, OP_DS, OP_FS, OP_GS,
    OP_Zb, OP_Zv, OP_Zd,
    OP_ST, OP_STi,
    OP_Pq, OP_Qq, OP_Nq, OP_Vx, OP_Wx, OP_Wsd, OP_Wss, OP_Wq, OP_Ux,
    OP_Xx, OP_Yx, OP_XLAT,
};

// Record attributes of the table source.
enum Attr : uint16_t {
    A_PUSH = 0x0001,      // a stack slot before the operands
    A_POP = 0x0002,       // a stack slot after the operands
    A_D = 0x0004,         // the opcode's d bit swaps the first two operands
    A_X87 = 0x0008,       // floating-point instruction
    A_SSE = 0x0010,       // a prefix-selected form: the prefixes are not printed
    A_ALT32 = 0x0020,     // the alternative name with a 32-bit operand size
    A_ALTWAIT = 0x0040,   // the alternative name with a folded wait
    A_ALTADDR = 0x0080,   // the alternative name with a 32-bit address size
    A_LOOP = 0x0100,      // after an address-size prefix: alt (w) or alt+1 (d)
    A_OPSZALT = 0x0200,   // after an operand-size prefix: alt (w) or alt+1 (d)
    A_STR = 0x0400,       // string instruction: short form without prefixes
    A_NEARPTR = 0x0800,   // direct call or jmp printed with "near ptr"
    A_FARPTR = 0x1000,    // direct far call or jmp printed with "far ptr"
    A_REG16 = 0x2000,     // general registers always 16-bit
    A_COND = 0x4000,      // conditional transfer (jcc, loop, jcxz)
};

struct Form {
    uint8_t Ops[4];
    uint16_t Attrs;
    uint16_t Alt;
    uint8_t OpcodeBytes;
    uint8_t HasModRM;
};

}  // namespace x86

// The plug-in's disassembly data (82 bytes, allocated by the host).
#pragma pack(push, 2)
struct DisasmData {
    AddressRecord Address;
    uint16_t Radix;
    DecodedIns Ins;
    uint16_t AddrKind;
};
#pragma pack(pop)
static_assert(sizeof(DisasmData) == 82);

namespace x86 {

// What the decoder and formatter need of the host: memory and number texts.
// The plug-in binds these to the host's callback table; tests supply their own.
struct HostSeam {
    // Reads up to `length` bytes; returns the count read.
    unsigned (*ReadMem)(void *context, const AddressRecord &address, unsigned length, void *buffer);
    // Writes `value` as an unsigned integer of `bytes` bytes in `radix`.
    size_t (*NumberText)(void *context, uint32_t value, unsigned bytes, unsigned radix, char *out, size_t room);
    // Writes an address of machine type 18-21 (near/far, 16/32-bit).
    size_t (*AddressText)(void *context, unsigned machineType, uint16_t segment, uint32_t offset, unsigned radix,
                          char *out, size_t room);
    void *Context;
    // The class byte of an address (0x01 32-bit segment, 0x02 real mode).
    uint8_t (*AddrClass)(void *context, const AddressRecord &address) = nullptr;
    // Writes `length` bytes; returns the count written.
    unsigned (*WriteMem)(void *context, const AddressRecord &address, unsigned length, const void *buffer) = nullptr;
    // Evaluates an address expression; 0 on success.
    uint16_t (*EvalExpr)(void *context, const char *text, unsigned length, unsigned radix, AddressRecord *out) = nullptr;
    // The debugger's name for an address (symbol text), for prologue helpers.
    size_t (*SymbolText)(void *context, unsigned machineType, const AddressRecord &address, char *out,
                         size_t room) = nullptr;
    // The host's 8-byte system configuration (byte 0 cpu, 1 fpu, 4 os, 5 huge shift).
    const uint8_t *(*SystemConfig)(void *context) = nullptr;
    // Tells the debugger something happened (notification kinds 5, 6, ...).
    void (*Notify)(void *context, uint8_t kind) = nullptr;
    // Writes the host's text of a host text id (a named value); 0 when it
    // has none.
    size_t (*HostText)(void *context, uint16_t id, char *out, size_t room) = nullptr;
};

// A byte of the system configuration (0 when the host gives none).
uint8_t SystemConfigByte(unsigned index);

// The class byte of an address; a Linux process's code is always 32-bit.
uint8_t AddrClassOf(const AddressRecord &address);
inline constexpr uint8_t kClass32 = 0x01;
inline constexpr uint8_t kClassReal = 0x02;

void SetHostSeam(const HostSeam &seam);
const HostSeam &GetHostSeam();

// The plug-in's one handle (cpu 4). DisasmStartup fills it: 0 or 0x4001.
const DisasmHandle *Handle();
uint16_t DisasmStartup();
void DisasmShutdown();

// Forgets the read-ahead cache (memory may have changed).
void InvalidateReadCache();
// The instruction bytes at data->Address + offset when the read-ahead cache
// holds all `length` of them, else null.
const uint8_t *CachedInsBytes(const DisasmData *data, uint32_t offset, unsigned length);

// Reads up to 128 bytes at `address` into the read-ahead cache.
void FillReadCache(const AddressRecord &address, unsigned length);

// Decodes the instruction at data->Address with the code size of `code32`.
// Returns DecodeIns' result.
uint8_t DecodeAt(DisasmData *data, bool code32);
// The longest instruction the processor executes.
inline constexpr unsigned kMaxInstructionBytes = 15;
// How many of the `length` bytes from the instruction's address can be read.
unsigned ReadableInsBytes(DisasmData *data, unsigned length);

// Formats data->Ins. parts: 1 mnemonic, 2 operands. Returns the full length;
// the buffer gets at most size-1 characters and a NUL.
size_t FormatText(DisasmData *data, unsigned parts, unsigned flags, char *buffer, size_t size);

// The decoded record's form (operand codes and attributes).
const Form &FormOf(const DecodedIns &ins);
uint16_t NameOf(const DecodedIns &ins);
// The mnemonic of a name index, lower case.
size_t NameText(uint16_t nameIndex, char *out, size_t room);

// Format flags of the x86 hooks.
inline constexpr unsigned kFormatSizes = 4;
inline constexpr unsigned kFormatInside = 0x20;

}  // namespace x86
