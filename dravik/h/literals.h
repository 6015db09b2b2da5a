// The message-text table: every text the engine shows, by its string id.
//
// dravik/h/messages.txt is the one source of the ids and texts; the build
// generates the LiteralId enum (dravik/literal_ids.h in the generated tree)
// and the compiled string table from it. InitLiterals loads every message
// once through LoadLiteral; from then on code reads a text with Literal(id).
#pragma once

#include <cstdint>

#include "dravik/literal_ids.h"

// The texts of ids 30001 to 30377, loaded at start-up (before the command
// line is read) and freed at the very end.
void InitLiterals();
void FiniLiterals();
// The loaded text of an id: never null (the empty text for an id without a
// string, and for any id outside the table or before InitLiterals).
const char *Literal(LiteralId id);
const char *Literal(uint16_t id);
// The longest text a string resource gives.
inline constexpr unsigned kMaxLiteralLength = 255;
