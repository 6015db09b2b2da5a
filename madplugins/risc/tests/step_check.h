// Single-step decisions against gdb-multiarch on a recorded qemu run: the
// program counter and registers before every stepi and every nexti (the
// step/mksnap.sh scripts), replayed through a plug-in's trace routines.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct RecordedStep {
    uint32_t pc;
    std::vector<uint32_t> values;  // the registers the script printed after the pc
};

struct RecordedRun {
    std::vector<RecordedStep> stepi, nexti;
    uint32_t textBase = 0;
    std::vector<uint8_t> text;  // as the target holds it
};

RecordedRun LoadRecordedRun(const std::string &path);

struct StepTally {
    unsigned named = 0;    // answers 3 and 4, whose address must be gdb's next
    unsigned stepped = 0;  // answers 1 and 2: the trap steps the instruction
};

// Replays `run` through binw/<plugin>.so: into for the stepi records, over
// for the nexti ones. `fill` writes a step's registers into the block.
// `reverseWords` serves each text word byte-reversed (a little-endian
// plug-in on big-endian code).
StepTally CheckRecordedRun(const char *plugin, const RecordedRun &run, bool reverseWords,
                           void (*fill)(uint8_t *block, const RecordedStep &step));
