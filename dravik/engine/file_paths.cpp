// Names on either side: separators, extensions, building names, the path
// search, the PATH directory list and finding a writable place.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "dig/text_copy.h"
#include "dravik/engine/host_files.h"
#include "dravik/h/file_layer.h"
#include "dravik/h/trap_service_calls.h"

namespace {

// Works on file names by the conventions of their side, searches for files to open and finds a
// place that can be written. PathSearch completes a name with its extension, then asks the remote
// side, opens the given path, or tries the current directory and the entries of g_pathList in
// turn. LoadPathList has to run before that list has anything in it. Built names carry an "@l" or
// "@r" prefix, which is how the chosen side reaches FileOpen; PathSearch takes it off again before
// the caller sees the result.
std::vector<std::string> g_pathList;

bool IsPathSeparator(const FileConventions &c, char ch) {
    // The zero test matters because unused separator places may hold zero, and the end of a name
    // would then count as a separator.
    return ch != '\0' && (ch == c.pathSeparators[0] || ch == c.pathSeparators[1] || ch == c.pathSeparators[2]);
}

// Copies by the buffer rule; returns the length written, where the next part goes.
size_t CopyInto(char *out, size_t size, const char *text, size_t length) {
    return text::StoredLength(text::CopyText(text, length, out, size), size);
}

// Moves the name in the result buffer past its location prefix.
void DropPrefixInPlace(char *result) {
    uint8_t flags = 0;
    const char *bare = StripLocationPrefix(result, &flags);
    // Source and target overlap, hence memmove; the extra byte carries the terminating zero along.
    if (bare != result) std::memmove(result, bare, std::strlen(bare) + 1);
}

FileHandle SearchPathList(const char *name, size_t length, char *result, size_t size) {
    // An empty directory gives the plain name, so the current directory comes before the list.
    // With "/a" and "/b" in the list, "x.y" is tried as "@lx.y", "@l/a/x.y" and "@l/b/x.y". The
    // prefix keeps FileOpen on the local side whatever the options say. Names are built and opened
    // in the result buffer, which needs room for all the parts.
    BuildFileName(kFileLocal, "", 0, name, length, result, size);
    FileHandle h = FileOpen(result, kOpenRead);
    for (size_t i = 0; h == kNoFile && i < g_pathList.size(); ++i) {
        const std::string &dir = g_pathList[i];
        BuildFileName(kFileLocal, dir.data(), dir.size(), name, length, result, size);
        h = FileOpen(result, kOpenRead);
    }
    return h;
}

FileHandle PathSearch(const char *name, const char *extension, char *result, size_t size, bool forceLocal) {
    uint8_t flags = 0;
    const char *bare = SplitFileName(name, &flags);
    // Overrides both an "@r" prefix and the option for remote files.
    if (forceLocal) flags = static_cast<uint8_t>((flags & ~kFileRemote) | kFileLocal);
    const FileConventions &c = (flags & kFileRemote) ? FileConventionsOf("@r", 0) : LocalConventions();

    char work[kPathWorkSize];
    size_t length = 0;
    bool hasPath = false, hasExtension = false;
    for (const char *p = bare; *p; ++p) {
        // A separator clears hasExtension, so the dot in "a.b/c" belongs to the directory and the
        // name still gets the default extension.
        if (IsPathSeparator(c, *p)) hasPath = true, hasExtension = false;
        else if (*p == c.extensionSeparator) hasExtension = true;
    }
    size_t bareLength = std::strlen(bare);
    // The 1 is the extension separator: "prog" with "dbg" needs 4 + 1 + 3 = 8 characters, and the
    // test below leaves one more byte for the zero.
    size_t needed = bareLength + (hasExtension ? 0 : 1 + std::strlen(extension));
    // The completed name must fit the work text; a longer one is refused
    // rather than cut, so that no other file is opened in its place.
    if (needed >= sizeof work) {
        CopyInto(result, size, bare, bareLength);
        RecordSystemError(3, kFileLocal);  // path not found
        return kNoFile;
    }
    std::memcpy(work, bare, bareLength);
    length = bareLength;
    if (!hasExtension) {
        work[length++] = c.extensionSeparator;
        std::memcpy(work + length, extension, std::strlen(extension));
        length += std::strlen(extension);
    }
    work[length] = '\0';

    FileHandle h;
    if (flags & kFileRemote) {
        // The search writes its answer behind the "@r" already in place, so the same buffer can go
        // to FileOpen as a remote name.
        char found[kPathWorkSize + 2] = "@r";
        RemoteFileSearch(work, trap::kSearchOther, found + 2, sizeof found - 2);
        CopyInto(result, size, found + 2, std::strlen(found + 2));
        // An empty answer means the remote search found nothing, so no open is tried.
        h = found[2] ? FileOpen(found, kOpenRead | kFileRemote) : kNoFile;
    } else if (hasPath) {
        // Two bytes more than the work text, for the "@l" that BuildFileName puts in front.
        char local[kPathWorkSize + 2];
        BuildFileName(kFileLocal, "", 0, work, length, local, sizeof local);
        CopyInto(result, size, work, length);
        h = FileOpen(local, kOpenRead);
    } else {
        h = SearchPathList(work, length, result, size);
    }
    if (h == kNoFile) {
        // After a failed search the result holds the completed name without a directory, in place
        // of the last candidate tried.
        CopyInto(result, size, work, length);
        return kNoFile;
    }
    DropPrefixInPlace(result);
    return h;
}

}  // namespace

bool IsRootedPath(const char *name, uint8_t flags) {
    // The conventions are fetched before the prefix is stripped, because stripping clears the side
    // bits in flags.
    const FileConventions &c = FileConventionsOf(name, flags);
    const char *bare = StripLocationPrefix(name, &flags);
    return bare[0] != '\0' && IsPathSeparator(c, bare[0]);
}

char *AppendPathSep(char *directory, uint8_t flags) {
    const FileConventions &c = FileConventionsOf(directory, flags);
    char *end = directory + std::strlen(directory);
    // An added separator overwrites the terminating zero and no new one is written. The caller
    // needs room for it and must put the next part, with its zero, at the returned pointer.
    if (end == directory || !IsPathSeparator(c, end[-1])) *end++ = c.pathSeparators[0];
    return end;
}

const char *PathBaseName(const char *name, uint8_t flags) {
    const FileConventions &c = FileConventionsOf(name, flags);
    // A name without separators is returned whole, location prefix included; one that ends in a
    // separator gives an empty base name.
    const char *base = name;
    for (const char *p = name; *p; ++p)
        if (IsPathSeparator(c, *p)) base = p + 1;
    return base;
}

const char *PathExtension(const char *name, uint8_t flags) {
    const FileConventions &c = FileConventionsOf(name, flags);
    const char *end = name + std::strlen(name);
    // Scanning backwards finds the last extension: "x.tar.gz" gives ".gz", separator included. A
    // path separator met first ends the search, so "/a.b/c" gives the empty string at the end of
    // the name.
    for (const char *p = end; p > name; --p) {
        if (IsPathSeparator(c, p[-1])) break;
        if (p[-1] == c.extensionSeparator) return p - 1;
    }
    return end;
}

size_t AddDefaultExtension(char *buffer, size_t size, const char *name, const char *extension, uint8_t flags) {
    size_t length = CopyInto(buffer, size, name, std::strlen(name));
    // A name that ends in a bare extension separator counts as having an extension and is left
    // alone. Otherwise "prog" with "map" becomes "prog.map", and 8 is returned.
    if (*PathExtension(buffer, flags) != '\0') return length;
    std::string tail(1, FileConventionsOf(name, flags).extensionSeparator);
    tail += extension;
    return length + CopyInto(buffer + length, size - length, tail.data(), tail.size());
}

size_t BuildFileName(uint8_t flags, const char *directory, size_t directoryLength, const char *name,
                     size_t nameLength, char *result, size_t size) {
    // The name is put together in its own string first, so the result buffer may overlap the
    // directory or name passed in. Local "/a" and "x" give "@l/a/x"; with neither side flag there
    // is no prefix, and FileOpen chooses the side later.
    std::string text;
    if (flags & kFileRemote) text = "@r";
    else if (flags & kFileLocal) text = "@l";
    text.append(directory, directoryLength);
    const FileConventions &local = LocalConventions();
    if (directoryLength != 0 && !IsPathSeparator(local, directory[directoryLength - 1]))
        text += local.pathSeparators[0];
    text.append(name, nameLength);
    return CopyInto(result, size, text.data(), text.size());
}

FileHandle OpenFileOnPath(const char *name, const char *extension, char *result, size_t size) {
    return PathSearch(name, extension, result, size, false);
}

FileHandle OpenLocalFileOnPath(const char *name, const char *extension, char *result, size_t size) {
    return PathSearch(name, extension, result, size, true);
}

FileHandle OpenFileOnPathN(const char *name, size_t length, const char *extension) {
    // The counted name need not end in zero; this copy supplies the zero PathSearch relies on. The
    // full name found is dropped, and the caller gets just the handle.
    std::string text(name, length);
    char result[kPathWorkSize];
    return PathSearch(text.c_str(), extension, result, sizeof result, false);
}

FileHandle OpenLocalFileOnPathN(const char *name, size_t length, const char *extension) {
    std::string text(name, length);
    char result[kPathWorkSize];
    return PathSearch(text.c_str(), extension, result, sizeof result, true);
}

bool FileIsWritable(const char *name, uint8_t flags) {
    FileHandle h = FileOpen(name, static_cast<uint8_t>(flags | kOpenRead));
    if (h != kNoFile) {
        FileClose(h);
        // A file that can be read is reopened for writing without kOpenCreate, so the probe does
        // not ask for it to be created anew.
        h = FileOpen(name, static_cast<uint8_t>(flags | kOpenWrite));
        if (h == kNoFile) return false;
        FileClose(h);
        return true;
    }
    // Reached when the name cannot be opened for reading. FileOpen refuses this request, like the
    // one above, while input comes from the program, and the answer is then false.
    h = FileOpen(name, static_cast<uint8_t>(flags | kOpenWrite | kOpenCreate));
    if (h == kNoFile) return false;
    FileClose(h);
    FileRemove(name, flags);
    return true;
}

bool FindFileViaHome(const char *name, char *result, size_t size) {
    uint8_t prefix = 0;
    const char *bare = StripLocationPrefix(name, &prefix);
    if (FileIsWritable(bare, prefix)) {
        CopyInto(result, size, bare, std::strlen(bare));
        return true;
    }
    const char *base = PathBaseName(bare, prefix);
    char home[kPathWorkSize];
    // HOME is a local directory, so it is skipped when the name belongs to the remote side. With
    // HOME at "/h", "out/x.log" is tried as given, then as "/h/x.log", then as "x.log".
    if ((ChooseFileSide(prefix) & kFileLocal) && HostGetEnv("HOME", home, sizeof home) > 0) {
        BuildFileName(prefix, home, std::strlen(home), base, std::strlen(base), result, size);
        // Flags are 0 because any side the caller named is already in the prefix of the built
        // name.
        if (FileIsWritable(result, 0)) return true;
    }
    BuildFileName(prefix, "", 0, base, std::strlen(base), result, size);
    return FileIsWritable(result, 0);
}

void LoadPathList() {
    // A second load replaces the list instead of adding to it.
    FreePathList();
    // The whole value counts, however long: no fixed buffer cuts it.
    const char *value = std::getenv("PATH");
    std::string path = value ? value : "";
    if (path.empty()) return;
    const char separator = LocalConventions().pathListSeparator;
    size_t start = 0;
    while (true) {
        size_t end = path.find(separator, start);
        std::string piece = path.substr(start, end == std::string::npos ? std::string::npos : end - start);
        size_t first = piece.find_first_not_of(' ');
        size_t last = piece.find_last_not_of(' ');
        // Empty and all-blank pieces are kept as empty entries, which BuildFileName turns into the
        // current directory: "/a::/b" gives three entries. Blanks around other pieces are trimmed.
        g_pathList.push_back(first == std::string::npos ? std::string() : piece.substr(first, last - first + 1));
        if (end == std::string::npos) break;
        start = end + 1;
    }
}

void FreePathList() { g_pathList.clear(); }

size_t PathListCount() { return g_pathList.size(); }

const char *PathListEntry(size_t index, size_t *length) {
    // On a bad index the length is left untouched. A returned pointer is good until the list is
    // loaded again or freed.
    if (index >= g_pathList.size()) return nullptr;
    *length = g_pathList[index].size();
    return g_pathList[index].data();
}
