// The host's file primitives and environment, for the local side of the
// file layer. Every descriptor is opened close-on-exec, so the debugged
// program inherits none. Each failure is recorded in the file layer's error
// ring (local side) with the DOS-style code of its errno.
#pragma once

#include <cstddef>
#include <cstdint>

// Opens with the file layer's flags (kOpenRead, kOpenWrite, kOpenCreate,
// kOpenCreateNew): write with read is read-write, write alone write-only,
// no write read-only (and then the create flags are dropped). Create anew
// empties an existing file; create alone keeps it. -1 on failure.
int HostOpen(const char *name, uint8_t flags);
// Read-only, close-on-exec, recording nothing (for a best-effort open).
int HostOpenReadOnly(const char *name);
long HostRead(int fd, void *buffer, size_t count);
long HostWrite(int fd, const void *buffer, size_t count);
// Method 0 from the start, 1 from the current position, 2 from the end; for
// 1 and 2 the offset is signed. The new position or 0xFFFFFFFF.
uint32_t HostSeek(int fd, uint32_t offset, int method);
uint16_t HostClose(int fd);          // 0 or the error word
uint16_t HostDelete(const char *name);  // 0 or the error word
// System handle n (0, 1, 2: standard input, output, error).
int SystemHandle(int n);

// Looks name up in the environment (case counts) and copies its value into
// the buffer, at most size-1 characters and a NUL; 0 and "" when absent.
size_t HostGetEnv(const char *name, char *buffer, size_t size);
