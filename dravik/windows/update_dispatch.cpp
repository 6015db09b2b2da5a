// The update pass over the class masks.
#include "dravik/windows/update_dispatch.h"

#include <cstdio>
#include <cstdlib>

#include "dravik/h/brk_points.h"
#include "dravik/h/errors.h"
#include "dravik/h/ui_services.h"
#include "dravik/windows/key_handling.h"
#include "gui/gui_terminal.h"

namespace {

RepaintCounts g_counts{};
std::FILE *g_trace = nullptr;
std::FILE *g_row_trace = nullptr;

bool ClassReacts(const AUIWindow *w, UpdateFlags pending) {
    if (w->windowClass >= kWindowClassCount) return false;
    return (WindowUpdateMaskOf(static_cast<WindowClassId>(w->windowClass)) & pending) != 0;
}

const char *ClassNameOf(const AUIWindow *w) {
    if (w->windowClass >= kWindowClassCount) return nullptr;
    return WindowClassName(static_cast<WindowClassId>(w->windowClass));
}

std::FILE *OpenNamed(const char *variable) {
    const char *path = std::getenv(variable);
    if (path == nullptr || *path == '\0') return nullptr;
    return std::fopen(path, "a");
}

// Each window's Refresh marks what changed in it; the repaint follows in
// the library's pass.
void RefreshReacting(UpdateFlags pending) {
    ++g_counts.passes;
    if (g_trace != nullptr) std::fprintf(g_trace, "%#010x", static_cast<unsigned>(pending));
    AUIWindow *next = nullptr;
    for (AUIWindow *w = AUINextWindow(nullptr); w != nullptr; w = next) {
        next = AUINextWindow(w);
        if (!ClassReacts(w, pending)) continue;
        AUIWndRefresh(w);
        // The refresh may have closed the window.
        if (!AUIWindowValid(w)) continue;
        ++g_counts.windows;
        ++g_counts.perClass[w->windowClass];
        if (g_trace != nullptr) std::fprintf(g_trace, " %s", ClassNameOf(w));
    }
    if (g_trace != nullptr) {
        std::fputc('\n', g_trace);
        std::fflush(g_trace);
    }
}

// The rows each window painted in this pass, for the windows refreshed or
// painted.
void TraceRows(UpdateFlags pending) {
    bool any = pending != 0;
    for (AUIWindow *w = AUINextWindow(nullptr); w != nullptr && !any; w = AUINextWindow(w))
        any = w->paintedRows != 0 && ClassNameOf(w) != nullptr;
    if (!any) return;
    std::fprintf(g_row_trace, "%#010x", static_cast<unsigned>(pending));
    for (AUIWindow *w = AUINextWindow(nullptr); w != nullptr; w = AUINextWindow(w)) {
        const char *name = ClassNameOf(w);
        if (name != nullptr && (w->paintedRows != 0 || ClassReacts(w, pending)))
            std::fprintf(g_row_trace, " %s=%u", name, w->paintedRows);
    }
    std::fputc('\n', g_row_trace);
    std::fflush(g_row_trace);
}

}  // namespace

void OpenRepaintTrace() {
    if (g_trace == nullptr) g_trace = OpenNamed("DRAVIK_REPAINT_TRACE");
    if (g_row_trace == nullptr) g_row_trace = OpenNamed("DRAVIK_ROW_TRACE");
}

void RefreshClassWindows() {
    UpdateFlags pending = PendingUpdateFlags();
    // The terminal gets the whole pass at once: never a window half
    // repainted, nor one write per row.
    bool held = GUIHoldPresent(true);
    for (AUIWindow *w = AUINextWindow(nullptr); w != nullptr; w = AUINextWindow(w)) w->paintedRows = 0;
    // The menus show the keys of the bindings as they are now.
    if (pending & kUpdKeyBindings) ShowBoundKeys();
    if (pending != 0) RefreshReacting(pending);
    AUIUpdateWindows();
    for (AUIWindow *w = AUINextWindow(nullptr); w != nullptr; w = AUINextWindow(w))
        g_counts.rowsPainted += w->paintedRows;
    if (g_row_trace != nullptr) TraceRows(pending);
    GUIHoldPresent(held);
    // A break point whose condition or commands failed while the program
    // ran gets its dialog now, on the debugger's screen.
    Spawn(ShowBreakPointErrors);
}

const RepaintCounts &WindowRepaintCounts() { return g_counts; }
