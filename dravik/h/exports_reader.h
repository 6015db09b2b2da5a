// The reader of the exported symbols of images without debug information.
#pragma once

#include "dig/dip.h"

// Tried after every reader of debug information (and after the debugger's
// own table); the NOExports option keeps the symbol-file search below it.
inline constexpr uint16_t kDipExportsPriority = 90;

const DipRoutineTable *ExportsReaderTable();

// The name as it was written, before a lookup pattern decorated it (null:
// the request's own). Exported names are the linker's own, undecorated and
// with case, so only that name is looked for: a pattern's "_exit" for exit,
// or "_Fork" for fork, would be another routine.
void SetExportsLookupName(const char *name, uint16_t length);
