// The profiler's Options and Convert dialogs.
#pragma once

#include <string>

#include "pellor/report.h"
#include "pellor/windows/sample_window.h"

// Options for the window's file (none when null); the settings change
// and, with a file, every level of it.
void ProfOptionsDialog(SampleWindow *window);
// Asks for the convert file of the window's file; true with the name and
// format chosen (the file could be created).
bool ConvertDialog(SampleWindow &window, std::string &path, ConvertFormat &format);
