// The trap's answer to every request record: one session per loaded trap,
// holding the traced program and the state of the named services. The
// entry table (trap_entry.cpp) and the remote servers both drive it.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "dig/bytes.h"
#include "dig/trap/trap_entries.h"
#include "dig/trap/trap_records.h"
#include "platform/trelm/inferior.h"

namespace trelm {

// The largest request or reply the trap accepts, stated in Connect.
constexpr uint16_t kMaxMessage = 32768;

// Trap parameter words (the text after ';' in the trap's name).
struct TrapSettings {
    bool allow_commands = false;  // "allowcommands": Files may run shell commands
};

// Splits the parameter text into settings. Unknown words are an error text.
bool ParseTrapParameter(std::string_view text, TrapSettings &settings, std::string &error);

// Where the program name of a command text ends and its parameters start
// (both offsets from the start of the text).
void SplitCommandText(std::string_view text, uint16_t &name_end, uint16_t &params_start);

// The argument words of an argument text, quoted as a shell quotes them:
// blanks separate words; single quotes keep everything up to the next one;
// double quotes group blanks, a backslash in them keeps a quote, backslash,
// '$' or '`'; outside quotes a backslash keeps the next character. Nothing
// is expanded: '*' and '$' reach the program as they are.
std::vector<std::string> SplitArguments(std::string_view text);

class TrapSession {
public:
    explicit TrapSession(const TrapSettings &settings);
    ~TrapSession();

    // Handles one request (the concatenation of `in`) and scatters the reply
    // over `out`. Returns the reply length.
    uint16_t Request(uint16_t in_count, const TrapMessagePiece *in, uint16_t out_count, const TrapMessagePiece *out);
    // The same over contiguous buffers.
    uint16_t Request(const uint8_t *req, size_t req_len, uint8_t *reply, size_t reply_cap);

    Inferior &inferior() { return inferior_; }

    // The handler of one request code: parses the request from r, writes the
    // reply to w and returns the reply length.
    using Handler = size_t (TrapSession::*)(trap::TrapRequestCode code, bytes::ByteReader &r, bytes::ByteWriter &w);
    struct HandlerRow {
        trap::TrapRequestCode code;
        Handler handler;
    };
    // Indexed by request code.
    static const HandlerRow kHandlers[trap::kTrapRequestCount];

private:
    size_t Dispatch(bytes::ByteReader &r, bytes::ByteWriter &w);
#define TRAP_HANDLER(name) size_t name(trap::TrapRequestCode code, bytes::ByteReader &r, bytes::ByteWriter &w);
    TRAP_HANDLER(NoReply)
    TRAP_HANDLER(Connect)
    TRAP_HANDLER(Disconnect)
    TRAP_HANDLER(FindService)
    TRAP_HANDLER(CallService)
    TRAP_HANDLER(SystemConfig)
    TRAP_HANDLER(MapAddr)
    TRAP_HANDLER(OldSegmentKind)
    TRAP_HANDLER(ChecksumMem)
    TRAP_HANDLER(ReadMem)
    TRAP_HANDLER(WriteMem)
    TRAP_HANDLER(WritePort)
    TRAP_HANDLER(OldReadRegisters)
    TRAP_HANDLER(OldWriteRegisters)
    TRAP_HANDLER(GoStep)
    TRAP_HANDLER(LoadProgram)
    TRAP_HANDLER(KillProgram)
    TRAP_HANDLER(SetWatch)
    TRAP_HANDLER(ClearWatch)
    TRAP_HANDLER(SetBreak)
    TRAP_HANDLER(ClearBreak)
    TRAP_HANDLER(NextAlias)
    TRAP_HANDLER(ReadUserKey)
    TRAP_HANDLER(LibraryName)
    TRAP_HANDLER(ErrorTextOf)
    TRAP_HANDLER(MessageText)
    TRAP_HANDLER(Redirect)
    TRAP_HANDLER(SplitCommand)
    TRAP_HANDLER(ReadRegisters)
    TRAP_HANDLER(WriteRegisters)
    TRAP_HANDLER(MachineData)
#undef TRAP_HANDLER
    size_t FilesService(uint8_t sub, bytes::ByteReader &r, bytes::ByteWriter &w);
    size_t FileInfoService(uint8_t sub, bytes::ByteReader &r, bytes::ByteWriter &w);
    size_t EnvironmentService(uint8_t sub, bytes::ByteReader &r, bytes::ByteWriter &w);
    size_t ThreadsService(uint8_t sub, bytes::ByteReader &r, bytes::ByteWriter &w);
    std::string FindProgram(std::string_view name, bool program) const;
    std::string GetEnv(std::string_view name) const;
    void SetEnv(std::string_view name, std::string_view value);

    TrapSettings settings_;
    Inferior inferior_;
    std::vector<std::string> env_;  // the environment programs start with
    std::string stdin_path_, stdout_path_;
    std::set<int> open_files_;     // descriptors opened for the Files service
    uint8_t request_[kMaxMessage + 64];
    uint8_t reply_[kMaxMessage + 64];
};

}  // namespace trelm
