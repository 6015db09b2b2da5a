// The link emulations' packet log: when the environment variable a link
// names holds a file name, every packet that link puts on its medium is
// appended to that file as one line of hexadecimal bytes, so tests and
// users can see a packet's framing exactly as it crossed.
#pragma once

#include <cstddef>
#include <cstdint>

void AppendPacketLog(const char *variable, const uint8_t *bytes, size_t count);
