// The Log window: the lines the engine logs, the latest at the bottom. A
// text with line feeds is several lines.
#include <cstring>
#include <string>
#include <vector>

#include "dravik/windows/windows.h"
#include "gui/gui_events.h"
#include "gui/gui_paint.h"
#include "gui/gui_scale.h"
#include "gui/gui_window_list.h"

namespace {

GUIWindow *g_log = nullptr;
// Lines logged before the window opens are kept for it.
std::vector<std::string> g_lines;
// The oldest lines go once the log holds this many.
constexpr size_t kMaxLogLines = 2000;
// Rows of the screen area under the Log window (the command window's).
constexpr int kRowsBelowLog = 4;

bool LogEvent(GUIWindow *w, int event, void *) {
    if (event == GUIEventCreated) return true;
    if (event == GUIEventDestroyed) {
        g_log = nullptr;
        return true;
    }
    if (event != GUIEventPaint) return false;
    int rows = w->use.height;
    size_t first = g_lines.size() > static_cast<size_t>(rows) ? g_lines.size() - static_cast<size_t>(rows) : 0;
    for (size_t i = first; i < g_lines.size(); ++i) {
        const std::string &line = g_lines[i];
        GUIDrawText(w, line.c_str(), static_cast<int>(line.size()), static_cast<int>(i - first), 0, kColourText);
    }
    return true;
}

}  // namespace

void OpenLogWindow() {
    if (g_log != nullptr) return;
    g_log = OpenChildWindow("Log", 0, MainWindowRows() - kRowsBelowLog,
                            GUIStyleFramed | GUIStyleSystemMenu | GUIStyleMaximise | GUIStyleMinimise | GUIStyleResize,
                            LogEvent);
}

void AppendLogText(const char *text) {
    for (const char *p = text;;) {
        const char *nl = std::strchr(p, '\n');
        size_t n = nl != nullptr ? static_cast<size_t>(nl - p) : std::strlen(p);
        g_lines.emplace_back(p, n);
        if (nl == nullptr) break;
        p = nl + 1;
    }
    if (g_lines.size() > kMaxLogLines) g_lines.erase(g_lines.begin(), g_lines.end() - kMaxLogLines);
    if (g_log != nullptr) GUIMarkAllDirty(g_log);
}
