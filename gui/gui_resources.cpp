// The program's resource file: the block appended to the executable, or a
// separate file named before start-up, and the library's own string table.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "gui/gui.h"
#include "gui/gui_resource.h"
#include "gui/gui_internal.h"
#include "gui/resource_format.h"

namespace {

// The record and res_open belong together: the loaders below use the record only while res_open is
// set.
ResFileRecord res_record;
bool res_open = false;
std::string separate_name;  // empty: the executable's own block
// Indexed by the string id itself, hence the size of last plus one; slots below kGUIStringFirst
// stay unused.
char *gui_strings[kGUIStringLast + 1];
bool strings_loaded = false;

// The running program's own file: argv[0] may be relative, a link or absent.
std::string OwnPath(const char *argv0) {
    std::error_code ec;
    // On Linux this link names the running executable whatever the current directory is. The
    // error_code form reports failure without throwing, and argv[0] is then the fallback.
    std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec) return self.string();
    return argv0 != nullptr ? argv0 : "";
}

}  // namespace

// Takes effect at the next GUIOpenResources. An empty name selects the executable's own block
// again.
bool GUISetResourceFileName(const char *name) {
    if (name == nullptr || std::strlen(name) >= kGUIResourceNameSize) return false;
    separate_name = name;
    return true;
}

const char *GUIResourceFileName() { return separate_name.empty() ? nullptr : separate_name.c_str(); }

bool GUIResourcesOpen() { return res_open; }

// Opens the block and reads its directory; on failure the error goes to
// standard error, with no dialog, since there is no screen yet.
bool GUIOpenResources(const char *argv0) {
    bool separate = !separate_name.empty();
    // The record starts afresh without releasing the old one, so an earlier open must have been
    // closed first.
    res_record = ResFileRecord{};
    res_record.io = &ResHostFileIO();
    res_record.fileName = separate ? separate_name : OwnPath(argv0);
    bool ok = ResOpenFile(res_record) == 0;
    // A separate file is taken as a block from its first byte, so only the executable is searched
    // for an appended one.
    if (ok && !separate) ok = ResFindBlock(res_record) == 0;
    if (ok) ok = ResReadDirectory(res_record) == 0;
    if (!ok) {
        // Also frees a partly built directory. The file name stays in the record for the message.
        ResCloseFile(res_record);
        std::fprintf(stderr, "Error: could not open message resource file (%s).\n", res_record.fileName.c_str());
    }
    res_open = ok;
    return ok;
}

bool GUICloseResourceFile() {
    if (!res_open) return true;
    // On failure res_open stays true, but the directory and handle are already gone: loads then
    // fail, and a second call returns true.
    if (ResCloseFile(res_record) != 0) return false;
    res_open = false;
    return true;
}

bool GUILoadStringBuffer(unsigned id, char *buffer, size_t size) {
    if (!res_open || buffer == nullptr || size == 0) return false;
    return ResLoadString(res_record, id, buffer, size) == 0;
}

// Does not return null: a string that cannot be loaded becomes an empty one. Longer texts are cut
// to the staging buffer. The copy comes from new[], so it must go back through GUIFreeString.
char *GUILoadStringCopy(unsigned id) {
    char staging[kGUIStringStaging] = "";
    if (!GUILoadStringBuffer(id, staging, sizeof staging)) staging[0] = '\0';
    size_t n = std::strlen(staging) + 1;
    char *copy = new char[n];
    std::memcpy(copy, staging, n);
    return copy;
}

void GUIFreeString(char *text) { delete[] text; }

// Makes copies of its own, so the library's strings remain usable after the resource file is
// closed.
void GUILoadStrings() {
    for (unsigned id = kGUIStringFirst; id <= kGUIStringLast; ++id) gui_strings[id] = GUILoadStringCopy(id);
    strings_loaded = true;
}

void GUIFreeStrings() {
    if (!strings_loaded) return;
    for (unsigned id = kGUIStringFirst; id <= kGUIStringLast; ++id) {
        GUIFreeString(gui_strings[id]);
        gui_strings[id] = nullptr;
    }
    strings_loaded = false;
}

// The pointer stays owned by the table and is valid until GUIFreeStrings. Before loading, or for
// an id outside the range, the result is an empty string.
const char *GUIGetString(unsigned id) {
    if (!strings_loaded || id < kGUIStringFirst || id > kGUIStringLast) return "";
    return gui_strings[id];
}

namespace {

// The loaded data belongs to the caller, who releases it with GUIFreeResource.
bool LoadTemplate(uint16_t type, uint16_t id, void **data, uint16_t *length) {
    if (!res_open || data == nullptr || length == nullptr) return false;
    return ResLoadData(res_record, type, id, data, length) == 0;
}

}  // namespace

bool GUILoadDialogResource(uint16_t id, void **data, uint16_t *length) {
    return LoadTemplate(resfmt::kTypeDialog, id, data, length);
}

bool GUILoadMenuResource(uint16_t id, void **data, uint16_t *length) {
    return LoadTemplate(resfmt::kTypeMenu, id, data, length);
}

bool GUILoadBitmapResource(uint16_t id, void **data, uint16_t *length) {
    return LoadTemplate(resfmt::kTypeBitmap, id, data, length);
}

// Must use the same callback table that GUIOpenResources puts in the record, since the buffer came
// from its alloc.
void GUIFreeResource(void *data) { ResHostFileIO().free(data); }
