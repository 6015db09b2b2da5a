// NetBIOS through one call that takes a network control block, as the
// servers and their client traps expect of it. The network is this machine:
// names and sessions live in a directory (the LAN directory) shared by every
// process that uses the same one, so two network namespaces on one machine
// reach each other as long as they see the same file system.
//
// A name is owned by holding the lock of its file; the owner listens on a
// sequenced-packet Unix socket named for it. A session starts with a session
// request (type 0x81: called name, calling name, 16 bytes each) answered by
// a positive (0x82) or negative (0x83, one reason byte) response; every
// message is then one packet: type 0x00, a flags byte (bit 0 is bit 16 of
// the length), a 16-bit big-endian length, and the message's bytes.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

namespace netbios {

inline constexpr size_t kNameSize = 16;
inline constexpr uint8_t kNoWait = 0x80;  // the command's no-wait bit

enum class NcbCommand : uint8_t {
    Call = 0x10,
    Listen = 0x11,
    HangUp = 0x12,
    Send = 0x14,
    Receive = 0x15,
    AddName = 0x30,
    DeleteName = 0x31,
    Cancel = 0x35,
    Invalid = 0x7F,  // answers "invalid command" when NetBIOS runs
};

enum NcbReturn : uint8_t {
    kNrcOk = 0x00,
    kNrcBufferLength = 0x01,
    kNrcInvalidCommand = 0x03,
    kNrcTimedOut = 0x05,
    kNrcIncomplete = 0x06,  // the message was longer than the buffer
    kNrcNoSession = 0x08,
    kNrcSessionClosed = 0x0A,
    kNrcCancelled = 0x0B,
    kNrcDuplicateName = 0x0D,
    kNrcNameTableFull = 0x0E,
    kNrcSessionTableFull = 0x11,
    kNrcOpenRejected = 0x12,
    kNrcNoName = 0x13,
    kNrcNoAnswer = 0x14,  // no one owns the called name
    kNrcNameNotFound = 0x15,
    kNrcNameInUse = 0x16,  // another station owns the name
    kNrcAbnormalEnd = 0x18,
    kNrcSystemError = 0x40,
    kNrcNotCancellable = 0x26,
    kNrcPending = 0xFF,
};

// The network control block. Time-outs count half seconds, 0 is none.
struct Ncb {
    uint8_t command = 0;
    uint8_t retcode = 0;
    uint8_t lsn = 0;  // local session number
    uint8_t num = 0;  // name number
    uint8_t *buffer = nullptr;
    uint16_t length = 0;
    uint8_t callname[kNameSize] = {};
    uint8_t name[kNameSize] = {};
    uint8_t rto = 0;
    uint8_t sto = 0;
    void (*post)(Ncb *) = nullptr;
    uint8_t lana_num = 0;
    std::atomic<uint8_t> cmd_cplt{0};  // kNrcPending while a no-wait command runs
    uint8_t reserve[14] = {};
};

// Runs the block's command: its immediate return code (the final one for a
// waiting command; kNrcOk or an error for a no-wait command, whose outcome
// then shows in cmd_cplt and retcode). Only LISTEN runs without waiting;
// other commands with the no-wait bit complete before the call returns.
uint8_t NetBIOSCall(Ncb &ncb);

// True when a message, or the end of the session, waits to be received on
// the session (also when there is no such session).
bool SessionHasInput(uint8_t lsn);

// Where names and sessions live: $KELMOR_NETBIOS_LAN, else a folder of this
// user's own in the temporary directory (made with mode 0700 when missing).
std::string LanDirectory();
// Why the default LAN folder cannot be used (it is not a folder of this
// user's own, closed to others), or empty. While it cannot, NetBIOS does
// not run: the presence test answers 0 and every command fails.
std::string LanProblem();

}  // namespace netbios
