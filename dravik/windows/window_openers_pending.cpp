// Openers and window-module entry points whose windows are not built yet.
// An opener here opens an empty window of its class (titled as the class),
// so that menus, the WIndow command and the update pass work on every
// class; the other entry points answer that they did nothing.
#include "dravik/windows/assembly_window.h"
#include "dravik/windows/source_window.h"
#include "dravik/windows/window_classes.h"
#include "dravik/windows/window_openers.h"
#include "dravik/windows/window_openers_pending.h"
#include "dravik/windows/windows.h"

