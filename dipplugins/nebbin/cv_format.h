// The published CodeView 4 ("NB09") layout as both the reader and the
// writer see it: subsection kinds, symbol record kinds, type leaves, the
// field offsets both sides use, and the name hash of the global tables.
#pragma once

#include <cstddef>
#include <cstdint>

namespace cv {

constexpr char kSignature[4] = {'N', 'B', '0', '9'};
constexpr uint32_t kTrailerSize = 8; // signature and the distance back

// Subsection directory.
constexpr uint16_t kDirHeaderSize = 16, kDirEntrySize = 12;
constexpr uint16_t kNoModule = 0xFFFF;

// Subsection kinds.
constexpr uint16_t kSstModule = 0x120;
constexpr uint16_t kSstAlignSym = 0x125;
constexpr uint16_t kSstSrcModule = 0x127;
constexpr uint16_t kSstGlobalSym = 0x129;
constexpr uint16_t kSstGlobalPub = 0x12A;
constexpr uint16_t kSstGlobalTypes = 0x12B;
constexpr uint16_t kSstSegMap = 0x12D;
constexpr uint16_t kSstStaticSym = 0x134;

// Module subsection: fixed header, then 12 bytes per segment, then the name.
constexpr uint32_t kModuleHeaderSize = 8, kModuleSegmentSize = 12;
constexpr uint16_t kModuleStyle = 0x5643; // "CV"

// Segment map: u16 count, u16 logical count, then 20-byte descriptors.
constexpr uint32_t kSegMapHeaderSize = 4, kSegDescSize = 20;
constexpr uint16_t kSegExecutable = 0x0004;
constexpr uint16_t kSegSelector32 = 0x0008;

// Aligned symbols begin with this signature.
constexpr uint32_t kSymbolsSignature = 1;

// Symbol record kinds.
constexpr uint16_t kSCompile = 0x0001;
constexpr uint16_t kSRegister = 0x0002;
constexpr uint16_t kSConstant = 0x0003;
constexpr uint16_t kSUdt = 0x0004;
constexpr uint16_t kSStartSearch = 0x0005;
constexpr uint16_t kSEnd = 0x0006;
constexpr uint16_t kSSkip = 0x0007;
constexpr uint16_t kSObjName = 0x0009;
constexpr uint16_t kSEndArgs = 0x000A;
constexpr uint16_t kSCobolUdt = 0x000B;
constexpr uint16_t kSManyReg = 0x000C;
constexpr uint16_t kSReturn = 0x000D;
constexpr uint16_t kSEntryThis = 0x000E;
constexpr uint16_t kSBpRel16 = 0x0100;
constexpr uint16_t kSLData16 = 0x0101;
constexpr uint16_t kSGData16 = 0x0102;
constexpr uint16_t kSPub16 = 0x0103;
constexpr uint16_t kSLProc16 = 0x0104;
constexpr uint16_t kSGProc16 = 0x0105;
constexpr uint16_t kSThunk16 = 0x0106;
constexpr uint16_t kSBlock16 = 0x0107;
constexpr uint16_t kSWith16 = 0x0108;
constexpr uint16_t kSLabel16 = 0x0109;
constexpr uint16_t kSRegRel16 = 0x010C;
constexpr uint16_t kSBpRel32 = 0x0200;
constexpr uint16_t kSLData32 = 0x0201;
constexpr uint16_t kSGData32 = 0x0202;
constexpr uint16_t kSPub32 = 0x0203;
constexpr uint16_t kSLProc32 = 0x0204;
constexpr uint16_t kSGProc32 = 0x0205;
constexpr uint16_t kSThunk32 = 0x0206;
constexpr uint16_t kSBlock32 = 0x0207;
constexpr uint16_t kSWith32 = 0x0208;
constexpr uint16_t kSLabel32 = 0x0209;
constexpr uint16_t kSRegRel32 = 0x020C;
constexpr uint16_t kSLThread32 = 0x020D;
constexpr uint16_t kSGThread32 = 0x020E;
constexpr uint16_t kSProcRef = 0x0400;
constexpr uint16_t kSDataRef = 0x0401;
constexpr uint16_t kSAlign = 0x0402;

// Fields of the 32-bit records used by both sides (offsets from the length word).
constexpr uint32_t kProc32Parent = 4, kProc32End = 8, kProc32Next = 12, kProc32Length = 16, kProc32DebugStart = 20,
                   kProc32DebugEnd = 24, kProc32Offset = 28, kProc32Segment = 32, kProc32Type = 34,
                   kProc32Flags = 36, kProc32Name = 37;
constexpr uint32_t kBlock32Parent = 4, kBlock32End = 8, kBlock32Length = 12, kBlock32Offset = 16,
                   kBlock32Segment = 20, kBlock32Name = 22;
constexpr uint32_t kData32Offset = 4, kData32Segment = 8, kData32Type = 10, kData32Name = 12;
constexpr uint32_t kBpRel32Offset = 4, kBpRel32Type = 8, kBpRel32Name = 10;
constexpr uint32_t kRegRel32Offset = 4, kRegRel32Register = 8, kRegRel32Type = 10, kRegRel32Name = 12;
constexpr uint32_t kRegisterType = 4, kRegisterNumber = 6, kRegisterName = 8;
constexpr uint32_t kRefOffset = 8, kRefModule = 12;
constexpr uint32_t kSearchOffset = 4, kSearchSegment = 8;
constexpr uint32_t kUdtType = 4, kUdtName = 6;

// Compile record: machine, language, two flag bytes (from byte 4).
constexpr uint8_t kMachine80386 = 0x03;
constexpr uint8_t kLanguageC = 0, kLanguageCpp = 1, kLanguageFortran = 2;
constexpr uint8_t kCompile32Bit = 0x08; // in the fourth flag byte

// Global tables: 16-byte header, the symbols, the name hash, the address hash.
constexpr uint32_t kGlobalHeaderSize = 16;
constexpr uint16_t kNameHashKind = 10, kAddrHashKind = 12;

// Type leaves.
constexpr uint16_t kLfModifier = 0x0001;
constexpr uint16_t kLfPointer = 0x0002;
constexpr uint16_t kLfArray = 0x0003;
constexpr uint16_t kLfClass = 0x0004;
constexpr uint16_t kLfStructure = 0x0005;
constexpr uint16_t kLfUnion = 0x0006;
constexpr uint16_t kLfEnum = 0x0007;
constexpr uint16_t kLfProcedure = 0x0008;
constexpr uint16_t kLfMFunction = 0x0009;
constexpr uint16_t kLfVtShape = 0x000A;
constexpr uint16_t kLfLabel = 0x000E;
constexpr uint16_t kLfDimArray = 0x0011;
constexpr uint16_t kLfArgList = 0x0201;
constexpr uint16_t kLfFieldList = 0x0204;
constexpr uint16_t kLfBitfield = 0x0206;
constexpr uint16_t kLfMethodList = 0x0207;
constexpr uint16_t kLfDimConU = 0x0208;  // constant upper bounds
constexpr uint16_t kLfDimConLU = 0x0209; // constant lower and upper bounds
constexpr uint16_t kLfDimVarU = 0x020A;  // upper bounds in variables
constexpr uint16_t kLfDimVarLU = 0x020B; // lower and upper bounds in variables
constexpr uint16_t kLfRefSym = 0x020C;   // a copy of a symbol record
constexpr uint16_t kLfBClass = 0x0400;
constexpr uint16_t kLfVBClass = 0x0401;
constexpr uint16_t kLfIVBClass = 0x0402;
constexpr uint16_t kLfEnumerate = 0x0403;
constexpr uint16_t kLfFriendFcn = 0x0404;
constexpr uint16_t kLfIndex = 0x0405;
constexpr uint16_t kLfMember = 0x0406;
constexpr uint16_t kLfStMember = 0x0407;
constexpr uint16_t kLfMethod = 0x0408;
constexpr uint16_t kLfNestType = 0x0409;
constexpr uint16_t kLfVFuncTab = 0x040A;
constexpr uint16_t kLfFriendCls = 0x040B;
constexpr uint16_t kLfOneMethod = 0x040C;
constexpr uint16_t kLfVFuncOff = 0x040D;
constexpr uint16_t kLfNumeric = 0x8000; // numeric leaves start here
constexpr uint16_t kLfChar = 0x8000, kLfShort = 0x8001, kLfUShort = 0x8002, kLfLong = 0x8003, kLfULong = 0x8004;
constexpr uint16_t kLfQuadword = 0x8009, kLfUQuadword = 0x800A;
constexpr uint16_t kFirstTypeIndex = 0x1000;

// Member access in a subfield's attribute word (bits 0-1).
constexpr uint16_t kAccessPrivate = 1, kAccessProtected = 2, kAccessPublic = 3;

// The name hash of the global tables (kind 10): the name's tail bytes (n mod
// 4, from the last backwards) folded into an end value, then every whole
// 4-byte group xor-ed in and the sum rotated; case is folded.
inline uint32_t NameHash(const char *name, size_t n) {
    uint32_t end = 0;
    size_t tail = n % 4;
    for (size_t i = 0; i < tail; ++i) {
        end |= static_cast<uint8_t>(name[n - 1 - i]) & 0xDF;
        end <<= 8;
    }
    uint32_t sum = 0;
    for (size_t g = 0; g + 4 <= n - tail; g += 4) {
        uint32_t w = static_cast<uint32_t>(static_cast<uint8_t>(name[g])) |
                     (static_cast<uint32_t>(static_cast<uint8_t>(name[g + 1])) << 8) |
                     (static_cast<uint32_t>(static_cast<uint8_t>(name[g + 2])) << 16) |
                     (static_cast<uint32_t>(static_cast<uint8_t>(name[g + 3])) << 24);
        sum ^= w & 0xDFDFDFDFu;
        sum = (sum << 4) | (sum >> 28);
    }
    return sum ^ end;
}

} // namespace cv
