// The entry table of trelm.so: one exported C symbol per ordinal, all bound
// to one session. No exception crosses an entry.
#include <cstring>
#include <memory>
#include <string>

#include "dig/text_copy.h"
#include "dig/trap/trap_entries.h"
#include "platform/trelm/trap_session.h"

namespace {

// Null until TrapOrdinal2 has accepted its parameter, and again after TrapOrdinal3; a request in
// that state gets kLinkFailed.
std::unique_ptr<trelm::TrapSession> g_session;
TrapInputHookRoutine g_input_hook = nullptr;
// Kept outside the session so that a watch set before init is not lost: TrapOrdinal2 hands it to
// the new session, TrapOrdinal12 to a live one.
TrapRunWatchRoutine g_run_watch = nullptr;

void CopyError(const std::string &text, char *error256) {
    text::CopyText(text, error256, trap::kTrapErrorSize);
}

}  // namespace

extern "C" {

// The version is returned on failure too; the caller knows a failure by the text in error256,
// which is therefore emptied first.
__attribute__((visibility("default"))) TrapVersion TrapOrdinal2(const char *parameter, char *error256, uint16_t remote) {
    (void)remote;
    TrapVersion v{trap::kTrapMajorVersion, trap::kTrapMinorVersion, 0};
    if (error256 != nullptr) error256[0] = 0;
    try {
        trelm::TrapSettings settings;
        std::string error;
        if (!trelm::ParseTrapParameter(parameter ? parameter : "", settings, error)) {
            CopyError(error, error256);
            return v;
        }
        // On a second call the new session is built first, then the assignment destroys the old
        // one, whose destructor kills its program.
        g_session = std::make_unique<trelm::TrapSession>(settings);
        g_session->inferior().SetRunWatch(g_run_watch);
    } catch (...) {
        CopyError("Out of memory", error256);
    }
    return v;
}

// Destroying the session kills the program and closes the files the peer left open.
__attribute__((visibility("default"))) void TrapOrdinal3(void) { g_session.reset(); }

__attribute__((visibility("default"))) uint16_t TrapOrdinal4(uint16_t inCount, const TrapMessagePiece *in,
                                                             uint16_t outCount, const TrapMessagePiece *out) {
    // Differs from the 0 below, which means that the session exists but gave no reply.
    if (!g_session) return trap::kLinkFailed;
    try {
        return g_session->Request(inCount, in, outCount, out);
    } catch (...) {
        return 0;
    }
}

__attribute__((visibility("default"))) void TrapOrdinal5(TrapInputHookRoutine hook) { g_input_hook = hook; }
__attribute__((visibility("default"))) void TrapOrdinal6(uint16_t window) { (void)window; }
__attribute__((visibility("default"))) uint16_t TrapOrdinal7(void) { return 0; }
__attribute__((visibility("default"))) void TrapOrdinal8(void) {}
__attribute__((visibility("default"))) void TrapOrdinal12(TrapRunWatchRoutine watch) {
    g_run_watch = watch;
    if (g_session) g_session->inferior().SetRunWatch(watch);
}
__attribute__((visibility("default"))) void TrapOrdinal13(void) {}

}  // extern "C"
