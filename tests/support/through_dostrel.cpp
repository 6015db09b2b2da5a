// batch-through-dostrel <dravik-batch> [arguments...]
// Runs the debugger as a remote board would: a dostrel of its own on a free
// loopback port serves the Linux trap once, and the debugger reaches it
// through the client trap tcplink. Standard input and output are the
// debugger's (the program's output comes through the server's, which it
// shares); the server's own messages go to a file shown only when it fails.
// The exit status is the debugger's.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/temp_dir.h"

namespace {

constexpr int kExitNoServer = 125;
constexpr int kStartAttempts = 5;
constexpr auto kStartLimit = std::chrono::seconds(10);
constexpr auto kEndLimit = std::chrono::seconds(10);

// Ended from outside (a time limit), the run takes its server and its
// debugger with it.
volatile pid_t g_server = -1, g_batch = -1;

void EndChildren(int) {
    if (g_batch > 0) kill(g_batch, SIGKILL);
    if (g_server > 0) kill(g_server, SIGKILL);
    _exit(128 + SIGTERM);
}

// A port no one listens on now (bound once to port 0, then released).
int FreePort() {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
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

std::string Slurp(const std::string &path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

pid_t Spawn(std::vector<std::string> words, const std::string &errors) {
    pid_t pid = fork();
    if (pid != 0) return pid;
    if (!errors.empty() && !std::freopen(errors.c_str(), "w", stderr)) _exit(127);
    if (!errors.empty()) std::freopen("/dev/null", "r", stdin);
    std::vector<char *> argv;
    for (std::string &w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
}

// The child's exit status, or -1 when it did not end within the limit.
int WaitFor(pid_t pid, std::chrono::seconds limit) {
    auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        if (std::chrono::steady_clock::now() > end) return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// Starts the server and waits until it listens; its pid, or -1.
pid_t StartServer(const std::string &binw, const std::string &log, int *port) {
    for (int attempt = 0; attempt < kStartAttempts; ++attempt) {
        *port = FreePort();
        pid_t pid = Spawn({binw + "/dostrel", "-Trap=" + binw + "/trelm.so", "-Once", std::to_string(*port)}, log);
        auto end = std::chrono::steady_clock::now() + kStartLimit;
        while (std::chrono::steady_clock::now() < end) {
            if (Slurp(log).find("waiting for the debugger") != std::string::npos) return pid;
            int status = 0;
            if (waitpid(pid, &status, WNOHANG) == pid) break;  // the port was taken meanwhile: another
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    return -1;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: batch-through-dostrel <dravik-batch> [arguments...]\n");
        return 2;
    }
    std::string batch = argv[1];
    std::string binw = batch.substr(0, batch.rfind('/'));
    TempDir dir("through_dostrel");
    std::string log = dir / "dostrel.log";
    std::signal(SIGTERM, EndChildren);
    std::signal(SIGINT, EndChildren);
    int port = 0;
    pid_t server = StartServer(binw, log, &port);
    g_server = server;
    if (server < 0) {
        std::fprintf(stderr, "batch-through-dostrel: the server did not start\n%s", Slurp(log).c_str());
        return kExitNoServer;
    }
    std::vector<std::string> words = {batch, "-trap=tcplink;127.0.0.1:" + std::to_string(port)};
    for (int i = 2; i < argc; ++i) words.push_back(argv[i]);
    g_batch = Spawn(words, "");
    int status = WaitFor(g_batch, std::chrono::hours(1));
    // The debugger's Disconnect ends a server started once; one that stays
    // is ended, and said so.
    if (WaitFor(server, kEndLimit) < 0) {
        kill(server, SIGKILL);
        waitpid(server, nullptr, 0);
        std::fprintf(stderr, "batch-through-dostrel: the server did not end\n%s", Slurp(log).c_str());
    }
    return status;
}
