// The file dialog over gui dialog controls. It keeps the directory being
// browsed as a path of its own and reads directories by absolute paths, so
// that relative names the program holds keep their meaning.
#include "gui/gui_file_dialog.h"

#include <dirent.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "gui/gui.h"
#include "gui/gui_dialog.h"
#include "gui/gui_events.h"
#include "gui/gui_message_box.h"

namespace {

enum : uint16_t {
    kCancel = 1, kOk = 2, kFiles = 3, kTree = 4, kName = 5, kDirectory = 6, kTypes = 7, kDrives = 8, kNoId = 0xFFFF,
};
enum : unsigned { kTextName = 9, kTextDirectories = 10, kTextOk = 11, kTextCancel = 12, kTextTypes = 13,
                  kTextDrives = 14, kTextReplace = 15 };
constexpr int kRows = 14, kColumns = 65;
constexpr char kIndent = '\xFF';
constexpr uint32_t kStaticStyle = 0x0084, kEditStyle = 0x0002, kListStyle = 0x0006;
// The one drive of this system: the root.
constexpr const char *kRoot = "/";

// One record lives on GUIFileDialog's stack for the whole dialog and is reached from Procedure
// through GUIGetExtra. The directory, the tree and the lists on screen must agree: ActivateTree
// reads a list position against Depth(directory) and r.tree, so a change of directory that keeps
// the dialog open has to be followed by Refill or undone.
struct Record {
    GUIFileDialogRequest *request;
    std::vector<std::string> descriptions, patterns;
    // The pattern in force. It starts as the chosen filter's pattern, but a typed wildcard
    // replaces it without changing filter.
    std::string pattern;
    int filter = 0;
    // Closing without setting a result, as the cancel button does, therefore reports a cancelled
    // dialog.
    int result = GUIFileDialogCancelled;
    bool filled = false;
    std::string directory;
    std::vector<std::string> tree;  // entries of the tree list, in order
};

bool Wild(const std::string &s) { return s.find_first_of("*?") != std::string::npos; }

int CompareNoCase(const std::string &a, const std::string &b) {
    size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        int x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
        if (x >= 'A' && x <= 'Z') x += 'a' - 'A';
        if (y >= 'A' && y <= 'Z') y += 'a' - 'A';
        if (x != y) return x - y;
    }
    return static_cast<int>(a.size()) - static_cast<int>(b.size());
}

void SortNoCase(std::vector<std::string> &v) {
    std::sort(v.begin(), v.end(), [](const std::string &a, const std::string &b) { return CompareNoCase(a, b) < 0; });
}

std::string Join(const std::string &dir, const std::string &name) {
    if (name.empty()) return dir;
    if (name[0] == '/') return name;
    return dir.back() == '/' ? dir + name : dir + "/" + name;
}

// The absolute, resolved form of a directory; false when it is none.
bool ResolveDirectory(const std::string &path, std::string *out) {
    char resolved[PATH_MAX];
    struct stat st;
    if (realpath(path.c_str(), resolved) == nullptr || stat(resolved, &st) != 0 || !S_ISDIR(st.st_mode) ||
        access(resolved, X_OK | R_OK) != 0)
        return false;
    *out = resolved;
    return true;
}

// Resolves against the browsed directory, not the process's, and writes r.directory only on
// success, so a failed change leaves the record as it was. Empty text counts as success and stays
// put, which lets ActivateOk pass the missing directory part of a plain name.
bool ChangeDirectory(Record &r, const std::string &text) {
    if (text.empty()) return true;
    std::string resolved;
    if (!ResolveDirectory(Join(r.directory, text), &resolved)) return false;
    r.directory = resolved;
    return true;
}

// Fails only when the directory cannot be opened. Patterns limit files alone; subdirectories are
// returned whatever they are called, and either output may be null to skip it. The order is that
// of readdir, so Refill sorts.
bool ReadDirectory(const std::string &dir, std::vector<std::string> *files, std::vector<std::string> *dirs,
                   const std::string &pattern, bool hide_read_only) {
    DIR *d = opendir(dir.c_str());
    if (d == nullptr) return false;
    std::vector<std::string> patterns;
    // Splits at semicolons and drops empty pieces: "*.c;;*.h" gives "*.c" and "*.h". An empty
    // pattern yields no pieces, and then no file is listed.
    for (size_t start = 0; start <= pattern.size();) {
        size_t end = pattern.find(';', start);
        if (end == std::string::npos) end = pattern.size();
        if (end > start) patterns.push_back(pattern.substr(start, end - start));
        start = end + 1;
    }
    while (dirent *e = readdir(d)) {
        std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        std::string full = Join(dir, name);
        struct stat st;
        // stat follows symbolic links, so a link to a directory is listed as a directory, and a
        // dangling link or an entry that has just vanished is passed over.
        if (stat(full.c_str(), &st) != 0) continue;
        if (S_ISDIR(st.st_mode)) {
            if (dirs != nullptr) dirs->push_back(name);
            continue;
        }
        if (files == nullptr) continue;
        if (hide_read_only && access(full.c_str(), W_OK) != 0) continue;
        // The break after the first match keeps a file that fits two patterns from being listed
        // twice. With FNM_PERIOD a wildcard does not match a leading dot, so "*" leaves out
        // ".profile" while ".*" finds it.
        for (const std::string &p : patterns)
            if (fnmatch(p.c_str(), name.c_str(), FNM_PERIOD) == 0) {
                files->push_back(name);
                break;
            }
    }
    closedir(d);
    return true;
}

const char *VectorText(void *data, int i) {
    return (*static_cast<std::vector<std::string> *>(data))[static_cast<size_t>(i)].c_str();
}

void SetList(GUIWindow *w, uint16_t id, std::vector<std::string> &items) {
    GUIListEmpty(w, id);
    GUIListAddItems(w, id, static_cast<int>(items.size()), VectorText, &items);
}

std::string ControlText(GUIWindow *w, uint16_t id) {
    char *t = GUIControlTextCopy(w, id);
    std::string s = t != nullptr ? t : "";
    GUIMemFree(t);
    return s;
}

// The depth is also the index of the directory's own entry in the tree: "/usr/lib" has two slashes
// and stands at index 2, after "/" and "usr". The root is a special case because its one slash
// would count as 1.
int Depth(const std::string &dir) {
    return dir == kRoot ? 0 : static_cast<int>(std::count(dir.begin(), dir.end(), '/'));
}

// Reads the directory before touching any control, so a failed read leaves the lists as they were.
// A pattern without a wildcard does not change the filtering but may still be shown in the name
// field, unless a non-empty initial takes its place. With both null the typed name stays, as on a
// move through the tree or drive list.
bool Refill(GUIWindow *w, Record &r, const char *pattern, const char *initial) {
    if (pattern != nullptr && Wild(pattern)) r.pattern = pattern;
    std::vector<std::string> files, dirs;
    if (!ReadDirectory(r.directory, &files, &dirs, r.pattern, (r.request->flags & GUIFileHideReadOnly) != 0)) return false;
    SortNoCase(files);
    files.erase(std::unique(files.begin(), files.end()), files.end());
    SortNoCase(dirs);
    SetList(w, kFiles, files);
    r.tree = GUIDirectoryTree(r.directory, dirs);
    SetList(w, kTree, r.tree);
    GUIListChoose(w, kDrives, 0);
    GUIListChoose(w, kTree, Depth(r.directory));
    GUIControlSetText(w, kDirectory, r.directory.c_str());
    if (initial != nullptr && initial[0] != '\0') GUIControlSetText(w, kName, initial);
    else if (pattern != nullptr) GUIControlSetText(w, kName, pattern);
    return true;
}

void Fail(GUIWindow *w, Record &r) {
    r.result = GUIFileDialogFailed;
    GUICloseDialog(w);
}

// The tree's chosen entry: a "-" entry is that level of the path, a "+"
// entry a subdirectory of the directory shown.
void ActivateTree(GUIWindow *w, Record &r) {
    int choice = GUIListChoice(w, kTree);
    if (choice < 0 || choice >= static_cast<int>(r.tree.size())) return;
    int depth = Depth(r.directory);
    std::string target;
    // The first depth + 1 entries are the path itself. For "/usr/lib/x" and choice 2 the loop
    // finds the slashes at 4 and 8, and substr(0, 8) gives "/usr/lib". The last level has no slash
    // after it, so the whole length is taken.
    if (choice <= depth) {
        target = kRoot;
        size_t pos = 0;
        for (int level = 0; level < choice; ++level) {
            pos = r.directory.find('/', pos + 1);
            if (pos == std::string::npos) pos = r.directory.size();
        }
        if (choice > 0) target = r.directory.substr(0, pos);
    } else {
        // The marker is the first '+' after the indent bytes, so a name holding a '+' of its own
        // comes through whole.
        const std::string &entry = r.tree[static_cast<size_t>(choice)];
        target = Join(r.directory, entry.substr(entry.find('+') + 1));
    }
    if (!ChangeDirectory(r, target) || !Refill(w, r, nullptr, nullptr)) Fail(w, r);
}

// Cuts to size - 1 bytes and ends the text with a NUL: "report" into 5 bytes becomes "repo". A
// null buffer or a zero size is skipped, which makes fileTitle optional.
void CopyOut(char *buffer, size_t size, const std::string &text) {
    if (buffer == nullptr || size == 0) return;
    size_t n = std::min(text.size(), size - 1);
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
}

// OK tries its meanings in turn: enter the tree's entry when the tree has focus, list by a typed
// wildcard, enter a typed directory, and only then choose a file. The order matters, since an
// existing directory must be opened rather than returned as the chosen path. A directory part that
// does not resolve leaves the dialog open.
void ActivateOk(GUIWindow *w, Record &r) {
    uint16_t focus = 0;
    if (GUIGetFocusControl(w, &focus) && focus == kTree) {
        ActivateTree(w, r);
        return;
    }
    if (focus == kFiles && GUIListItemCount(w, kFiles) > 0) {
        char *chosen = GUIControlTextCopy(w, kFiles);
        if (chosen != nullptr) GUIControlSetText(w, kName, chosen);
        GUIMemFree(chosen);
    }
    std::string text = ControlText(w, kName);
    size_t slash = text.rfind('/');
    // "sub/a.txt" splits into "sub" and "a.txt". A slash at position 0 has to keep "/" as the
    // directory, because an empty one would mean the directory already shown.
    std::string dir = slash == std::string::npos ? "" : (slash == 0 ? std::string(kRoot) : text.substr(0, slash));
    std::string name = slash == std::string::npos ? text : text.substr(slash + 1);
    if (Wild(text)) {
        if (name.empty()) return;
        if (!ChangeDirectory(r, dir)) return;
        r.pattern = name;
        if (!Refill(w, r, name.c_str(), nullptr)) Fail(w, r);
        return;
    }
    std::string existing;
    if (!text.empty() && ResolveDirectory(Join(r.directory, text), &existing)) {
        r.directory = existing;
        if (!Refill(w, r, r.pattern.c_str(), nullptr)) Fail(w, r);
        return;
    }
    if (name.empty()) return;
    // Answering No keeps the dialog open with its old lists, so the directory has to go back to
    // the one they show.
    std::string saved = r.directory;
    if (!ChangeDirectory(r, dir)) return;
    std::string path = Join(r.directory, name);
    struct stat st;
    if ((r.request->flags & GUIFileAskReplace) && stat(path.c_str(), &st) == 0) {
        std::string question = path + GUIGetString(kTextReplace);
        if (GUIMessageBox(question.c_str(), r.request->title, GUIMBYesNo) == GUIMBNo) {
            r.directory = saved;
            return;
        }
    }
    CopyOut(r.request->fileTitle, r.request->fileTitleSize, name);
    CopyOut(r.request->file, r.request->fileSize, path);
    r.result = GUIFileDialogChosen;
    GUICloseDialog(w);
}

bool Procedure(GUIWindow *w, int event, void *param) {
    Record &r = *static_cast<Record *>(GUIGetExtra(w));
    uint16_t id = param != nullptr && event != GUIEventDestroyed ? static_cast<GUIControlEvent *>(param)->id : uint16_t{kNoId};
    switch (event) {
    case GUIEventDialogInitialised: {
        SetList(w, kTypes, r.descriptions);
        std::vector<std::string> drives = {kRoot};
        SetList(w, kDrives, drives);
        GUIListChoose(w, kTypes, r.filter);
        const char *initial = r.request->file != nullptr ? r.request->file : "";
        if (!Refill(w, r, r.pattern.c_str(), initial)) {
            r.result = GUIFileDialogNotOpened;
            GUICloseDialog(w);
            return true;
        }
        r.filled = true;
        GUIFocusControl(w, kName);
        return true;
    }
    case GUIEventControlDoubleClicked:
        if (id == kFiles) ActivateOk(w, r);
        else if (id == kTree) ActivateTree(w, r);
        return true;
    case GUIEventControlClicked:
        // Clicks that come before the first fill has succeeded are swallowed, so none of the
        // handlers below works on lists not yet filled.
        if (!r.filled) return true;
        switch (id) {
        case kCancel: GUICloseDialog(w); break;
        case kOk: ActivateOk(w, r); break;
        case kFiles:
            if (char *chosen = GUIControlTextCopy(w, kFiles)) {
                GUIControlSetText(w, kName, chosen);
                GUIMemFree(chosen);
            }
            break;
        case kTypes: {
            int choice = GUIListChoice(w, kTypes);
            // Choosing the type already in force does nothing, so a wildcard typed by the user
            // stays. With no filters, patterns is empty and no choice passes the test.
            if (choice >= 0 && choice < static_cast<int>(r.patterns.size()) && choice != r.filter) {
                r.filter = choice;
                r.pattern = r.patterns[static_cast<size_t>(choice)];
                if (!Refill(w, r, r.pattern.c_str(), nullptr)) Fail(w, r);
            }
            break;
        }
        case kDrives:
            if (!ChangeDirectory(r, kRoot) || !Refill(w, r, nullptr, nullptr)) Fail(w, r);
            break;
        default: break;
        }
        return true;
    default:
        return false;
    }
}

GUIControlInfo Control(uint16_t kind, const char *text, int col, int row, int width, int height, uint32_t style,
                       uint16_t id) {
    GUIControlInfo c{};
    c.kind = kind;
    c.text = text;
    c.rect = GUIRect{static_cast<int16_t>(kGUIColumnUnits + col), static_cast<int16_t>(kGUIRowUnits + row),
                     static_cast<int16_t>(kGUIColumnUnits + width), static_cast<int16_t>(kGUIRowUnits + height)};
    c.style = style;
    c.id = id;
    return c;
}

}  // namespace

// For "/usr/lib" with subdirectory "x" the entries are "-/", "-usr", "-lib" and "+x", indented by
// 0, 1, 2 and 3 bytes of kIndent. Path levels come first and in order, which ActivateTree relies
// on to turn a list index into a path.
std::vector<std::string> GUIDirectoryTree(const std::string &directory, const std::vector<std::string> &subdirectories) {
    std::vector<std::string> tree = {std::string("-") + kRoot};
    int level = 0;
    for (size_t start = 1; start < directory.size();) {
        size_t end = directory.find('/', start);
        if (end == std::string::npos) end = directory.size();
        ++level;
        tree.push_back(std::string(static_cast<size_t>(level), kIndent) + "-" + directory.substr(start, end - start));
        start = end + 1;
    }
    std::vector<std::string> below;
    for (const std::string &d : subdirectories) below.push_back(std::string(static_cast<size_t>(level + 1), kIndent) + "+" + d);
    SortNoCase(below);
    tree.insert(tree.end(), below.begin(), below.end());
    return tree;
}

int GUIFileDialog(GUIWindow *parent, GUIFileDialogRequest *request) {
    if (request == nullptr) return GUIFileDialogNotOpened;
    Record r;
    r.request = request;
    // Each round takes a description and the pattern right after its NUL, then steps past both.
    // The pairs must be complete and the closing empty text present, since nothing else bounds the
    // walk.
    for (const char *p = request->filters; p != nullptr && *p != '\0';) {
        const char *pattern = p + std::strlen(p) + 1;
        r.descriptions.emplace_back(p);
        r.patterns.emplace_back(pattern);
        p = pattern + std::strlen(pattern) + 1;
    }
    r.filter = request->filterIndex < r.patterns.size() ? request->filterIndex : 0;
    r.pattern = r.patterns.empty() ? "*" : r.patterns[static_cast<size_t>(r.filter)];
    char here[PATH_MAX];
    if (getcwd(here, sizeof here) == nullptr) return GUIFileDialogNotOpened;
    r.directory = here;
    if (request->initialDirectory != nullptr && request->initialDirectory[0] != '\0')
        ChangeDirectory(r, request->initialDirectory);
    const GUIControlInfo controls[] = {
        Control(GUIControlStaticText, GUIGetString(kTextName), 2, 0, 10, 1, kStaticStyle, kNoId),
        Control(GUIControlStaticText, GUIGetString(kTextDirectories), 27, 0, 13, 1, kStaticStyle, kNoId),
        Control(GUIControlEditText, "", 2, 1, 22, 1, kEditStyle, kName),
        Control(GUIControlStaticText, "", 27, 1, 38, 1, kStaticStyle, kDirectory),
        Control(GUIControlListBox, nullptr, 2, 3, 21, 7, kListStyle, kFiles),
        Control(GUIControlListBox, nullptr, 27, 3, 26, 7, kListStyle, kTree),
        Control(GUIControlDefaultButton, GUIGetString(kTextOk), 56, 4, 11, 1, kListStyle, kOk),
        Control(GUIControlPushButton, GUIGetString(kTextCancel), 56, 6, 11, 1, kListStyle, kCancel),
        Control(GUIControlStaticText, GUIGetString(kTextTypes), 2, 11, 19, 1, kStaticStyle, kNoId),
        Control(GUIControlDropDownList, nullptr, 2, 12, 24, 4, kListStyle, kTypes),
        Control(GUIControlStaticText, GUIGetString(kTextDrives), 29, 11, 7, 1, kStaticStyle, kNoId),
        Control(GUIControlDropDownList, nullptr, 29, 12, 19, 4, kListStyle, kDrives),
    };
    if (!GUIDialogInCells(request->title, kRows, kColumns, controls, sizeof controls / sizeof controls[0], Procedure, &r,
                          parent))
        return GUIFileDialogNotOpened;
    return r.result;
}

bool GUIRunFileDialog(const char *title, const char *filters, char *path, size_t size, uint16_t flags, bool save) {
    if (path == nullptr || size == 0) return false;
    std::string given = path;
    size_t slash = given.rfind('/');
    std::string dir = slash == std::string::npos ? "" : given.substr(0, slash == 0 ? 1 : slash);
    std::string name = slash == std::string::npos ? given : given.substr(slash + 1);
    // The name is edited in a separate buffer, so path keeps its content unless a file is chosen.
    std::vector<char> file(size);
    CopyOut(file.data(), size, name);
    GUIFileDialogRequest request;
    request.filters = filters;
    request.file = file.data();
    // The field holds 16 bits; a size of 70000 is capped at 65535, where a plain cast would wrap
    // it to 4464.
    request.fileSize = static_cast<uint16_t>(std::min<size_t>(size, 0xFFFF));
    request.title = title;
    request.flags = flags;
    request.save = save ? 1 : 0;
    request.initialDirectory = dir.c_str();
    if (GUIFileDialog(nullptr, &request) != GUIFileDialogChosen) return false;
    CopyOut(path, size, file.data());
    return true;
}
