// The profiler's side of the plug-in contract: the callback tables it hands
// to the readers and architecture plug-ins (there is no live program: code
// comes from the executables on disk, everything else from the sample
// file), starting the readers, loading one image's debug information, and
// choosing the architecture plug-in.
#pragma once

#include <cstdint>

#include "dig/dip.h"
#include "dig/mad.h"
#include "pellor/sample_data.h"

extern const DipHostTable ProfDipHostTable;
extern const MadHostTable ProfMadHostTable;

// The readers tried when no -DIP= list is given: NUL-separated, ended by an
// empty text.
extern const char kBuiltInReaderList[];

// Starts the reader manager and the readers of `list` (the built-in list
// when null); fatal when none can be loaded.
void StartDebugInterfaces(const char *list);
bool LoadDebugInterface(const char *name, bool quiet_when_missing, bool fatal);
// Offers an open file to the readers by priority; the handle of the reader
// that took it (mapped through the image's address map), or 0.
DipModHandle LoadImageDebugInfo(PluginFile file, const char *name, ProfImage *image);

void InitMachineInterface();
// Makes the code's plug-in the active one, loading it on first use; a
// plug-in that fails leaves `file` (the file whose machine it is) without
// an architecture.
void SelectMachineArchitecture(MadArchCode code, SampleFile &file);

// The profiler's text of a reader status (the error bit masked off; codes
// above 24 give the text of code 1).
const char *DipStatusText(DipStatus status);

// The last status a reader reported through the status callback.
DipStatus ProfLastDipStatus();
