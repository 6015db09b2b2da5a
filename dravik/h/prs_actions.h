// The grammar program's semantic actions and the evaluation state they share.
#pragma once

#include <cstdint>

// Runs action `number` (group in bits 5-7, index in bits 0-4) with the
// argument register; returns the new value register.
int RunAction(uint8_t number, int16_t argument, int16_t value);
int &ParseOnlyCounter();
// Back to the state of a fresh parse (after an error).
void ResetParseState();
// While set, the grammar parses a register command's operand.
void SetRegisterOperandSwitch(bool on);
