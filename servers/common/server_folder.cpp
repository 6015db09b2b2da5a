#include "servers/common/server_folder.h"

#include <sys/stat.h>

#include <climits>
#include <cstdlib>
#include <string>

namespace {

// The path with every symbolic link, "." and ".." resolved; empty when some
// part of it does not exist.
std::string Resolved(const std::string &path) {
    char buffer[PATH_MAX];
    return ::realpath(path.c_str(), buffer) ? buffer : "";
}

bool Below(const std::string &resolved, const std::string &folder) {
    if (resolved == folder) return true;
    if (folder == "/") return !resolved.empty();
    return resolved.size() > folder.size() && resolved.compare(0, folder.size(), folder) == 0 &&
           resolved[folder.size()] == '/';
}

}  // namespace

bool InsideWorkingFolder(std::string_view text) {
    std::string folder = Resolved(".");
    if (folder.empty()) return false;
    std::string path(text);
    if (path.empty()) return true;  // it names no file
    if (path[0] != '/') path = folder + "/" + path;
    size_t slash = path.find_last_of('/');
    std::string last = path.substr(slash + 1);
    if (last.empty() || last == "." || last == "..") {
        std::string whole = Resolved(path);
        return whole.empty() || Below(whole, folder);
    }
    std::string where = Resolved(slash == 0 ? "/" : path.substr(0, slash));
    if (where.empty()) return true;
    if (!Below(where, folder)) return false;
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        // A link that leads nowhere would be created where it leads.
        std::string target = Resolved(path);
        return !target.empty() && Below(target, folder);
    }
    return true;
}
