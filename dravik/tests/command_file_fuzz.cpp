// libFuzzer target: the input is a command file, read through the real
// reader, scanner, dispatcher and command loop (every command consumes its
// items, INvoke and CAPture run for real, the file may invoke itself). It
// must end in an error or not, never in a crash, an overread or a hang.
#include <cstdint>
#include <cstring>
#include <string>

#include "dravik/engine/cmdloop.h"
#include "dravik/h/commands.h"
#include "dravik/h/errors.h"
#include "dravik/h/input.h"
#include "dravik/h/literals.h"
#include "dravik/h/scanner.h"
#include "dravik/h/startup.h"
#include "dravik/h/ui_services.h"

// The few routines of other parts that these units call.
bool TrapReqRedirectOutput(const char *) { return true; }
char *ErrorWordText(uint16_t, char *buffer, size_t size) {
    if (size > 0) buffer[0] = '\0';
    return buffer;
}
void QuitDebugger() {}
void CheckUserInterrupt() {}
void StartupErrorBox(const char *) {}

namespace {

const uint8_t *g_data = nullptr;
size_t g_size = 0;
size_t g_cursor[128];
int g_open = 0;

void ConsumeItems() {
    const char *start;
    size_t length;
    while (ScanItem(CurrentToken() != kTokLeftBrace, &start, &length)) {
    }
}

void Setup() {
    UiServices ui{};
    ui.ShowErrorBox = [](const char *) {};
    ui.WriteLogLine = [](const char *) {};
    ui.ShowFileInSource = [](const char *) {};
    InstallUiServices(ui);
    InitLiterals();
    InitScanner();
    // The commands of the input stack itself, as the engine's wiring has
    // them; every other command only takes its items.
    for (unsigned slot = 1; slot < kCommandSlots; slot++) SetCommandHandler(slot, ConsumeItems);
    SetCommandHandler(kCmdInvoke, InvokeCommand);
    SetCommandHandler(kCmdRemark, RemarkCommand);
    SetCommandHandler(kCmdCapture, CaptureCommand);
    CommandFileAccess &files = CommandFileAccessTable();
    files.OpenOnPath = [](const char *, const char *, char *full, size_t size) -> int {
        if (g_open >= 128) return -1;
        std::snprintf(full, size, "/fuzz/input.dbg");
        g_cursor[g_open] = 0;
        return g_open++;
    };
    files.Read = [](int handle, void *buffer, size_t size) -> long {
        size_t &at = g_cursor[handle];
        size_t n = g_size - at < size ? g_size - at : size;
        std::memcpy(buffer, g_data + at, n);
        at += n;
        return static_cast<long>(n);
    };
    files.Close = [](int) {};
    PushInputBarrier();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static bool ready = (Setup(), true);
    (void)ready;
    g_data = data;
    g_size = size;
    g_open = 0;
    RunTypedCommand("invoke input.dbg first {second item} 3");
    std::string line(reinterpret_cast<const char *>(data), size);
    RunTypedCommand(line.c_str());
    if (InputTop() == nullptr || !(InputTop()->flags & kInputBarrier) || InputTop()->next != nullptr) __builtin_trap();
    return 0;
}
