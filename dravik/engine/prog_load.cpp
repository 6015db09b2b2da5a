// Loading, killing and restarting the program, its image list, the NEW
// command, and the start-up steps of the run commands.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "dig/text_copy.h"
#include "dravik/engine/exec_eval.h"
#include "dravik/engine/exec_loop.h"
#include "dravik/engine/hooks.h"
#include "dravik/engine/instructions.h"
#include "dravik/engine/overlays.h"
#include "dravik/engine/run_refresh.h"
#include "dravik/h/address_ops.h"
#include "dravik/h/brk_points.h"
#include "dravik/h/commands.h"
#include "dravik/h/errors.h"
#include "dravik/h/file_layer.h"
#include "dravik/h/input.h"
#include "dravik/h/keywords.h"
#include "dravik/h/literals.h"
#include "dravik/h/memory.h"
#include "dravik/h/mstate.h"
#include "dravik/h/plugin_hosting.h"
#include "dravik/h/prog_load.h"
#include "dravik/h/replay.h"
#include "dravik/h/scanner.h"
#include "dravik/h/source_files.h"
#include "dravik/h/startup.h"
#include "dravik/h/threads.h"
#include "dravik/h/trap_requests.h"
#include "dravik/h/trap_service_calls.h"
#include "dravik/h/ui_services.h"

namespace {

// name, NUL, arguments, NUL, 0xFF
std::string g_command;
ImageEntry *g_images = nullptr;
bool g_goOnLoad = true;
// The file named after ':' on the command line or in NEW/Program.
std::string g_symbolFile;
bool g_hasSymbolFile = false;
ProgramSymbolLookup g_lookup;
// The library whose load asked for the last stop (one load may bring others).
std::string g_stopImage;

// Options of NEW.
constexpr KeywordList kNewOptions = "Program\0NOgo\0Restart\0STDIn\0STDOut\0SYmbol\0";
enum { kNewProgram = 1, kNewNoGo, kNewRestart, kNewStdin, kNewStdout, kNewSymbol };

// The DOwnload option: the program file, found along PATH on this machine,
// is copied to the program's machine under its base name, made executable
// there, and its debug information is read from the local file. Answers
// the name the load starts the copy by: "./" and the base name, in the
// trap's current folder. The file is read whole before the copy is made, so
// that a copy onto the file itself (a trap on this machine, started in the
// program's folder) cannot lose it.
std::string DownloadProgram(const char *name) {
    char found[kPathWorkSize];
    FileHandle local = OpenLocalFileOnPath(name, "", found, sizeof found);
    if (local == kNoFile) ReportError(0, LiteralId::CannotOpenFile, name);
    std::string bytes;
    char chunk[4096];
    for (long n; (n = FileRead(local, chunk, sizeof chunk)) > 0;) bytes.append(chunk, static_cast<size_t>(n));
    FileClose(local);
    RememberSymbolFile((std::string("@l") + found).c_str());
    RememberSymbolFile((std::string("@l") + found + ".sym").c_str());
    std::string base = PathBaseName(found, kFileLocal);
    int64_t remote = RemoteFileOpen(base.c_str(), trap::kFileModeWrite | trap::kFileModeCreate | trap::kFileModeExecutable);
    if (remote < 0) ReportError(0, LiteralId::CannotOpenFile, base.c_str());
    int64_t written = RemoteFileWrite(static_cast<uint32_t>(remote), bytes.data(), bytes.size());
    RemoteFileClose(static_cast<uint32_t>(remote));
    if (written != static_cast<int64_t>(bytes.size())) ReportError(0, LiteralId::FileWriteFailed);
    return "./" + base;
}

void ResetPositions() {
    ReadMachineState();
    SetCodeAddress(CurrentIPAddress());
    NotifyUpdate(0x2D33);
}

void DeleteAllImages() {
    while (g_images != nullptr) DeleteImageEntry(g_images);
}

bool SameName(const char *a, const char *b) { return std::strcmp(a, b) == 0; }

void SetSymbolFileName(const char *name) {
    g_hasSymbolFile = name != nullptr;
    g_symbolFile = name != nullptr ? name : "";
}

// One argument word as the trap's splitter reads it back, the way a shell
// reads it: as it is when nothing in it is special there, else in single
// quotes (a single quote itself closes, is escaped and reopens).
std::string QuotedWord(const std::string &word) {
    if (!word.empty() && word.find_first_of(" \t'\"\\") == std::string::npos) return word;
    std::string quoted = "'";
    for (char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// The first word of the text (a program name in double quotes is one word
// with its blanks); the text keeps what follows it after the blanks.
std::string TakeWord(std::string *text) {
    size_t end = 0;
    if (!text->empty() && (*text)[0] == '"') {
        end = text->find('"', 1);
        end = end == std::string::npos ? text->size() : end + 1;
    } else {
        end = std::min(text->find_first_of(" \t"), text->size());
    }
    std::string word = text->substr(0, end);
    size_t next = text->find_first_not_of(" \t", end);
    *text = next == std::string::npos ? std::string() : text->substr(next);
    return word;
}

// NEW/SYmbol: the file's debug information as an image of its own, its
// sections placed at the listed addresses in order. The addresses are
// evaluated before anything is added, so an error in one leaves nothing.
void AddSymbolImage(const std::string &text) {
    size_t end = text.find_first_of(" \t,");
    std::string file = text.substr(0, end);
    if (file.empty()) {
        ReportError(0, LiteralId::ExpectingAFileName);
        return;
    }
    std::vector<AddressRecord> places;
    std::string list = end == std::string::npos ? std::string() : text.substr(end);
    for (size_t at = 0; at < list.size();) {
        size_t next = list.find(',', at);
        std::string item = list.substr(at, next == std::string::npos ? std::string::npos : next - at);
        at = next == std::string::npos ? list.size() : next + 1;
        if (item.find_first_not_of(" \t") == std::string::npos) continue;
        places.push_back(EvalRunAddress(item.data(), item.size(), false));
    }
    switch (AddImageAt(file.c_str(), file.c_str(), places.data(), places.size())) {
    case kImageNoMemory: ReportError(0, LiteralId::NotEnoughMemoryForDebuggingInformation); break;
    case kImageNoReader: ReportError(0, LiteralId::CannotOpenFile, file.c_str()); break;
    default: break;
    }
}

}  // namespace

void NewCommand() {
    unsigned option = 0;
    bool no_go = false;
    // A '/' that begins a word of no option words begins the arguments or
    // the file name ("new /tmp/data", "new/program /bin/ls").
    while (SlashStartsOptions(kNewOptions)) {
        ScanToken();
        unsigned n = ScanKeyword(kNewOptions);
        if (n == kNewNoGo && option == kNewProgram) {
            no_go = true;
            continue;
        }
        if (n == 0 || option != 0) {
            ReportError(kErrLocation, LiteralId::MissingOrInvalidOption, GetCommandName(kCmdNew));
            return;
        }
        option = n;
    }
    const char *start = nullptr;
    size_t length = 0;
    ScanItem(false, &start, &length);
    std::string rest = start != nullptr ? std::string(start, length) : std::string();
    RequireEndOfCommand();
    switch (option) {
    case 0:
    case kNewRestart: {
        if (start != nullptr) {
            char name[2048];
            GetProgramName(name, sizeof name);
            NewProgram(name, rest.c_str());
        } else {
            RestartProgram();
        }
        break;
    }
    case kNewProgram: {
        // A new program looks for its own symbol file unless one is named.
        SetSymbolFileName(nullptr);
        if (!rest.empty() && rest[0] == ':') SetSymbolFileName(TakeWord(&rest).substr(1).c_str());
        std::string name = TakeWord(&rest);
        if (name.size() >= 2 && name.front() == '"' && name.back() == '"') name = name.substr(1, name.size() - 2);
        const std::string &args = rest;
        if (no_go) SetGoOnLoad(false);
        NewProgram(name.c_str(), args.c_str());
        break;
    }
    case kNewStdin:
    case kNewStdout: {
        bool in = option == kNewStdin;
        bool ok = in ? TrapReqRedirectInput(rest.c_str()) : TrapReqRedirectOutput(rest.c_str());
        if (ok) break;
        if (rest.empty())
            ReportError(0, in ? LiteralId::UnableToRestoreProgramsStandardInput : LiteralId::UnableToRestoreProgramsStandardOutput);
        else
            ReportError(0, LiteralId::CannotOpenFile, rest.c_str());
        break;
    }
    default:
        AddSymbolImage(rest);
    }
}

void KillAtShutdown() {
    if (TrapProgram().programLoaded) KillProgram(false);
    DestroySymbolProcess();
    DeleteAllImages();
}

ImageEntry *ImageList() { return g_images; }
const char *LibraryStopName() { return g_stopImage.c_str(); }
void SetImageList(ImageEntry *head) {
    g_images = head;
    NotifyUpdate(kUpdImageList);
}
bool ProgramLoaded() { return TrapProgram().programLoaded; }
ProgramSymbolLookup &ProgramSymbolLookupTable() { return g_lookup; }

bool SplitStartupCommandLine() {
    StartupOptions &o = Options();
    std::string name, args;
    SetSymbolFileName(o.symbol_file);
    ForgetRememberedSymbolFiles();
    if (o.local_info != nullptr) RememberSymbolFile(o.local_info);
    // The words after the program reach it as they came: each is quoted for
    // the trap's splitter, which reads them back word for word.
    for (int i = 0; i < o.program_argc; ++i) {
        std::string word = o.program_argv[i];
        for (char &c : word)
            if (c == '\xff') c = ' ';
        if (i == 0) name = word;
        else args += (i > 1 ? " " : "") + QuotedWord(word);
    }
    SetProgramCommand(name.c_str(), args.c_str());
    return true;
}

void SetProgramCommand(const char *name, const char *arguments) {
    g_command.assign(name);
    g_command += '\0';
    g_command += arguments;
    g_command += '\0';
    g_command += '\xff';
}

size_t GetProgramName(char *buffer, size_t size) {
    return text::CopyText(g_command.c_str(), std::strlen(g_command.c_str()), buffer, size);
}

size_t GetProgramArgs(char *buffer, size_t size) {
    const char *args = g_command.empty() ? "" : g_command.c_str() + std::strlen(g_command.c_str()) + 1;
    return text::CopyText(args, std::strlen(args), buffer, size);
}

bool SetGoOnLoad(bool on) {
    bool previous = g_goOnLoad;
    g_goOnLoad = on;
    return previous;
}

ImageEntry *AddImageEntry(const char *name, const char *symbol_file) {
    size_t length = std::strlen(name);
    auto *entry = static_cast<ImageEntry *>(MemAlloc(sizeof(ImageEntry) + length));
    if (entry == nullptr) {
        ReportError(0, LiteralId::OutOfMemory30102);
        return nullptr;
    }
    std::memset(static_cast<void *>(entry), 0, sizeof *entry);
    std::memcpy(entry->name, name, length + 1);
    entry->symbol_file = symbol_file != nullptr ? DupString(symbol_file) : nullptr;
    ImageEntry **link = &g_images;
    while (*link != nullptr) link = &(*link)->next;
    *link = entry;
    NotifyUpdate(kUpdImageList);
    return entry;
}

void MapImageAddress(ImageEntry *entry, AddressRecord *address) {
    for (SectionMapEntry *m = entry->sections; m != nullptr; m = m->next) {
        if (m->first_use_pending) {
            m->key.segment = address->segment;
            m->first_use_pending = 0;
        }
        if (m->key.segment == address->segment && address->offset >= m->low && address->offset <= m->high) {
            address->segment = m->mapped.segment;
            address->offset += m->mapped.offset;
            return;
        }
    }
    // A symbol file added on its own has only its listed places.
    if (entry->flags & kImageAddedSymbols) return;
    TargetAddress asked = AddrToTarget(*address), mapped = asked;
    uint32_t low = 0, high = 0;
    if (!TrapReqMapAddr(&mapped, entry->module_handle, &low, &high)) return;
    address->segment = mapped.segment;
    address->offset = mapped.offset;
    auto *m = static_cast<SectionMapEntry *>(MemAlloc(sizeof(SectionMapEntry)));
    if (m == nullptr) return;  // used once, not remembered
    *m = SectionMapEntry{entry->sections, low, high, {0, asked.segment}, {mapped.offset - asked.offset, mapped.segment}, 0};
    entry->sections = m;
}

void DeleteImageEntry(ImageEntry *entry) {
    while (SectionMapEntry *m = entry->sections) {
        entry->sections = m->next;
        MemFree(m);
    }
    for (ImageEntry **link = &g_images; *link != nullptr; link = &(*link)->next) {
        if (*link == entry) {
            *link = entry->next;
            break;
        }
    }
    NotifyUpdate(kUpdImageList);
    MemFree(entry->symbol_file);
    MemFree(entry);
}

void MarkProgramPresent(ImageEntry *image) {
    if (g_lookup.FindData == nullptr) return;
    for (const char *name : {"__QZ_Present", "___QZ_Present"}) {
        AddressRecord at;
        if (!g_lookup.FindData(name, image, &at)) continue;
        static const uint8_t kOne = 1;
        TrapReqWriteMem(AddrToTarget(at), &kOne, 1);
        return;
    }
}

int AddImageAt(const char *name, const char *symbol_file, const AddressRecord *places, size_t count) {
    ImageEntry *entry = AddImageEntry(name, symbol_file);
    if (entry == nullptr) return kImageNoMemory;
    entry->flags |= kImageAddedSymbols;
    SectionMapEntry **tail = &entry->sections;
    for (size_t i = 0; i < count; ++i) {
        auto *m = static_cast<SectionMapEntry *>(MemAlloc(sizeof(SectionMapEntry)));
        if (m == nullptr) {
            DeleteImageEntry(entry);
            return kImageNoMemory;
        }
        *m = SectionMapEntry{nullptr, 0, 0xFFFFFFFFu, {0, 0}, {places[i].offset, places[i].segment}, 1};
        *tail = m;
        tail = &m->next;
    }
    if (!LoadImageSymbols(entry)) {
        DeleteImageEntry(entry);
        return kImageNoReader;
    }
    NotifyUpdate(kUpdImageList);
    ImageSymbolsLoaded(entry);
    return kImageAdded;
}

bool DropImageSymbolsNamed(const char *name) {
    bool found = false;
    for (ImageEntry *e = g_images; e != nullptr; e = e->next) {
        if (!SameName(e->name, name)) continue;
        UnloadImageSymbols(e);
        found = true;
    }
    return found;
}

void ImageSymbolsLoaded(ImageEntry *entry) {
    AddressRecord base;
    entry->data_base = CurrentSPAddress();
    entry->data_base.offset = 0;
    if (g_lookup.FindData != nullptr && g_lookup.FindData("__nullarea", entry, &base)) entry->data_base = base;
    MarkProgramPresent(entry);
    Ui().ImageAdded(entry);
}

int LoadProgramImage(const char *command_text, const char *symbol_file, uint16_t *error) {
    if (command_text == nullptr || command_text[0] == '\0') return 0;
    ImageEntry *entry = AddImageEntry(command_text, symbol_file);
    if (entry == nullptr) return 1;
    uint32_t module = 0;
    const char *args = command_text + std::strlen(command_text) + 1;
    *error = TrapReqLoadProgram(command_text, args[0] != '\0', &module);
    if (*error != 0) {
        DeleteImageEntry(entry);
        return 1;
    }
    entry->module_handle = module;
    Ui().RememberProgramFile(command_text);
    ReadSegmentAliases();
    TakeCurrentThreadFromTrap();
    ReadMachineState();
    LoadSectionTable();
    ReadOverlayState();
    LoadImageSymbols(entry);
    ImageSymbolsLoaded(entry);
    return 2;
}

void LoadStartupProgram() {
    ReloadProgram();
}

void ReloadProgram() {
    ResetHistory();
    // Module handles are given out again: an open source file must not be
    // taken for a module of the new symbols.
    FileTextForgetOwners();
    CreateSymbolProcess();
    uint16_t error = 0;
    // With DOwnload the copy on the program's machine is started; a copy
    // that could not be made is a failed load.
    std::string command = g_command;
    int kind = 0;
    if (Options().download && !g_command.empty() && g_command[0] != '\0') {
        std::string started;
        if (SpawnCall([&] { started = DownloadProgram(g_command.c_str()); }) == 0) {
            command = started + '\0' + (g_command.c_str() + std::strlen(g_command.c_str()) + 1) + '\0' + '\xff';
        } else {
            command.clear();  // its error said why: no task is loaded
        }
    }
    if (!command.empty())
        kind = LoadProgramImage(command.c_str(), g_hasSymbolFile ? g_symbolFile.c_str() : nullptr, &error);
    if (kind != 2) {
        // The trap and the debugger agree on a state without a program.
        static const char kEmpty[] = {'\0', '\0', '\xff'};
        uint32_t module = 0;
        AddImageEntry("", nullptr);
        TrapReqLoadProgram(kEmpty, false, &module);
        TrapProgram().programLoaded = false;
    }
    WalkLibraries(false);
    ResetPositions();
    RecordProgramLoad();
    if (g_goOnLoad && kind == 2) RunHook(false, kHookProgStart);
    RunHook(false, kHookModuleChange);
    SetGoOnLoad(true);
    // Every load says what came of it, a start without a program too.
    ReportLoadResult(kind, error);
}

void ReportLoadResult(int kind, uint16_t error) {
    char text[512];
    switch (kind) {
    case 0:
        Ui().ShowStatusText(Literal(LiteralId::NoTaskWasLoaded));
        Ui().WriteLogLine(Literal(LiteralId::NoTaskWasLoaded));
        break;
    case 1:
        FormatString(text, sizeof text, Literal(LiteralId::TheTaskWasNotLoaded), ErrorWord{error});
        Ui().ShowInfoBox(text);
        RingBell();
        RingBell();
        break;
    default:
        TrapProgram().programLoaded = true;
        Ui().ShowStatusText(Literal(LiteralId::ANewTaskHasBeenLoaded));
        Ui().WriteLogLine(Literal(LiteralId::ANewTaskHasBeenLoaded));
    }
}

bool WalkLibraries(bool stopping, bool *stop_asked) {
    bool loaded = false, unloaded = false;
    char name[512];
    uint32_t handle = 0;
    for (int guard = 0; guard < 4096; ++guard) {
        handle = TrapReqLibraryName(handle, name, sizeof name);
        if (handle == 0) break;
        uint8_t stop = 0;
        if (name[0] != '\0') {
            ImageEntry *entry = nullptr;
            for (ImageEntry *e = g_images; e != nullptr; e = e->next)
                if (e->module_handle == handle && SameName(e->name, name)) entry = e;
            if (entry == nullptr) entry = AddImageEntry(name, nullptr);
            if (entry == nullptr) continue;
            entry->module_handle = handle;
            if (entry->dip_image == 0) LoadImageSymbols(entry);
            ImageSymbolsLoaded(entry);
            Ui().ImageLoadNotify(entry, true, stopping, &stop);
            if (stop_asked != nullptr && !*stop_asked && (stop != 0 || ShouldBreakOnImageLoad(entry->name))) {
                *stop_asked = true;
                g_stopImage = entry->name;
            }
            loaded = true;
        } else {
            for (ImageEntry *e = g_images; e != nullptr; e = e->next) {
                if (e->module_handle != handle) continue;
                Ui().ImageLoadNotify(e, false, stopping, &stop);
                UnloadImageSymbols(e);
                unloaded = true;
            }
        }
    }
    if (loaded || unloaded) ReadSegmentAliases();
    if (unloaded) RunHook(false, kHookDllEnd);
    if (loaded) RunHook(false, kHookDllStart);
    return loaded;
}

void KillProgram(bool forget_symbol_file) {
    if (forget_symbol_file) SetSymbolFileName(nullptr);
    if (TrapProgram().notStartedByDebugger) Ui().SwitchToProgramScreen();
    DestroySymbolProcess();
    if (!TrapReqKillProgram()) ShowErrorText(Literal(LiteralId::UnableToKillProgram));
    DropThreadList();
    DropSectionTable();
    FreeSegmentAliases();
    ResetPositions();
    DeleteAllImages();
}

void NewProgram(const char *name, const char *arguments) {
    char current[2048];
    GetProgramName(current, sizeof current);
    bool same = SameName(current, name);
    std::string n = name, a = arguments;
    KillProgram(false);
    if (same) ClearBreakPointHits();
    else DeactivateAllForNewProgram();
    SetProgramCommand(n.c_str(), a.c_str());
    ReloadProgram();
    if (same) ResolveBreakPointsBySymbol();
    Ui().ResetVariableWindows();
}

void RestartProgram() {
    if (TrapProgram().notStartedByDebugger) {
        ReportError(0, LiteralId::YouCannotRestartAProcessWhich);
        return;
    }
    char name[2048], args[2048];
    GetProgramName(name, sizeof name);
    GetProgramArgs(args, sizeof args);
    NewProgram(name, args);
}
