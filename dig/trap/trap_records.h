// The request and reply records exchanged with a trap library through its
// request entry, and carried unchanged over every remote link. All records
// are packed and little-endian; byte 0 of every request is its code. Each
// record serializes itself through dig/bytes.h (never by casting a struct):
// write() emits the bytes (requests include their code byte), read() parses
// them (requests check their code byte) and leaves the reader failed when the
// bytes are short. Texts in requests must be NUL-terminated; texts in replies
// are read leniently (see ReplyText) because a reply comes from outside.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>

#include "dig/address.h"
#include "dig/bytes.h"
#include "dig/text_copy.h"
#include "dig/trap/trap_entries.h"

namespace trap {

enum class TrapRequestCode : uint8_t {
#define TRAP_REQUEST(code, name) name = code,
#include "dig/trap/trap_request_codes.def"
#undef TRAP_REQUEST
};

inline constexpr unsigned kTrapRequestCount = 39;

// The name of a request code ("TrapReqGo"), or null for an unknown code.
inline const char *TrapRequestName(uint8_t code) {
    static constexpr const char *names[kTrapRequestCount] = {
#define TRAP_REQUEST(code, name) #name,
#include "dig/trap/trap_request_codes.def"
#undef TRAP_REQUEST
    };
    return code < kTrapRequestCount ? names[code] : nullptr;
}

// The condition word that ends the Go and Step replies: why the program stopped
// and what changed while it ran.
using TrapCondition = uint16_t;
inline constexpr TrapCondition kCondSystemConfig = 0x0001;   // ask SystemConfig again
inline constexpr TrapCondition kCondOverlays = 0x0002;       // overlay sections changed
inline constexpr TrapCondition kCondLibraries = 0x0004;      // libraries loaded or unloaded
inline constexpr TrapCondition kCondAliases = 0x0008;        // segment aliases changed
inline constexpr TrapCondition kCondThreadChanged = 0x0010;  // current thread changed
inline constexpr TrapCondition kCondThreadList = 0x0020;     // thread list changed
inline constexpr TrapCondition kCondTrace = 0x0040;          // single step done
inline constexpr TrapCondition kCondBreak = 0x0080;          // break point hit
inline constexpr TrapCondition kCondWatch = 0x0100;          // watch point hit
inline constexpr TrapCondition kCondUserInterrupt = 0x0200;  // the user interrupted
inline constexpr TrapCondition kCondTerminate = 0x0400;      // the program ended
inline constexpr TrapCondition kCondException = 0x0800;      // the program faulted
inline constexpr TrapCondition kCondMessage = 0x1000;        // text waiting (MessageText)
inline constexpr TrapCondition kCondStop = 0x2000;           // stop and return to the user

// Flags byte of the LoadProgram reply.
inline constexpr uint8_t kLoadProtectedMode = 0x02;  // addresses are never real-mode ones
inline constexpr uint8_t kLoadNotStartedByDebugger = 0x04;
inline constexpr uint8_t kLoadFlatAddressSpace = 0x08;
inline constexpr uint8_t kLoadMenuItem = 0x10;
inline constexpr uint8_t kLoadRepaintScreen = 0x20;

// Flags byte of the MessageText reply.
inline constexpr uint8_t kMessageMoreText = 0x02;

// Bit 31 of the SetWatch reply's multiplier: the trap watches the location itself.
inline constexpr uint32_t kWatchInHardware = 0x80000000u;

// Sizes of the fixed parts, for splitting transfers and checking replies.
inline constexpr size_t kSystemConfigSize = 8;
inline constexpr size_t kErrorTextMax = 256;   // error texts, NUL included
inline constexpr size_t kReadMemHeadSize = 9;  // code, address, u16 length
inline constexpr size_t kWriteMemHeadSize = 7; // code, address
inline constexpr size_t kGoReplySize = 14;
inline constexpr size_t kMapAddrReplySize = 14;
inline constexpr size_t kLoadProgramReplySize = 13;
inline constexpr size_t kMachineDataHeadSize = 8;  // code, kind, address
inline constexpr size_t kMachineDataReplyHeadSize = 8;  // low and high bound
inline constexpr size_t kOldBaseRegsSize = 64;
inline constexpr size_t kOldFpuRegsSize = 108;

// The architecture codes of SystemConfig.
inline constexpr uint16_t kArchX86 = 1;

// The MachineData kind that asks for an address's class (the only one x86
// has), and the bits of the class byte that answers it.
inline constexpr uint8_t kMachineDataAddressClass = 0;
inline constexpr uint8_t kAddressClass32Bit = 0x01;     // a 32-bit code segment
inline constexpr uint8_t kAddressClassRealMode = 0x02;  // a real-mode address

// A text read from a reply. A text that runs to the end of the reply (or of
// its limit) without a NUL is clamped to what is there and marked.
struct ReplyText {
    std::string_view text;
    bool terminated = true;
};

// Reads a NUL-terminated text of at most limit bytes (NUL included) from the
// reader's position; never reads past the reader's end.
inline ReplyText readReplyText(bytes::ByteReader &r, size_t limit = SIZE_MAX) {
    size_t n = r.left() < limit ? r.left() : limit;
    const uint8_t *p = r.here();
    const void *nul = n ? std::memchr(p, 0, n) : nullptr;
    ReplyText t;
    if (nul != nullptr) {
        size_t len = static_cast<size_t>(static_cast<const uint8_t *>(nul) - p);
        t.text = std::string_view(reinterpret_cast<const char *>(p), len);
        r.skip(len + 1);
    } else {
        t.text = std::string_view(reinterpret_cast<const char *>(p), n);
        t.terminated = false;
        r.skip(n);
    }
    return t;
}

// Copies a text into a caller's buffer of size bytes by the one buffer rule
// (dig/text_copy.h): cut to fit and NUL-terminated; returns the full length.
inline size_t copyText(std::string_view text, char *buffer, size_t size) { return text::CopyText(text, buffer, size); }

// Parses a record from the bytes of a reply; false when they are too few for
// it (the fields past the end then read as 0).
template <class Record>
bool readRecord(const void *data, size_t size, Record &record) {
    bytes::ByteReader r(data, size);
    record.read(r);
    return r.ok();
}

// Starts a request record: writes its code byte.
inline void writeCode(bytes::ByteWriter &w, TrapRequestCode code) {
    w.u8(static_cast<uint8_t>(code));
}
// Checks the code byte of a request being parsed.
inline bool readCode(bytes::ByteReader &r, TrapRequestCode code) {
    if (r.u8() == static_cast<uint8_t>(code) && r.ok()) return true;
    r.skip(r.left() + 1);  // leave the reader failed
    return false;
}

// The 6-byte address of the records (u32 offset, u16 segment) is dig's TargetAddress.
inline void writeAddress(bytes::ByteWriter &w, const TargetAddress &a) { EncodeTargetAddress(w, a); }
inline void readAddress(bytes::ByteReader &r, TargetAddress &a) { a = DecodeTargetAddress(r); }

// The reply of SystemConfig (8 bytes).
struct SystemConfig {
    uint8_t cpu = 0;
    uint8_t fpu = 0;
    uint8_t osMajor = 0;    // passed on to the architecture plug-in
    uint8_t osMinor = 0;    // passed on to the architecture plug-in
    uint8_t os = 0;
    uint8_t hugeShift = 0;  // passed on to the architecture plug-in
    uint16_t arch = 0;
    void write(bytes::ByteWriter &w) const {
        w.u8(cpu), w.u8(fpu), w.u8(osMajor), w.u8(osMinor), w.u8(os), w.u8(hugeShift), w.u16(arch);
    }
    void read(bytes::ByteReader &r) {
        cpu = r.u8(), fpu = r.u8(), osMajor = r.u8(), osMinor = r.u8(), os = r.u8();
        hugeShift = r.u8(), arch = r.u16();
    }
};

// A request made of its code byte alone (Disconnect, Suspend, Resume,
// SystemConfig, Go, Step, UserScreen, DebugScreen, MessageText, ReadRegisters,
// and the older register reads).
struct CodeOnlyRequest {
    TrapRequestCode code;
    void write(bytes::ByteWriter &w) const { writeCode(w, code); }
    void read(bytes::ByteReader &r) { readCode(r, code); }
};

// A reply made of one u32 error word (KillProgram, RedirectInput/Output, and
// many service sub-requests). 0 is success.
struct ErrorReply {
    uint32_t error = 0;
    void write(bytes::ByteWriter &w) const { w.u32(error); }
    void read(bytes::ByteReader &r) { error = r.u32(); }
};

// 0 Connect.
struct ConnectRequest {
    uint8_t major = kTrapMajorVersion;
    uint8_t minor = kTrapMinorVersion;
    uint8_t remote = 0;  // 0 from the debugger
    void write(bytes::ByteWriter &w) const {
        writeCode(w, TrapRequestCode::TrapReqConnect), w.u8(major), w.u8(minor), w.u8(remote);
    }
    void read(bytes::ByteReader &r) {
        if (readCode(r, TrapRequestCode::TrapReqConnect)) major = r.u8(), minor = r.u8(), remote = r.u8();
    }
};
struct ConnectReply {
    uint16_t maxMessage = 0;
    ReplyText error;  // empty on success
    void write(bytes::ByteWriter &w) const { w.u16(maxMessage), w.cstr(error.text); }
    void read(bytes::ByteReader &r) { maxMessage = r.u16(), error = readReplyText(r, kErrorTextMax); }
};

// 4 FindService.
struct FindServiceRequest {
    std::string_view name;
    void write(bytes::ByteWriter &w) const { writeCode(w, TrapRequestCode::TrapReqFindService), w.cstr(name); }
    void read(bytes::ByteReader &r) {
        if (readCode(r, TrapRequestCode::TrapReqFindService)) name = r.cstr();
    }
};
struct FindServiceReply {
    uint32_t error = 0;
    uint32_t serviceId = 0;
    void write(bytes::ByteWriter &w) const { w.u32(error), w.u32(serviceId); }
    void read(bytes::ByteReader &r) { error = r.u32(), serviceId = r.u32(); }
};

// 5 CallService: this head, then the sub-request's fields (trap_services.h).
struct ServiceHead {
    uint32_t serviceId = 0;
    uint8_t sub = 0;
    static constexpr size_t kSize = 6;
    void write(bytes::ByteWriter &w) const {
        writeCode(w, TrapRequestCode::TrapReqCallService), w.u32(serviceId), w.u8(sub);
    }
    void read(bytes::ByteReader &r) {
        if (readCode(r, TrapRequestCode::TrapReqCallService)) serviceId = r.u32(), sub = r.u8();
    }
};

// 7 MapAddr.
struct MapAddrRequest {
    TargetAddress address;
    uint32_t module = 0;
    void write(bytes::ByteWriter &w) const {
        writeCode(w, TrapRequestCode::TrapReqMapAddr), writeAddress(w, address), w.u32(module);
    }
    void read(bytes::ByteReader &r) {
        if (readCode(r, TrapRequestCode::TrapReqMapAddr)) readAddress(r, address), module = r.u32();
    }
};
struct MapAddrReply {
    TargetAddress address;
    uint32_t low = 0;
    uint32_t high = 0;
    void write(bytes::ByteWriter &w) const { writeAddress(w, address), w.u32(low), w.u32(high); }
    void read(bytes::ByteReader &r) { readAddress(r, address), low = r.u32(), high = r.u32(); }
};

// A request of its code and one address (8 older segment kind, 24 SetBreak).
struct AddressRequest {
    TrapRequestCode code;
    TargetAddress address;
    void write(bytes::ByteWriter &w) const { writeCode(w, code), writeAddress(w, address); }
    void read(bytes::ByteReader &r) {
        if (readCode(r, code)) readAddress(r, address);
    }
};

// A request of its code, an address and a u16 length (9 ChecksumMem, 10 ReadMem).
struct MemoryRequest {
    TrapRequestCode code;
    TargetAddress address;
    uint16_t length = 0;
    void write(bytes::ByteWriter &w) const { writeCode(w, code), writeAddress(w, address), w.u16(length); }
    void read(bytes::ByteReader &r) {
        if (readCode(r, code)) readAddress(r, address), length = r.u16();
    }
};

// 11 WriteMem: the address, then the bytes (the rest of the request).
struct WriteMemRequest {
    TargetAddress address;
    std::span<const uint8_t> data;
    void write(bytes::ByteWriter &w) const {
        writeCode(w, TrapRequestCode::TrapReqWriteMem), writeAddress(w, address), w.bytes(data.data(), data.size());
    }
    void read(bytes::ByteReader &r) {
        if (!readCode(r, TrapRequestCode::TrapReqWriteMem)) return;
        readAddress(r, address);
        data = {r.here(), r.left()};
        r.skip(r.left());
    }
};

// A reply of one u16 count (11 WriteMem, Overlays 0 state size).
struct CountReply {
    uint16_t count = 0;
    void write(bytes::ByteWriter &w) const { w.u16(count); }
    void read(bytes::ByteReader &r) { count = r.u16(); }
};

// 12 ReadPort: the reply is the port's bytes.
struct ReadPortRequest {
    uint32_t port = 0;
    uint8_t size = 0;
    void write(bytes::ByteWriter &w) const { writeCode(w, TrapRequestCode::TrapReqReadPort), w.u32(port), w.u8(size); }
    void read(bytes::ByteReader &r) {
        if (readCode(r, TrapRequestCode::TrapReqReadPort)) port = r.u32(), size = r.u8();
    }
};
// 13 WritePort: the port, then its bytes; the reply is one result byte.
struct WritePortRequest {
    uint32_t port = 0;
    std::span<const uint8_t> data;
    void write(bytes::ByteWriter &w) const {
        writeCode(w, TrapRequestCode::TrapReqWritePort), w.u32(port), w.bytes(data.data(), data.size());
    }
    void read(bytes::ByteReader &r) {
        if (!readCode(r, TrapRequestCode::TrapReqWritePort)) return;
        port = r.u32();
        data = {r.here(), r.left()};
        r.skip(r.left());
    }
};

// A request of its code and a block of bytes (16/17 older register writes,
// 35 SplitCommand, 37 WriteRegisters).
struct BlockRequest {
    TrapRequestCode code;
    std::span<const uint8_t> data;
    void write(bytes::ByteWriter &w) const { writeCode(w, code), w.bytes(data.data(), data.size()); }
    void read(bytes::ByteReader &r) {
        if (!readCode(r, code)) return;
        data = {r.here(), r.left()};
        r.skip(r.left());
    }
};

// 18 Go, 19 Step reply: stack pointer first, then the execution address.
struct GoReply {
    TargetAddress stack;
    TargetAddress program;
    TrapCondition conditions = 0;
    void write(bytes::ByteWriter &w) const { writeAddress(w, stack), writeAddress(w, program), w.u16(conditions); }
    void read(bytes::ByteReader &r) { readAddress(r, stack), readAddress(r, program), conditions = r.u16(); }
};

// 20 LoadProgram: a flag byte, the program name, a NUL, the argument text and
// its NUL (the command text up to its 0xFF terminator).
struct LoadProgramRequest {
    uint8_t flag = 0;
    std::string_view name;
    std::string_view arguments;
    void write(bytes::ByteWriter &w) const {
        writeCode(w, TrapRequestCode::TrapReqLoadProgram), w.u8(flag), w.cstr(name), w.cstr(arguments);
    }
    // The argument text may lack its NUL at the very end of the request.
    void read(bytes::ByteReader &r) {
        if (!readCode(r, TrapRequestCode::TrapReqLoadProgram)) return;
        flag = r.u8();
        name = r.cstr();
        if (r.ok()) arguments = readReplyText(r).text;
    }
};
struct LoadProgramReply {
    uint32_t error = 0;
    uint32_t taskId = 0;
    uint32_t module = 0;
    uint8_t flags = 0;
    void write(bytes::ByteWriter &w) const { w.u32(error), w.u32(taskId), w.u32(module), w.u8(flags); }
    void read(bytes::ByteReader &r) { error = r.u32(), taskId = r.u32(), module = r.u32(), flags = r.u8(); }
};

// A request of its code and one u32 (21 KillProgram task id, 30 LibraryName
// handle, 31 ErrorText error code).
struct WordRequest {
    TrapRequestCode code;
    uint32_t value = 0;
    void write(bytes::ByteWriter &w) const { writeCode(w, code), w.u32(value); }
    void read(bytes::ByteReader &r) {
        if (readCode(r, code)) value = r.u32();
    }
};

// 22 SetWatch, 23 ClearWatch: an address and a size in bytes.
struct WatchRequest {
    TrapRequestCode code;
    TargetAddress address;
    uint8_t size = 0;
    void write(bytes::ByteWriter &w) const { writeCode(w, code), writeAddress(w, address), w.u8(size); }
    void read(bytes::ByteReader &r) {
        if (readCode(r, code)) readAddress(r, address), size = r.u8();
    }
};
struct SetWatchReply {
    uint32_t error = 0;
    uint32_t multiplier = 0;  // bit 31: kWatchInHardware
    void write(bytes::ByteWriter &w) const { w.u32(error), w.u32(multiplier); }
    void read(bytes::ByteReader &r) { error = r.u32(), multiplier = r.u32(); }
};

// A record of one value: a byte, a u16 or a u32.
template <class T>
struct ValueRecord {
    static_assert(sizeof(T) == 1 || sizeof(T) == 2 || sizeof(T) == 4);
    T value = 0;
    void write(bytes::ByteWriter &w) const {
        if constexpr (sizeof(T) == 1) w.u8(value);
        else if constexpr (sizeof(T) == 2) w.u16(value);
        else w.u32(value);
    }
    void read(bytes::ByteReader &r) {
        if constexpr (sizeof(T) == 1) value = r.u8();
        else if constexpr (sizeof(T) == 2) value = r.u16();
        else value = r.u32();
    }
};

// A reply of one byte (8 older segment kind, 13 WritePort result, 29
// ReadUserKey key, and the address class after the MachineData head).
using ByteReply = ValueRecord<uint8_t>;

// A reply of one u32 (24 SetBreak previous contents, 9 ChecksumMem).
using WordReply = ValueRecord<uint32_t>;

// 25 ClearBreak: the address and the contents SetBreak gave back.
struct ClearBreakRequest {
    TargetAddress address;
    uint32_t previous = 0;
    void write(bytes::ByteWriter &w) const {
        writeCode(w, TrapRequestCode::TrapReqClearBreak), writeAddress(w, address), w.u32(previous);
    }
    void read(bytes::ByteReader &r) {
        if (readCode(r, TrapRequestCode::TrapReqClearBreak)) readAddress(r, address), previous = r.u32();
    }
};

// A request of its code and one u16 (26 NextAlias segment, 29 ReadUserKey wait).
struct ShortRequest {
    TrapRequestCode code;
    uint16_t value = 0;
    void write(bytes::ByteWriter &w) const { writeCode(w, code), w.u16(value); }
    void read(bytes::ByteReader &r) {
        if (readCode(r, code)) value = r.u16();
    }
};

// 26 NextAlias reply: segment 0 ends the walk.
struct NextAliasReply {
    uint16_t segment = 0;
    uint16_t alias = 0;
    void write(bytes::ByteWriter &w) const { w.u16(segment), w.u16(alias); }
    void read(bytes::ByteReader &r) { segment = r.u16(), alias = r.u16(); }
};

// 30 LibraryName reply: the next handle (0 = no more), then the name.
struct LibraryNameReply {
    uint32_t next = 0;
    ReplyText name;
    void write(bytes::ByteWriter &w) const { w.u32(next), w.cstr(name.text); }
    void read(bytes::ByteReader &r) { next = r.u32(), name = readReplyText(r); }
};

// 32 MessageText reply: flags (kMessageMoreText), then the text.
struct MessageTextReply {
    uint8_t flags = 0;
    ReplyText text;
    void write(bytes::ByteWriter &w) const { w.u8(flags), w.cstr(text.text); }
    void read(bytes::ByteReader &r) { flags = r.u8(), text = readReplyText(r); }
};

// A request of its code and one NUL-terminated text (33/34 Redirect).
struct NameRequest {
    TrapRequestCode code;
    std::string_view name;
    void write(bytes::ByteWriter &w) const { writeCode(w, code), w.cstr(name); }
    void read(bytes::ByteReader &r) {
        if (readCode(r, code)) name = r.cstr();
    }
};

// 35 SplitCommand reply: two offsets from the start of the command text.
struct SplitCommandReply {
    uint16_t nameEnd = 0;
    uint16_t parametersStart = 0;
    void write(bytes::ByteWriter &w) const { w.u16(nameEnd), w.u16(parametersStart); }
    void read(bytes::ByteReader &r) { nameEnd = r.u16(), parametersStart = r.u16(); }
};

// 38 MachineData: kind, address, then the caller's input data.
struct MachineDataRequest {
    uint8_t kind = 0;
    TargetAddress address;
    std::span<const uint8_t> input;
    void write(bytes::ByteWriter &w) const {
        writeCode(w, TrapRequestCode::TrapReqMachineData), w.u8(kind), writeAddress(w, address);
        w.bytes(input.data(), input.size());
    }
    void read(bytes::ByteReader &r) {
        if (!readCode(r, TrapRequestCode::TrapReqMachineData)) return;
        kind = r.u8(), readAddress(r, address);
        input = {r.here(), r.left()};
        r.skip(r.left());
    }
};
// The reply's head; the answer data follows.
struct MachineDataReplyHead {
    uint32_t low = 0;
    uint32_t high = 0;
    void write(bytes::ByteWriter &w) const { w.u32(low), w.u32(high); }
    void read(bytes::ByteReader &r) { low = r.u32(), high = r.u32(); }
};

}  // namespace trap
