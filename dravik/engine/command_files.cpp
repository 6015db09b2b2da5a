// Command files with parameters <0>-<9>, the INvoke and CAPture commands.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>

#include "dig/text_copy.h"
#include "dravik/h/commands.h"
#include "dravik/h/engine_state.h"
#include "dravik/h/errors.h"
#include "dravik/h/format.h"
#include "dravik/h/input.h"
#include "dravik/h/memory.h"
#include "dravik/h/scanner.h"
#include "dravik/h/trap_requests.h"
#include "dravik/h/ui_services.h"

namespace {

constexpr size_t kLineGrowth = 156;
// Bounds on what command files may hold at once. A file that invokes itself
// with parameters built from its own parameters would otherwise double them
// at every level; past these the line is cut and the invocation refused.
constexpr size_t kMaxLineBufferBytes = 32u << 20;  // all line buffers together
constexpr size_t kMaxParameterBytes = 16u << 20;
constexpr size_t kBlockSize = 64;

struct CommandFileReader {
    TextListEntry *parameters;
    const char *substitution;  // the parameter text being inserted, or null
    int handle;
    size_t capacity;
    unsigned invocation;
    unsigned line;
    bool at_end;
    uint8_t read_pos;
    uint8_t block_bytes;
    uint8_t block[kBlockSize];
    char pending[4];  // characters read ahead while looking for a "<n>"
    uint8_t pending_count;
    char number[12];  // the text of <0>
    char *buffer;
    bool last_line_read;
    size_t parameter_bytes;
    char name[1];  // the file's full name, allocated with the record
};

unsigned g_invocations = 0;
size_t g_parameter_bytes = 0;  // held by the parameter lists of open command files
size_t g_line_bytes = 0;       // held by their line buffers
bool g_capture_mark = false;
unsigned g_capture_counter = 0;
char g_capture_name[64];
CaptureAccess g_capture{TrapReqRedirectOutput, nullptr, nullptr, nullptr};

int DefaultOpenOnPath(const char *name, const char *default_ext, char *full, size_t size);
long DefaultRead(int handle, void *buffer, size_t size) { return static_cast<long>(::read(handle, buffer, size)); }
void DefaultClose(int handle) { ::close(handle); }
CommandFileAccess g_access{DefaultOpenOnPath, DefaultRead, DefaultClose};

bool HasExtension(const char *name, size_t length) {
    for (size_t i = length; i-- > 0;) {
        if (name[i] == '/') return false;
        if (name[i] == '.') return true;
    }
    return false;
}

// The default set-up file in a shared directory must not run someone else's
// commands: a file found there counts only when the user owns it and nobody
// else may write it.
bool SafeToRunUnasked(int fd) {
    struct stat st;
    return fstat(fd, &st) == 0 && st.st_uid == geteuid() && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// Only a regular file is a command file: a FIFO would block the open or the
// first read, and a device such as /dev/zero never ends. The open does not
// wait, and the check is made on the descriptor that is then read.
// A directory named in this variable (a list separated by ':', each entry
// covering its subdirectories) may run the default set-up file found in it.
constexpr char kSafePathVariable[] = "QZ_SAFE_PATH";
constexpr char kDefaultSetupFile[] = "qz.dbg";
constexpr char kSetupFileUnsafeDirectory[] =
    "The set-up file '%s' was not run: its directory is not declared safe (list it in QZ_SAFE_PATH)."
    " To run it: -invoke=%s";
constexpr char kSetupFileNotOwn[] =
    "The set-up file '%s' was not run: it is not yours, or others may write it. To run it: -invoke=%s";

bool SameOrBelow(const char *dir, const char *base) {
    size_t n = std::strlen(base);
    while (n > 1 && base[n - 1] == '/') --n;
    return std::strncmp(dir, base, n) == 0 && (dir[n] == '\0' || dir[n] == '/' || (n == 1 && base[0] == '/'));
}

bool SameDirectory(const char *dir, const char *other) {
    char resolved[PATH_MAX];
    return other != nullptr && realpath(other, resolved) != nullptr && std::strcmp(dir, resolved) == 0;
}

// gdb's auto-load safe-path is the model: a checkout or an unpacked archive
// must not run its commands just by being the current directory. The home
// directory and the debugger's own directory are safe; others only when the
// user lists them.
bool CurrentDirectoryDeclaredSafe() {
    char here[PATH_MAX];
    if (getcwd(here, sizeof here) == nullptr) return false;
    if (SameDirectory(here, std::getenv("HOME"))) return true;
    char program[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", program, sizeof program - 1);
    if (n > 0) {
        program[n] = '\0';
        if (char *slash = std::strrchr(program, '/')) *slash = '\0';
        if (SameDirectory(here, program)) return true;
    }
    const char *list = std::getenv(kSafePathVariable);
    for (const char *p = list; p != nullptr && *p != '\0';) {
        const char *colon = std::strchr(p, ':');
        size_t len = colon != nullptr ? static_cast<size_t>(colon - p) : std::strlen(p);
        if (len > 0 && len < PATH_MAX) {
            char entry[PATH_MAX], resolved[PATH_MAX];
            std::memcpy(entry, p, len);
            entry[len] = '\0';
            if (realpath(entry, resolved) != nullptr && SameOrBelow(here, resolved)) return true;
        }
        p = colon != nullptr ? colon + 1 : p + len;
    }
    return false;
}

void NoticeSkippedSetupFile(const char *why, const char *full) {
    char text[kWorkBufferSize * 2 + 256];
    FormatString(text, sizeof text, why, full, full);
    ShowNotice(text);
}

int OpenCandidate(const char *path, char *full, size_t size) {
    int fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return -1;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return -1;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    char resolved[PATH_MAX];
    const char *shown = realpath(path, resolved) != nullptr ? resolved : path;
    if (std::strlen(shown) >= size) {
        ::close(fd);
        return -1;
    }
    std::strcpy(full, shown);
    return fd;
}

int OpenAlongPath(const char *name, char *full, size_t size);

int DefaultOpenOnPath(const char *name, const char *, char *full, size_t size) {
    if (std::strchr(name, '/') != nullptr) return OpenCandidate(name, full, size);
    int fd = OpenCandidate(name, full, size);
    if (fd >= 0) return fd;
    return OpenAlongPath(name, full, size);
}

const char *g_shipped_folder = nullptr;

int OpenInFolder(const char *folder, size_t n, const char *name, char *full, size_t size) {
    if (n == 0 || folder[0] != '/' || n + std::strlen(name) + 2 >= PATH_MAX) return -1;
    char candidate[PATH_MAX];
    std::memcpy(candidate, folder, n);
    candidate[n] = '/';
    std::strcpy(candidate + n + 1, name);
    return OpenCandidate(candidate, full, size);
}

int OpenAlongPath(const char *name, char *full, size_t size) {
    int fd = -1;
    const char *path = std::getenv("PATH");
    for (const char *p = path; p != nullptr && *p != '\0';) {
        const char *colon = std::strchr(p, ':');
        size_t n = colon != nullptr ? static_cast<size_t>(colon - p) : std::strlen(p);
        fd = OpenInFolder(p, n, name, full, size);
        if (fd >= 0) return fd;
        p = colon != nullptr ? colon + 1 : p + n;
    }
    if (g_shipped_folder != nullptr) return OpenInFolder(g_shipped_folder, std::strlen(g_shipped_folder), name, full, size);
    return -1;
}

int RawChar(CommandFileReader *r) {
    for (;;) {
        if (r->at_end) return 0;
        if (r->read_pos >= r->block_bytes) {
            long n = r->handle >= 0 ? g_access.Read(r->handle, r->block, kBlockSize) : 0;
            if (n <= 0) {
                r->at_end = true;
                return 0;
            }
            r->block_bytes = static_cast<uint8_t>(n);
            r->read_pos = 0;
        }
        char c = static_cast<char>(r->block[r->read_pos++]);
        if (c == '\r') continue;
        if (c == '\0') c = ' ';  // a zero byte would end the line early
        return static_cast<unsigned char>(c);
    }
}

int NextPlain(CommandFileReader *r) {
    if (r->pending_count > 0) {
        int c = static_cast<unsigned char>(r->pending[0]);
        std::memmove(r->pending, r->pending + 1, --r->pending_count);
        return c;
    }
    return RawChar(r);
}

const char *ParameterText(CommandFileReader *r, int digit) {
    if (digit == 0) {
        FormatString(r->number, sizeof r->number, "%U", r->invocation);
        return r->number;
    }
    TextListEntry *p = r->parameters;
    for (int i = 1; p != nullptr && i < digit; i++) p = p->next;
    return p != nullptr ? p->text : "";
}

// The next character of the file with parameter references replaced.
int NextChar(CommandFileReader *r) {
    for (;;) {
        if (r->substitution != nullptr) {
            if (*r->substitution != '\0') return static_cast<unsigned char>(*r->substitution++);
            r->substitution = nullptr;
        }
        int c = NextPlain(r);
        if (c != '<') return c;
        int d = NextPlain(r);
        int close = d != 0 ? NextPlain(r) : 0;
        if (d >= '0' && d <= '9' && close == '>') {
            r->substitution = ParameterText(r, d - '0');
            continue;
        }
        // Not a reference: give the '<' and read on right after it.
        r->pending_count = 0;
        if (d != 0) r->pending[r->pending_count++] = static_cast<char>(d);
        if (close != 0) r->pending[r->pending_count++] = static_cast<char>(close);
        return '<';
    }
}

bool StoreChar(CommandFileReader *r, size_t &length, char c) {
    if (length >= r->capacity) {
        // Grow by half again (at least one step), so a long line costs
        // linear time to read.
        size_t grown = r->capacity + (r->capacity / 2 > kLineGrowth ? r->capacity / 2 : kLineGrowth);
        if (g_line_bytes + (grown - r->capacity) > kMaxLineBufferBytes) return false;  // the rest is dropped
        char *bigger = static_cast<char *>(MemAlloc(grown + 1));
        if (bigger == nullptr) return false;  // the character is dropped
        std::memcpy(bigger, r->buffer, length);
        MemFree(r->buffer);
        r->buffer = bigger;
        g_line_bytes += grown - r->capacity;
        r->capacity = grown;
    }
    r->buffer[length++] = c;
    return true;
}

// Reads one command line: line feeds inside braces join the next physical
// line (stored as a carriage return, its leading blanks skipped). A last line
// without a line feed still counts.
bool ReadLine(CommandFileReader *r) {
    if (r->last_line_read) return false;
    size_t length = 0;
    int depth = 0;
    bool any = false;
    bool skip_blanks = false;
    for (;;) {
        int c = NextChar(r);
        if (c == 0) {  // the end of the file
            r->last_line_read = true;
            if (!any) return false;
            r->line++;
            break;
        }
        any = true;
        if (skip_blanks && (c == ' ' || c == '\t')) continue;
        skip_blanks = false;
        if (c == '\n') {
            r->line++;
            if (depth <= 0) break;
            StoreChar(r, length, '\r');
            skip_blanks = true;
            continue;
        }
        if (c == '{') depth++;
        if (c == '}') depth--;
        StoreChar(r, length, static_cast<char>(c));
    }
    r->buffer[length] = '\0';
    SetScanPos(r->buffer);
    return true;
}

bool CommandFileSource(void *handle, int op) {
    auto *r = static_cast<CommandFileReader *>(handle);
    if (op != kInputRelease) return ReadLine(r);
    g_parameter_bytes -= r->parameter_bytes;
    g_line_bytes -= r->capacity;
    if (r->handle >= 0) g_access.Close(r->handle);
    FreeTextList(r->parameters);
    MemFree(r->buffer);
    MemFree(r);
    return true;
}

unsigned CommandFileDepth() {
    unsigned depth = 0;
    for (InputStackEntry *e = InputTop(); e != nullptr; e = e->next)
        if (e->flags & kInputCommandFile) depth++;
    return depth;
}

bool CaptureSource(void *handle, int op) {
    auto *text = static_cast<CountedText *>(handle);
    if (op == kInputFirst) {
        SetScanPos(CountedTextChars(text));
        return true;
    }
    if (op == kInputNext) return false;
    ReleaseCountedText(text);
    if (g_capture.RedirectOutput != nullptr) g_capture.RedirectOutput("");
    if (g_capture_mark) {
        g_capture_mark = false;
        Ui().ShowFileInSource(g_capture_name);
    }
    // The view has read what the program wrote: the file is nobody's now.
    if (g_capture.RemoveFile != nullptr) g_capture.RemoveFile(g_capture_name, 0);
    return true;
}

}  // namespace

CommandFileAccess &CommandFileAccessTable() { return g_access; }
void SetShippedCommandFolder(const char *folder) { g_shipped_folder = folder; }
CaptureAccess &CaptureAccessTable() { return g_capture; }

static void PushCommandFile(int fd, const char *full, TextListEntry *parameters, size_t parameter_bytes);

void InvokeCommandFile(const char *name, size_t length, TextListEntry *parameters) {
    char wanted[kWorkBufferSize];
    // Room is kept for the extension.
    size_t room = sizeof wanted - (sizeof ".dbg" - 1);
    size_t n = text::StoredLength(text::CopyText(name, length, wanted, room), room);
    if (!HasExtension(wanted, n)) std::strcpy(wanted + n, ".dbg");

    if (CommandFileDepth() >= kMaxCommandFileDepth) {
        FreeTextList(parameters);
        ReportError(0, LiteralId::TooManyNestedSubroutineCalls);
        return;
    }
    size_t parameter_bytes = 0;
    for (TextListEntry *p = parameters; p != nullptr; p = p->next) parameter_bytes += std::strlen(p->text) + 1;
    if (g_parameter_bytes + parameter_bytes > kMaxParameterBytes) {
        FreeTextList(parameters);
        ReportError(0, LiteralId::OutOfMemory30102);
        return;
    }
    char *full = SharedWorkBuffer();
    int fd = g_access.OpenOnPath(wanted, "dbg", full, kWorkBufferSize);
    if (fd < 0) {
        std::strcpy(full, wanted);
        FreeTextList(parameters);
        ReportError(0, LiteralId::CannotOpenFile, full);
        return;
    }
    PushCommandFile(fd, full, parameters, parameter_bytes);
}

// Runs the open file `fd` (named `full`) as the new top of the input.
static void PushCommandFile(int fd, const char *full, TextListEntry *parameters, size_t parameter_bytes) {
    size_t name_length = std::strlen(full);
    auto *r = static_cast<CommandFileReader *>(MemAlloc(sizeof(CommandFileReader) + name_length));
    char *buffer = static_cast<char *>(MemAlloc(kLineGrowth + 1));
    if (r == nullptr || buffer == nullptr) {
        MemFree(r);
        MemFree(buffer);
        g_access.Close(fd);
        FreeTextList(parameters);
        ReportError(0, LiteralId::OutOfMemory30102);
        return;
    }
    std::memset(r, 0, sizeof(CommandFileReader));
    std::memcpy(r->name, full, name_length + 1);
    r->parameters = parameters;
    r->handle = fd;
    r->capacity = kLineGrowth;
    g_line_bytes += kLineGrowth;
    r->buffer = buffer;
    r->invocation = g_invocations++;
    r->parameter_bytes = parameter_bytes;
    g_parameter_bytes += parameter_bytes;
    PushInput(r, CommandFileSource, true);
    // An empty file is popped at once by PushInput; otherwise the new top is it.
    if (InputTop() != nullptr && InputTop()->handle == r) SetInputFlags(kInputCommandFile);
}

void RunCommandFileByName(const char *name) {
    if (name != nullptr && *name != '\0') {
        InvokeCommandFile(name, std::strlen(name), nullptr);
        return;
    }
    char *full = SharedWorkBuffer();
    if (g_access.OpenOnPath != DefaultOpenOnPath) {
        int fd = g_access.OpenOnPath(kDefaultSetupFile, "dbg", full, kWorkBufferSize);
        if (fd >= 0) PushCommandFile(fd, full, nullptr, 0);
        return;
    }
    // The default set-up file: a copy in the current directory runs only
    // where the user declared that directory safe, else the one along the
    // path. Either runs only when it is the user's own, and the descriptor
    // that was checked is the one that is read.
    int fd = OpenCandidate(kDefaultSetupFile, full, kWorkBufferSize);
    if (fd >= 0 && !CurrentDirectoryDeclaredSafe()) {
        ::close(fd);
        fd = -1;
        NoticeSkippedSetupFile(kSetupFileUnsafeDirectory, full);
    }
    if (fd < 0) fd = OpenAlongPath(kDefaultSetupFile, full, kWorkBufferSize);
    if (fd < 0) return;
    if (!SafeToRunUnasked(fd)) {
        ::close(fd);
        NoticeSkippedSetupFile(kSetupFileNotOwn, full);
        return;
    }
    PushCommandFile(fd, full, nullptr, 0);
}

bool CommandFileLocation(const InputStackEntry *entry, const char *pos, unsigned *line, const char **name) {
    if (entry == nullptr || !(entry->flags & kInputCommandFile) || entry->routine != CommandFileSource) return false;
    auto *r = static_cast<const CommandFileReader *>(entry->handle);
    *line = r->line;
    // The reader stands after the last physical line of a joined line: each
    // joint after pos is one line further back.
    const char *end = r->buffer != nullptr ? r->buffer + std::strlen(r->buffer) : nullptr;
    if (end != nullptr && pos != nullptr && pos >= r->buffer && pos <= end)
        for (const char *p = pos; p < end; ++p)
            if (*p == '\r' && *line > 1) --*line;
    *name = r->name;
    return true;
}

void InvokeCommand() {
    const char *start;
    size_t length;
    if (!ScanItem(true, &start, &length) || length == 0) {
        ReportError(0, LiteralId::ExpectingAFileName);
        return;
    }
    char name[kWorkBufferSize];
    size_t n = text::StoredLength(text::CopyText(start, length, name, sizeof name), sizeof name);
    // The parameters are freed if scanning them fails half-way.
    struct Parameters {
        TextListEntry *first = nullptr;
        ~Parameters() { FreeTextList(first); }
    } parameters;
    TextListEntry **link = &parameters.first;
    const char *item;
    size_t item_length;
    while (ScanItem(true, &item, &item_length)) {
        *link = NewTextListEntry(item, item_length);
        link = &(*link)->next;
    }
    TextListEntry *list = parameters.first;
    parameters.first = nullptr;
    InvokeCommandFile(name, n, list);
}

bool CaptureMarkSet() { return g_capture_mark; }
void ClearCaptureMark() { g_capture_mark = false; }

void CaptureCommand() {
    const char *start;
    size_t length;
    if (!ScanItem(false, &start, &length)) {
        ReportError(0, LiteralId::ExpectingACommandList);
        return;
    }
    RequireEndOfCommand();
    CountedText *list = NewCountedText(start, length);
    uint32_t task = g_capture.TaskId != nullptr ? g_capture.TaskId() : 0;
    char separator = g_capture.ExtensionSeparator != nullptr ? g_capture.ExtensionSeparator() : '.';
    static const char kHex[] = "0123456789ABCDEF";
    char *p = g_capture_name;
    *p++ = '@';
    *p++ = 'r';
    for (int shift = 28; shift >= 0; shift -= 4) *p++ = kHex[(task >> shift) & 0xF];
    *p++ = separator;
    FormatString(p, sizeof g_capture_name - static_cast<size_t>(p - g_capture_name), "%U", g_capture_counter++);
    if (g_capture.RedirectOutput != nullptr && !g_capture.RedirectOutput(g_capture_name + 2)) {
        ReleaseCountedText(list);
        ReportError(0, LiteralId::CannotOpenFile, g_capture_name + 2);
        return;
    }
    g_capture_mark = true;
    PushInput(list, CaptureSource, false);
    SetInputFlags(kInputCapture);
}
