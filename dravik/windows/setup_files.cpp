// The full-screen debugger's set-up file and key sets are shipped in the
// folder "setup" beside the program: command files not found along the
// path are looked for there.
#include <unistd.h>

#include <climits>
#include <cstring>

#include "dravik/h/input.h"
#include "dravik/windows/windows.h"

namespace {

char g_folder[PATH_MAX];

}  // namespace

void SetShippedSetupFolder() {
    ssize_t n = readlink("/proc/self/exe", g_folder, sizeof g_folder - 1);
    if (n <= 0) return;
    g_folder[n] = '\0';
    char *slash = std::strrchr(g_folder, '/');
    if (slash == nullptr) return;
    static constexpr char kSetupFolder[] = "/setup";
    if (static_cast<size_t>(slash - g_folder) + sizeof kSetupFolder > sizeof g_folder) return;
    std::strcpy(slash, kSetupFolder);
    SetShippedCommandFolder(g_folder);
}
