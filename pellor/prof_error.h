// The profiler's error reporting: one formatter for its messages, a box once
// the GUI runs (standard output before), and one fatal path.
#pragma once

#include <cstdarg>
#include <cstddef>

inline constexpr size_t kProfMessageLimit = 200;

// Formats into buf (at least kProfMessageLimit + 1 bytes): "%%" is "%", "%s"
// a text, "%d" a 16-bit signed number; any other character after '%' is
// dropped with it. The result never exceeds kProfMessageLimit characters.
void ProfFormatMessage(char *buf, const char *format, va_list args);

void ProfError(const char *format, ...);
[[noreturn]] void ProfFatal(const char *format, ...);

// Set once the GUI library runs; until then errors go to standard output.
extern bool g_prof_gui_started;

// What the GUI layer supplies to show an error in a box and to close its
// windows before a fatal exit; null until the window layer sets them.
struct ProfErrorHooks {
    void (*show_box)(const char *text) = nullptr;
    void (*shut_down)() = nullptr;
};
extern ProfErrorHooks g_prof_error_hooks;
