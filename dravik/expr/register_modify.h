// A register changed from the register window: assigned as the ASsign
// command assigns, and recorded for replay as that command.
#pragma once

struct MadRegInfo;

// Writes the value (the register's machine type, as bytes) into the
// register; false when the assignment failed (the error was shown).
bool ModifyRegisterRecorded(const MadRegInfo *reg, const void *value);
