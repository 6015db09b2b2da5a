// help-demo: the help viewer on the terminal for the screen tests. F1 shows
// the help files' contents topic (or --topic); every page event the viewer
// hands its hook is logged, one per line, then "result N" when the viewer
// ends. The log starts with "ready". "q" or the end event (577) ends it.
//
//   help-demo [--events FILE] [--topic NAME] HELPFILE...
#include <cstdio>
#include <cstring>
#include <vector>

#include "ui/help_file.h"
#include "ui/help_viewer.h"
#include "ui/ui_events.h"
#include "ui/ui_host.h"
#include "ui/ui_screen.h"

namespace {

FILE* g_log = nullptr;

void Log(const char* text) {
    if (!g_log) return;
    std::fprintf(g_log, "%s\n", text);
    std::fflush(g_log);
}

int LogEvent(int e) {
    char line[32];
    std::snprintf(line, sizeof line, "%d", e);
    Log(line);
    return e;
}

constexpr uint16_t kKeys[] = {0, UIEventF1, 'q', 0};

}  // namespace

int main(int argc, char** argv) {
    const char* topic = nullptr;
    std::vector<const char*> files;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--events") && i + 1 < argc) g_log = std::fopen(argv[++i], "w");
        else if (!std::strcmp(argv[i], "--topic") && i + 1 < argc) topic = argv[++i];
        else if (argv[i][0] == '-') {
            std::fprintf(stderr, "usage: help-demo [--events FILE] [--topic NAME] HELPFILE...\n");
            return 2;
        } else files.push_back(argv[i]);
    }
    files.push_back(nullptr);
    UIHostSetColour(3);
    UIHostEnterDebuggerScreen();
    UIHostInit();
    UIHostMouseOn(1);
    UIPushEventList(kKeys);
    UIFlushScreen();
    UIHostPresent();
    Log("ready");
    for (;;) {
        int e = UIGetEvent(nullptr);
        if (e == UIEventShutdown || e == 'q') break;
        if (e != UIEventF1) continue;
        HelpInit(files.data(), nullptr);
        int result = HelpShowTopic(topic, LogEvent, 1);
        HelpFini();
        UIFlushScreen();
        UIHostPresent();
        char line[32];
        std::snprintf(line, sizeof line, "result %d", result);
        Log(line);
    }
    UIPopEventList();
    UIHostFini();
    UIHostLeaveDebuggerScreen();
    if (g_log) std::fclose(g_log);
    return 0;
}
