// A register assigned from the register window: an undoable step, recorded
// for replay as the assign command that does the same.
#pragma once

struct MadRegInfo;

// value holds the register's new bits (its bit size rounded up to bytes).
// False when the history step was refused or the register cannot be written.
bool ModifyRegisterRecorded(const MadRegInfo *reg, const void *value);
// The assign command's arguments that set the register to the value: its
// full name, " = " and the value in the register's type, in the current
// radix (at most 512 characters).
bool RegisterAssignText(const MadRegInfo *reg, const void *value, char *text, unsigned size);
