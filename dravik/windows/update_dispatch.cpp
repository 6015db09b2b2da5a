// The update pass over the class masks.
#include "dravik/windows/update_dispatch.h"

#include <cstdio>
#include <cstdlib>

#include "dravik/h/brk_points.h"
#include "dravik/h/errors.h"
#include "dravik/h/ui_services.h"

namespace {

RepaintCounts g_counts{};
std::FILE *g_trace = nullptr;

bool ClassReacts(const AUIWindow *w, UpdateFlags pending) {
    if (w->windowClass >= kWindowClassCount) return false;
    return (WindowUpdateMaskOf(static_cast<WindowClassId>(w->windowClass)) & pending) != 0;
}

}  // namespace

void OpenRepaintTrace() {
    const char *path = std::getenv("DRAVIK_REPAINT_TRACE");
    if (path == nullptr || *path == '\0' || g_trace != nullptr) return;
    g_trace = std::fopen(path, "a");
}

void RefreshClassWindows() {
    UpdateFlags pending = PendingUpdateFlags();
    if (pending != 0) {
        ++g_counts.passes;
        if (g_trace != nullptr) std::fprintf(g_trace, "%#010x", static_cast<unsigned>(pending));
        AUIWindow *next = nullptr;
        for (AUIWindow *w = AUINextWindow(nullptr); w != nullptr; w = next) {
            next = AUINextWindow(w);
            if (!ClassReacts(w, pending)) continue;
            w->info->refresh(w);
            // The refresh may have closed the window.
            if (!AUIWindowValid(w)) continue;
            AUIWndDirty(w);
            ++g_counts.windows;
            ++g_counts.perClass[w->windowClass];
            if (g_trace != nullptr)
                std::fprintf(g_trace, " %s", WindowClassName(static_cast<WindowClassId>(w->windowClass)));
        }
        if (g_trace != nullptr) {
            std::fputc('\n', g_trace);
            std::fflush(g_trace);
        }
    }
    AUIUpdateWindows();
    // A break point whose condition or commands failed while the program
    // ran gets its dialog now, on the debugger's screen.
    Spawn(ShowBreakPointErrors);
}

const RepaintCounts &WindowRepaintCounts() { return g_counts; }
