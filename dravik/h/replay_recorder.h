// Where commands that change the program's state are recorded for replay.
// Record and replay fill the slot; while it is empty nothing is recorded.
#pragma once

#include <cstddef>

struct ReplayRecorder {
    // Records the command of that index (its arguments as typed, without the
    // command word) as the next step of the recording.
    void (*RecordCommand)(unsigned command, const char *arguments, size_t length);
};
ReplayRecorder &ReplayRecorderTable();
// Records through the slot when it is filled; the text's trailing blanks
// and command separator are left out.
void RecordForReplay(unsigned command, const char *arguments, size_t length);
