// trelmtool: drives a trap library through its entry table, one command a
// line on standard input (or the words after -c, separated by ';'):
//   load <program> [arguments]   break <hex address>   clear <hex address>
//   go   step [count]   regs   readmem <hex address> <count>
//   threads   libs   messages   kill
// Every request is built from the shared request records, as the debugger
// builds them, so the trap can be tried and tested on its own.
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "dig/trap/trap_records.h"
#include "dig/trap/trap_services.h"

namespace {

using trap::TrapRequestCode;

// The three entries are set once by main from the loaded library. threads holds the id FindService
// gave for the threads service; it stays 0 when the service was not found, and CallService has no
// case for 0, so the threads command then lists nothing.
struct Trap {
    TrapInitEntryFn init = nullptr;
    TrapFiniEntryFn fini = nullptr;
    TrapRequestEntryFn request = nullptr;
    uint32_t threads = 0;
};

Trap g_trap;

// Sends one request and returns its reply bytes.
std::vector<uint8_t> Send(const std::vector<uint8_t> &req, size_t reply_size) {
    // The buffer has the largest size the caller expects. It is cut below to the length the trap
    // returns, so callers can compare size() with the full length to tell a short or absent reply.
    std::vector<uint8_t> reply(reply_size);
    TrapMessagePiece in{const_cast<uint8_t *>(req.data()), static_cast<uint16_t>(req.size())};
    TrapMessagePiece out{reply.data(), static_cast<uint16_t>(reply.size())};
    // A reply_size of 0 passes no out piece at all, for requests that answer nothing. kLinkFailed
    // is a marker and not a length, so it must become 0 before the resize.
    uint16_t n = g_trap.request(1, &in, reply_size ? 1 : 0, &out);
    reply.resize(n == trap::kLinkFailed ? 0 : n);
    return reply;
}

// The record is written into a scratch buffer of room bytes and the buffer then cut to the
// writer's position, so that the length sent is what the record wrote.
template <typename Record>
std::vector<uint8_t> Encode(const Record &rec, size_t room = 4200) {
    std::vector<uint8_t> buf(room);
    bytes::ByteWriter w(buf.data(), buf.size());
    rec.write(w);
    buf.resize(w.pos());
    return buf;
}

// strtoul takes the digits with or without a leading 0x and stops at the first other character;
// text without a hex digit gives 0.
uint32_t Hex(const std::string &s) { return static_cast<uint32_t>(std::strtoul(s.c_str(), nullptr, 16)); }

// The table is in bit order, bit i standing for names[i]: 0x0081 has bits 0 and 7 and prints
// "config break". A new name must go to the place of its bit.
void PrintCondition(uint16_t c) {
    static const char *names[] = {"config", "overlays", "libraries", "aliases", "thread-changed", "thread-list",
                                  "trace",  "break",    "watch",     "interrupt", "terminated", "exception",
                                  "message", "stop"};
    for (int i = 0; i < 14; ++i)
        if (c & (1u << i)) std::printf(" %s", names[i]);
}

// Sends a request of its own, so it can be called only after the failed request's reply has been
// taken. The text is copied into a string because the reply buffer ends with this function.
std::string ErrorText(uint32_t code) {
    std::vector<uint8_t> reply = Send(Encode(trap::WordRequest{TrapRequestCode::TrapReqErrorText, code}), 256);
    bytes::ByteReader r(reply.data(), reply.size());
    return std::string(trap::readReplyText(r).text);
}

// Blocks until the program stops, since the trap answers Go and Step only then. The 14 bytes are
// two addresses of offset and selector and the condition word: 6 + 6 + 2.
void Run(bool step) {
    std::vector<uint8_t> reply =
        Send(Encode(trap::CodeOnlyRequest{step ? TrapRequestCode::TrapReqStep : TrapRequestCode::TrapReqGo}), 14);
    bytes::ByteReader r(reply.data(), reply.size());
    trap::GoReply g;
    g.read(r);
    std::printf("stop eip=%08x esp=%08x condition=%04x", g.program.offset, g.stack.offset, g.conditions);
    PrintCondition(g.conditions);
    std::printf("\n");
}

// A blank line does nothing. The word count is part of most tests, so a known command with the
// wrong number of words, such as "break" alone, falls through to "unknown command".
void Command(const std::string &line) {
    std::istringstream in(line);
    std::string cmd;
    if (!(in >> cmd)) return;
    std::vector<std::string> words;
    for (std::string w; in >> w;) words.push_back(w);
    if (cmd == "load" && !words.empty()) {
        std::string args;
        // The words are joined again with one space each, so a run of blanks in the line, even
        // between quotes, reaches the trap as a single space.
        for (size_t i = 1; i < words.size(); ++i) args += (i > 1 ? " " : "") + words[i];
        trap::LoadProgramRequest q;
        q.name = words[0];
        q.arguments = args;
        std::vector<uint8_t> reply = Send(Encode(q), 13);
        bytes::ByteReader r(reply.data(), reply.size());
        trap::LoadProgramReply a;
        a.read(r);
        if (a.error) std::printf("load failed: %s\n", ErrorText(a.error).c_str());
        else std::printf("loaded task %u module %u flags %02x\n", a.taskId, a.module, a.flags);
    } else if ((cmd == "break" || cmd == "clear") && words.size() == 1) {
        TargetAddress at{Hex(words[0]), 0};
        if (cmd == "break") {
            std::vector<uint8_t> reply = Send(Encode(trap::AddressRequest{TrapRequestCode::TrapReqSetBreak, at}), 4);
            std::printf("break %08x was %08x\n", at.offset, reply.size() == 4 ? bytes::get32(reply.data()) : 0);
        } else {
            // The old value can be sent as 0 because the session's ClearBreak passes only the
            // address on.
            Send(Encode(trap::ClearBreakRequest{at, 0}), 0);
        }
    } else if (cmd == "go") {
        Run(false);
    } else if (cmd == "step") {
        // Without a count one step is made; 0 or a word that is no number makes none. Each step
        // prints its own stop line.
        int n = words.empty() ? 1 : std::atoi(words[0].c_str());
        for (int i = 0; i < n; ++i) Run(true);
    } else if (cmd == "regs") {
        // 304 bytes are the whole register block; the fixed offsets below hold only for a full
        // one, so a shorter reply prints nothing.
        std::vector<uint8_t> b = Send(Encode(trap::CodeOnlyRequest{TrapRequestCode::TrapReqReadRegisters}), 304);
        if (b.size() < 304) return;
        const char *names[] = {"eax", "ebx", "ecx", "edx", "esi", "edi", "ebp", "esp", "eip", "eflags"};
        // The general registers are 32-bit words from offset 0 in the order of names: eip, the
        // ninth, is at 4 * 8 = 32.
        for (int i = 0; i < 10; ++i) std::printf("%-7s%08x\n", names[i], bytes::get32(b.data() + 4 * i));
        const char *segs[] = {"ds", "es", "ss", "cs", "fs", "gs"};
        // The selectors are 16-bit words from offset 52: cs, with i = 3, is at 52 + 6 = 58.
        for (int i = 0; i < 6; ++i) std::printf("%-7s%04x\n", segs[i], bytes::get16(b.data() + 52 + 2 * i));
    } else if (cmd == "readmem" && words.size() == 2) {
        trap::MemoryRequest q{TrapRequestCode::TrapReqReadMem, {Hex(words[0]), 0},
                              static_cast<uint16_t>(std::atoi(words[1].c_str()))};
        // The reply can be shorter than the count asked for; just the bytes that came are printed.
        std::vector<uint8_t> b = Send(Encode(q), q.length);
        std::printf("%08x:", q.address.offset);
        for (uint8_t c : b) std::printf(" %02x", c);
        std::printf("\n");
    } else if (cmd == "threads") {
        // Id 0 asks for the first thread, and each answer is the key of the next request. A next
        // of 0 or a reply too short to read ends the walk.
        for (uint32_t id = 0;;) {
            std::vector<uint8_t> req(12);
            bytes::ByteWriter w(req.data(), req.size());
            trap::writeServiceHead(w, g_trap.threads, static_cast<uint8_t>(trap::ThreadsSub::Next));
            w.u32(id);
            std::vector<uint8_t> reply = Send(req, 5);
            bytes::ByteReader r(reply.data(), reply.size());
            trap::NextThreadReply a;
            a.read(r);
            if (!r.ok() || a.next == 0) break;
            std::printf("thread %u%s\n", a.next, a.state ? " frozen" : "");
            id = a.next;
        }
    } else if (cmd == "libs") {
        // Walks the same way as the threads: handle 0 starts, the returned handle continues, 0
        // ends. An entry without a name is shown as unloaded.
        for (uint32_t h = 0;;) {
            std::vector<uint8_t> reply = Send(Encode(trap::WordRequest{TrapRequestCode::TrapReqLibraryName, h}), 1024);
            bytes::ByteReader r(reply.data(), reply.size());
            trap::LibraryNameReply a;
            a.read(r);
            if (!r.ok() || a.next == 0) break;
            std::printf("library %u %s\n", a.next, a.name.text.empty() ? "(unloaded)" : std::string(a.name.text).c_str());
            h = a.next;
        }
    } else if (cmd == "messages") {
        // Each request takes one message; the flag in its reply tells whether another waits, so
        // the loop needs no extra request to find the end.
        for (;;) {
            std::vector<uint8_t> reply = Send(Encode(trap::CodeOnlyRequest{TrapRequestCode::TrapReqMessageText}), 4096);
            bytes::ByteReader r(reply.data(), reply.size());
            trap::MessageTextReply a;
            a.read(r);
            if (!a.text.text.empty()) std::printf("message %s\n", std::string(a.text.text).c_str());
            if (!(a.flags & trap::kMessageMoreText)) break;
        }
    } else if (cmd == "kill") {
        Send(Encode(trap::WordRequest{TrapRequestCode::TrapReqKillProgram, 0}), 4);
        std::printf("killed\n");
    } else {
        std::printf("unknown command: %s\n", line.c_str());
    }
    // Lets a caller that reads through a pipe see this command's output before the next command
    // runs, which may block in go.
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char **argv) {
    std::string lib;
    std::string script;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "-t") == 0 && i + 1 < argc) lib = argv[++i];
        else if (std::strcmp(argv[i], "-c") == 0 && i + 1 < argc) script = argv[++i];
    }
    if (lib.empty()) {
        // Without -t the library is looked for below the directory in KELMOR, or below the current
        // one when that is not set.
        const char *k = std::getenv("KELMOR");
        lib = std::string(k ? k : ".") + "/binw/trelm.so";
    }
    // RTLD_NOW makes an unresolved symbol fail here, where dlerror can tell why, and not in the
    // middle of a request.
    void *h = ::dlopen(lib.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (h == nullptr) {
        std::fprintf(stderr, "trelmtool: cannot load %s: %s\n", lib.c_str(), ::dlerror());
        return 1;
    }
    g_trap.init = reinterpret_cast<TrapInitEntryFn>(::dlsym(h, "TrapOrdinal2"));
    g_trap.fini = reinterpret_cast<TrapFiniEntryFn>(::dlsym(h, "TrapOrdinal3"));
    g_trap.request = reinterpret_cast<TrapRequestEntryFn>(::dlsym(h, "TrapOrdinal4"));
    if (!g_trap.init || !g_trap.fini || !g_trap.request) {
        std::fprintf(stderr, "trelmtool: %s is not a trap library\n", lib.c_str());
        return 1;
    }
    // An empty text after init means success. The version comes back even when init failed, so
    // both are checked, the text first.
    char error[trap::kTrapErrorSize] = "";
    TrapVersion v = g_trap.init("", error, 0);
    if (error[0] || v.major != trap::kTrapMajorVersion) {
        std::fprintf(stderr, "trelmtool: %s\n", error[0] ? error : "Incorrect trap file version");
        return 1;
    }
    Send(Encode(trap::ConnectRequest{}), 258);
    std::vector<uint8_t> found = Send(Encode(trap::FindServiceRequest{trap::kServiceThreads}), 8);
    // The reply is the error word, then the service id; the id counts only when the error is 0.
    if (found.size() == 8 && bytes::get32(found.data()) == 0) g_trap.threads = bytes::get32(found.data() + 4);

    if (!script.empty()) {
        std::istringstream in(script);
        // The split at ';' knows no quotes, so a ';' inside a program's arguments also ends the
        // command.
        for (std::string line; std::getline(in, line, ';');) Command(line);
    } else {
        for (std::string line; std::getline(std::cin, line);) Command(line);
    }
    // Disconnect and fini both run code of the library, so they must come before dlclose.
    Send(Encode(trap::CodeOnlyRequest{TrapRequestCode::TrapReqDisconnect}), 0);
    g_trap.fini();
    ::dlclose(h);
    return 0;
}
