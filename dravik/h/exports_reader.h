// The reader of the exported symbols of images without debug information.
#pragma once

#include "dig/dip.h"

// Tried after every reader of debug information (and after the debugger's
// own table); the NOExports option keeps the symbol-file search below it.
inline constexpr uint16_t kDipExportsPriority = 90;

const DipRoutineTable *ExportsReaderTable();
