// A gdb kept running behind two pipes, for benchmarks that time gdb's
// commands one by one rather than whole sessions less their start-up.
// Each command is followed by an echo of a marker; its output is everything
// before the marker.
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace bench {

class GdbSession {
public:
    // Starts gdb on `program` with its arguments; `setup` are commands run
    // before the first Command().
    bool Start(const std::string &program, const std::vector<std::string> &setup,
               const std::vector<std::string> &args = {}) {
        int in[2], out[2];
        if (pipe(in) != 0) return false;
        if (pipe(out) != 0) return close(in[0]), close(in[1]), false;
        pid_ = fork();
        if (pid_ == 0) {
            dup2(in[0], 0), dup2(out[1], 1), dup2(out[1], 2);
            close(in[0]), close(in[1]), close(out[0]), close(out[1]);
            std::vector<const char *> argv = {"gdb", "-nx", "-q", "-ex", "set pagination off", "-ex", "set confirm off",
                                              "-ex", "set startup-with-shell off", "--args", program.c_str()};
            for (const std::string &a : args) argv.push_back(a.c_str());
            argv.push_back(nullptr);
            execvp("gdb", const_cast<char *const *>(argv.data()));
            _exit(127);
        }
        close(in[0]), close(out[1]);
        to_ = in[1], from_ = out[0];
        if (pid_ < 0) return false;
        for (const std::string &c : setup)
            if (!Command(c, nullptr)) return false;
        return true;
    }
    // Runs one command; false when gdb went away.
    bool Command(const std::string &command, std::string *output) {
        std::string text = command + "\necho " + kMarker + "\\n\n";
        if (write(to_, text.data(), text.size()) != static_cast<ssize_t>(text.size())) return false;
        std::string got;
        char chunk[4096];
        for (;;) {
            size_t at = got.find(kMarker);
            if (at != std::string::npos && got.find('\n', at) != std::string::npos) {
                if (output) *output = got.substr(0, at);
                return true;
            }
            ssize_t n = read(from_, chunk, sizeof chunk);
            if (n <= 0) return false;
            got.append(chunk, static_cast<size_t>(n));
        }
    }
    ~GdbSession() {
        if (pid_ <= 0) return;
        const char quit[] = "kill\nquit\n";  // the program goes with gdb, not left running
        if (write(to_, quit, sizeof quit - 1) < 0) kill(pid_, SIGKILL);
        close(to_), close(from_);
        waitpid(pid_, nullptr, 0);
    }

    // The number a print command shows ("$1 = 0x8049000" gives 0x8049000).
    bool Value(const std::string &expression, unsigned long &value) {
        std::string out;
        if (!Command("print/x " + expression, &out)) return false;
        size_t at = out.find(" = ");
        if (at == std::string::npos) return false;
        value = std::strtoul(out.c_str() + at + 3, nullptr, 16);
        return true;
    }

private:
    static constexpr const char *kMarker = "@@bench-done@@";
    pid_t pid_ = -1;
    int to_ = -1, from_ = -1;
};

}  // namespace bench
