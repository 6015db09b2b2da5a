// Loading the server's own trap library and carrying requests to it.
#include <cstring>
#include <string>

#include "dig/trap/trap_binding.h"
#include "dig/trap/trap_records.h"
#include "platform/module/module.h"
#include "servers/common/server.h"
#include "servers/common/server_texts.h"

namespace {

// Splits a trap text into a library name and a parameter, loads the library, binds its entries
// into s.trap and initialises it with the parameter. Requests then go straight to the bound
// request entry until unloading clears it. A failed load answers with text in the caller's buffer,
// a successful one with null.
const char *Fail(const char *text, char *error, size_t errorSize) {
    trap::copyText(text, error, errorSize);
    return error;
}

}  // namespace

std::string ServerTrapFileName(const std::string &trap_text, std::string *parameter) {
    trap::TrapTextParts parts = trap::SplitTrapText(trap_text.c_str());
    if (parameter) *parameter = parts.parameter;
    std::string name = trap_text.substr(0, parts.nameLength);
    return parts.addExtension ? name + trap::kTrapFileExtension : name;
}

const char *LoadServerTrap(ServerState &s, const char *trap_text, char *error, size_t errorSize) {
    std::string parameter;
    std::string name = ServerTrapFileName(trap_text ? trap_text : "trelm", &parameter);
    ServerTrap &t = s.trap;
    t = ServerTrap{};
    t.library = platform::LoadLibrary(name);
    if (t.library == nullptr) return Fail(Text(ServerText::UnableToLoadTrap), error, errorSize);
    if (!trap::BindTrapEntries(t.library, platform::GetProcAddress, t)) {
        // Never initialised, so never finalised either.
        platform::FreeLibrary(t.library);
        t = ServerTrap{};
        return Fail(Text(ServerText::IncorrectTrapVersion), error, errorSize);
    }
    char initError[trap::kTrapErrorSize] = {};
    t.version = t.init(parameter.c_str(), initError, s.version.remote);
    // The trap writes this buffer itself, so the last byte is forced to zero before it is read as
    // a string.
    initError[sizeof initError - 1] = '\0';
    s.version = t.version;
    if (initError[0] != '\0') return Fail(initError, error, errorSize);
    if (t.version.major != trap::kTrapMajorVersion) {
        // Init has already run here, so the full unload with fini is needed, unlike after a failed
        // binding.
        UnloadServerTrap(s);
        return Fail(Text(ServerText::IncorrectTrapVersion), error, errorSize);
    }
    InstallRunWatch(s);
    return nullptr;
}

void UnloadServerTrap(ServerState &s) {
    ServerTrap &t = s.trap;
    // Cleared first, so a request made while fini runs gets kLinkFailed instead of entering a
    // closing trap.
    t.request = nullptr;
    t.inputHook = nullptr;
    // fini is code inside the library, so it must run before the library is freed.
    if (t.fini) t.fini();
    if (t.library) platform::FreeLibrary(t.library);
    t = ServerTrap{};
}

uint16_t ServerTrapRequest(ServerState &s, uint16_t inCount, const TrapMessagePiece *in, uint16_t outCount,
                           const TrapMessagePiece *out) {
    if (s.trap.request == nullptr) return trap::kLinkFailed;
    return s.trap.request(inCount, in, outCount, out);
}
