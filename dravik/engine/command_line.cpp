// The debugger's command line and the QZ environment variable.
//
// Options start with '-' at the start of a word; a word that starts with
// '/' is options only when it is exactly options of the debugger (the
// suite's one rule, dig/option_words.h), else it is a path. "--" ends them.
// What follows is an optional ":symbol_file", then the program and its
// arguments, which pass through unchanged.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "dig/option_words.h"
#include "dravik/h/format.h"
#include "dravik/engine/host_screen.h"
#include "dravik/h/keywords.h"
#include "dravik/h/literals.h"
#include "dravik/h/memory.h"
#include "dravik/h/startup.h"
#include "dravik/h/ui_services.h"
#include "dravik/keyword_lists.h"

namespace {

StartupOptions g_options;

constexpr size_t kMaxName = 155;
constexpr size_t kMaxTrapParameter = 78;

// A cursor over one text of options (the QZ value or the joined command line).
struct OptionText {
    const char *p;
};

[[noreturn]] void FatalNear(LiteralId id, const char *at) {
    std::string word;
    for (const char *q = at; std::isalnum(static_cast<unsigned char>(*q)); q++) word += *q;
    if (word.empty()) word = " ";
    char text[600];
    FormatString(text, sizeof text, Literal(id), word.c_str());
    Ui().FatalStartupError(text);
    std::exit(1);
}

void SkipBlanks(OptionText &t) {
    while (*t.p == ' ' || *t.p == '\t') t.p++;
}

[[noreturn]] void PrintUsage() {
    for (uint16_t id = kFirstUsageId;; id++) {
        const char *text = LiteralResourceText(id);
        if (text != nullptr && std::strcmp(text, ".") == 0) break;
        std::printf("%s\n", text != nullptr ? text : "");
        if (id > kFirstUsageId + 100) break;
    }
    // A usage asked for is not a failure: scripts that ask for it go on.
    std::fflush(stdout);
    std::exit(0);
}

void RequireEquals(OptionText &t) {
    SkipBlanks(t);
    if (*t.p != '=' && *t.p != '#') FatalNear(LiteralId::ExpectingInCommandLineButFound, t.p);
    t.p++;
    SkipBlanks(t);
}

unsigned ReadNumber(OptionText &t) {
    RequireEquals(t);
    if (!std::isdigit(static_cast<unsigned char>(*t.p))) FatalNear(LiteralId::ExpectingNumberInCommandLineBut, t.p);
    const char *start = t.p;
    unsigned long v = 0;
    while (std::isdigit(static_cast<unsigned char>(*t.p))) {
        v = v * 10 + static_cast<unsigned>(*t.p++ - '0');
        if (v > 0xFFFF) FatalNear(LiteralId::NumberTooLargeNear, start);
    }
    return static_cast<unsigned>(v);
}

uint32_t ReadSize(OptionText &t) {
    RequireEquals(t);
    if (!std::isdigit(static_cast<unsigned char>(*t.p))) FatalNear(LiteralId::ExpectingNumberInCommandLineBut, t.p);
    const char *start = t.p;
    unsigned long long v = 0;
    while (std::isdigit(static_cast<unsigned char>(*t.p))) {
        v = v * 10 + static_cast<unsigned>(*t.p++ - '0');
        if (v > 0xFFFFFFFFull) FatalNear(LiteralId::NumberTooLargeNear, start);
    }
    if (*t.p == 'k' || *t.p == 'K') {
        v *= 1024;
        t.p++;
    } else if (*t.p == 'b' || *t.p == 'B') {
        t.p++;
    } else if (v < 1000) {
        v *= 1024;
    }
    if (v > 0xFFFFFFFFull) FatalNear(LiteralId::NumberTooLargeNear, start);
    return static_cast<uint32_t>(v);
}

// A name runs to the end of its word: an option starts only at the start of
// a word, so a '-' inside a name (a host "build-box", a file "my-prog") is
// part of it.
std::string ReadName(OptionText &t, size_t limit) {
    std::string name;
    const char *start = t.p;
    while (*t.p != '\0' && *t.p != ' ' && *t.p != '\t' && *t.p != ';' && *t.p != '{') name += *t.p++;
    if (name.size() > limit) FatalNear(LiteralId::UnableToRecognizeCommandLineOption, start);
    return name;
}

std::string ReadCommand(OptionText &t, size_t limit) {
    if (*t.p != '{') return ReadName(t, limit);
    const char *start = t.p++;
    int depth = 1;
    std::string text;
    for (;; t.p++) {
        if (*t.p == '\0') {
            Ui().FatalStartupError(Literal(LiteralId::UnmatchedOnCommandLine));
            std::exit(1);
        }
        if (*t.p == '{') depth++;
        if (*t.p == '}' && --depth == 0) break;
        text += *t.p;
    }
    t.p++;
    if (text.size() > limit) FatalNear(LiteralId::UnableToRecognizeCommandLineOption, start);
    return text;
}

void Keep(char *&slot, const std::string &value) {
    MemFree(slot);
    slot = DupStringN(value.data(), value.size());
}

bool g_setup_chosen = false;

void ReadOption(OptionText &t) {
    const char *word = t.p;
    while (std::isalnum(static_cast<unsigned char>(*t.p))) t.p++;
    int length = static_cast<int>(t.p - word);
    if (length == 0 && *t.p == '?') PrintUsage();
    StartupOptions &o = g_options;
    switch (LookupKeyword(kStartupOptionList, word, length)) {
        case kOptInvoke: {
            RequireEquals(t);
            Keep(o.setup_file, ReadName(t, kMaxName));
            g_setup_chosen = true;
            break;
        }
        case kOptNoinvoke:
            MemFree(o.setup_file);
            o.setup_file = nullptr;
            g_setup_chosen = true;
            break;
        case kOptNosymbols: o.symbols = false; break;
        case kOptNomouse: o.mouse = false; break;
        case kOptDip: {
            RequireEquals(t);
            std::string name = ReadName(t, kMaxName);
            size_t n = 0;
            while (n < 10 && o.reader_names[n] != nullptr) n++;
            if (n == 10) {
                Ui().FatalStartupError(Literal(LiteralId::TooManyDIPFilesSpecified));
                std::exit(1);
            }
            o.reader_names[n] = DupStringN(name.data(), name.size());
            break;
        }
        case kOptDynamic: {
            uint32_t size = ReadSize(t);
            o.dynamic_memory = size < 512000 ? 512000 : size;
            break;
        }
        case kOptTrap: {
            RequireEquals(t);
            std::string trap = ReadName(t, kMaxName);
            if (*t.p == ';') {
                t.p++;
                trap += ";" + ReadCommand(t, kMaxTrapParameter);
            } else if (*t.p == '{') {
                trap += ";" + ReadCommand(t, kMaxTrapParameter);
            }
            Keep(o.trap_text, trap);
            break;
        }
        case kOptRemotefiles: o.remote_files = true; break;
        case kOptNofpu:
        case kOptNoaltsym: break;
        case kOptLines: {
            unsigned lines = ReadNumber(t);
            if (lines >= 50) o.screen_lines = 50;
            else if (lines >= 43) o.screen_lines = 43;
            SetScreenLinesFromCount(lines);
            break;
        }
        case kOptColumns: SetScreenColumns(ReadNumber(t)); break;
        case kOptRegisters: ReadNumber(t); break;
        case kOptInitcmd: {
            RequireEquals(t);
            Keep(o.startup_command, ReadCommand(t, kMaxName));
            break;
        }
        case kOptTessaform: o.sister_product = true; break;
        case kOptLocalinfo: {
            RequireEquals(t);
            Keep(o.local_info, ReadName(t, kMaxName));
            break;
        }
        case kOptNoexports:
            if (!StartupOptionTakerTable().no_exports) FatalNear(LiteralId::TheOptionIsNotAvailable, word);
            o.no_exports = true;
            break;
        case kOptDownload:
            if (!StartupOptionTakerTable().download) FatalNear(LiteralId::TheOptionIsNotAvailable, word);
            o.download = true;
            break;
        case kOptDefersymbols: o.defer_symbols = true; break;
        case kOptNosourcecheck: o.source_check = false; break;
        case kOptContinueunexpectedbreak: o.continue_unexpected_break = true; break;
        case kOptHelp: PrintUsage(); break;
        default: {
            size_t n = static_cast<size_t>(length);
            if (n == 0 || !ScreenOption(word, n)) FatalNear(LiteralId::InvalidOption, word);
            // "Color=60": a screen option may carry a line count.
            const char *after = t.p;
            SkipBlanks(t);
            bool has_value = *t.p == '=' || *t.p == '#';
            t.p = after;
            if (has_value) ScreenOption(word, n, true, ReadNumber(t));
            break;
        }
    }
}

// A name after an introducer that the debugger takes: one of its options,
// a screen option, or "?".
bool IsDebuggerOptionName(const char *name, size_t length, const void *) {
    int n = static_cast<int>(length);
    return (length == 1 && name[0] == '?') || LookupKeyword(kStartupOptionList, name, n) != 0 ||
           LookupKeyword(kScreenOptionList, name, n) != 0;
}

size_t WordLength(const char *p) {
    size_t n = 0;
    while (p[n] != '\0' && p[n] != ' ' && p[n] != '\t') n++;
    return n;
}

// Reads options while the text has them; returns where they stopped. A
// '/' introduces an option only inside a word that is all options.
const char *ReadOptions(OptionText t) {
    bool slash_word = false;
    for (;;) {
        if (*t.p == ' ' || *t.p == '\t') slash_word = false;
        SkipBlanks(t);
        if (*t.p == '/' && !slash_word) {
            slash_word = words::SlashWordIsOptions(t.p, WordLength(t.p), IsDebuggerOptionName, nullptr);
            if (!slash_word) return t.p;
        }
        if (*t.p != '-' && !(*t.p == '/' && slash_word)) return t.p;
        if (t.p[1] == '-' || (slash_word && t.p[1] == '/')) return t.p + 2;
        t.p++;
        ReadOption(t);
    }
}

}  // namespace

StartupOptions &Options() { return g_options; }

StartupOptionTakers &StartupOptionTakerTable() {
    static StartupOptionTakers takers;
    return takers;
}

void ProcessCommandLine(int argc, char **argv) {
    StartupOptions &o = g_options;
    o.dynamic_memory = 512000;
    o.symbols = o.mouse = true;
    g_setup_chosen = false;
    ResetHostScreen();

    char env[512];
    const char *qz = std::getenv("QZ");
    if (qz != nullptr) {
        std::snprintf(env, sizeof env, "%s", qz);
        const char *stop = ReadOptions({env});
        while (*stop == ' ' || *stop == '\t') stop++;
        if (*stop != '\0') FatalNear(LiteralId::SyntaxErrorInQZEnvironmentVariable, stop);
    }

    // Each option is one argument word (its value may follow as the next
    // word after a lone "="); the first word that is no option ends them.
    int i = 1;
    for (; i < argc; i++) {
        std::string word = argv[i];
        if (word == "--") {
            i++;
            break;
        }
        // The usage a Linux user asks for (not the end of the options).
        if (word == "--help") PrintUsage();
        if (!words::StartsOption(word.c_str(), word.size(), IsDebuggerOptionName, nullptr)) break;
        while (i + 1 < argc && !word.empty() && (word.back() == '=' || word.back() == '#')) word += argv[++i];
        const char *rest = ReadOptions({word.c_str()});
        while (*rest == ' ' || *rest == '\t') rest++;
        if (*rest != '\0') FatalNear(LiteralId::UnableToRecognizeCommandLineOption, rest);
    }
    if (i < argc && argv[i][0] == ':') {
        Keep(o.symbol_file, argv[i] + 1);
        i++;
    }
    o.program_argc = argc - i;
    o.program_argv = argv + i;

    if (o.trap_text == nullptr) Keep(o.trap_text, "trelm");
    if (!g_setup_chosen) Keep(o.setup_file, "");
    SetPreallocateAmount(o.dynamic_memory);
    ChooseScreen();
}
