// The named services a trap may offer beyond the fixed requests. The debugger
// finds each by name (FindService) and calls it with CallService: the 6-byte
// ServiceHead (code 5, u32 service id, byte sub-request), then the fields of
// the sub-request below. A name field is a NUL-terminated text; the debugger
// sends it as a separate in-piece, which on the wire is simply the next bytes.
// The records here write and read only what follows the head.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "dig/trap/trap_records.h"

namespace trap {

inline constexpr const char *kServiceFiles = "Files";
inline constexpr const char *kServiceFileInfo = "FileInfo";
inline constexpr const char *kServiceEnvironment = "Environment";
inline constexpr const char *kServiceThreads = "Threads";
inline constexpr const char *kServiceOverlays = "Overlays";

enum class FileInfoSub : uint8_t { GetDate = 0, SetDate = 1 };
enum class EnvironmentSub : uint8_t { Get = 0, Set = 1 };
enum class FilesSub : uint8_t {
    Conventions = 0,
    Open = 1,
    Seek = 2,
    Read = 3,
    Write = 4,
    WriteConsole = 5,
    Close = 6,
    Erase = 7,
    Search = 8,
    RunCommand = 9,
};
enum class ThreadsSub : uint8_t { Next = 0, Set = 1, Freeze = 2, Thaw = 3, ExtraText = 4 };
enum class OverlaysSub : uint8_t {
    StateSize = 0,
    Section = 1,
    GetState = 2,
    SetState = 3,
    TransVector = 4,
    TransReturn = 5,
    Walk = 6,
};

// Open modes of Files sub-request 1.
inline constexpr uint8_t kFileModeRead = 0x01;
inline constexpr uint8_t kFileModeWrite = 0x02;
inline constexpr uint8_t kFileModeCreate = 0x04;
inline constexpr uint8_t kFileModeKeep = 0x08;  // create, but keep an existing file's contents
// Create the file as a program may be started from (this host's execute
// permission): the program file the debugger downloads.
inline constexpr uint8_t kFileModeExecutable = 0x10;

// Seek methods of Files sub-request 2: where the offset counts from (from the
// current position and the end it is signed).
inline constexpr uint8_t kSeekFromStart = 0;
inline constexpr uint8_t kSeekFromCurrent = 1;
inline constexpr uint8_t kSeekFromEnd = 2;

// Search kinds of Files sub-request 8.
inline constexpr uint8_t kSearchProgram = 0;
inline constexpr uint8_t kSearchOther = 2;

// Transfer limits of Files reads and writes, below the maximum message size.
inline constexpr unsigned kFilesReadOverhead = 12;
inline constexpr unsigned kFilesWriteOverhead = 10;

// Thread states of Threads sub-request 0.
inline constexpr uint8_t kThreadRunnable = 0;
inline constexpr uint8_t kThreadFrozen = 1;
inline constexpr size_t kThreadTextMax = 80;

inline void writeServiceHead(bytes::ByteWriter &w, uint32_t id, uint8_t sub) { ServiceHead{id, sub}.write(w); }

// --- fields that several sub-requests share -----------------------------

// One NUL-terminated name (FileInfo 0, Files 7, and the name pieces).
struct ServiceName {
    std::string_view name;
    void write(bytes::ByteWriter &w) const { w.cstr(name); }
    void read(bytes::ByteReader &r) { name = r.cstr(); }
};

// One u32 (Files handle for 6, Threads id for 0 to 4).
using ServiceWord = ValueRecord<uint32_t>;

// One u16 (Overlays 1 section number).
using ServiceShort = ValueRecord<uint16_t>;

// One address (Overlays 4 and 5, request and reply; Overlays 6 request).
struct ServiceAddress {
    TargetAddress address;
    void write(bytes::ByteWriter &w) const { writeAddress(w, address); }
    void read(bytes::ByteReader &r) { readAddress(r, address); }
};

// A reply of an error word and a u32 (FileInfo 0 date, Files 1 handle, Files 2
// position, Threads 1 current thread).
struct ErrorWordReply {
    uint32_t error = 0;
    uint32_t value = 0;
    void write(bytes::ByteWriter &w) const { w.u32(error), w.u32(value); }
    void read(bytes::ByteReader &r) { error = r.u32(), value = r.u32(); }
};

// A reply of an error word and a text (Environment 0 value, Files 8 name found).
struct ErrorTextReply {
    uint32_t error = 0;
    ReplyText text;
    void write(bytes::ByteWriter &w) const { w.u32(error), w.cstr(text.text); }
    void read(bytes::ByteReader &r, size_t limit = SIZE_MAX) { error = r.u32(), text = readReplyText(r, limit); }
};

// A reply of an error word and a u16 count (Files 4 and 5).
struct ErrorCountReply {
    uint32_t error = 0;
    uint16_t count = 0;
    void write(bytes::ByteWriter &w) const { w.u32(error), w.u16(count); }
    void read(bytes::ByteReader &r) { error = r.u32(), count = r.u16(); }
};

// --- FileInfo ------------------------------------------------------------

// 1: the date and time, then the name.
struct SetFileDateFields {
    uint32_t date = 0;
    std::string_view name;
    void write(bytes::ByteWriter &w) const { w.u32(date), w.cstr(name); }
    void read(bytes::ByteReader &r) { date = r.u32(), name = r.cstr(); }
};

// --- Environment ---------------------------------------------------------

// 0: the buffer size, then the name; the reply is ErrorTextReply.
struct GetEnvFields {
    uint32_t size = 0;
    std::string_view name;
    void write(bytes::ByteWriter &w) const { w.u32(size), w.cstr(name); }
    void read(bytes::ByteReader &r) { size = r.u32(), name = r.cstr(); }
};
// 1: name and value, two texts.
struct SetEnvFields {
    std::string_view name;
    std::string_view value;
    void write(bytes::ByteWriter &w) const { w.cstr(name), w.cstr(value); }
    void read(bytes::ByteReader &r) { name = r.cstr(), value = r.cstr(); }
};

// --- Files ---------------------------------------------------------------

// 0 reply: the conventions of names on the trap's machine (6 bytes).
struct RemoteFileConventions {
    char extensionSeparator = '.';
    char pathSeparators[3] = {'/', '/', '/'};  // the first is written when one is added
    char lineEnd[2] = {'\n', 0};               // second 0: a one-byte line end
    static constexpr size_t kSize = 6;
    void write(bytes::ByteWriter &w) const {
        w.u8(extensionSeparator);
        for (char c : pathSeparators) w.u8(c);
        for (char c : lineEnd) w.u8(c);
    }
    void read(bytes::ByteReader &r) {
        extensionSeparator = static_cast<char>(r.u8());
        for (char &c : pathSeparators) c = static_cast<char>(r.u8());
        for (char &c : lineEnd) c = static_cast<char>(r.u8());
    }
};

// 1: the mode, then the name; the reply is ErrorWordReply (the handle).
struct FileOpenFields {
    uint8_t mode = 0;
    std::string_view name;
    void write(bytes::ByteWriter &w) const { w.u8(mode), w.cstr(name); }
    void read(bytes::ByteReader &r) { mode = r.u8(), name = r.cstr(); }
};

// 2: handle, method (kSeekFrom...), offset; reply ErrorWordReply.
struct FileSeekFields {
    uint32_t handle = 0;
    uint8_t method = 0;
    uint32_t offset = 0;
    void write(bytes::ByteWriter &w) const { w.u32(handle), w.u8(method), w.u32(offset); }
    void read(bytes::ByteReader &r) { handle = r.u32(), method = r.u8(), offset = r.u32(); }
};

// 3: handle, length; the reply is the error word, then the bytes read.
struct FileReadFields {
    uint32_t handle = 0;
    uint16_t length = 0;
    void write(bytes::ByteWriter &w) const { w.u32(handle), w.u16(length); }
    void read(bytes::ByteReader &r) { handle = r.u32(), length = r.u16(); }
};

// 4: handle, then the bytes; reply ErrorCountReply. 5 has the bytes alone.
struct FileWriteFields {
    uint32_t handle = 0;
    std::span<const uint8_t> data;
    void write(bytes::ByteWriter &w) const { w.u32(handle), w.bytes(data.data(), data.size()); }
    void read(bytes::ByteReader &r) {
        handle = r.u32();
        data = {r.here(), r.left()};
        r.skip(r.left());
    }
};

// 8: kind (kSearchProgram or kSearchOther), then the name; reply ErrorTextReply.
struct FileSearchFields {
    uint8_t kind = kSearchOther;
    std::string_view name;
    void write(bytes::ByteWriter &w) const { w.u8(kind), w.cstr(name); }
    void read(bytes::ByteReader &r) { kind = r.u8(), name = r.cstr(); }
};

// 9: the system-command setting, then the command text; reply ErrorReply.
struct RunCommandFields {
    uint16_t setting = 0;
    std::string_view command;
    void write(bytes::ByteWriter &w) const { w.u16(setting), w.cstr(command); }
    void read(bytes::ByteReader &r) { setting = r.u16(), command = r.cstr(); }
};

// --- Threads -------------------------------------------------------------

// 0 reply: the next thread id (0 = no more) and its state.
struct NextThreadReply {
    uint32_t next = 0;
    uint8_t state = kThreadRunnable;
    void write(bytes::ByteWriter &w) const { w.u32(next), w.u8(state); }
    void read(bytes::ByteReader &r) { next = r.u32(), state = r.u8(); }
};

// --- Overlays ------------------------------------------------------------

// 1 reply: the section's segment (0 = no such section) and size.
struct OverlaySectionReply {
    uint16_t segment = 0;
    uint32_t size = 0;
    void write(bytes::ByteWriter &w) const { w.u16(segment), w.u32(size); }
    void read(bytes::ByteReader &r) { segment = r.u16(), size = r.u32(); }
};

// 6 reply: more (0 = end), then the address of a loaded section.
struct OverlayWalkReply {
    uint8_t more = 0;
    TargetAddress section;
    void write(bytes::ByteWriter &w) const { w.u8(more), writeAddress(w, section); }
    void read(bytes::ByteReader &r) { more = r.u8(), readAddress(r, section); }
};

}  // namespace trap
