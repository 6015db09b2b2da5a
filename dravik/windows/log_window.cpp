// The Log window: the lines the engine logs, the latest at the bottom. A
// text with line feeds is several lines.
#include <algorithm>
#include <cstring>

#include "dravik/windows/log_buffer.h"
#include "dravik/windows/windows.h"
#include "gui/gui_events.h"
#include "gui/gui_paint.h"
#include "gui/gui_scale.h"
#include "gui/gui_window_list.h"

namespace {

GUIWindow *g_log = nullptr;
// Rows of the screen area under the Log window (the command window's).
constexpr int kRowsBelowLog = 4;
// How many lines the view stands above the latest line (0: the latest shows).
size_t g_back = 0;

// The first line in view: the window's rows end g_back lines above the end.
size_t FirstLineShown(int rows) {
    size_t end = LogLineCount() - std::min(g_back, LogLineCount());
    return end > static_cast<size_t>(rows) ? end - static_cast<size_t>(rows) : 0;
}

bool LogEvent(GUIWindow *w, int event, void *) {
    if (event == GUIEventCreated) return true;
    if (event == GUIEventDestroyed) {
        g_log = nullptr;
        return true;
    }
    if (event != GUIEventPaint) return false;
    int rows = w->use.height;
    size_t first = FirstLineShown(rows);
    for (size_t i = first; i < LogLineCount() && i < first + static_cast<size_t>(rows); ++i) {
        LogLine line = LogLineAt(i);
        GUIDrawText(w, line.text, static_cast<int>(std::strlen(line.text)), static_cast<int>(i - first), 0, line.colour);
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
    LogText(text);
    // A new line brings the view back to the latest lines.
    g_back = 0;
    if (g_log != nullptr) GUIMarkAllDirty(g_log);
}

void ScrollLogPages(int pages) {
    if (g_log == nullptr) return;
    // A page keeps one line of the last one in view.
    size_t page = g_log->use.height > 1 ? static_cast<size_t>(g_log->use.height - 1) : 1;
    size_t most = LogLineCount() > static_cast<size_t>(g_log->use.height)
                      ? LogLineCount() - static_cast<size_t>(g_log->use.height) : 0;
    if (pages > 0) g_back = std::min(most, g_back + page * static_cast<size_t>(pages));
    else g_back = g_back > page * static_cast<size_t>(-pages) ? g_back - page * static_cast<size_t>(-pages) : 0;
    GUIMarkAllDirty(g_log);
}
