// The loaded message table: one heap copy per message id, loaded once at
// start-up through the user interface's string loader.
#include "dravik/h/literals.h"

#include "dravik/h/memory.h"
#include "dravik/h/ui_services.h"

namespace {

constexpr unsigned kMessageCount = kLastMessageId - kFirstMessageId + 1;
char *g_texts[kMessageCount];
bool g_loaded = false;

}  // namespace

void InitLiterals() {
    if (g_loaded) return;
    for (unsigned i = 0; i < kMessageCount; i++) g_texts[i] = LoadLiteral(static_cast<uint16_t>(kFirstMessageId + i));
    g_loaded = true;
}

void FiniLiterals() {
    if (!g_loaded) return;
    for (unsigned i = kMessageCount; i-- > 0;) {
        MemFree(g_texts[i]);
        g_texts[i] = nullptr;
    }
    g_loaded = false;
}

const char *Literal(uint16_t id) {
    if (id < kFirstMessageId || id > kLastMessageId) return "";
    const char *text = g_texts[id - kFirstMessageId];
    return text != nullptr ? text : "";
}

const char *Literal(LiteralId id) { return Literal(static_cast<uint16_t>(id)); }
