// Shared buffers and marks of the engine.
#include "dravik/h/engine_state.h"

namespace {
// Keeps single engine-wide copies of the text buffer, the work buffer and two marks, handed out by
// pointer or reference for direct writing.
char g_text_buffer[kSharedTextSize];
char g_work_buffer[kWorkBufferSize];
unsigned g_pending_state = 0;
bool g_setup_running = false;
}  // namespace

char *SharedTextBuffer() { return g_text_buffer; }
char *SharedWorkBuffer() { return g_work_buffer; }
unsigned &CommandPendingState() { return g_pending_state; }
bool &SetupFileRunning() { return g_setup_running; }
