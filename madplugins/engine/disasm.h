// The table-driven disassembler engine shared by every architecture plug-in.
// It knows no instruction set: it fetches up to four bytes, walks the range
// chains and the selector array to one instruction record, tests its opcode
// and mask, and lets the record's handler fill the decoded record. Every
// point where an architecture differs is a hook in its cpu record.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

// One bit per instruction set.
enum DisasmCpu : uint16_t {
    kDisasmCpuAxp = 1,
    kDisasmCpuPpc = 2,
    kDisasmCpuX86 = 4,
    kDisasmCpuMips = 0x20,
};

// Operand kinds (low nibble of DecodedOperand::Type).
enum OperandKind : uint8_t {
    kOpNone = 0,
    kOpRegister = 1,
    kOpImmediate = 2,
    kOpAbsolute = 3,
    kOpRelative = 4,
    kOpBaseDisp = 5,
    kOpBaseIndex = 6,
};
inline constexpr uint8_t kOpKindMask = 0x0f;
inline constexpr uint8_t kOpHidden = 0x80;
inline constexpr uint8_t kOpFar = 0x40;

inline constexpr uint8_t kOperandsUncounted = 6;
inline constexpr int kMaxOperands = 5;

// The decoded records keep their stated byte sizes (12 and 70 bytes): they
// live inside the plug-in's disassembly data whose size the host is told.
#pragma pack(push, 2)
struct DecodedOperand {
    uint32_t Value;
    uint8_t Base;
    uint8_t IndexReg;
    uint8_t Scale;
    uint8_t FieldOffset;
    uint16_t Segment;
    uint8_t RefType;
    uint8_t Type;
};

struct DecodedIns {
    uint32_t Word;
    uint16_t Flags;
    uint16_t Index;
    uint8_t Size;
    uint8_t OperandCount;
    DecodedOperand Operands[kMaxOperands];
};
#pragma pack(pop)
static_assert(sizeof(DecodedOperand) == 12);
static_assert(sizeof(DecodedIns) == 70);

// 14 packed bytes; the handler is an index into the cpu record's handler
// table, so the record holds no pointer.
struct __attribute__((packed)) DisasmInsRecord {
    uint16_t Name;
    uint32_t Opcode;
    uint32_t Mask;
    uint32_t Handler;  // 0 = none
};
static_assert(sizeof(DisasmInsRecord) == 14);

struct DisasmRange {
    uint8_t Mask;
    uint8_t Shift;
    uint16_t Base;
};
static_assert(sizeof(DisasmRange) == 4);

inline constexpr uint16_t kRangeListEnd = 0xffff;

struct DisasmHandle;
// The architecture's disassembly data; its first field is the instruction's
// address. The engine only passes it through to the plug-in's routines.
struct DisasmData;

enum HandlerResult : uint8_t { kHandlerDone = 0, kHandlerPrefix = 1, kHandlerInvalid = 2 };

using DisasmHandler = uint8_t (*)(const DisasmHandle *, DisasmData *, DecodedIns *);
using PreDecodeHookFn = void (*)(const DisasmHandle *, DisasmData *, DecodedIns *);
using RangeFilterHookFn = uint8_t (*)(unsigned chain, const DecodedIns *);
// Text hooks get the room left in their buffer and return the length written.
using NameHookFn = size_t (*)(const DisasmHandle *, DisasmData *, DecodedIns *, unsigned flags, char *out,
                              size_t room);
using OperandHookFn = size_t (*)(const DisasmHandle *, DisasmData *, DecodedIns *, unsigned flags, unsigned op,
                                 char *out, size_t room);
// Reads `length` bytes at the instruction address + offset; 1 when nothing was read.
using ReadInsBytesFn = uint8_t (*)(DisasmData *, uint32_t offset, unsigned length, uint8_t *buffer);
using FormatOperandValueFn = size_t (*)(DisasmData *, const DecodedIns *, unsigned op, char *out, size_t room);

// The plug-in's tables and hooks. The tables are generated at build time
// from the architecture's readable table source.
struct DisasmCpuRecord {
    const DisasmInsRecord *Instructions;
    uint16_t InstructionCount;
    const DisasmRange *Ranges;
    const uint16_t *RangeStarts;
    const int16_t *Selectors;
    const uint16_t *RegisterNames;
    uint16_t RegisterCount;
    const uint8_t *Pool;
    const DisasmHandler *Handlers;
    PreDecodeHookFn PreDecodeHook;
    RangeFilterHookFn RangeFilterHook;
    NameHookFn NameHook;
    NameHookFn NameSuffixHook;
    OperandHookFn OperandHook;
    NameHookFn TrailerHook;
    ReadInsBytesFn ReadInsBytes;
    FormatOperandValueFn FormatOperandValue;
    uint8_t Granularity;
    uint8_t MaxPrefixBytes;  // a run of prefixes longer than this is one invalid byte
};

struct DisasmHandle {
    uint16_t Cpu;
    const DisasmCpuRecord *CpuRecord;
    uint8_t SwapBytes;
};

// Format flags understood by the engine; the other bits belong to the hooks.
inline constexpr unsigned kFormatUpperName = 1;
inline constexpr unsigned kFormatUpperRegs = 2;

// Returns 0 when `cpu` is the record's own code, else 1.
uint8_t DisasmInit(uint16_t cpu, uint16_t ownCpu, const DisasmCpuRecord *record, DisasmHandle *handle, uint8_t swap);
void DisasmFini(DisasmHandle *handle);
void DecodeClear(const DisasmHandle *handle, DecodedIns *ins);
// 0 decoded (possibly as "????"), 1 no byte could be read.
uint8_t DecodeIns(const DisasmHandle *handle, DisasmData *data, DecodedIns *ins);
// Writes the mnemonic and operand texts (either may be null), each sized.
// Returns the length of the operand text written.
size_t FormatIns(const DisasmHandle *handle, DisasmData *data, const DecodedIns *ins, unsigned flags, char *name,
               size_t nameSize, char *operands, size_t operandsSize);

// Pool texts. Each writes at most room-1 characters and a NUL and returns
// the characters written.
size_t MnemonicText(const uint8_t *pool, uint16_t nameIndex, char *out, size_t room, bool upper);
size_t RegisterNameText(const DisasmCpuRecord *record, unsigned reg, unsigned flags, char *out, size_t room);
// Length of a pool text without copying it.
size_t PoolTextLength(const uint8_t *pool, uint16_t nameIndex);
uint8_t DisasmNameMax(const DisasmHandle *handle);
uint8_t DisasmGranularity(const DisasmHandle *handle);
uint32_t SignExtendBit(uint32_t value, unsigned bit);

// Bounded text building for the formatters.
struct TextOut {
    char *p;
    size_t room;  // characters that may still be written, NUL excluded
    size_t len;   // characters written
    void put(char c) {
        if (room) {
            *p++ = c;
            --room;
        }
        ++len;
    }
    void puts(const char *s) { write(s, std::strlen(s)); }
    void write(const char *s, size_t n) {
        size_t k = n < room ? n : room;
        std::memcpy(p, s, k);
        p += k;
        room -= k;
        len += n;
    }
    void end() { *p = 0; }
};
