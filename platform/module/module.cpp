/*
 * Finds shared-object files on disk and loads them with dlopen. LoadLibrary hands the name to
 * FindModuleFile, which tries the folder InstallDirectory reports before it walks PATH, and gives
 * dlopen the resulting path. A failed search and a failed load both end in a null handle, with the
 * reason in the caller's string if one was given. No state is kept between calls: the environment
 * is read anew whenever a search needs it.
 */
#include "platform/module/module.h"

#include <dlfcn.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

namespace platform {

namespace {

bool IsRegularFile(const std::string &path) {
    struct stat st;
    // stat follows symbolic links, so a link to a regular file passes while a directory does not.
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string ParentDirectory(const std::string &path) {
    size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return "";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string JoinPath(const std::string &dir, const std::string &name) {
    if (dir.empty() || dir.back() == '/') return dir + name;
    return dir + "/" + name;
}

}  // namespace

std::string InstallDirectory() {
    const char *kelmor = std::getenv("KELMOR");
    if (kelmor != nullptr && *kelmor != '\0') return kelmor;
    char exe[PATH_MAX];
    // readlink adds no terminating zero, so one byte is held back for it.
    ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n <= 0) return "";
    exe[n] = '\0';
    // The inner call drops the program's name, the outer one its folder: /opt/k/bin/prog gives
    // /opt/k.
    return ParentDirectory(ParentDirectory(exe));
}

std::string FindModuleFile(const std::string &name) {
    if (name.empty()) return "";
    if (name.find('/') != std::string::npos) return IsRegularFile(name) ? name : "";
    std::string install = InstallDirectory();
    if (!install.empty()) {
        std::string candidate = JoinPath(JoinPath(install, "binw"), name);
        if (IsRegularFile(candidate)) return candidate;
    }
    const char *path = std::getenv("PATH");
    if (path == nullptr) return "";
    std::string list = path;
    size_t start = 0;
    while (start <= list.size()) {
        size_t colon = list.find(':', start);
        if (colon == std::string::npos) colon = list.size();
        std::string dir = list.substr(start, colon - start);
        if (!dir.empty() && dir[0] == '/') {
            std::string candidate = JoinPath(dir, name);
            if (IsRegularFile(candidate)) return candidate;
        }
        start = colon + 1;
    }
    return "";
}

ModuleHandle LoadLibrary(const std::string &name, std::string *error) {
    std::string file = FindModuleFile(name);
    if (file.empty()) {
        if (error) *error = name + ": not found";
        return nullptr;
    }
    // The file found always holds a '/', which keeps dlopen from its own
    // search (LD_LIBRARY_PATH, the cache).
    void *handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr && error) {
        const char *why = dlerror();
        *error = why ? why : file + ": cannot be loaded";
    }
    return handle;
}

void *GetProcAddress(ModuleHandle module, const char *symbol) {
    // With glibc a null handle is RTLD_DEFAULT, and dlsym would search the whole program instead
    // of failing.
    if (module == nullptr) return nullptr;
    return dlsym(module, symbol);
}

void FreeLibrary(ModuleHandle module) {
    if (module != nullptr) dlclose(module);
}

}  // namespace platform
