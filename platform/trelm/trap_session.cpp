/*
 * Answers the debugger's trap requests for one traced program. The pieces of a request are joined
 * in one buffer, its first byte picks a handler from a table in code order, and the handler reads
 * a request record, calls the inferior and writes a reply whose length is returned. Files, file
 * dates, environment and threads are reached through CallService with the ids FindService gave
 * out. Environment and redirection requests change state in the session that the next LoadProgram
 * hands to the new program. The session owns the program and the files it opened, and its
 * destructor ends both.
 */
#include "platform/trelm/trap_session.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

#include "dig/trap/trap_records.h"
#include "dig/trap/trap_services.h"
#include "platform/trelm/errors.h"
#include "platform/trelm/peer_files.h"
#include "platform/trelm/processor.h"

extern char **environ;

namespace trelm {

namespace {

using trap::TrapRequestCode;

// Service ids; 0 would mean "absent".
enum ServiceId : uint32_t { kFiles = 1, kFileInfo = 2, kEnvironment = 3, kThreads = 4 };
constexpr uint32_t kServiceAbsent = 1;  // FindService's error word for a service not offered

constexpr uint8_t kOsLinux = 12;
constexpr uint8_t kClass32BitSegment = trap::kAddressClass32Bit;
constexpr uint32_t kSoftwareWatchSlowdown = 1000;  // stepping runs about this much slower
constexpr uint16_t kFlatCode = 0x23;  // the kernel's user code and data selectors
constexpr uint16_t kFlatData = 0x2B;
// The old requests see the register block as two neighbouring parts: the base registers at offset
// 0 and the FPU registers right after them. kOldBaseRegs is therefore both the size of the first
// part and the offset of the second.
constexpr size_t kOldBaseRegs = trap::kOldBaseRegsSize;
constexpr size_t kOldFpuRegs = trap::kOldFpuRegsSize;

bool Blank(char c) { return c == ' ' || c == '\t'; }

// Packs local time into the DOS layout: years since 1980 from bit 25, month from 21, day from 16,
// hour from 11, minute from 5, half seconds from 0. 5 March 2024 10:20:31 has year 44 and half
// seconds 15 and gives 0x5865528F; the odd second is lost.
uint32_t DosDateTime(time_t t) {
    struct tm tm {};
    localtime_r(&t, &tm);
    int year = tm.tm_year + 1900 - 1980;
    // A negative year would spill into the other fields when shifted. A date in 1975 keeps its
    // month and day but is reported as 1980.
    if (year < 0) year = 0;
    return static_cast<uint32_t>(year) << 25 | static_cast<uint32_t>(tm.tm_mon + 1) << 21 |
           static_cast<uint32_t>(tm.tm_mday) << 16 | static_cast<uint32_t>(tm.tm_hour) << 11 |
           static_cast<uint32_t>(tm.tm_min) << 5 | static_cast<uint32_t>(tm.tm_sec / 2);
}

// Reverses DosDateTime, again in local time; the seconds come back even, 15 as 30.
time_t FromDosDateTime(uint32_t d) {
    struct tm tm {};
    // The field counts from 1980 and tm_year from 1900, so 44 becomes 124, the year 2024.
    tm.tm_year = static_cast<int>(d >> 25) + 80;
    tm.tm_mon = static_cast<int>((d >> 21) & 0xF) - 1;
    tm.tm_mday = static_cast<int>((d >> 16) & 0x1F);
    tm.tm_hour = static_cast<int>((d >> 11) & 0x1F);
    tm.tm_min = static_cast<int>((d >> 5) & 0x3F);
    tm.tm_sec = static_cast<int>(d & 0x1F) * 2;
    // Lets mktime find out whether summer time held at that date; a fixed 0 would put summer dates
    // off by the summer-time shift.
    tm.tm_isdst = -1;
    return mktime(&tm);
}

// System calls need a text that ends in a zero byte, which a view into the request does not
// promise; the copy has one.
std::string Text(std::string_view v) { return std::string(v.data(), v.size()); }

// Writes a reply record; returns the reply length.
template <class Record>
size_t Reply(const Record &a, bytes::ByteWriter &w) {
    a.write(w);
    return w.pos();
}

// Parses a ChecksumMem or ReadMem request, its length cut to one message;
// false for a malformed one.
bool ReadMemoryRequest(bytes::ByteReader &r, trap::MemoryRequest &q) {
    q.read(r);
    // ChecksumMem reads into a stack buffer of kMaxMessage bytes, so this cut is what keeps the
    // read inside it.
    if (q.length > kMaxMessage) q.length = kMaxMessage;
    return r.ok();
}

}  // namespace

// Takes words separated by blanks or commas; an empty text is accepted. The first unknown word
// ends the parse, with the settings of earlier words already made, so the caller must not use
// settings after false.
bool ParseTrapParameter(std::string_view text, TrapSettings &settings, std::string &error) {
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && (Blank(text[i]) || text[i] == ',')) ++i;
        size_t start = i;
        while (i < text.size() && !Blank(text[i]) && text[i] != ',') ++i;
        std::string_view word = text.substr(start, i - start);
        // Separators at the end leave an empty last word: after "allowcommands," the skip runs to
        // the end of the text and nothing is left to compare.
        if (word.empty()) continue;
        if (word == "allowcommands") {
            settings.allow_commands = true;
        } else {
            error = "Unknown trap parameter '" + Text(word) + "'";
            return false;
        }
    }
    return true;
}

// Gives two offsets into text, leading blanks counted: the end of the program name and the start
// of its parameters. For "a b" x, with the quotes in the text, name_end is 5 and params_start 6.
// An unclosed quote makes the rest the name, and both offsets are then the text's length.
void SplitCommandText(std::string_view text, uint16_t &name_end, uint16_t &params_start) {
    size_t i = 0;
    while (i < text.size() && Blank(text[i])) ++i;
    if (i < text.size() && text[i] == '"') {
        ++i;
        while (i < text.size() && text[i] != '"') ++i;
        if (i < text.size()) ++i;  // the closing quote belongs to the name
    } else {
        while (i < text.size() && !Blank(text[i])) ++i;
    }
    name_end = static_cast<uint16_t>(i);
    while (i < text.size() && Blank(text[i])) ++i;
    params_start = static_cast<uint16_t>(i);
}

// The characters a backslash keeps literally inside double quotes, as the
// shell does; before any other character it stays itself.
bool EscapedInDoubleQuotes(char c) { return c == '"' || c == '\\' || c == '$' || c == '`'; }

// Splits as a shell does for quotes and backslashes, but expands no variables or patterns. Quoted
// and bare parts that touch form one word: a"b c"d gives the single word ab cd.
std::vector<std::string> SplitArguments(std::string_view text) {
    std::vector<std::string> words;
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && Blank(text[i])) ++i;
        if (i >= text.size()) break;
        std::string word;
        for (; i < text.size() && !Blank(text[i]); ++i) {
            char c = text[i];
            // Outside quotes a backslash takes the next character literally, a blank included. One
            // at the very end has nothing to protect and is kept by the last branch.
            if (c == '\\' && i + 1 < text.size()) {
                word.push_back(text[++i]);
            } else if (c == '\'') {
                size_t close = text.find('\'', i + 1);
                // An unclosed quote runs to the end of the text. The loop's ++i then puts i one
                // past text.size(), so the tests on i must stay comparisons with < and not with
                // !=.
                if (close == std::string_view::npos) close = text.size();
                word.append(text.substr(i + 1, close - i - 1));
                i = close;
            } else if (c == '"') {
                // Stops on the closing quote and leaves it to the outer loop's ++i to step over
                // it.
                for (++i; i < text.size() && text[i] != '"'; ++i) {
                    // Skips the backslash only before a character that needs it, so that "\n" in
                    // double quotes stays two characters.
                    if (text[i] == '\\' && i + 1 < text.size() && EscapedInDoubleQuotes(text[i + 1])) ++i;
                    word.push_back(text[i]);
                }
            } else {
                word.push_back(c);
            }
        }
        // Pushed even when empty, because a pair of quotes with nothing between them is an
        // argument: x "" y gives three words.
        words.push_back(word);
    }
    return words;
}

TrapSession::TrapSession(const TrapSettings &settings) : settings_(settings) {
    // The session works on its own copy of the environment, so the changes SetEnv makes reach the
    // loaded program but not the trap's process. environ itself can be null, as after clearenv.
    for (char **e = environ; e != nullptr && *e != nullptr; ++e) env_.push_back(*e);
}

// Ends the program first, then closes the descriptors the peer opened through the files service
// and did not close.
TrapSession::~TrapSession() {
    inferior_.Kill();
    for (int fd : open_files_) ::close(fd);
}

// Joins the request pieces, has the other Request answer into reply_, and spreads the answer over
// the out pieces in order. Both buffers belong to the session, so two requests must not run at the
// same time.
uint16_t TrapSession::Request(uint16_t in_count, const TrapMessagePiece *in, uint16_t out_count,
                              const TrapMessagePiece *out) {
    size_t len = 0;
    for (uint16_t i = 0; i < in_count; ++i) {
        if (in[i].length == 0) continue;
        // len never exceeds the buffer's size, so the subtraction cannot wrap, while a test on len
        // + length would need more care.
        if (in[i].data == nullptr || in[i].length > sizeof request_ - len) return 0;  // too large: no reply
        std::memcpy(request_ + len, in[i].data, in[i].length);
        len += in[i].length;
    }
    size_t cap = 0;
    for (uint16_t i = 0; i < out_count; ++i)
        if (out[i].data != nullptr) cap += out[i].length;
    // The handlers see this as the writer's room, so it is both what the caller can take and what
    // reply_ can hold.
    if (cap > sizeof reply_) cap = sizeof reply_;
    size_t n = Request(request_, len, reply_, cap);
    size_t at = 0;
    for (uint16_t i = 0; i < out_count && at < n; ++i) {
        if (out[i].data == nullptr) continue;
        // Fills each piece before it goes to the next: a reply of 9 bytes into pieces of 4 and 10
        // puts 4 in the first and 5 in the second.
        size_t part = n - at < out[i].length ? n - at : out[i].length;
        std::memcpy(out[i].data, reply_ + at, part);
        at += part;
    }
    return static_cast<uint16_t>(at);
}

uint16_t TrapSession::Request(const uint8_t *req, size_t req_len, uint8_t *reply, size_t reply_cap) {
    bytes::ByteReader r(req, req_len);
    bytes::ByteWriter w(reply, reply_cap);
    // Dispatch reads the code byte without a length test, so an empty request has to end here.
    if (req_len == 0) return 0;
    size_t n = Dispatch(r, w);
    // A reply that did not fit is cut at what the caller could take.
    return static_cast<uint16_t>(n > reply_cap ? reply_cap : n);
}

// One handler per request code, in code order; Dispatch checks the code is
// in range before it looks here.
constexpr TrapSession::HandlerRow TrapSession::kHandlers[trap::kTrapRequestCount] = {
    {TrapRequestCode::TrapReqConnect, &TrapSession::Connect},
    {TrapRequestCode::TrapReqDisconnect, &TrapSession::Disconnect},
    {TrapRequestCode::TrapReqSuspend, &TrapSession::NoReply},
    {TrapRequestCode::TrapReqResume, &TrapSession::NoReply},
    {TrapRequestCode::TrapReqFindService, &TrapSession::FindService},
    {TrapRequestCode::TrapReqCallService, &TrapSession::CallService},
    {TrapRequestCode::TrapReqSystemConfig, &TrapSession::SystemConfig},
    {TrapRequestCode::TrapReqMapAddr, &TrapSession::MapAddr},
    {TrapRequestCode::TrapReqOldSegmentKind, &TrapSession::OldSegmentKind},
    {TrapRequestCode::TrapReqChecksumMem, &TrapSession::ChecksumMem},
    {TrapRequestCode::TrapReqReadMem, &TrapSession::ReadMem},
    {TrapRequestCode::TrapReqWriteMem, &TrapSession::WriteMem},
    {TrapRequestCode::TrapReqReadPort, &TrapSession::NoReply},  // no I/O ports here
    {TrapRequestCode::TrapReqWritePort, &TrapSession::WritePort},
    {TrapRequestCode::TrapReqOldReadBaseRegs, &TrapSession::OldReadRegisters},
    {TrapRequestCode::TrapReqOldReadFpuRegs, &TrapSession::OldReadRegisters},
    {TrapRequestCode::TrapReqOldWriteBaseRegs, &TrapSession::OldWriteRegisters},
    {TrapRequestCode::TrapReqOldWriteFpuRegs, &TrapSession::OldWriteRegisters},
    {TrapRequestCode::TrapReqGo, &TrapSession::GoStep},
    {TrapRequestCode::TrapReqStep, &TrapSession::GoStep},
    {TrapRequestCode::TrapReqLoadProgram, &TrapSession::LoadProgram},
    {TrapRequestCode::TrapReqKillProgram, &TrapSession::KillProgram},
    {TrapRequestCode::TrapReqSetWatch, &TrapSession::SetWatch},
    {TrapRequestCode::TrapReqClearWatch, &TrapSession::ClearWatch},
    {TrapRequestCode::TrapReqSetBreak, &TrapSession::SetBreak},
    {TrapRequestCode::TrapReqClearBreak, &TrapSession::ClearBreak},
    {TrapRequestCode::TrapReqNextAlias, &TrapSession::NextAlias},
    {TrapRequestCode::TrapReqUserScreen, &TrapSession::NoReply},
    {TrapRequestCode::TrapReqDebugScreen, &TrapSession::NoReply},
    {TrapRequestCode::TrapReqReadUserKey, &TrapSession::ReadUserKey},
    {TrapRequestCode::TrapReqLibraryName, &TrapSession::LibraryName},
    {TrapRequestCode::TrapReqErrorText, &TrapSession::ErrorTextOf},
    {TrapRequestCode::TrapReqMessageText, &TrapSession::MessageText},
    {TrapRequestCode::TrapReqRedirectInput, &TrapSession::Redirect},
    {TrapRequestCode::TrapReqRedirectOutput, &TrapSession::Redirect},
    {TrapRequestCode::TrapReqSplitCommand, &TrapSession::SplitCommand},
    {TrapRequestCode::TrapReqReadRegisters, &TrapSession::ReadRegisters},
    {TrapRequestCode::TrapReqWriteRegisters, &TrapSession::WriteRegisters},
    {TrapRequestCode::TrapReqMachineData, &TrapSession::MachineData},
};

namespace {
// Dispatch uses the code as an index and does not compare it with the row's own code. A swapped
// row would call the wrong handler and a missing one leave a null pointer at the end; this check
// makes both a compile error.
constexpr bool RowsInCodeOrder(const TrapSession::HandlerRow (&rows)[trap::kTrapRequestCount]) {
    for (unsigned i = 0; i < trap::kTrapRequestCount; ++i)
        if (static_cast<unsigned>(rows[i].code) != i) return false;  // a missing row leaves a code out of place
    return true;
}
static_assert(RowsInCodeOrder(TrapSession::kHandlers), "one handler per request code, in code order");
}  // namespace

size_t TrapSession::Dispatch(bytes::ByteReader &r, bytes::ByteWriter &w) {
    // The code is only looked at here and not taken from the reader, because the request records
    // read it again as their first field.
    uint8_t code = r.data()[0];
    if (code >= trap::kTrapRequestCount) return 0;
    // The code is passed on since some handlers, such as GoStep and Redirect, serve two requests
    // and tell them apart by it.
    return (this->*kHandlers[code].handler)(static_cast<TrapRequestCode>(code), r, w);
}

// Serves the requests that have nothing to do here; a length of 0 means no reply bytes.
size_t TrapSession::NoReply(TrapRequestCode, bytes::ByteReader &, bytes::ByteWriter &) { return 0; }

size_t TrapSession::Connect(TrapRequestCode, bytes::ByteReader &r, bytes::ByteWriter &w) {
    trap::ConnectRequest q;
    q.read(r);
    trap::ConnectReply a;
    a.maxMessage = kMaxMessage;
    // Only the major version has to agree. A mismatch is told in the reply's text alone: the
    // session stores nothing and still takes later requests.
    if (!r.ok() || q.major != trap::kTrapMajorVersion) a.error.text = "Incorrect trap file version";
    return Reply(a, w);
}

// Ends the program but not the session; files the peer opened stay open until it closes them or
// the session is destroyed.
size_t TrapSession::Disconnect(TrapRequestCode, bytes::ByteReader &, bytes::ByteWriter &) {
    inferior_.Kill();
    return 0;
}

size_t TrapSession::FindService(TrapRequestCode, bytes::ByteReader &r, bytes::ByteWriter &w) {
    trap::FindServiceRequest q;
    q.read(r);
    trap::FindServiceReply a;
    const std::pair<const char *, uint32_t> known[] = {{trap::kServiceFiles, kFiles},
                                                       {trap::kServiceFileInfo, kFileInfo},
                                                       {trap::kServiceEnvironment, kEnvironment},
                                                       {trap::kServiceThreads, kThreads}};
    // Absent is the starting answer, so both an unknown name and a malformed request end with it;
    // a match clears the error and sets the id.
    a.error = kServiceAbsent;
    for (auto [name, id] : known)
        if (r.ok() && q.name == name) a.error = 0, a.serviceId = id;
    return Reply(a, w);
}

size_t TrapSession::SystemConfig(TrapRequestCode, bytes::ByteReader &, bytes::ByteWriter &w) {
    trap::SystemConfig c;
    ProcessorBytes processor = AskProcessor();
    c.cpu = processor.cpu;
    c.fpu = processor.fpu;
    struct utsname u {};
    unsigned major = 0, minor = 0;
    // Takes the first two numbers of the kernel's release text; what cannot be read, or a failed
    // uname, leaves 0.
    if (::uname(&u) == 0) std::sscanf(u.release, "%u.%u", &major, &minor);
    c.osMajor = static_cast<uint8_t>(major);
    c.osMinor = static_cast<uint8_t>(minor);
    c.os = kOsLinux;
    c.hugeShift = 3;
    c.arch = trap::kArchX86;
    return Reply(c, w);
}

size_t TrapSession::OldSegmentKind(TrapRequestCode, bytes::ByteReader &, bytes::ByteWriter &w) {
    trap::ByteReply{kClass32BitSegment}.write(w);
    return w.pos();
}

size_t TrapSession::ChecksumMem(TrapRequestCode code, bytes::ByteReader &r, bytes::ByteWriter &w) {
    trap::MemoryRequest q{code, {}, 0};
    if (!ReadMemoryRequest(r, q)) return 0;
    uint8_t buf[kMaxMessage];
    size_t n = inferior_.ReadMemory(q.address.offset, buf, q.length);
    trap::WordReply a;
    // A plain sum of the bytes: 01 02 FF gives 258. Just the n bytes that could be read count, so
    // a range that cannot be read sums to 0.
    for (size_t i = 0; i < n; ++i) a.value += buf[i];
    return Reply(a, w);
}

size_t TrapSession::ReadMem(TrapRequestCode code, bytes::ByteReader &r, bytes::ByteWriter &w) {
    trap::MemoryRequest q{code, {}, 0};
    if (!ReadMemoryRequest(r, q)) return 0;
    // The bytes are read straight into the reply buffer, so the length must also fit the room left
    // there. The writer does not move, which is why the count read is returned and not w.pos().
    size_t len = q.length < w.left() ? q.length : w.left();
    return inferior_.ReadMemory(q.address.offset, w.data() + w.pos(), len);
}

size_t TrapSession::WriteMem(TrapRequestCode, bytes::ByteReader &r, bytes::ByteWriter &w) {
    trap::WriteMemRequest q;
    q.read(r);
    if (!r.ok()) return 0;
    trap::CountReply a;
    // The reply tells how many bytes were written, so the debugger can see a write that stopped
    // early.
    a.count = static_cast<uint16_t>(inferior_.WriteMemory(q.address.offset, q.data.data(), q.data.size()));
    return Reply(a, w);
}

size_t TrapSession::WritePort(TrapRequestCode, bytes::ByteReader &, bytes::ByteWriter &w) {
    trap::ByteReply{0}.write(w);  // nothing written: there are no I/O ports here
    return w.pos();
}

// Both old requests read the whole block and return one part of it, chosen by the code.
size_t TrapSession::OldReadRegisters(TrapRequestCode code, bytes::ByteReader &, bytes::ByteWriter &w) {
    uint8_t blk[kRegisterBlockSize];
    inferior_.ReadRegisters(blk);
    if (code == TrapRequestCode::TrapReqOldReadBaseRegs)
        w.bytes(blk, kOldBaseRegs);
    else
        w.bytes(blk + kOldBaseRegs, kOldFpuRegs);
    return w.pos();
}

// Reads the current block, replaces one part and writes the whole back, so the other part keeps
// its values. The data must have exactly the part's size; otherwise nothing is written, and as the
// request has no reply the peer is not told.
size_t TrapSession::OldWriteRegisters(TrapRequestCode code, bytes::ByteReader &r, bytes::ByteWriter &) {
    trap::BlockRequest q{code, {}};
    q.read(r);
    size_t at = code == TrapRequestCode::TrapReqOldWriteBaseRegs ? 0 : kOldBaseRegs;
    size_t want = code == TrapRequestCode::TrapReqOldWriteBaseRegs ? kOldBaseRegs : kOldFpuRegs;
    uint8_t blk[kRegisterBlockSize];
    if (r.ok() && q.data.size() == want && inferior_.ReadRegisters(blk)) {
        std::memcpy(blk + at, q.data.data(), want);
        inferior_.WriteRegisters(blk);
    }
    return 0;
}

size_t TrapSession::GoStep(TrapRequestCode code, bytes::ByteReader &, bytes::ByteWriter &w) {
    // Returns only when the program has stopped or ended, so the peer waits for its reply as long
    // as the program runs.
    StopReport s = inferior_.Resume(code == TrapRequestCode::TrapReqStep);
    trap::GoReply a;
    a.stack = {s.esp, s.ss};
    a.program = {s.eip, s.cs};
    a.conditions = s.condition;
    return Reply(a, w);
}

size_t TrapSession::KillProgram(TrapRequestCode, bytes::ByteReader &, bytes::ByteWriter &w) {
    trap::ErrorReply a;
    a.error = inferior_.Kill();
    return Reply(a, w);
}

size_t TrapSession::SetWatch(TrapRequestCode code, bytes::ByteReader &r, bytes::ByteWriter &w) {
    trap::WatchRequest q{code, {}, 0};
    q.read(r);
    trap::SetWatchReply a;
    // The error names the first thing that is wrong: a malformed request, then no program, then a
    // size. Size 3 gives kErrInvalidData with a program loaded and kErrNoProgram without one.
    if (!r.ok() || (q.size != 1 && q.size != 2 && q.size != 4 && q.size != 8) || !inferior_.loaded()) {
        a.error = !r.ok() ? kErrBadRequest : inferior_.loaded() ? kErrInvalidData : kErrNoProgram;
        a.multiplier = kSoftwareWatchSlowdown;
    } else if (inferior_.SetWatch(q.address.offset, q.size)) {
        // The flag tells the debugger that the processor watches, and the factor 1 that the
        // program runs at full speed.
        a.multiplier = trap::kWatchInHardware | 1;
    } else {
        // Not an error: no hardware watch could be had, and the large factor tells the debugger
        // what watching by single steps will cost.
        a.multiplier = kSoftwareWatchSlowdown;
    }
    return Reply(a, w);
}

size_t TrapSession::ClearWatch(TrapRequestCode code, bytes::ByteReader &r, bytes::ByteWriter &) {
    trap::WatchRequest q{code, {}, 0};
    q.read(r);
    if (r.ok()) inferior_.ClearWatch(q.address.offset, q.size);
    return 0;
}

size_t TrapSession::SetBreak(TrapRequestCode code, bytes::ByteReader &r, bytes::ByteWriter &w) {
    trap::AddressRequest q{code, {}};
    q.read(r);
    trap::WordReply a;
    // The inferior fills a.value for the reply. A malformed request sets no breakpoint but is
    // still answered, with the value untouched.
    if (r.ok()) inferior_.SetBreak(q.address.offset, a.value);
    return Reply(a, w);
}

size_t TrapSession::ClearBreak(TrapRequestCode, bytes::ByteReader &r, bytes::ByteWriter &) {
    trap::ClearBreakRequest q;
    q.read(r);
    // The trap restores the byte it saved itself; the debugger's copy is
    // not trusted to write into the program.
    if (r.ok()) inferior_.ClearBreak(q.address.offset);
    return 0;
}

size_t TrapSession::NextAlias(TrapRequestCode, bytes::ByteReader &, bytes::ByteWriter &w) {
    trap::NextAliasReply{}.write(w);  // no segment aliases in a flat program
    return w.pos();
}

namespace {

// What a key sends after its first byte (the rest of an escape sequence)
// arrives within this time; it belongs to the same key.
constexpr int kKeyTailMs = 30;

// A key typed on the program's screen (the terminal): waits without limit
// for wait 0, else at most wait seconds; 0 when none came. The bytes that
// follow the first within the key's time go with it, so that nothing of
// the key reaches the debugger's screen afterwards.
char ReadKey(uint16_t wait) {
    pollfd p{0, POLLIN, 0};
    // poll counts in milliseconds and takes -1 as no limit: wait 2 gives 2000, and the largest
    // wait, 65535, gives 65535000, which still fits an int.
    int limit = wait == 0 ? -1 : static_cast<int>(wait) * 1000;
    int ready;
    // A signal is neither a key nor a timeout, so the wait starts again, with the full limit.
    while ((ready = ::poll(&p, 1, limit)) < 0 && errno == EINTR) {
    }
    char c = 0;
    if (ready <= 0 || ::read(0, &c, 1) != 1) return 0;
    char tail[64];
    // An arrow key sends ESC [ A: ESC is already in c, and the other two bytes are read and
    // dropped here. The loop ends once nothing has come for kKeyTailMs.
    while (::poll(&p, 1, kKeyTailMs) > 0 && ::read(0, tail, sizeof tail) > 0) {
    }
    return c;
}

char WaitForKey(uint16_t wait) {
    // The program's screen is in the program's line mode: one key is read
    // without Enter and without echo, and the mode put back afterwards.
    termios saved{};
    // raw is true only while the mode is really changed. When standard input is no terminal, or
    // the change fails, it is false and nothing is put back at the end.
    bool raw = ::tcgetattr(0, &saved) == 0;
    if (raw) {
        termios key = saved;
        key.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
        // With these two values read returns as soon as one byte is there; the time limit is left
        // to poll in ReadKey.
        key.c_cc[VMIN] = 1;
        key.c_cc[VTIME] = 0;
        raw = ::tcsetattr(0, TCSANOW, &key) == 0;
    }
    char c = ReadKey(wait);
    if (raw) ::tcsetattr(0, TCSANOW, &saved);
    return c;
}

}  // namespace

size_t TrapSession::ReadUserKey(TrapRequestCode code, bytes::ByteReader &r, bytes::ByteWriter &w) {
    trap::ShortRequest q{code, 0};
    q.read(r);
    // Only a terminal has a program's screen to wait on.
    char c = r.ok() && ::isatty(0) ? WaitForKey(q.value) : 0;
    trap::ByteReply{static_cast<uint8_t>(c)}.write(w);
    return w.pos();
}

size_t TrapSession::LibraryName(TrapRequestCode code, bytes::ByteReader &r, bytes::ByteWriter &w) {
    trap::WordRequest q{code, 0};
    q.read(r);
    std::string name;
    trap::LibraryNameReply a;
    // A malformed request leaves next as the record starts it and the name empty, and is still
    // answered, so that a peer walking the list gets an end.
    if (r.ok()) a.next = inferior_.NextLibraryChange(q.value, name);
    a.name.text = name;
    return Reply(a, w);
}

size_t TrapSession::ErrorTextOf(TrapRequestCode code, bytes::ByteReader &r, bytes::ByteWriter &w) {
    trap::WordRequest q{code, 0};
    q.read(r);
    char text[trap::kErrorTextMax];
    // A malformed request is answered with the text of kErrBadRequest, so the peer has a text to
    // show in that case too.
    ErrorText(r.ok() ? q.value : kErrBadRequest, text, sizeof text);
    w.cstr(text);
    return w.pos();
}

size_t TrapSession::MessageText(TrapRequestCode, bytes::ByteReader &, bytes::ByteWriter &w) {
    std::string text;
    // The message is taken before HasMessage is asked, so the flag speaks of the messages after
    // this one. In the other order the last message would still announce more.
    inferior_.TakeMessage(text);
    // The text gives up two bytes for the rest of the record, so that the whole reply stays within
    // kMaxMessage.
    if (text.size() > kMaxMessage - 2) text.resize(kMaxMessage - 2);
    trap::MessageTextReply a;
    a.flags = inferior_.HasMessage() ? trap::kMessageMoreText : 0;
    a.text.text = text;
    return Reply(a, w);
}

// Checks the file, remembers its path for the next load and, for output, also switches a running
// program over. An empty name skips the check and is stored as well, which takes the redirection
// back.
size_t TrapSession::Redirect(TrapRequestCode code, bytes::ByteReader &r, bytes::ByteWriter &w) {
    trap::NameRequest q{code, {}};
    q.read(r);
    trap::ErrorReply a;
    bool input = code == TrapRequestCode::TrapReqRedirectInput;
    std::string name = r.ok() ? Text(q.name) : "";
    if (!r.ok()) {
        a.error = kErrBadRequest;
    } else if (!name.empty()) {
        // Check now that the file opens, so the error is the request's; a FIFO
        // with nobody at its other end must not hold the trap in the open.
        int fd = input ? OpenPeerFile(name.c_str(), O_RDONLY | O_CLOEXEC, 0)
                       : OpenPeerFile(name.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
        // The descriptor only shows that the file opens, and is closed at once. For output a
        // missing file is created by this, but without O_TRUNC an existing one keeps its contents.
        if (fd < 0) a.error = ErrorFromErrno(errno);
        else ::close(fd);
    }
    // Stored only after the check passed, so a refused name leaves the earlier redirection in
    // force. If the running program then cannot be switched, the reply is an error but the path
    // stays for the next load.
    if (a.error == 0) (input ? stdin_path_ : stdout_path_) = name;
    // A program that runs already is made to write to the file from now on.
    if (a.error == 0 && !input && !inferior_.RedirectLiveOutput(name) && inferior_.loaded() && !inferior_.ended())
        a.error = kErrBadRequest;
    return Reply(a, w);
}

size_t TrapSession::SplitCommand(TrapRequestCode code, bytes::ByteReader &r, bytes::ByteWriter &w) {
    trap::BlockRequest q{code, {}};
    q.read(r);
    trap::SplitCommandReply a;
    std::string_view text(reinterpret_cast<const char *>(q.data.data()), q.data.size());
    // The offsets count from the first byte of the command text, not from the start of the
    // request.
    SplitCommandText(text, a.nameEnd, a.parametersStart);
    return Reply(a, w);
}

size_t TrapSession::ReadRegisters(TrapRequestCode, bytes::ByteReader &, bytes::ByteWriter &w) {
    uint8_t blk[kRegisterBlockSize];
    inferior_.ReadRegisters(blk);
    w.bytes(blk, sizeof blk);
    return w.pos();
}

size_t TrapSession::WriteRegisters(TrapRequestCode code, bytes::ByteReader &r, bytes::ByteWriter &) {
    trap::BlockRequest q{code, {}};
    q.read(r);
    // A longer block is accepted and its extra bytes ignored; a shorter one would make the
    // inferior read past the data, so it is dropped. No reply tells which happened.
    if (r.ok() && q.data.size() >= kRegisterBlockSize) inferior_.WriteRegisters(q.data.data());
    return 0;
}

size_t TrapSession::MachineData(TrapRequestCode, bytes::ByteReader &r, bytes::ByteWriter &w) {
    trap::MachineDataRequest q;
    q.read(r);
    if (!r.ok() || q.kind != trap::kMachineDataAddressClass) return 0;  // the only kind x86 knows
    trap::MachineDataReplyHead a;
    // low and high bound the addresses the answer holds for, here the whole 32-bit space, as the
    // address class is the same throughout.
    a.low = 0;
    a.high = 0xFFFFFFFFu;
    a.write(w);
    trap::ByteReply{kClass32BitSegment}.write(w);
    return w.pos();
}

// Turns a link-time address of a module into the address in the running program. With nothing
// loaded or an unknown module the address goes back unchanged, with the full range.
size_t TrapSession::MapAddr(TrapRequestCode, bytes::ByteReader &r, bytes::ByteWriter &w) {
    trap::MapAddrRequest q;
    q.read(r);
    trap::MapAddrReply a;
    a.address = q.address;
    a.low = 0;
    a.high = 0xFFFFFFFFu;
    if (r.ok() && inferior_.loaded()) {
        // Image-relative addresses are link-time addresses; the segment
        // number picks the image's n-th loadable segment (1 = first), and
        // the answer adds the image's load displacement.
        uint32_t bias = 0;
        ElfImage image;
        bool known = false;
        // The program's image is held by the inferior. A library is found by its handle and its
        // file read again for each request; it counts only while it is loaded and the file can be
        // read.
        if (q.module == kProgramModule) {
            image = inferior_.program_image();
            bias = inferior_.program_bias();
            known = true;
        } else {
            for (const Library &l : inferior_.libraries())
                if (l.handle == q.module && l.loaded && ReadElfImage(l.name, image) == 0) bias = l.base, known = true;
        }
        if (known) {
            const ElfSegment *seg = nullptr;
            // Segment 0, or a number past the last segment, leaves seg null, and the loop below
            // then looks for the segment by its addresses.
            if (q.address.segment >= 1 && q.address.segment <= image.segments.size())
                seg = &image.segments[q.address.segment - 1];
            // Does nothing once seg is set. Testing offset - vaddr against the size, after offset
            // >= vaddr, avoids a sum that could overflow for a segment near the top of the address
            // space.
            for (const ElfSegment &s : image.segments)
                if (seg == nullptr && q.address.offset >= s.vaddr && q.address.offset - s.vaddr < s.memsz) seg = &s;
            // With a displacement of 0xF7000000, offset 0x1234 becomes 0xF7001234. The segment
            // number is replaced by a selector: code for an executable segment or when none was
            // found, data otherwise.
            a.address.offset = q.address.offset + bias;
            a.address.segment = seg == nullptr || seg->executable ? kFlatCode : kFlatData;
            // The range is in link-time addresses, like the request, so the displacement is not
            // added: vaddr 0x1000 with size 0x500 gives 0x1000 to 0x14FF. With size 0 high would
            // fall below low, so the full range stays.
            if (seg != nullptr && seg->memsz != 0) a.low = seg->vaddr, a.high = seg->vaddr + seg->memsz - 1;
        }
    }
    a.write(w);
    return w.pos();
}

// Serves both LoadProgram and the files service's Search; an empty result means not found. With
// program false a readable data file will do and execute permission is not asked for.
std::string TrapSession::FindProgram(std::string_view name, bool program) const {
    std::string n = Text(name);
    if (n.empty()) return "";
    // The regular-file test is needed besides access, since a directory usually has execute
    // permission too.
    auto usable = [program](const std::string &p) {
        struct stat st {};
        return ::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (!program || ::access(p.c_str(), X_OK) == 0);
    };
    // A name with a slash is a path already and is not looked for anywhere else.
    if (n.find('/') != std::string::npos) return usable(n) ? n : "";
    if (usable(n)) return "./" + n;  // a program in the current directory, as a debugger user names it
    // The session's PATH is used, so a change made through the environment service also changes
    // where programs are found.
    std::string path = GetEnv("PATH");
    size_t i = 0;
    // For "/a:/b" i is 0, then 3, then 6, which is past the length 5 and ends the loop. The last
    // directory needs no colon after it because j is set to the length.
    while (i <= path.size()) {
        size_t j = path.find(':', i);
        if (j == std::string::npos) j = path.size();
        std::string dir = path.substr(i, j - i);
        // Empty and relative entries are passed over; the current directory has been tried before.
        if (!dir.empty() && dir[0] == '/') {
            std::string p = dir + "/" + n;
            if (usable(p)) return p;
        }
        i = j + 1;
    }
    return "";
}

size_t TrapSession::LoadProgram(TrapRequestCode, bytes::ByteReader &r, bytes::ByteWriter &w) {
    trap::LoadProgramRequest q;
    q.read(r);
    trap::LoadProgramReply a;
    // The earlier program is ended before the request is looked at, so a load that fails, or one
    // with an empty name, leaves no program.
    inferior_.Kill();
    if (!r.ok()) {
        a.error = kErrBadRequest;
    } else if (!q.name.empty()) {
        std::string path = FindProgram(q.name, true);
        if (path.empty()) {
            // Name the real reason: a missing file, or one that is there but
            // is not a program we can start.
            std::string n = Text(q.name);
            struct stat st {};
            // The name is tried just as given, not along PATH: if something is there, FindProgram
            // refused it for its kind or its permission.
            a.error = ::stat(n.c_str(), &st) == 0 ? kErrNotExecutable : kErrFileNotFound;
            ElfImage image;
            if (a.error == kErrNotExecutable) {
                // A file that cannot be read as a program image has a more exact error of its own.
                // A good image that merely lacks execute permission gives 0 here and stays
                // kErrNotExecutable.
                uint32_t why = ReadElfImage(n, image);
                if (why != 0) a.error = why;
            }
        } else {
            // What earlier environment and redirection requests left in the session takes effect
            // here, so a peer has to send them before the load.
            LaunchOptions opts;
            opts.env = env_;
            opts.stdin_path = stdin_path_;
            opts.stdout_path = stdout_path_;
            a.error = inferior_.Load(path, SplitArguments(q.arguments), opts);
        }
        if (a.error == 0) {
            a.taskId = static_cast<uint32_t>(inferior_.pid());
            // MapAddr compares a request's module with this number to tell the program from its
            // libraries.
            a.module = kProgramModule;
            // The libraries the program loads are reported (through the
            // dynamic loader's hook), so a load can be stopped at.
            a.flags = trap::kLoadFlatAddressSpace | trap::kLoadMenuItem;
        }
    }
    a.write(w);
    return w.pos();
}

// The '=' must follow the name directly, so PA does not match PATH=/bin. The size test comes first
// so that the character after the name exists. A missing variable and an empty one both give an
// empty text.
std::string TrapSession::GetEnv(std::string_view name) const {
    for (const std::string &e : env_)
        if (e.size() > name.size() && e.compare(0, name.size(), name) == 0 && e[name.size()] == '=')
            return e.substr(name.size() + 1);
    return "";
}

// Removes the old entry and appends the new one; an empty value just removes it, so a variable
// cannot be set to nothing this way.
void TrapSession::SetEnv(std::string_view name, std::string_view value) {
    for (size_t i = 0; i < env_.size(); ++i) {
        const std::string &e = env_[i];
        if (e.size() > name.size() && e.compare(0, name.size(), name) == 0 && e[name.size()] == '=') {
            // After the erase e no longer refers to this entry and the indexes have moved, so the
            // loop has to end at once.
            env_.erase(env_.begin() + static_cast<std::ptrdiff_t>(i));
            break;
        }
    }
    if (!value.empty()) env_.push_back(Text(name) + "=" + Text(value));
}

size_t TrapSession::CallService(TrapRequestCode, bytes::ByteReader &r, bytes::ByteWriter &w) {
    trap::ServiceHead head;
    // Takes the head from the reader, so the service's own fields are next when the service
    // function reads on. An unknown id or sub gets no reply.
    head.read(r);
    if (!r.ok()) return 0;
    switch (head.serviceId) {
    case kFiles:
        return FilesService(head.sub, r, w);
    case kFileInfo:
        return FileInfoService(head.sub, r, w);
    case kEnvironment:
        return EnvironmentService(head.sub, r, w);
    case kThreads:
        return ThreadsService(head.sub, r, w);
    default:
        return 0;
    }
}

size_t TrapSession::FilesService(uint8_t sub, bytes::ByteReader &r, bytes::ByteWriter &w) {
    using trap::FilesSub;
    // File handles are this process's descriptors. Each use is checked against the set that Open
    // fills, since a number from the peer could otherwise name one of the trap's own descriptors.
    auto known = [this](uint32_t h) { return open_files_.count(static_cast<int>(h)) != 0; };
    switch (static_cast<FilesSub>(sub)) {
    case FilesSub::Conventions:
        trap::RemoteFileConventions{}.write(w);
        break;
    case FilesSub::Open: {
        trap::FileOpenFields q;
        q.read(r);
        trap::ErrorWordReply a;
        if (!r.ok()) {
            a.error = kErrBadRequest;
        } else {
            // Keeps the peer's files from being inherited by the programs and shells the trap
            // starts.
            int flags = O_CLOEXEC;
            bool rd = q.mode & trap::kFileModeRead, wr = q.mode & trap::kFileModeWrite;
            // A mode with neither bit opens for reading.
            flags |= rd && wr ? O_RDWR : wr ? O_WRONLY : O_RDONLY;
            if (q.mode & trap::kFileModeCreate) {
                flags |= O_CREAT;
                // Creating empties an existing file unless the peer asks to keep it; without the
                // create bit the file is never emptied.
                if (!(q.mode & trap::kFileModeKeep)) flags |= O_TRUNC;
            }
            int fd = OpenPeerFile(Text(q.name).c_str(), flags, 0666);
            if (fd < 0) {
                a.error = ErrorFromErrno(errno);
            } else {
                // From here the session owns the descriptor: known accepts it, and the destructor
                // closes it if the peer does not.
                open_files_.insert(fd);
                a.value = static_cast<uint32_t>(fd);
            }
        }
        a.write(w);
        break;
    }
    case FilesSub::Seek: {
        trap::FileSeekFields q;
        q.read(r);
        trap::ErrorWordReply a;
        int whence = q.method == trap::kSeekFromCurrent ? SEEK_CUR
                     : q.method == trap::kSeekFromEnd   ? SEEK_END
                                                        : SEEK_SET;
        // From the start the offset is unsigned. From the current place or the end it is signed,
        // so 0xFFFFFFF0 moves 16 bytes back.
        off_t off = q.method == trap::kSeekFromStart ? static_cast<off_t>(q.offset)
                                                     : static_cast<off_t>(static_cast<int32_t>(q.offset));
        if (!r.ok() || !known(q.handle)) {
            a.error = kErrBadHandle;
        } else {
            off_t pos = ::lseek(static_cast<int>(q.handle), off, whence);
            if (pos < 0) a.error = ErrorFromErrno(errno);
            else a.value = static_cast<uint32_t>(pos);
        }
        a.write(w);
        break;
    }
    case FilesSub::Read: {
        trap::FileReadFields q;
        q.read(r);
        if (!r.ok() || !known(q.handle)) {
            trap::ErrorReply{kErrBadHandle}.write(w);
            break;
        }
        // The error word goes before the data, so four bytes of the room are set aside for it.
        size_t room = w.left() > 4 ? w.left() - 4 : 0;
        size_t len = q.length < room ? q.length : room;
        // The data is read straight to its place behind the error word, which can be written only
        // when the result is known.
        ssize_t n = ReadPeerFile(static_cast<int>(q.handle), w.data() + w.pos() + 4, len);
        trap::ErrorReply{n < 0 ? ErrorFromErrno(errno) : 0}.write(w);
        // The writer has moved over the error word only, so the length is worked out here. At the
        // end of the file the reply is the four bytes alone, with error 0.
        return 4 + (n > 0 ? static_cast<size_t>(n) : 0);
    }
    case FilesSub::Write:
    case FilesSub::WriteConsole: {
        trap::FileWriteFields q;
        trap::ErrorCountReply a;
        int fd = 1;
        if (static_cast<FilesSub>(sub) == FilesSub::Write) {
            q.read(r);
            fd = static_cast<int>(q.handle);
            if (!r.ok() || !known(q.handle)) a.error = kErrBadHandle;
        } else {
            // A console write has no handle: all that is left of the request is the text, and it
            // goes to descriptor 1.
            q.data = {r.here(), r.left()};
        }
        if (a.error == 0) {
            ssize_t n = fd == 1 ? ::write(fd, q.data.data(), q.data.size())
                                : WritePeerFile(fd, q.data.data(), q.data.size());
            // A short write is no error; the count tells the peer how much was taken.
            if (n < 0) a.error = ErrorFromErrno(errno);
            else a.count = static_cast<uint16_t>(n);
        }
        a.write(w);
        break;
    }
    case FilesSub::Close: {
        trap::ServiceWord q;
        q.read(r);
        trap::ErrorReply a;
        if (!r.ok() || !known(q.value)) {
            a.error = kErrBadHandle;
        } else {
            // The handle is forgotten before the close and whatever its result, since Linux frees
            // the descriptor even when close reports an error and the number may soon belong to
            // another file.
            open_files_.erase(static_cast<int>(q.value));
            if (::close(static_cast<int>(q.value)) != 0) a.error = ErrorFromErrno(errno);
        }
        a.write(w);
        break;
    }
    case FilesSub::Erase: {
        trap::ServiceName q;
        q.read(r);
        trap::ErrorReply a;
        a.error = !r.ok() ? kErrBadRequest : ::unlink(Text(q.name).c_str()) == 0 ? 0 : ErrorFromErrno(errno);
        a.write(w);
        break;
    }
    case FilesSub::Search: {
        trap::FileSearchFields q;
        q.read(r);
        trap::ErrorTextReply a;
        // Finds a program by the same rules as LoadProgram, so the peer can learn beforehand which
        // file would be started.
        std::string found = r.ok() ? FindProgram(q.name, q.kind == trap::kSearchProgram) : "";
        a.error = found.empty() ? kErrFileNotFound : 0;
        a.text.text = found;
        a.write(w);
        break;
    }
    case FilesSub::RunCommand: {
        trap::RunCommandFields q;
        q.read(r);
        trap::ErrorReply a;
        if (!settings_.allow_commands) {
            // Any peer could otherwise run shell commands on this machine.
            a.error = kErrCommandsRefused;
        } else if (!r.ok()) {
            a.error = kErrBadRequest;
        } else {
            std::string cmd = Text(q.command);
            // The whole command is one argument after -c, so the shell does the splitting. cmd is
            // a variable of its own because argv points into it during the spawn.
            const char *argv[] = {"/bin/sh", "-c", cmd.c_str(), nullptr};
            pid_t pid = 0;
            // The command runs with the trap's own environment, not with the variables the peer
            // set for the program.
            if (posix_spawn(&pid, "/bin/sh", nullptr, nullptr, const_cast<char **>(argv), environ) != 0) {
                a.error = ErrorFromErrno(errno);
            } else {
                int st = 0;
                // The reply waits until the shell ends; its exit status is not reported. Waiting
                // for this pid alone leaves the stops of the traced program to the inferior.
                while (::waitpid(pid, &st, 0) < 0 && errno == EINTR) {
                }
            }
        }
        a.write(w);
        break;
    }
    default:
        return 0;
    }
    return w.pos();
}

size_t TrapSession::FileInfoService(uint8_t sub, bytes::ByteReader &r, bytes::ByteWriter &w) {
    if (sub == static_cast<uint8_t>(trap::FileInfoSub::GetDate)) {
        trap::ServiceName q;
        q.read(r);
        trap::ErrorWordReply a;
        struct stat st {};
        if (!r.ok()) a.error = kErrBadRequest;
        else if (::stat(Text(q.name).c_str(), &st) != 0) a.error = ErrorFromErrno(errno);
        else a.value = DosDateTime(st.st_mtime);
        a.write(w);
    } else if (sub == static_cast<uint8_t>(trap::FileInfoSub::SetDate)) {
        trap::SetFileDateFields q;
        q.read(r);
        trap::ErrorReply a;
        if (!r.ok()) {
            a.error = kErrBadRequest;
        } else {
            struct timespec times[2];
            // Sets the access and the modification time alike. As the DOS form holds even seconds,
            // a date read with GetDate and set again can move a file back by one second.
            times[0].tv_sec = times[1].tv_sec = FromDosDateTime(q.date);
            times[0].tv_nsec = times[1].tv_nsec = 0;
            if (::utimensat(AT_FDCWD, Text(q.name).c_str(), times, 0) != 0) a.error = ErrorFromErrno(errno);
        }
        a.write(w);
    } else {
        return 0;
    }
    return w.pos();
}

size_t TrapSession::EnvironmentService(uint8_t sub, bytes::ByteReader &r, bytes::ByteWriter &w) {
    if (sub == static_cast<uint8_t>(trap::EnvironmentSub::Get)) {
        trap::GetEnvFields q;
        q.read(r);
        trap::ErrorTextReply a;
        std::string value;
        if (!r.ok()) {
            a.error = kErrBadRequest;
        } else {
            // GetEnv returns an empty text for a missing variable as for an empty one, so presence
            // is looked up separately to give kErrNoVariable only for the first.
            bool present = false;
            for (const std::string &e : env_)
                present = present || (e.size() > q.name.size() && e.compare(0, q.name.size(), q.name) == 0 &&
                                      e[q.name.size()] == '=');
            value = GetEnv(q.name);
            if (!present) a.error = kErrNoVariable;
            // size counts the room for the text with its ending zero: size 4 cuts hello to hel.
            // Size 0 is handled first because size - 1 would not be a length then.
            if (q.size == 0) value.clear();
            else if (value.size() > q.size - 1) value.resize(q.size - 1);
        }
        a.text.text = value;
        a.write(w);
    } else if (sub == static_cast<uint8_t>(trap::EnvironmentSub::Set)) {
        trap::SetEnvFields q;
        q.read(r);
        trap::ErrorReply a;
        // With '=' in the name the entry would define another variable: name A=B with value c
        // would be stored as A=B=c, which sets A.
        if (!r.ok() || q.name.empty() || q.name.find('=') != std::string_view::npos) a.error = kErrBadRequest;
        else SetEnv(q.name, q.value);
        a.write(w);
    } else {
        return 0;
    }
    return w.pos();
}

size_t TrapSession::ThreadsService(uint8_t sub, bytes::ByteReader &r, bytes::ByteWriter &w) {
    trap::ServiceWord q;
    // The subrequests share one layout, a single word that is mostly a thread id, so it is read
    // once for them all.
    q.read(r);
    if (!r.ok()) return 0;
    pid_t id = static_cast<pid_t>(q.value);
    switch (static_cast<trap::ThreadsSub>(sub)) {
    case trap::ThreadsSub::Next: {
        trap::NextThreadReply a;
        // Without a program the list is empty, and the reply's next stays as the record starts it.
        std::vector<pid_t> ids = inferior_.loaded() ? inferior_.ThreadIds() : std::vector<pid_t>{};
        for (size_t i = 0; i < ids.size(); ++i) {
            if (q.value == 0 || ids[i] == id) {
                // For threads 10, 11 and 12 the word 0 gives 10, 10 gives 11, and 12 gives no next
                // one. A thread that has ended meanwhile is not in the list, so asking with its id
                // ends the walk too.
                size_t next = q.value == 0 ? i : i + 1;
                if (next < ids.size()) {
                    a.next = static_cast<uint32_t>(ids[next]);
                    a.state = inferior_.ThreadFrozen(ids[next]) ? trap::kThreadFrozen : trap::kThreadRunnable;
                }
                break;
            }
        }
        a.write(w);
        break;
    }
    case trap::ThreadsSub::Set: {
        trap::ErrorWordReply a;
        // The word 0 changes nothing and just asks which thread is current; otherwise the reply
        // names the thread after the change.
        if (q.value != 0 && !inferior_.SetCurrentThread(id)) a.error = kErrNoThread;
        else a.value = static_cast<uint32_t>(inferior_.current_thread());
        a.write(w);
        break;
    }
    case trap::ThreadsSub::Freeze:
    case trap::ThreadsSub::Thaw: {
        trap::ErrorReply a;
        if (!inferior_.FreezeThread(id, static_cast<trap::ThreadsSub>(sub) == trap::ThreadsSub::Freeze))
            a.error = kErrNoThread;
        a.write(w);
        break;
    }
    case trap::ThreadsSub::ExtraText: {
        std::string text = inferior_.ThreadText(id);
        // Leaves room for the zero byte that ends the text in the reply.
        if (text.size() > trap::kThreadTextMax - 1) text.resize(trap::kThreadTextMax - 1);
        w.cstr(text);
        break;
    }
    default:
        return 0;
    }
    return w.pos();
}

}  // namespace trelm
