/*
 * Runs servers and debuggers as child processes for the tests, and talks to servers over plain TCP
 * where no debugger is wanted. Each child writes to a temporary file that is read again in full at
 * every look, so a wait also finds text printed before it began. A Start forks and records the
 * pid, the WaitFor methods poll the file, and Wait reaps the child and resets the pid to -1, which
 * turns later kills and signals into no-ops. The destructors kill a child still running and remove
 * its file. The proxy at the end relays between a client and a server one byte at a time.
 */
#include "servers/tests/server_process.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

bool Elapsed(Clock::time_point start, int ms) { return Clock::now() - start > std::chrono::milliseconds(ms); }

// A file that can't be opened reads as an empty string; ProcessState and ChildrenOf rely on this
// for a process that is gone.
std::string ReadFile(const std::string &path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// mkstemp creates the file as well as its name, which the children need: they open it without
// O_CREAT.
std::string TempName(const char *stem) {
    std::string name = std::string("/tmp/") + stem + "_XXXXXX";
    int fd = mkstemp(name.data());
    if (fd >= 0) close(fd);
    return name;
}

}  // namespace

std::string BuildDir() {
    const char *k = std::getenv("KELMOR");
    return k ? k : ".";
}

// The bytes 0a and ff give "0a ff"; four characters hold the space, two digits and the terminator.
std::string Hex(const Bytes &b) {
    std::string s;
    char t[4];
    for (size_t i = 0; i < b.size(); ++i) {
        std::snprintf(t, sizeof t, i ? " %02x" : "%02x", b[i]);
        s += t;
    }
    return s;
}

// Binding to port 0 lets the kernel choose; the socket is closed again so that the server can bind
// the port itself. Returns 0 on failure.
int FreePort() {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t n = sizeof a;
    int port = 0;
    if (bind(fd, reinterpret_cast<sockaddr *>(&a), n) == 0 && getsockname(fd, reinterpret_cast<sockaddr *>(&a), &n) == 0)
        port = ntohs(a.sin_port);
    close(fd);
    return port;
}

// The wrapper is split at white space and its words go before the server's path, so the server
// runs as the wrapper's argument. Success means that the server has printed that it is waiting,
// not just that the fork worked.
bool ServerProcess::StartOnce(const std::vector<std::string> &arguments, const std::string &wrapper, bool typed) {
    port = FreePort();
    errFile = TempName("dostrel_err");
    std::string path = BuildDir() + "/binw/" + program;
    std::vector<std::string> words;
    if (!wrapper.empty()) {
        std::istringstream w(wrapper);
        for (std::string word; w >> word;) words.push_back(word);
    }
    words.push_back(path);
    for (std::string a : arguments) {
        size_t at = a.find("{port}");
        if (at != std::string::npos) a.replace(at, 6, std::to_string(port));
        words.push_back(a);
    }
    int commands[2] = {-1, -1};
    // Close-on-exec keeps children started later from inheriting the write end, which would hold
    // the server's input open after this process closes it.
    if (typed && pipe2(commands, O_CLOEXEC) != 0) return false;
    pid = fork();
    if (pid == 0) {
        int in = typed ? commands[0] : open("/dev/null", O_RDONLY);
        int err = open(errFile.c_str(), O_WRONLY | O_TRUNC);
        // The copies made by dup2 lose close-on-exec and so survive the exec. Output and errors
        // share one open file and its offset, so neither overwrites the other.
        dup2(in, 0), dup2(err, 2), dup2(err, 1);
        std::vector<char *> argv;
        for (auto &w : words) argv.push_back(w.data());
        argv.push_back(nullptr);
        // The search through PATH finds a wrapper given by its bare name; argv points into words,
        // which must stay unchanged until here.
        execvp(argv[0], argv.data());
        _exit(127);
    }
    if (typed) {
        close(commands[0]);
        input = commands[1];
    }
    return pid > 0 && WaitFor("waiting for the debugger");
}

// Only a failed bind is tried again. After any other failure the output file stays, so that the
// caller can show Output().
bool ServerProcess::Start(const std::vector<std::string> &arguments, const std::string &wrapper, bool typed) {
    // Another test may take the free port before the server binds it: try another.
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (StartOnce(arguments, wrapper, typed)) return true;
        if (Output().find("unable to bind stream socket") == std::string::npos) return false;
        // StartOnce overwrites pid, input and errFile, so the old ones must be released first.
        Kill();
        if (input >= 0) close(input);
        input = -1;
        unlink(errFile.c_str());
    }
    return false;
}

// Needs a server started with typed set, which gives input its pipe. A partial write counts as
// failure.
bool ServerProcess::Type(const std::string &line) const {
    std::string text = line + "\n";
    return write(input, text.data(), text.size()) == static_cast<ssize_t>(text.size());
}

std::string ServerProcess::Output() const { return ReadFile(errFile); }

bool ServerProcess::WaitFor(const std::string &text, int timeoutMs) const {
    auto start = Clock::now();
    while (!Elapsed(start, timeoutMs)) {
        if (Output().find(text) != std::string::npos) return true;
        siginfo_t info{};
        // WNOWAIT leaves the ended child to be reaped, so Wait can still fetch its status. The
        // output is read once more because the server may have printed the text between the last
        // look and its end.
        if (pid > 0 && waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid)
            return Output().find(text) != std::string::npos;  // it ended
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

// Returns the exit code, or 128 plus the signal number: a server ended by SIGKILL (9) gives 137. A
// timeout, or a child already reaped, gives -1.
int ServerProcess::Wait(int timeoutMs) {
    auto start = Clock::now();
    while (pid > 0 && !Elapsed(start, timeoutMs)) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) {
            pid = -1;
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return -1;
}

void ServerProcess::Kill() {
    if (pid > 0) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    pid = -1;
}

ServerProcess::~ServerProcess() {
    Kill();
    if (input >= 0) close(input);
    if (!errFile.empty()) unlink(errFile.c_str());
}

// True says only that the fork worked; a debugger that could not be executed shows up later as
// exit status 127 from Wait.
bool DebuggerProcess::Start(const std::vector<std::string> &arguments) {
    outFile = TempName("debugger_out");
    std::string path = BuildDir() + "/binw/dravik-batch";
    std::vector<std::string> words = {path};
    words.insert(words.end(), arguments.begin(), arguments.end());
    int commands[2] = {-1, -1};
    if (pipe2(commands, O_CLOEXEC) != 0) return false;
    pid = fork();
    if (pid == 0) {
        int out = open(outFile.c_str(), O_WRONLY | O_TRUNC);
        dup2(commands[0], 0), dup2(out, 1), dup2(out, 2);
        std::vector<char *> argv;
        for (auto &w : words) argv.push_back(w.data());
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    close(commands[0]);
    input = commands[1];
    return pid > 0;
}

// Writing to a debugger that has ended raises SIGPIPE, so a test that may do so must ignore that
// signal first.
bool DebuggerProcess::Say(const std::string &line) const {
    std::string text = line + "\n";
    return write(input, text.data(), text.size()) == static_cast<ssize_t>(text.size());
}

void DebuggerProcess::CloseInput() {
    if (input >= 0) close(input);
    input = -1;
}

std::string DebuggerProcess::Output() const { return ReadFile(outFile); }

// Unlike the server's WaitFor, this does not notice that the process has ended, and then waits out
// the whole time.
bool DebuggerProcess::WaitFor(const std::string &text, int timeoutMs) const {
    auto start = Clock::now();
    while (!Elapsed(start, timeoutMs)) {
        if (Output().find(text) != std::string::npos) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

void DebuggerProcess::Signal(int signal) const {
    if (pid > 0) kill(pid, signal);
}

// The status is kept in exitStatus, so a second call after the end returns it again.
int DebuggerProcess::Wait(int timeoutMs) {
    auto start = Clock::now();
    while (pid > 0 && !Elapsed(start, timeoutMs)) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) {
            pid = -1;
            exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return exitStatus;
}

DebuggerProcess::~DebuggerProcess() {
    if (pid > 0) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    CloseInput();
    if (!outFile.empty()) unlink(outFile.c_str());
}

// The kernel keeps this list per thread; the path names the main thread, so children forked by
// other threads of the parent are not found.
std::vector<pid_t> ChildrenOf(pid_t parent) {
    std::vector<pid_t> children;
    std::string list = ReadFile("/proc/" + std::to_string(parent) + "/task/" + std::to_string(parent) + "/children");
    std::istringstream words(list);
    for (pid_t child; words >> child;) children.push_back(child);
    return children;
}

// The state letter follows the program name in parentheses. The name may itself hold a
// parenthesis, so the last one counts: in "12 (a) b) R 1" it is followed by a space and then R.
// Returns 0 when the process is gone.
char ProcessState(pid_t pid) {
    std::string stat = ReadFile("/proc/" + std::to_string(pid) + "/stat");
    size_t close = stat.rfind(')');
    return close != std::string::npos && close + 2 < stat.size() ? stat[close + 2] : 0;
}

// An earlier connection is closed first, so one client can connect repeatedly; after a failure fd
// is -1.
bool RawClient::Connect(const std::string &host, int port) {
    Close();
    fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    inet_pton(AF_INET, host.c_str(), &a.sin_addr);
    if (connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0) return Close(), false;
    int on = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    return true;
}

bool RawClient::SendRaw(const Bytes &bytes) {
    size_t at = 0;
    while (at < bytes.size()) {
        // MSG_NOSIGNAL makes a closed peer a failed send instead of a SIGPIPE that would end the
        // test.
        ssize_t n = send(fd, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL);
        if (n <= 0) return false;
        at += static_cast<size_t>(n);
    }
    return true;
}

// The length goes first in two bytes, low byte first: 300 bytes are announced as 2c 01. Data may
// be at most 65535 bytes long.
bool RawClient::SendPacket(const Bytes &data) {
    Bytes b(2 + data.size());
    b[0] = static_cast<uint8_t>(data.size());
    b[1] = static_cast<uint8_t>(data.size() >> 8);
    std::copy(data.begin(), data.end(), b.begin() + 2);
    return SendRaw(b);
}

namespace {
// The timeout applies to each wait for more bytes, not to the whole read. With n of 0 it succeeds
// at once, which is how an empty packet is received.
bool ReadExact(int fd, uint8_t *p, size_t n, int timeoutMs) {
    while (n > 0) {
        pollfd q{fd, POLLIN, 0};
        if (poll(&q, 1, timeoutMs) != 1) return false;
        ssize_t got = recv(fd, p, n, 0);
        if (got <= 0) return false;
        p += got, n -= static_cast<size_t>(got);
    }
    return true;
}
}  // namespace

bool RawClient::ReceivePacket(Bytes &data, int timeoutMs) {
    uint8_t head[2];
    if (!ReadExact(fd, head, 2, timeoutMs)) return false;
    data.assign(static_cast<size_t>(head[0] | head[1] << 8), 0);
    return ReadExact(fd, data.data(), data.size(), timeoutMs);
}

// Silence until the timeout counts as still open. A byte that arrives is consumed and gives false,
// so pending replies should be read first.
bool RawClient::ClosedByPeer(int timeoutMs) {
    pollfd q{fd, POLLIN, 0};
    if (poll(&q, 1, timeoutMs) != 1) return false;
    uint8_t b;
    return recv(fd, &b, 1, 0) <= 0;
}

void RawClient::Close() {
    if (fd >= 0) close(fd);
    fd = -1;
}

ScriptFile::ScriptFile(const std::string &rules) {
    path = TempName("server_script");
    log = TempName("server_log");
    // The temporary stream is closed at the end of the statement, so the script is complete on
    // disk once the constructor returns.
    std::ofstream(path) << "log " << log << "\n" << rules;
}

std::string ScriptFile::Log() const { return ReadFile(log); }

ScriptFile::~ScriptFile() {
    unlink(path.c_str());
    unlink(log.c_str());
}

// The pid in the names keeps test processes running side by side apart. Linux limits interface
// names to 15 characters, and up to seven are added here, so the stem may have at most eight.
bool NamespacePair::Make(const std::string &stem) {
    std::string tag = std::to_string(getpid() % 100000);
    // The names are set before any command runs, so the destructor also removes a pair that was
    // only partly made.
    server = stem + "s" + tag, debugger = stem + "d" + tag;
    std::string vs = stem + "vs" + tag, vd = stem + "vd" + tag;
    std::string make = "ip netns add " + server + " && ip netns add " + debugger + " && ip link add " + vs +
                       " type veth peer name " + vd + " && ip link set " + vs + " netns " + server +
                       " && ip link set " + vd + " netns " + debugger + " && ip -n " + server +
                       " addr add 192.0.2.1/24 dev " + vs + " && ip -n " + debugger + " addr add 192.0.2.2/24 dev " +
                       vd + " && ip -n " + server + " link set " + vs + " up && ip -n " + debugger + " link set " + vd +
                       " up";
    return system((make + " 2>/dev/null").c_str()) == 0;
}

NamespacePair::~NamespacePair() {
    if (server.empty()) return;
    // Deleting a namespace also deletes the veth end inside it, and so its peer.
    std::string remove = "ip netns del " + server + " 2>/dev/null; ip netns del " + debugger + " 2>/dev/null";
    if (system(remove.c_str()) != 0) {
    }
}

// The kernel picks the port, which is handed back through the reference; the caller owns the
// returned socket.
int ListenOnLoopback(int &port, int backlog) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t n = sizeof a;
    bind(fd, reinterpret_cast<sockaddr *>(&a), n);
    getsockname(fd, reinterpret_cast<sockaddr *>(&a), &n);
    port = ntohs(a.sin_port);
    listen(fd, backlog);
    return fd;
}

void ByteProxy::Start(int target) {
    serverPort = target;
    // Listening begins before the thread starts, so a client may connect as soon as Start returns.
    listener = ListenOnLoopback(port, 1);
    worker = std::thread([this] { Run(); });
}

// Serves a single connection. Passing single bytes with TCP_NODELAY set tends to break packets up
// on the way, so the receiver has to put them together from pieces.
void ByteProxy::Run() {
    pollfd waiting{listener, POLLIN, 0};
    // The wait is cut into 100 ms turns so that done is noticed even when no client comes.
    while (!done && poll(&waiting, 1, 100) == 0) {
    }
    if (done) return;
    int client = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    RawClient server;
    if (client < 0 || !server.Connect("127.0.0.1", serverPort)) return;
    int on = 1;
    setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    pollfd p[2] = {{client, POLLIN, 0}, {server.fd, POLLIN, 0}};
    while (!done && poll(p, 2, 100) >= 0) {
        for (int i = 0; i < 2; ++i) {
            if (!(p[i].revents & (POLLIN | POLLHUP))) continue;
            uint8_t b;
            // With two entries, 1 - i is the other side: bytes from the client (0) go to the
            // server (1) and back. The end of either side ends the relay.
            if (recv(p[i].fd, &b, 1, 0) != 1 || send(p[1 - i].fd, &b, 1, MSG_NOSIGNAL) != 1) {
                close(client);
                return;
            }
        }
    }
    close(client);
}

// The thread polls the listener, so it must be joined before the socket is closed.
ByteProxy::~ByteProxy() {
    done = true;
    if (worker.joinable()) worker.join();
    if (listener >= 0) close(listener);
}
