// Loading, connecting and unloading the trap library.
#include <strings.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "dig/text_copy.h"
#include "dig/trap/trap_records.h"
#include "dravik/h/literals.h"
#include "dravik/h/startup.h"
#include "dravik/h/trap_link.h"
#include "dravik/h/trap_requests.h"
#include "dravik/h/trap_service_calls.h"
#include "dravik/h/ui_services.h"
#include "platform/module/module.h"

namespace {

// Starts, connects and stops the one link that the debugger has to its trap, and keeps its state
// here for everyone who calls TrapLink(). StartTrapOrError fills the entries from the built-in
// trap or from a library, then sends Connect, and looks up services after Connect came back
// without an error text. StopTrap goes the other way: Disconnect while the entries still exist,
// then unload, then drop the machine-data cache and the service ids, so that the next start asks
// for them afresh.
TrapLinkState g_link;

void ClearEntries(TrapLinkState &link) {
    link.entries = TrapEntries{};
}

const char *PutError(char *errorBuffer, const char *text) {
    trap::copyText(text, errorBuffer, trap::kTrapErrorSize);
    return errorBuffer;
}

// Needs a bound request entry and room for kTrapErrorSize bytes in errorText. The whole zeroed
// reply is decoded, whatever length came back, so missing bytes read as zero. The size word
// becomes the limit by which later memory and file transfers are cut into parts.
void SendConnect(char *errorText) {
    uint8_t request[4];
    bytes::ByteWriter w(request, sizeof request);
    trap::ConnectRequest{}.write(w);
    // The size word and the error text, in two out-pieces side by side; a
    // trap that writes no text leaves it empty.
    uint8_t reply[2 + trap::kTrapErrorSize] = {};
    TrapMessagePiece in{request, sizeof request};
    TrapMessagePiece out[2] = {{reply, 2}, {reply + 2, static_cast<uint16_t>(trap::kTrapErrorSize)}};
    TrapSendPieces(1, 2, &in, out);
    trap::ConnectReply answer;
    trap::readRecord(reply, sizeof reply, answer);
    trap::copyText(answer.error.text, errorText, trap::kTrapErrorSize);  // the trap's text may lack its NUL
    g_link.maxMessage = answer.maxMessage;
}

}  // namespace

TrapLinkState &TrapLink() { return g_link; }

void SplitTrapText(const char *trapText, char *name, size_t nameSize, const char **parameter) {
    trap::TrapTextParts parts = trap::SplitTrapText(trapText);
    *parameter = parts.parameter;
    // Room is kept for the extension when one is added.
    text::CopyText(trapText, parts.nameLength, name,
                   nameSize - (parts.addExtension ? sizeof trap::kTrapFileExtension - 1 : 0));
    if (parts.addExtension) std::strcat(name, trap::kTrapFileExtension);
}

const char *LoadTrapLibrary(const char *trapText, char *errorBuffer, TrapVersion *version) {
    char name[256];
    const char *parameter;
    SplitTrapText(trapText, name, sizeof name, &parameter);

    g_link.library = platform::LoadLibrary(name);
    if (g_link.library == nullptr) {
        std::snprintf(errorBuffer, trap::kTrapErrorSize, Literal(LiteralId::CannotLoadTrapFile), name);
        return errorBuffer;
    }
    // Placed before binding so that a failed bind can return at once; after a success SendConnect
    // writes over it.
    PutError(errorBuffer, Literal(LiteralId::IncorrectTrapFileVersion));
    if (!trap::BindTrapEntries(g_link.library, platform::GetProcAddress, g_link.entries)) return errorBuffer;

    char initError[trap::kTrapErrorSize];
    initError[0] = '\0';
    *version = g_link.entries.init(parameter, initError, 0);
    // A trap may fill the buffer to its last byte, so the end is forced before the text is read.
    initError[sizeof initError - 1] = '\0';
    if (initError[0] != '\0') return PutError(errorBuffer, initError);
    if (version->major != trap::kTrapMajorVersion) {
        UnloadTrapLibrary();
        return PutError(errorBuffer, Literal(LiteralId::IncorrectTrapFileVersion));
    }
    g_link.version = *version;
    return nullptr;
}

// The fini entry is saved first, then request and input hook are cleared, so nothing is sent while
// the trap shuts down. The library goes last because fini is code inside it. A second call finds
// null entries and a null library and does nothing.
void UnloadTrapLibrary() {
    TrapFiniEntryFn fini = g_link.entries.fini;
    g_link.entries.request = nullptr;
    g_link.entries.inputHook = nullptr;
    if (fini != nullptr) fini();
    ClearEntries(g_link);
    if (g_link.library != nullptr) platform::FreeLibrary(g_link.library);
    g_link.library = nullptr;
    g_link.builtin = false;
}

const char *StartTrapOrError(const char *trapText, char *errorBuffer) {
    g_link.failureHook = TrapLinkBroken;
    g_link.startupFailed = false;
    g_link.loadFlags = 0;
    const char *error = nullptr;
    if (strcasecmp(trapText, kBuiltinTrapName) == 0) {
        BuiltinTrapInit(&g_link.version);
    } else {
        error = LoadTrapLibrary(trapText, errorBuffer, &g_link.version);
    }
    TrapInputWindowNone();
    if (error != nullptr) {
        g_link.startupFailed = true;
        return error;
    }
    SendConnect(errorBuffer);
    // An empty text is the sign of success; the lookup of services below sends requests and so
    // needs an accepted connection.
    if (errorBuffer[0] != '\0') {
        UnloadTrapLibrary();
        g_link.startupFailed = true;
        return errorBuffer;
    }
    InitTrapServices();
    g_link.remote = g_link.version.remote != 0;
    return nullptr;
}

void StartTrap(const char *trapText) {
    char errorBuffer[trap::kTrapErrorSize];
    const char *error = StartTrapOrError(trapText, errorBuffer);
    if (error != nullptr) Ui().FatalStartupError(error);
}

void StopTrap() {
    if (g_link.entries.request != nullptr) {
        uint8_t code = static_cast<uint8_t>(trap::TrapRequestCode::TrapReqDisconnect);
        TrapSend(1, 0, &code, nullptr);
    }
    UnloadTrapLibrary();
    FreeMachineDataCache();
    ResetTrapServices();
}

bool ReconnectTrap(const char *trapText) {
    StopTrap();
    StartTrap(trapText);
    return !g_link.startupFailed;
}

void TrapInputWindowNone() {
    if (g_link.entries.inputWindow != nullptr) g_link.entries.inputWindow(0);
}

void TrapSetInputHook(TrapInputHookRoutine hook) {
    if (g_link.entries.inputHook != nullptr) g_link.entries.inputHook(hook);
}

void TrapLinkBroken() {
    // Unloading first clears the request entry, so nothing more goes out over the broken link
    // while the error is shown.
    UnloadTrapLibrary();
    Ui().FatalStartupError(Literal(LiteralId::TheRemoteDebuggingLinkHasBeen));
    std::exit(1);  // the fatal error does not return; this keeps the promise if it did
}
