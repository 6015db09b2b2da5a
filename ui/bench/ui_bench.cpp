// ui-bench: bytes written and CPU time per frame of the character-mode
// screen (refresh of the virtual screens plus the changed-cell presenter),
// for a full repaint and for a one-line change, at 80x25 and 200x60.
// Run by hand: build-*/bench/ui-bench
#include <cstdio>
#include <ctime>

#include "platform/terminal/term_output.h"
#include "platform/terminal/term_port.h"
#include "ui/ui_host.h"
#include "ui/ui_screen.h"

namespace {

size_t g_bytes = 0;
TermPort g_port = {nullptr, [](void*, uint8_t*, int, int) { return 0; },
                   [](void*, const uint8_t*, size_t n) {
                       g_bytes += n;
                       return true;
                   },
                   nullptr, [](void*, bool) {}};
int g_rows, g_cols;

double CpuNow() {
    timespec ts;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

// Every cell changes. Mixed: a new colour in every cell (the worst case for
// the colour changes); plain: one colour per row, as source text shows.
void FillWindow(UIVScreen* vs, int seed, bool mixed) {
    for (int r = 0; r < vs->area.height; ++r)
        for (int c = 0; c < vs->area.width; ++c) {
            uint8_t attr = mixed ? uint8_t(0x10 + ((r + seed) % 7) * 0x10 + (c % 15)) : uint8_t(0x17 + (seed & 1) * 0x10);
            UIVScreenPutCell(vs, r, c, attr, uint8_t(0x21 + (r * 7 + c + seed) % 200));
        }
}

double g_cpu;
double g_bytes_per_frame;

template <typename Step>
void Measure(int frames, Step step) {
    g_bytes = 0;
    double t0 = CpuNow();
    for (int i = 0; i < frames; ++i) {
        step(i);
        UIFlushScreen();
        UIHostPresent();
    }
    g_cpu = (CpuNow() - t0) / frames * 1e6;
    g_bytes_per_frame = double(g_bytes) / frames;
}

void Run(int rows, int cols) {
    g_rows = rows;
    g_cols = cols;
    *uiData = UIData{};
    uiData->height = uint8_t(rows);
    uiData->width = uint8_t(cols);
    g_port.size = [](void*, int* r, int* c) {
        *r = g_rows;
        *c = g_cols;
        return true;
    };
    UIHostSetPort(&g_port);
    UIHostSetColour(3);
    UIHostInit();
    uiData->flags_b |= UIFlagNoZoom;
    UIHostEnterDebuggerScreen();
    UIVScreen vs{};
    vs.area = UIArea{1, 1, uint8_t(rows - 2), uint8_t(cols - 2)};
    UIVScreenOpen(&vs);
    FillWindow(&vs, 0, false);
    UIFlushScreen();
    UIHostPresent();
    const int frames = 2000;
    std::printf("%dx%d (%d cells), per frame:\n", cols, rows, rows * cols);
    Measure(frames, [&](int i) { FillWindow(&vs, i + 1, false); });
    std::printf("  full repaint, one colour per row   %8.0f bytes %8.1f us CPU\n", g_bytes_per_frame, g_cpu);
    Measure(frames, [&](int i) { FillWindow(&vs, i + 1, true); });
    std::printf("  full repaint, a colour per cell    %8.0f bytes %8.1f us CPU\n", g_bytes_per_frame, g_cpu);
    char line[256];
    Measure(frames, [&](int i) {
        std::snprintf(line, sizeof line, "step %6d: eax=%08X ebx=%08X", i, i * 7919, i * 104729);
        UIVScreenText(&vs, 5, 2, 0x1E, line, cols - 6);
    });
    std::printf("  one line changed                   %8.0f bytes %8.1f us CPU\n", g_bytes_per_frame, g_cpu);
    Measure(frames, [&](int) {});
    std::printf("  nothing changed                    %8.0f bytes %8.2f us CPU\n", g_bytes_per_frame, g_cpu);
    UIVScreenClose(&vs);
    UIHostFini();
    UIHostLeaveDebuggerScreen();
}

}  // namespace

int main() {
    Run(25, 80);
    Run(60, 200);
    return 0;
}
