// The main command table and the dispatcher.
#include "dravik/h/commands.h"

#include <cstring>
#include <string>

#include "dravik/h/errors.h"
#include "dravik/h/engine_state.h"
#include "dravik/h/input.h"
#include "dravik/h/literals.h"
#include "dravik/h/scanner.h"
#include "dravik/h/startup.h"
#include "dravik/h/ui_services.h"

namespace {

const char *g_command_start = "";
bool g_implicit = false;
unsigned g_current_slot = 0;

void NotAvailable() {
    ReportError(0, LiteralId::TheCommandIsNotAvailable, GetCommandName(g_current_slot));
}

}  // namespace

// The rest of the line is a comment, ';' included; in a command list joined
// across lines it ends where its physical line ended.
void RemarkCommand() {
    const char *p = ScanPos();
    while (*p != '\0' && *p != '\r') p++;
    SetScanPos(p);
}

void QuitCommand() {
    RequireEndOfCommand();
    QuitDebugger();
}

namespace {

// Slot 0 answers a word that is no command; the wiring table fills the rest.
CommandHandler g_handlers[kCommandSlots] = {UnknownCommand};

// The commands that reach the user's files or a shell: a command run for
// the debugged program (its "!EXECUTE " lines and what they leave behind)
// may not run them.
bool ReachesFilesOrShell(unsigned slot) {
    switch (slot) {
    case kCmdInvoke: case kCmdLog: case kCmdConfigfile: case kCmdCapture: case kCmdNew: case kCmdSystem: return true;
    default: return false;
    }
}

// Skips the command, brace groups whole, and writes the refusal to the log.
void RefuseForProgram() {
    const char *start = g_command_start;
    while (!AtEndOfCommand()) {
        if (CurrentToken() == kTokLeftBrace) {
            const char *group;
            size_t length;
            ScanBraceGroup(&group, &length);
        } else {
            ScanToken();
        }
    }
    std::string command(start, static_cast<size_t>(ScanPos() - start));
    while (!command.empty() && (command.back() == ' ' || command.back() == '\t')) command.pop_back();
    char text[700];
    FormatString(text, sizeof text, Literal(LiteralId::RefusedTheProgramsRequestToRun), command.c_str());
    Ui().WriteLogLine(text);
}

void RunSlot(unsigned slot) {
    if (ReachesFilesOrShell(slot) && InputFromProgram()) {
        RefuseForProgram();
        return;
    }
    g_current_slot = slot;
    CommandHandler h = slot < kCommandSlots ? g_handlers[slot] : nullptr;
    (h != nullptr ? h : NotAvailable)();
}

}  // namespace

void SetCommandHandler(unsigned slot, CommandHandler handler) {
    if (slot < kCommandSlots) g_handlers[slot] = handler;
}

CommandHandler GetCommandHandler(unsigned slot) {
    return slot < kCommandSlots ? g_handlers[slot] : nullptr;
}

const char *CommandStart() { return g_command_start; }
void SetImplicitInvoke(bool on) { g_implicit = on; }
bool ImplicitInvoke() { return g_implicit; }

const char *GetCommandName(unsigned n) {
    static char name[16];
    GetKeywordName(kMainCommandList, n, name);
    return name;
}

void UnknownCommand() {
    if (CurrentTokenText().length == 0) ScanToken();
    ReportError(0, LiteralId::IsNotAValidCommand, CurrentTokenText());
}

void DoCommand() {
    CheckUserInterrupt();
    g_command_start = ScanPos();
    unsigned slot = 0;
    switch (CurrentToken()) {
        case kTokLess: slot = kCmdInvoke; break;
        case kTokGreater: slot = kCmdLog; break;
        case kTokStar: slot = kCmdRemark; break;
        case kTokSlash: slot = kCmdDo; break;
        case kTokBang: slot = kCmdSystem; break;
        case kTokQuestion: slot = kCmdPrint; break;
        case kTokTilde: slot = kCmdThread; break;
        case kTokSemicolon:
            ScanToken();
            CommandPendingState() = 0;
            return;
        default: {
            slot = ScanKeyword(kMainCommandList);
            if (slot == 0 && g_implicit) {
                // An unknown word names a command file: INvoke takes the line.
                RunSlot(kCmdInvoke);
                CommandPendingState() = 0;
                return;
            }
            RunSlot(slot);
            CommandPendingState() = 0;
            return;
        }
    }
    ScanToken();
    RunSlot(slot);
    CommandPendingState() = 0;
}
