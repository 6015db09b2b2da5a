/*
 * Builds a per-user folder path and tries to make the folder, then judges in a separate call
 * whether what lies there is fit for use. Making it reports no failure, so a caller learns of one
 * only by passing the returned path to the check.
 */
#include "platform/private_folder/private_folder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr const char *kTemporaryDirectory = "/tmp";
constexpr const char *kTemporaryVariable = "TMPDIR";
constexpr mode_t kOwnerOnly = 0700;
constexpr mode_t kOthersBits = 0077;

}  // namespace

std::string PrivateFolder(const std::string &stem) {
    const char *tmp = std::getenv(kTemporaryVariable);
    // A relative TMPDIR is passed over, since processes with different working directories would
    // not meet there.
    std::string base = tmp && tmp[0] == '/' ? tmp : kTemporaryDirectory;
    std::string dir = base + "/" + stem + "-" + std::to_string(::getuid());
    ::mkdir(dir.c_str(), kOwnerOnly);
    return dir;
}

std::string PrivateFolderProblem(const std::string &path) {
    struct stat st {};
    // lstat does not follow a final link, so a link to a folder fails the next test.
    if (::lstat(path.c_str(), &st) != 0) return "the folder " + path + " cannot be made: " + std::strerror(errno);
    if (!S_ISDIR(st.st_mode)) return "the folder " + path + " is not a folder of its own (a link or a file is there)";
    if (st.st_uid != ::getuid())
        return "the folder " + path + " belongs to another user (" + std::to_string(st.st_uid) + ")";
    if (st.st_mode & kOthersBits) {
        char mode[8];
        std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
        return "the folder " + path + " is open to other users (mode " + mode + ")";
    }
    return "";
}
