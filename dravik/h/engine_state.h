// Small shared state of the engine: the shared text buffers and the marks
// several parts read.
#pragma once

#include <cstddef>

// The shared text buffer: many routines leave their result there and return
// a pointer into it. 512 characters and a zero.
inline constexpr size_t kSharedTextSize = 513;
char *SharedTextBuffer();
// The shared work buffer (path names, captured error texts): 512 bytes.
inline constexpr size_t kWorkBufferSize = 512;
char *SharedWorkBuffer();

// The running command's pending-state word, cleared after every command and
// by the error routine.
unsigned &CommandPendingState();
// On while the set-up file runs at start-up.
bool &SetupFileRunning();
