// The Set options, SHow and the configuration file.
#include "dravik/h/set_options.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "dig/ascii_case.h"

#include "dravik/engine/key_bindings.h"
#include "dravik/engine/log_file.h"
#include "dravik/h/arch_display_options.h"
#include "dravik/h/engine_state.h"
#include "dravik/h/errors.h"
#include "dravik/h/format.h"
#include "dravik/h/go_trace.h"
#include "dravik/h/input.h"
#include "dravik/h/keywords.h"
#include "dravik/h/literals.h"
#include "dravik/h/memory.h"
#include "dravik/h/prs_parse.h"
#include "dravik/h/scanner.h"
#include "dravik/h/startup.h"
#include "dravik/h/ui_services.h"

namespace {

constexpr KeywordList kOnOff = "ON\0OFf\0";
// These are the positions of the words in kOnOff, counted from 1, since ScanKeyword's 0 stands for
// no match. List and constants have to change together.
enum { kOn = 1, kOff = 2 };
// The order is part of the setting: SetLevel stores the word's number less one, and ConfigLevel
// adds the one again.
constexpr KeywordList kLevelWords = "Source\0Assembly\0Mixed\0";
constexpr KeywordList kSearchWords = "CASEIgnore\0CASERespect\0Rx\0NORx\0";
// Numbered in the order of kSearchWords; SetSearch switches on these values.
enum { kCaseIgnore = 1, kCaseRespect, kRx, kNoRx };

// The window display formats: each option's words come in pairs, the first
// of a pair sets a switch and the second clears it. The switches are
// written in the order of `order` (indexes of pairs).
struct FormatOption {
    unsigned option;
    KeywordList words;
    unsigned pairs;
    bool first_clears;  // MOdules: "Typed" clears, "All" sets
    unsigned order[8];
};
const FormatOption kFormats[] = {
    {kSetAssembly, "Source\0NOSource\0Hexadecimal\0Decimal\0", 2, false, {0, 1}},
    {kSetVariable,
     "Entire\0Partial\0CODe\0NOCODe\0INherit\0NOINherit\0COMpiler\0NOCOMpiler\0PRIvate\0NOPRIvate\0"
     "PROtected\0NOPROTected\0STatic\0NOSTatic\0Members\0NOMembers\0",
     8, false, {0, 1, 2, 3, 7, 4, 5, 6}},
    {kSetFunctions, "Typed\0All\0", 1, false, {0}},
    {kSetGlobals, "Typed\0All\0", 1, false, {0}},
    {kSetModules, "Typed\0All\0", 1, true, {0}},
};
// Also sizes Settings::formats, so that kFormats[i] and g.formats[i] belong to the same option.
constexpr size_t kFormatCount = sizeof kFormats / sizeof kFormats[0];

// Both ends are accepted values, as are 0 and kMaxTab for the tab interval.
constexpr unsigned kMinDoubleClick = 100, kMaxDoubleClick = 1500;
constexpr unsigned kMaxTab = 80;
constexpr uint8_t kMinRadix = 2, kMaxRadix = 36;
constexpr size_t kSpecialCharsSize = 20;
// A threshold, not a maximum: ConfigSupportRoutine ends a line after the pattern that takes it
// past 50 characters.
constexpr size_t kSupportLineLength = 50;
constexpr size_t kLanguageNameSize = 64;

// The one byte of `text` is the place for the terminating zero, so an entry is allocated as its
// size plus the pattern's length.
struct SupportPattern {
    SupportPattern *next;
    char text[1];
};

// The settings kept here. Bell, implicit invocation, radix and double-click rate are held
// elsewhere, and their routines go through those owners' functions.
struct Settings {
    bool autosave = false;
    bool recursion = true;
    unsigned level = kLevelMixed;
    unsigned tab = 8;
    bool case_ignore = true;
    bool regular_expressions = false;
    char special[kSpecialCharsSize + 1] = "^$\\.[(|?+*~@";
    // One set of switches for each entry of kFormats; bit n belongs to the n-th word pair, counted
    // from 0.
    uint32_t formats[kFormatCount] = {};
    SupportPattern *support = nullptr;
    char language[kLanguageNameSize] = "cpp";
    char config_file[kWorkBufferSize] = {};
} g;

// The three tables are indexed by keyword number, so entry 0 stays unused. A null entry makes the
// commands report the word as not available, and makes listings pass over it.
CommandHandler g_set[kSetOptionWords + 1] = {};
CommandHandler g_config[kSetOptionWords + 1] = {};
CommandHandler g_writers[kShowWordWords + 1] = {};
// What WriteConfigLine puts before its text; WriteOption replaces it while an option's writer
// runs.
const char *g_prefix = "set";

// The routines a full listing skips: their state is not the user's setting
// to keep (the call convention, the current window, the trace level and
// the language follow the program).
bool ExcludedFromListing(unsigned option) {
    return option == kSetCall || option == kSetInput || option == kSetLevel || option == kSetLanguage;
}

// Callers go on without testing the word again, so control must not come back from here. If
// ReportError returns, the unwind takes over.
[[noreturn]] void InvalidCommand(const char *name) {
    ReportError(kErrLocation, LiteralId::MissingOrInvalidCommand, name);
    UnwindToSpawn();
    std::abort();  // ReportError does not come back under a frame
}

// A number read in radix 10 whatever the radix in effect, then the end of
// the command.
uint64_t DecimalArgument() {
    // The rescan is needed because the argument was already read in the old radix: in radix 16
    // "set radix 10" would otherwise mean 16.
    uint8_t old = SetRadixRescan(10);
    uint64_t value = EvalU64();
    // Restored without a rescan, because the token now at the scanner is the one after the number.
    SetCurrentRadix(old);
    RequireEndOfCommand();
    return value;
}

// Writes decimal whatever the radix, which is how DecimalArgument reads it back. 24 bytes hold the
// 20 digits of the largest value and the zero.
void WriteNumber(uint64_t value) {
    char text[24];
    std::snprintf(text, sizeof text, "%llu", static_cast<unsigned long long>(value));
    WriteConfigLine(text);
}

// ---- the option routines

}  // namespace

// A Set routine finds the scanner just behind its option word and reads the rest of the command.
// Its Config partner writes the same setting as a line, which is how the configuration is saved
// and listed.
void SetAutosave() { g.autosave = GetOnOff(); }

void ConfigAutosave() { WriteOnOff(g.autosave); }

void SetBell() { SetBellEnabled(GetOnOff()); }

void ConfigBell() { WriteOnOff(BellEnabled()); }

void SetImplicit() { SetImplicitInvoke(GetOnOff()); }

void ConfigImplicit() { WriteOnOff(ImplicitInvoke()); }

void SetRecursion() { g.recursion = GetOnOff(); }

void ConfigRecursion() { WriteOnOff(g.recursion); }

void SetRadix() {
    uint64_t radix = DecimalArgument();
    // 36 is the limit because ten digits and 26 letters give 36 digit characters.
    if (radix < kMinRadix || radix > kMaxRadix) ReportError(0, LiteralId::IsAnInvalidRadix, static_cast<int>(radix));
    SetDefaultRadix(static_cast<uint8_t>(radix));
}

void ConfigRadix() { WriteNumber(DefaultRadix()); }

void SetDclick() {
    uint64_t ms = DecimalArgument();
    if (ms < kMinDoubleClick || ms > kMaxDoubleClick) ReportError(0, LiteralId::DoubleClickIntervalOutOfRange);
    Ui().SetDoubleClickRate(static_cast<unsigned>(ms));
}

void ConfigDclick() { WriteNumber(Ui().GetDoubleClickRate()); }

void SetTab() {
    uint64_t tab = DecimalArgument();
    if (tab > kMaxTab) ReportError(0, LiteralId::TabIntervalOutOfRange);
    g.tab = static_cast<unsigned>(tab);
}

void ConfigTab() { WriteNumber(g.tab); }

void SetLevel() {
    unsigned word = ScanKeyword(kLevelWords);
    if (word == 0) InvalidCommand(GetCommandName(kCmdSet));
    // The end of the command is checked before the level is stored, so an error raised for
    // trailing text leaves the old level in place.
    RequireEndOfCommand();
    g.level = word - 1;
}

void ConfigLevel() {
    char word[16];
    GetKeywordName(kLevelWords, g.level + 1, word);
    WriteConfigLine(word);
}

void SetLanguage() {
    const char *start;
    size_t length;
    // The length test catches "{}", which ScanItem accepts as an item with no text.
    if (!ScanItem(true, &start, &length) || length == 0) InvalidCommand(GetCommandName(kCmdSet));
    RequireEndOfCommand();
    // No syntax file has a name that long.
    if (length >= kLanguageNameSize) ReportError(0, LiteralId::CannotLoadExpressionLanguage);
    char name[kLanguageNameSize];
    for (size_t i = 0; i < length; ++i) name[i] = static_cast<char>(text::AsciiLower(start[i]));
    name[length] = '\0';
    // Naming the language already in effect loads nothing. The comparison works on the lower-cased
    // name, so "CPP" equals "cpp".
    if (std::strcmp(name, g.language) == 0) return;
    if (!LoadSyntaxFile(name)) {
        // Loads the previous language again before the error is raised. g.language still has its
        // name, as the new one is stored only after a successful load.
        LoadSyntaxFile(g.language);
        ReportError(0, LiteralId::CannotLoadExpressionLanguage);
    }
    std::memcpy(g.language, name, length + 1);
}

void ConfigLanguage() { WriteConfigLine(g.language); }

// Reads any number of /word switches, then takes the rest of the command as the special
// characters: "/rx {^$}" turns regular expressions on and makes the set "^$". Switches act as they
// are read, so a bad one leaves the earlier ones applied.
void SetSearch() {
    while (CurrentToken() == kTokSlash) {
        ScanToken();
        switch (ScanKeyword(kSearchWords)) {
            case kCaseIgnore: g.case_ignore = true; break;
            case kCaseRespect: g.case_ignore = false; break;
            case kRx: g.regular_expressions = true; break;
            case kNoRx: g.regular_expressions = false; break;
            default: InvalidCommand(GetCommandName(kCmdSet));
        }
    }
    const char *start;
    size_t length;
    // Without an item the old characters stay, while "{}" empties the set. Blanks do not end the
    // item.
    if (ScanItem(false, &start, &length)) {
        // Characters beyond 20 are dropped without an error, which leaves room for the zero.
        if (length > kSpecialCharsSize) length = kSpecialCharsSize;
        std::memcpy(g.special, start, length);
        g.special[length] = '\0';
    }
    RequireEndOfCommand();
}

void ConfigSearch() {
    // The longest text is 40 characters: "/caserespect/norx", a blank, two braces and 20 special
    // characters. The braces make a blank or ';' among them read back as part of the item.
    char text[64];
    std::snprintf(text, sizeof text, "/%s/%s {%s}", g.case_ignore ? "caseignore" : "caserespect",
                  g.regular_expressions ? "rx" : "norx", g.special);
    WriteConfigLine(text);
}

void FreeSupportPatterns() {
    while (g.support != nullptr) {
        SupportPattern *next = g.support->next;
        MemFree(g.support);
        g.support = next;
    }
}

void SetSupportRoutine() {
    // Without arguments the command clears the list. With arguments it adds to what is there, so
    // several lines build up one list.
    if (AtEndOfCommand()) {
        FreeSupportPatterns();
        return;
    }
    const char *start;
    size_t length;
    while (ScanItem(true, &start, &length)) {
        auto *p = static_cast<SupportPattern *>(MemAllocOrFail(sizeof(SupportPattern) + length));
        std::memcpy(p->text, start, length);
        p->text[length] = '\0';
        // Goes in at the front, so the list runs from newest to oldest; ConfigSupportRoutine
        // depends on that order.
        p->next = g.support;
        g.support = p;
    }
    RequireEndOfCommand();
}

void ConfigSupportRoutine() {
    // The list holds the newest pattern first; written oldest first, the
    // lines rebuild the same order.
    SupportPattern *reversed = nullptr;
    // Turns the links around in place. Until the second loop below has run, g.support points to
    // what has become the last entry, so the list must not be used in between.
    for (SupportPattern *p = g.support; p != nullptr;) {
        SupportPattern *next = p->next;
        p->next = reversed;
        reversed = p;
        p = next;
    }
    std::string line;
    for (SupportPattern *p = reversed; p != nullptr; p = p->next) {
        // The braces keep a pattern that contains blanks together as one item when the line is
        // read again.
        line += "{";
        line += p->text;
        line += "}";
        // A full line becomes a command of its own, which works because SetSupportRoutine adds to
        // the list. An empty list writes no line at all.
        if (line.size() > kSupportLineLength || p->next == nullptr) {
            WriteConfigLine(line.c_str());
            line.clear();
        } else {
            line += " ";
        }
    }
    g.support = nullptr;
    for (SupportPattern *p = reversed; p != nullptr;) {
        SupportPattern *next = p->next;
        p->next = g.support;
        g.support = p;
        p = next;
    }
}


// The current window by its class name.
void SetInput() {
    unsigned word = ScanKeyword(kWindowNameList);
    if (word == 0) InvalidCommand(GetCommandName(kCmdSet));
    RequireEndOfCommand();
    // A window class is the number of its word less one; ConfigInput adds the one back.
    UiWindow w = Ui().FindWindowByClass(nullptr, static_cast<int>(word) - 1);
    if (w == nullptr) {
        char name[32];
        GetKeywordName(kWindowNameList, word, name);
        ReportError(0, LiteralId::WindowIsNotOpen, name);
    }
    Ui().ActivateWindow(w);
}

void ConfigInput() {
    int window_class = Ui().ActiveWindowClass();
    // An active window whose class has no word in the list cannot be named in a command, so no
    // line is written.
    if (window_class < 0 || window_class >= static_cast<int>(kWindowNameWords)) return;
    char name[32];
    GetKeywordName(kWindowNameList, static_cast<unsigned>(window_class) + 1, name);
    WriteConfigLine(name);
}

namespace {

// *index is set only when the option is found, and then serves both kFormats and g.formats.
const FormatOption *FormatOf(unsigned option, size_t *index) {
    for (size_t i = 0; i < kFormatCount; ++i)
        if (kFormats[i].option == option) {
            *index = i;
            return &kFormats[i];
        }
    return nullptr;
}

// The architecture option kind of a Set option (kArchOptionKinds: none).
unsigned ArchKindOf(unsigned option) {
    switch (option) {
        case kSetAssembly: return kArchAssembly;
        case kSetRegister: return kArchRegister;
        case kSetFpu: return kArchFpu;
        case kSetMmx: return kArchMmx;
        case kSetXmm: return kArchXmm;
        default: return kArchOptionKinds;
    }
}

// One word at the scanner that is an architecture's display option.
void SetArchitectureWord(unsigned option) {
    // Cuts the word out of the raw text at the token's start, up to a blank, ';' or line break, so
    // it may hold characters that the scanner would split into several tokens.
    const char *start = ScanPos();
    const char *end = start;
    while (*end != '\0' && *end != ' ' && *end != '\t' && *end != ';' && *end != '\r' && *end != '\n') ++end;
    if (!ApplyArchitectureWord(ArchKindOf(option), start, static_cast<size_t>(end - start)))
        InvalidCommand(GetCommandName(kCmdSet));
    // Scans on from behind the word, so that the callers' loops see the next word or the end of
    // the command.
    SetScanPos(end);
}

// The windows that show an option's formats (a window class is its word's
// number less one).
int WindowClassOf(unsigned option) {
    // Every option without a case gets the class of the Xmm window, so this should be called only
    // for options that have a window.
    switch (option) {
        case kSetAssembly: return kWndAssembly - 1;
        case kSetVariable: return kWndVariable - 1;
        case kSetFunctions: return kWndFunctions - 1;
        case kSetGlobals: return kWndGlobals - 1;
        case kSetModules: return kWndModules - 1;
        case kSetRegister: return kWndRegister - 1;
        case kSetFpu: return kWndFpu - 1;
        case kSetMmx: return kWndMmx - 1;
        default: return kWndXmm - 1;
    }
}

}  // namespace

void SetArchitectureWords(unsigned option) {
    while (!AtEndOfCommand()) SetArchitectureWord(option);
    // The windows are brought up to date once, after the last word, not after every one.
    Ui().ApplyWindowOptions(WindowClassOf(option));
}

void ConfigArchitectureWords(unsigned option) {
    std::string line;
    AppendArchitectureWords(ArchKindOf(option), line);
    WriteConfigLine(line.c_str());
}

void SetFormat(unsigned option) {
    size_t index = 0;
    const FormatOption *f = FormatOf(option, &index);
    if (f == nullptr) return;
    while (!AtEndOfCommand()) {
        const char *at = ScanPos();
        unsigned word = ScanKeyword(f->words);
        // Of the options in kFormats, kSetAssembly alone has an architecture kind. A word unknown
        // to its own list is tried as an architecture word, after the scanner was put back to its
        // start.
        if (word == 0 && ArchKindOf(option) != kArchOptionKinds) {
            SetScanPos(at);
            SetArchitectureWord(option);
            continue;
        }
        if (word == 0) InvalidCommand(GetCommandName(kCmdSet));
        // Words 1 and 2 form pair 0, words 3 and 4 pair 1. For kSetVariable "NOCODe" is word 4:
        // pair 1, second of its pair, so bit 1 is cleared. For kSetModules first_clears turns this
        // round, and "All", word 2, sets bit 0.
        unsigned pair = (word - 1) / 2;
        bool on = ((word - 1) % 2 == 0) != f->first_clears;
        if (on) g.formats[index] |= 1u << pair;
        else g.formats[index] &= ~(1u << pair);
    }
    Ui().ApplyWindowOptions(WindowClassOf(option));
}

void ConfigFormat(unsigned option) {
    size_t index = 0;
    const FormatOption *f = FormatOf(option, &index);
    if (f == nullptr) return;
    std::string line;
    for (unsigned i = 0; i < f->pairs; ++i) {
        // Written order differs from bit order: for kSetVariable the fifth word comes from pair 7,
        // "Members" or "NOMembers".
        unsigned pair = f->order[i];
        bool on = (g.formats[index] >> pair & 1u) != 0;
        // The reverse of the calculation in SetFormat. A cleared bit 1 of kSetVariable gives 2 + 1
        // + 1 = 4, "NOCODe"; a set bit of kSetModules gives 0 + 1 + 1 = 2, "All".
        unsigned word = 2 * pair + 1 + ((on == f->first_clears) ? 1u : 0u);
        char text[32];
        GetKeywordName(f->words, word, text);
        line += text;
        line += " ";
    }
    AppendArchitectureWords(ArchKindOf(option), line);
    WriteConfigLine(line.c_str());
}

namespace {

// ---- the commands

// "set symbol" for the messages of an option or SHow word.
void CommandAndWord(unsigned command, KeywordList words, unsigned word, char *out, size_t size) {
    // `size` bounds the command name and the blank. GetKeywordName is given no size, so the buffer
    // has to have room for the longest word as well.
    char *end = StrCopyEndBounded(GetCommandName(command), out, out + size);
    end = StrCopyEndBounded(" ", end, out + size);
    GetKeywordName(words, word, end);
}

}  // namespace

void SetCommand() {
    unsigned option = ScanKeyword(kSetOptionList);
    if (option == 0) InvalidCommand(GetCommandName(kCmdSet));
    if (g_set[option] == nullptr) {
        char name[48];
        CommandAndWord(kCmdSet, kSetOptionList, option, name, sizeof name);
        ReportError(0, LiteralId::TheCommandIsNotAvailable, name);
    }
    // The routine starts with the scanner behind the option word and has to deal with the rest of
    // the command itself.
    g_set[option]();
}

namespace {

void WriteOption(unsigned option) {
    if (g_config[option] == nullptr) return;
    char prefix[48];
    CommandAndWord(kCmdSet, kSetOptionList, option, prefix, sizeof prefix);
    // g_prefix points into this function's own buffer while the writer runs, so it has to be put
    // back before the return.
    const char *saved = g_prefix;
    g_prefix = prefix;
    g_config[option]();
    g_prefix = saved;
}

}  // namespace

// The full listing of the set options: SHow Set alone, and the
// configuration file's set lines.
void WriteSetOptions() {
    // Goes in the order of the option numbers. The excluded options can still be shown by name,
    // since ShowSet then calls WriteOption directly.
    for (unsigned option = 1; option <= kSetOptionWords; ++option)
        if (!ExcludedFromListing(option)) WriteOption(option);
}

namespace {

void ShowSet() {
    if (AtEndOfCommand()) {
        WriteSetOptions();
        return;
    }
    // Every word is looked up before anything is written.
    unsigned options[kSetOptionWords];
    size_t count = 0;
    while (!AtEndOfCommand()) {
        unsigned option = ScanKeyword(kSetOptionList);
        if (option == 0) InvalidCommand("show set");
        // The array has a place for every option, so it can fill up only when words are repeated.
        // A repeated option is written again; what no longer fits is dropped.
        if (count < kSetOptionWords) options[count++] = option;
    }
    for (size_t i = 0; i < count; ++i) WriteOption(options[i]);
}

}  // namespace

void ShowCommand() {
    unsigned word = ScanKeyword(kShowWordList);
    // Handled before the check for the end of the command, because this word may be followed by
    // option names.
    if (word == kShowSet) {
        ShowSet();
        return;
    }
    if (word == 0) InvalidCommand(GetCommandName(kCmdShow));
    RequireEndOfCommand();
    if (g_writers[word] == nullptr) {
        char name[48];
        CommandAndWord(kCmdShow, kShowWordList, word, name, sizeof name);
        ReportError(0, LiteralId::TheCommandIsNotAvailable, name);
    }
    g_writers[word]();
}

namespace {

// Whether a SHow word's writer goes into the configuration file.
bool WrittenToFile(unsigned word) { return word != kShowEvent && word != kShowCalls && word != kShowTypes; }

}  // namespace

// "configfile" alone is the first line of a configuration file; with a
// name it saves the configuration into that file (what the menu's save
// does in a windowed debugger).
void ConfigFileCommand() {
    if (!AtEndOfCommand()) {
        // SaveConfigFile scans the name in a scope of its own, so this command's scanner still
        // stands on the name and is then moved past it.
        SaveConfigFile(ScanPos());
        SkipToEndOfCommand();
        return;
    }
    // Read as the first line of a configuration file: remember its name,
    // so that an automatic save writes back to it.
    for (InputStackEntry *e = InputTop(); e != nullptr; e = e->next) {
        // The search runs from the top of the input stack and stops at the first entry that has a
        // file location. If there is none, the remembered name stays as it is.
        unsigned line;
        const char *name;
        if (CommandFileLocation(e, nullptr, &line, &name)) {
            StrCopyEndBounded(name, g.config_file, g.config_file + sizeof g.config_file);
            return;
        }
    }
}

// Numbers outside the list are ignored. Passing null as `set` makes the option unavailable, and
// null as `config` keeps it out of listings.
void SetOptionRoutines(unsigned option, CommandHandler set, CommandHandler config) {
    if (option == 0 || option > kSetOptionWords) return;
    g_set[option] = set;
    g_config[option] = config;
}

void SetConfigWriter(unsigned word, CommandHandler writer) {
    if (word != 0 && word <= kShowWordWords) g_writers[word] = writer;
}

void WriteConfigLine(const char *text) {
    // Any length: a line cut short would not recreate the setting.
    std::string line = std::string(g_prefix) + " " + text;
    Ui().WriteLogLine(line.c_str());
}

// Lays a command list out over several lines: '\r' ends a line, '{' ends it and indents by 4 more,
// and '}' gets a line of its own. With indent 0, "when {a\rb}" gives "when {" at column 4, "a" and
// "b" at column 8 and "}" at column 4.
void WriteConfigBlock(const char *text, unsigned indent) {
    unsigned depth = indent + 4;
    std::string line(depth, ' ');
    bool skip_blanks = true;
    // Writes the collected line without trailing blanks, or nothing if only the indentation is
    // there, so empty lines vanish. It also starts the next line, whose leading blanks are
    // skipped.
    auto flush = [&]() {
        while (line.size() > depth && line.back() == ' ') line.pop_back();
        if (line.size() > depth) Ui().WriteLogLine(line.c_str());
        line.assign(depth, ' ');
        skip_blanks = true;
    };
    for (const char *p = text; *p != '\0'; ++p) {
        char c = *p;
        if (skip_blanks && (c == ' ' || c == '\t')) continue;
        skip_blanks = false;
        if (c == '\r') {
            flush();
        } else if (c == '{') {
            line += c;
            Ui().WriteLogLine(line.c_str());
            depth += 4;
            line.assign(depth, ' ');
            skip_blanks = true;
        } else if (c == '}') {
            flush();
            // The brace is written at the outer level before depth itself is reduced, hence the `-
            // 4`.
            Ui().WriteLogLine((std::string(depth - 4, ' ') + "}").c_str());
            // A '}' without its '{' stays at the outer level.
            if (depth >= indent + 8) depth -= 4;
            line.assign(depth, ' ');
        } else {
            line += c;
        }
    }
    // The last line needs no '\r' behind it, so what is still collected is written here.
    flush();
}

bool GetOnOff() {
    unsigned word = ScanKeyword(kOnOff);
    if (word == 0) ReportError(kErrLocation, LiteralId::ExpectingOnOrOff);
    RequireEndOfCommand();
    return word == kOn;
}

void WriteOnOff(bool on) { WriteConfigLine(on ? "on" : "off"); }

void SaveConfigFile(const char *name) {
    // The name is given to the scanner alone, so this scope has to stand before LogSaveScope.
    // Declared second, `save` also ends first, while the name is still being scanned.
    ScanTextScope scope(name);
    LogSaveScope save;
    // Makes the saved file begin with the command by which ConfigFileCommand, on reading it back,
    // remembers the file's name.
    Ui().WriteLogLine(GetCommandName(kCmdConfigfile));
    for (unsigned word = 1; word <= kShowWordWords; ++word) {
        if (!WrittenToFile(word)) continue;
        // Writers run in the order of the word numbers, and words without one are passed over.
        if (g_writers[word] != nullptr) g_writers[word]();
    }
}

void RunConfigFile(const char *text) {
    // The name is read from the text, and the file pushed after the scanner
    // is back: pushed inside the scope, its first line would be lost to the
    // position the scope puts back.
    std::string name;
    {
        ScanTextScope scope(text);
        const char *start;
        size_t length;
        if (ScanItem(true, &start, &length)) name.assign(start, length);
    }
    if (name.empty()) ReportError(0, LiteralId::ExpectingAFileName);
    InvokeCommandFile(name.c_str(), name.size(), nullptr);
}

const char *ConfigFileName() { return g.config_file; }
bool AutosaveEnabled() { return g.autosave; }
bool RecursionEnabled() { return g.recursion; }
unsigned TraceLevelSetting() { return g.level; }
unsigned TabInterval() { return g.tab; }
bool SearchCaseIgnored() { return g.case_ignore; }
bool SearchRegularExpressions() { return g.regular_expressions; }
const char *SearchSpecialCharacters() {
    return g.special;
}

bool IsSupportRoutine(const char *name) {
    for (SupportPattern *p = g.support; p != nullptr; p = p->next) {
        // Only the part before the first '*' is compared: "mem*" fits "memcpy", "*" fits any name,
        // and text after the star has no effect. Without a star n is the whole length, so the name
        // has to end there too.
        size_t n = std::strcspn(p->text, "*");
        // name[n] may be read because strncmp has just found n equal characters, none of them a
        // zero. Case counts in this comparison.
        if (std::strncmp(p->text, name, n) == 0 && (p->text[n] == '*' || name[n] == '\0')) return true;
    }
    return false;
}

uint32_t DisplayFormatSwitches(unsigned option) {
    size_t index;
    // An option without formats gives 0, and `index` is read only after FormatOf has set it.
    return FormatOf(option, &index) != nullptr ? g.formats[index] : 0;
}
