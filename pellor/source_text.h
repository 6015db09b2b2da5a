// The profiler's text files: source files read on its own machine through
// the same file services its readers use, opened for the shared line reader.
#pragma once

#include <cstdint>

#include "hosting/text_file.h"

// Opens a source file, or shares the one open for the same module and file
// (key1 the module, key2 the reader's file id; key1 0 never shares); null
// when it cannot be opened.
TextFile *FileTextOpen(const char *name, uint32_t key1, uint32_t key2);
