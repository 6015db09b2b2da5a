// Releasing what a sample file holds, and linking a loaded file into the
// ring of open files.
#pragma once

#include "pellor/sample_data.h"

void LinkSampleFile(SampleFile *file);
void ReleaseAggregates(SampleFile &file);
void ReleaseImageModules(ProfImage &image);
// Frees everything of the file and unlinks it from the ring (a file not yet
// linked is only freed).
void ReleaseSampleFile(SampleFile *file);
void ReleaseAllSampleFiles();
