// The request loop: every packet from the link goes to the trap library and
// its reply goes back, with Connect, Disconnect, Suspend and Resume handled
// on the way. A broken link, a packet that does not fit and an empty packet
// all end the connection as a Disconnect would.
#include <cstring>

#include "dig/trap/trap_records.h"
#include "dig/trap/trap_services.h"
#include "servers/common/server.h"
#include "servers/common/server_folder.h"
#include "servers/common/server_texts.h"

namespace {

using trap::TrapRequestCode;

constexpr uint8_t kNoReplyBit = 0x80;
// The error word of a refused request: "access denied" in every trap's table.
constexpr uint32_t kRefused = 5;
constexpr size_t kConnectRefusalSize = 38;

uint16_t ReceiveRequest(ServerState &s) {
    s.received = s.program->link->LinkReceive(s.receive, kServerPacketSize);
    return s.received;
}

bool SendReply(ServerState &s, uint16_t length, const uint8_t *buffer) {
    return s.program->link->LinkSend(buffer, length) != kLinkError;
}

// Whether the request runs the program: the link is watched meanwhile.
bool RunsTheProgram(const ServerState &s) {
    auto code = static_cast<TrapRequestCode>(s.receive[0]);
    return code == TrapRequestCode::TrapReqGo || code == TrapRequestCode::TrapReqStep;
}

uint16_t CallTrap(ServerState &s, const TrapMessagePiece &in, uint16_t outCount, const TrapMessagePiece *out) {
    bool runs = RunsTheProgram(s);
    if (runs) StartRunWatch();
    uint16_t length = ServerTrapRequest(s, 1, &in, outCount, out);
    if (runs) StopRunWatch();
    return length;
}

// Passes the received packet to the trap; false when the connection must end
// (the trap failed while a reply was wanted, or the reply could not be sent).
bool ForwardRequest(ServerState &s, bool replyWanted) {
    TrapMessagePiece in{s.receive, s.received};
    if (!replyWanted) {
        CallTrap(s, in, 0, nullptr);
        return true;
    }
    TrapMessagePiece out{s.reply, kServerPacketSize};
    uint16_t length = CallTrap(s, in, 1, &out);
    // A trap that failed cannot answer: hanging up tells the debugger so.
    if (length == trap::kLinkFailed) return false;
    if (length > kServerPacketSize) length = kServerPacketSize;
    return SendReply(s, length, s.reply);
}

// Tells the trap that the debugger is gone, as its Disconnect would.
void DropDebugger(ServerState &s) {
    s.receive[0] = static_cast<uint8_t>(TrapRequestCode::TrapReqDisconnect);
    s.received = 1;
    ForwardRequest(s, false);
}

// The id of the trap's Files service, asked of the trap itself so that a peer
// cannot pass a command by skipping the debugger's own look-up.
uint32_t FilesServiceId(ServerState &s) {
    if (!s.filesServiceKnown) {
        uint8_t request[16];
        bytes::ByteWriter w(request, sizeof request);
        trap::FindServiceRequest{trap::kServiceFiles}.write(w);
        uint8_t answer[8] = {};
        TrapMessagePiece in{request, static_cast<uint16_t>(w.pos())}, out{answer, sizeof answer};
        uint16_t n = ServerTrapRequest(s, 1, &in, 1, &out);
        bytes::ByteReader r(answer, n == trap::kLinkFailed ? 0 : n);
        trap::FindServiceReply reply;
        reply.read(r);
        s.filesService = r.ok() && reply.error == 0 ? reply.serviceId : 0;
        s.filesServiceKnown = true;
    }
    return s.filesService;
}

// True for a CallService packet that asks the Files service to run a command.
bool RunsCommand(ServerState &s) {
    bytes::ByteReader r(s.receive, s.received);
    trap::ServiceHead head;
    head.read(r);
    if (!r.ok() || head.sub != static_cast<uint8_t>(trap::FilesSub::RunCommand)) return false;
    uint32_t files = FilesServiceId(s);
    return files != 0 && head.serviceId == files;
}

// The reply a refused request gets: its error word, and for an open the
// handle word after it.
enum class Refusal { kNone, kErrorWord, kErrorAndHandle };

// A request that would write or erase a file outside the working folder:
// an open of the Files service that writes or creates, its erase, and the
// redirection of the program's output.
Refusal WritesOutsideTheFolder(ServerState &s) {
    bytes::ByteReader r(s.receive, s.received);
    auto code = static_cast<TrapRequestCode>(s.receive[0]);
    if (code == TrapRequestCode::TrapReqRedirectOutput) {
        trap::NameRequest q{code, {}};
        q.read(r);
        return r.ok() && !InsideWorkingFolder(q.name) ? Refusal::kErrorWord : Refusal::kNone;
    }
    if (code != TrapRequestCode::TrapReqCallService) return Refusal::kNone;
    trap::ServiceHead head;
    head.read(r);
    if (!r.ok()) return Refusal::kNone;
    uint32_t files = FilesServiceId(s);
    if (files == 0 || head.serviceId != files) return Refusal::kNone;
    switch (static_cast<trap::FilesSub>(head.sub)) {
    case trap::FilesSub::Open: {
        trap::FileOpenFields q;
        q.read(r);
        bool writes = q.mode & (trap::kFileModeWrite | trap::kFileModeCreate);
        return r.ok() && writes && !InsideWorkingFolder(q.name) ? Refusal::kErrorAndHandle : Refusal::kNone;
    }
    case trap::FilesSub::Erase: {
        trap::ServiceName q;
        q.read(r);
        return r.ok() && !InsideWorkingFolder(q.name) ? Refusal::kErrorWord : Refusal::kNone;
    }
    default: return Refusal::kNone;
    }
}

bool Refuse(ServerState &s, bool replyWanted, Refusal refusal) {
    if (!replyWanted) return true;
    uint8_t answer[8] = {};
    bytes::put32(answer, kRefused);
    return SendReply(s, refusal == Refusal::kErrorAndHandle ? 8 : 4, answer);
}

// Waits for the suspended debugger to come back and serves it until Resume.
// False when the server is ending meanwhile.
bool AwaitResume(ServerState &s) {
    const LinkInterface *link = s.program->link;
    for (;;) {
        link->LinkHangUp();
        while (!link->LinkAccept())
            if (s.interrupted) return false;
        if (ServerRequestLoop(s) == 0) return true;
        if (s.interrupted) return false;
    }
}

}  // namespace

uint16_t MaxPacketSize() { return kServerPacketSize; }

bool ServerConnect(ServerState &s) {
    bytes::ByteReader r(s.receive, s.received);
    trap::ConnectRequest request;
    request.read(r);  // a short request leaves zeros: it cannot match
    s.filesServiceKnown = false;
    if (!r.ok() || request.major != s.trap.version.major || request.minor > s.trap.version.minor) {
        // The refusal has a fixed size; its unused bytes are zeros, not
        // whatever the buffer held before.
        std::memset(s.reply, 0, kConnectRefusalSize);
        trap::copyText(Text(ServerText::IncorrectServerVersion), reinterpret_cast<char *>(s.reply + 2),
                       kConnectRefusalSize - 2);
        SendReply(s, kConnectRefusalSize, s.reply);
        // Shown, but not an error of the server: it listens again for the
        // next debugger instead of one packet taking it out of service.
        ShowServerMessage(s, Text(ServerText::IncorrectServerVersion));
        return false;
    }
    TrapMessagePiece in{s.receive, s.received}, out{s.reply, kServerPacketSize};
    uint16_t length = ServerTrapRequest(s, 1, &in, 1, &out);
    if (length == trap::kLinkFailed || length < 2) return false;
    if (length > kServerPacketSize) length = kServerPacketSize;
    uint16_t limit = MaxPacketSize() < kServerPacketSize ? MaxPacketSize() : kServerPacketSize;
    if (bytes::get16(s.reply) > limit) bytes::put16(s.reply, limit);
    if (!SendReply(s, length, s.reply)) return false;  // a peer that takes no reply is hung up on
    bytes::ByteReader text(s.reply + 2, length - 2u);
    trap::ReplyText error = trap::readReplyText(text, trap::kErrorTextMax);
    if (!error.text.empty()) {
        ShowServerMessage(s, std::string(error.text).c_str());  // as above: the next debugger is served
        return false;
    }
    return true;
}

uint8_t ServerRequestLoop(ServerState &s) {
    for (;;) {
        if (s.betweenRequests) s.betweenRequests(s);
        uint16_t length = ReceiveRequest(s);
        // A broken link, an interrupt, and an empty packet end the session.
        if (length > kServerPacketSize || length == 0 || s.interrupted) {
            DropDebugger(s);
            return 1;
        }
        bool replyWanted = (s.receive[0] & kNoReplyBit) == 0;
        s.receive[0] &= static_cast<uint8_t>(~kNoReplyBit);
        switch (static_cast<TrapRequestCode>(s.receive[0])) {
        case TrapRequestCode::TrapReqConnect:
            if (!ServerConnect(s)) return 1;
            break;
        case TrapRequestCode::TrapReqDisconnect:
            ForwardRequest(s, false);
            return 1;
        case TrapRequestCode::TrapReqSuspend:
            ForwardRequest(s, false);
            if (!AwaitResume(s)) return 1;
            break;
        case TrapRequestCode::TrapReqResume:
            ForwardRequest(s, false);
            return 0;
        case TrapRequestCode::TrapReqLoadProgram:
            if (!ForwardRequest(s, true)) return DropDebugger(s), 1;
            break;
        default: {
            // Unless the server was told to trust its debuggers, they run no
            // commands here and write only inside the working folder.
            Refusal refusal = Refusal::kNone;
            if (!s.allowCommands) refusal = RunsCommand(s) ? Refusal::kErrorWord : WritesOutsideTheFolder(s);
            bool sent = refusal == Refusal::kNone ? ForwardRequest(s, replyWanted) : Refuse(s, replyWanted, refusal);
            if (!sent) return DropDebugger(s), 1;
            break;
        }
        }
    }
}
