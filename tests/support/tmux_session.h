// A private tmux server for a test that drives a full-screen program in a
// real terminal: its own socket in a temporary folder, one window of a
// given size, keys sent as tmux names them, the screen captured as rows,
// and what the program wrote to the terminal kept in a file.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace test_support {

class TmuxSession {
public:
    TmuxSession();
    ~TmuxSession();
    TmuxSession(const TmuxSession &) = delete;
    TmuxSession &operator=(const TmuxSession &) = delete;

    // Runs the shell command in a window of columns x rows, in the
    // session's folder.
    void Start(const std::string &command, int columns, int rows);
    void Keys(const std::string &keys);  // tmux key names ("Enter", "C-c", "F5")
    void Type(const std::string &text);  // literally
    std::vector<std::string> Screen();
    // Until a row matches the regular expression (at most `seconds`).
    bool WaitFor(const std::string &pattern, double seconds = 10);
    // Bytes the program has written to the terminal so far, and what it
    // wrote after the first `from` of them.
    size_t Written() const;
    std::string WrittenSince(size_t from) const;
    const std::string &Work() const { return dir_.path(); }

private:
    void Tmux(const std::string &arguments) const;
    TempDir dir_{"tmux_session"};
    std::string tmux_;
};

}  // namespace test_support

using test_support::TmuxSession;
