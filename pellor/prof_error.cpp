/*
 * Expands a message into a fixed stack buffer and hands it to the GUI's box hook, or to standard
 * output while the GUI flag is unset or no hook is there. Both public reporters share one
 * format-and-show step; the fatal one then lets the GUI close down and exits with status 1.
 */
#include "pellor/prof_error.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

bool g_prof_gui_started = false;
ProfErrorHooks g_prof_error_hooks;

namespace {

// Appends text to buf at *at without going beyond the limit.
void Append(char *buf, size_t &at, const char *text, size_t length) {
    // The position never passes the limit, so the subtraction cannot wrap; text that does not fit
    // is cut.
    size_t room = kProfMessageLimit - at;
    if (length > room) length = room;
    std::memcpy(buf + at, text, length);
    at += length;
}

void ShowError(const char *text) {
    if (g_prof_gui_started && g_prof_error_hooks.show_box != nullptr) {
        g_prof_error_hooks.show_box(text);
        return;
    }
    std::printf("%s\n", text);
    std::fflush(stdout);
}

}  // namespace

void ProfFormatMessage(char *buf, const char *format, va_list args) {
    size_t at = 0;
    for (const char *p = format; *p != '\0' && at < kProfMessageLimit; ++p) {
        if (*p != '%') {
            buf[at++] = *p;
            continue;
        }
        ++p;
        // A lone '%' at the end stops here; otherwise the loop's ++p would step past the
        // terminator.
        if (*p == '\0') break;
        if (*p == '%') {
            buf[at++] = '%';
        } else if (*p == 's') {
            const char *text = va_arg(args, const char *);
            if (text == nullptr) text = "";
            Append(buf, at, text, std::strlen(text));
        } else if (*p == 'd') {
            // The cast keeps the number within -32768 to 32767, so six characters and the
            // terminator are enough; 40000 prints as -25536.
            char number[8];
            int n = std::snprintf(number, sizeof number, "%d", static_cast<int16_t>(va_arg(args, int)));
            Append(buf, at, number, static_cast<size_t>(n));
        }
    }
    buf[at] = '\0';
}

namespace {

void FormatAndShow(const char *format, va_list args) {
    char text[kProfMessageLimit + 1];
    ProfFormatMessage(text, format, args);
    ShowError(text);
}

}  // namespace

void ProfError(const char *format, ...) {
    va_list args;
    va_start(args, format);
    FormatAndShow(format, args);
    va_end(args);
}

void ProfFatal(const char *format, ...) {
    va_list args;
    va_start(args, format);
    FormatAndShow(format, args);
    va_end(args);
    if (g_prof_gui_started && g_prof_error_hooks.shut_down != nullptr) g_prof_error_hooks.shut_down();
    std::exit(1);
}
