// The SYstem command and the redirection of the program's input and output.
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "dravik/h/commands.h"
#include "dravik/engine/system_command.h"
#include "dravik/h/errors.h"
#include "dravik/h/file_layer.h"
#include "dravik/h/keywords.h"
#include "dravik/h/scanner.h"
#include "dravik/h/startup.h"
#include "dravik/h/trap_requests.h"
#include "dravik/h/trap_service_calls.h"
#include "dravik/h/ui_services.h"

namespace {

// Runs the text through the shell, as one argument of sh -c (the text is
// the user's command: running it is the job). 0 on success, otherwise the
// error word of what went wrong.
uint16_t RunLocally(const std::string &text) {
    std::fflush(nullptr);  // what the debugger wrote comes before the command's output
    pid_t pid = fork();
    if (pid < 0) return RecordSystemError(DosErrorFromErrno(errno), kFileLocal);
    if (pid == 0) {
        execl("/bin/sh", "sh", "-c", text.c_str(), static_cast<char *>(nullptr));
        _exit(127);
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return RecordSystemError(DosErrorFromErrno(errno), kFileLocal);
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return 0;
    // A failing command has no system error code: its exit status (or
    // signal) is shown as "error #n".
    uint32_t code = WIFEXITED(status) ? WEXITSTATUS(status) : 128u + static_cast<uint32_t>(WTERMSIG(status));
    return RecordSystemError(0x10000u | code, kFileLocal);
}

}  // namespace

void SystemCommand() {
    int where = 0;
    // "system /usr/bin/make": a slash that begins no option word begins the
    // command.
    while (SlashStartsOptions(kSystemWhereList)) {
        ScanToken();
        unsigned n = ScanKeyword(kSystemWhereList);
        if (n == 0) {
            ReportError(kErrLocation, LiteralId::MissingOrInvalidOption, GetCommandName(kCmdSystem));
            return;
        }
        where = n == kWhereRemote ? 1 : -1;
    }
    const char *start;
    size_t length;
    ScanItem(false, &start, &length);
    RequireEndOfCommand();
    RunSystemCommand(start != nullptr ? start : "", length, where);
}

void RunSystemCommand(const char *text, size_t length, int where) {
    std::string command(text, length);
    Ui().BeginOutsideCommand();
    uint16_t error = 0;
    if (where == 1 || (where == 0 && Options().remote_files)) {
        error = RemoteRunCommand(0, command.c_str());
    } else {
        TrapSuspend();
        error = RunLocally(command);
        TrapResume();
    }
    Ui().EndOutsideCommand(error == 0);
    if (error != 0) ReportError(0, LiteralId::SystemCommandFailed, ErrorWord{error});
}

void RedirectProgramInput() {
    const char *start;
    size_t length;
    ScanItem(true, &start, &length);
    RequireEndOfCommand();
    std::string name(start != nullptr ? start : "", length);
    if (TrapReqRedirectInput(name.c_str())) return;
    if (name.empty()) ReportError(0, LiteralId::UnableToRestoreProgramsStandardInput);
    else ReportError(0, LiteralId::CannotOpenFile, name.c_str());
}

void RedirectProgramOutput() {
    const char *start;
    size_t length;
    ScanItem(true, &start, &length);
    RequireEndOfCommand();
    std::string name(start != nullptr ? start : "", length);
    if (TrapReqRedirectOutput(name.c_str())) return;
    if (name.empty()) ReportError(0, LiteralId::UnableToRestoreProgramsStandardOutput);
    else ReportError(0, LiteralId::CannotOpenFile, name.c_str());
}
