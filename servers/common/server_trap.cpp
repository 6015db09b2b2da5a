// Loading the server's own trap library and carrying requests to it.
#include <cstring>
#include <string>

#include "dig/trap/trap_records.h"
#include "platform/module/module.h"
#include "servers/common/server.h"
#include "servers/common/server_texts.h"

namespace {

const char *Fail(const char *text, char *error, size_t errorSize) {
    trap::copyText(text, error, errorSize);
    return error;
}

void Bind(ServerTrap &t) {
    auto entry = [&](unsigned ordinal) -> void * {
        for (const auto &name : trap::kTrapEntryNames)
            if (name.ordinal == ordinal) return platform::GetProcAddress(t.library, name.symbol);
        return nullptr;
    };
    t.init = reinterpret_cast<TrapInitEntryFn>(entry(2));
    t.fini = reinterpret_cast<TrapFiniEntryFn>(entry(3));
    t.request = reinterpret_cast<TrapRequestEntryFn>(entry(4));
    t.inputHook = reinterpret_cast<TrapInputHookEntryFn>(entry(5));
    t.inputWindow = reinterpret_cast<TrapInputWindowEntryFn>(entry(6));
    t.afterRequest = reinterpret_cast<TrapAfterRequestEntryFn>(entry(7));
    t.spare8 = reinterpret_cast<TrapSpareEntryFn>(entry(8));
    t.spare12 = reinterpret_cast<TrapSpareEntryFn>(entry(12));
    t.spare13 = reinterpret_cast<TrapSpareEntryFn>(entry(13));
}

bool Complete(const ServerTrap &t) {
    return t.init && t.fini && t.request && t.inputHook && t.spare8 && t.spare12 && t.spare13;
}

}  // namespace

std::string ServerTrapFileName(const std::string &spec, std::string *parameter) {
    size_t semicolon = spec.find(';');
    std::string name = spec.substr(0, semicolon);
    if (parameter) *parameter = semicolon == std::string::npos ? "" : spec.substr(semicolon + 1);
    bool extension = false;
    for (char c : name) {
        if (c == '.') extension = true;
        if (c == '/' || c == ':' || c == '\\') extension = false;
    }
    return extension ? name : name + ".so";
}

const char *LoadServerTrap(ServerState &s, const char *spec, char *error, size_t errorSize) {
    std::string parameter;
    std::string name = ServerTrapFileName(spec ? spec : "trelm", &parameter);
    ServerTrap &t = s.trap;
    t = ServerTrap{};
    t.library = platform::LoadLibrary(name);
    if (t.library == nullptr) return Fail(Text(ServerText::UnableToLoadTrap), error, errorSize);
    Bind(t);
    if (!Complete(t)) {
        // Never initialised, so never finalised either.
        platform::FreeLibrary(t.library);
        t = ServerTrap{};
        return Fail(Text(ServerText::IncorrectTrapVersion), error, errorSize);
    }
    char initError[trap::kTrapErrorSize] = {};
    t.version = t.init(parameter.c_str(), initError, s.version.remote);
    initError[sizeof initError - 1] = '\0';
    s.version = t.version;
    if (initError[0] != '\0') return Fail(initError, error, errorSize);
    if (t.version.major != trap::kTrapMajorVersion) {
        UnloadServerTrap(s);
        return Fail(Text(ServerText::IncorrectTrapVersion), error, errorSize);
    }
    return nullptr;
}

void UnloadServerTrap(ServerState &s) {
    ServerTrap &t = s.trap;
    t.request = nullptr;
    t.inputHook = nullptr;
    if (t.fini) t.fini();
    if (t.library) platform::FreeLibrary(t.library);
    t = ServerTrap{};
}

uint16_t ServerTrapRequest(ServerState &s, uint16_t inCount, const TrapMessagePiece *in, uint16_t outCount,
                           const TrapMessagePiece *out) {
    if (s.trap.request == nullptr) return trap::kLinkFailed;
    return s.trap.request(inCount, in, outCount, out);
}
