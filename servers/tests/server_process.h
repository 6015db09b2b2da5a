// Test helpers: a dostrel process on a free loopback port, and a raw client
// that speaks the link's framing byte for byte.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

using Bytes = std::vector<uint8_t>;

// A port no one listens on now (bound once to port 0, then released).
int FreePort();
// A socket listening on a free loopback port: the socket, its port in port.
int ListenOnLoopback(int &port, int backlog);

// A running dostrel. Its standard error is kept in a file; Start waits until
// the server listens (or ended).
struct ServerProcess {
    std::string program = "dostrel";  // which server of binw/
    pid_t pid = -1;
    int port = 0;
    std::string errFile;
    int input = -1;  // the server's standard input, when Start was asked for it
    // Arguments after the program name; a "{port}" in them becomes the port.
    // With typed, the server reads its commands from `input`.
    bool Start(const std::vector<std::string> &arguments, const std::string &wrapper = "", bool typed = false);
    bool Type(const std::string &line) const;  // one command line to the server
    std::string Output() const;     // what it wrote to standard error so far
    bool WaitFor(const std::string &text, int timeoutMs = 5000) const;
    int Wait(int timeoutMs = 5000);  // exit status, -1 when it did not end in time
    void Kill();
    ~ServerProcess();

private:
    bool StartOnce(const std::vector<std::string> &arguments, const std::string &wrapper, bool typed);
};

// dravik-batch as a real process, its commands typed on its standard input
// (which stays open until Close), its output and errors kept in a file.
struct DebuggerProcess {
    pid_t pid = -1;
    int input = -1;
    std::string outFile;
    // The arguments after the program name (the trap text, the program...).
    bool Start(const std::vector<std::string> &arguments);
    bool Say(const std::string &line) const;  // one command line
    void CloseInput();
    std::string Output() const;
    bool WaitFor(const std::string &text, int timeoutMs = 10000) const;
    void Signal(int signal) const;
    // Its exit status (kept once it ended), -1 when it did not end in time.
    int Wait(int timeoutMs = 10000);
    ~DebuggerProcess();
    int exitStatus = -1;
};

// The processes whose parent is pid (a server's debugged program).
std::vector<pid_t> ChildrenOf(pid_t pid);
// The state letter of a process as /proc shows it ('R' running, 't' stopped
// by its tracer...), 0 when there is no such process.
char ProcessState(pid_t pid);

// A raw connection to a server.
struct RawClient {
    int fd = -1;
    bool Connect(const std::string &host, int port);
    bool SendRaw(const Bytes &bytes);
    bool SendPacket(const Bytes &data);  // the 16-bit length, then the data
    // One packet; false when the connection ends first or nothing arrives in time.
    bool ReceivePacket(Bytes &data, int timeoutMs = 5000);
    // True when the peer closes the connection within the time.
    bool ClosedByPeer(int timeoutMs = 5000);
    void Close();
    ~RawClient() { Close(); }
};

// Forwards one connection to a server one byte per write in both
// directions, so that each end receives every packet in pieces.
struct ByteProxy {
    int listener = -1;
    int port = 0;  // where the client connects
    int serverPort = 0;
    std::thread worker;
    std::atomic<bool> done{false};
    void Start(int target);
    ~ByteProxy();

private:
    void Run();
};

// A script file for the scripted trap, removed again at the end.
struct ScriptFile {
    std::string path;
    std::string log;
    explicit ScriptFile(const std::string &rules);
    std::string Log() const;  // the trap's transcript so far
    ~ScriptFile();
};

// Two network namespaces joined by a veth pair: the server's side has
// 192.0.2.1, the debugger's 192.0.2.2 (documentation addresses, reachable
// only inside the pair). Removed again at the end.
struct NamespacePair {
    std::string server, debugger;  // the namespaces' names
    bool Make(const std::string &stem);  // false where namespaces cannot be made
    ~NamespacePair();
};
inline constexpr const char *kServerSideAddress = "192.0.2.1";

std::string BuildDir();  // $KELMOR
std::string Hex(const Bytes &b);
