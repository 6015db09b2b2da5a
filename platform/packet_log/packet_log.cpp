/*
 * Reads the variable and reopens the file on each call; an unset or empty variable or a failed
 * open logs nothing.
 */
#include "platform/packet_log/packet_log.h"

#include <cstdio>
#include <cstdlib>

void AppendPacketLog(const char *variable, const uint8_t *bytes, size_t count) {
    const char *file = std::getenv(variable);
    if (!file || !*file) return;
    FILE *f = std::fopen(file, "a");
    if (!f) return;
    for (size_t i = 0; i < count; ++i) std::fprintf(f, "%02X", bytes[i]);
    std::fputc('\n', f);
    std::fclose(f);
}
