/*
 * Runs tmux through the shell, with one command prefix naming a private socket, so each call
 * reaches the same server. Start opens session "t" and pipes its output to the file "raw"; Keys,
 * Type and Screen then address that session, while Written and WrittenSince read the file.
 */
#include "tests/support/tmux_session.h"

#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>
#include <thread>

#include "tests/support/shell.h"

namespace test_support {

// Built from dir_, which the class must therefore declare before tmux_.
TmuxSession::TmuxSession() : tmux_("tmux -S " + ShellQuote(dir_ / "tmux.sock") + " -f /dev/null") {}

// Runs before the members are destroyed, so the socket's folder still exists.
TmuxSession::~TmuxSession() { Tmux("kill-server 2>/dev/null"); }

void TmuxSession::Tmux(const std::string &arguments) const { (void)!std::system((tmux_ + " " + arguments).c_str()); }

void TmuxSession::Start(const std::string &command, int columns, int rows) {
    std::string in_folder = "cd " + ShellQuote(dir_.path()) + " && " + command;
    Tmux("new-session -d -s t -x " + std::to_string(columns) + " -y " + std::to_string(rows) + " " + ShellQuote(in_folder));
    // Two shells parse this: the inner quotes protect the path in tmux's shell, the outer ones the
    // whole command in ours.
    Tmux("pipe-pane -t t -o " + ShellQuote("cat >> " + ShellQuote(dir_ / "raw")));
}

void TmuxSession::Keys(const std::string &keys) { Tmux("send-keys -t t " + keys); }
void TmuxSession::Type(const std::string &text) { Tmux("send-keys -t t -l " + ShellQuote(text)); }

std::vector<std::string> TmuxSession::Screen() {
    std::istringstream in(ShellOutput(tmux_ + " capture-pane -p -t t"));
    std::vector<std::string> rows;
    for (std::string row; std::getline(in, row);) rows.push_back(row);
    return rows;
}

bool TmuxSession::WaitFor(const std::string &pattern, double seconds) {
    std::regex re(pattern);
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    // The screen is checked at least once, even with zero seconds.
    do {
        for (const std::string &row : Screen())
            if (std::regex_search(row, re)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    } while (std::chrono::steady_clock::now() < end);
    return false;
}

size_t TmuxSession::Written() const {
    struct stat st{};
    return stat((dir_ / "raw").c_str(), &st) == 0 ? static_cast<size_t>(st.st_size) : 0;
}

std::string TmuxSession::WrittenSince(size_t from) const {
    std::ifstream in(dir_ / "raw", std::ios::binary);
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // An offset at or past the end gives an empty string.
    return from < all.size() ? all.substr(from) : "";
}

}  // namespace test_support
