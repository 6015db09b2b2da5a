// The SYmbol set option, whose state (the lookup patterns) the expressions
// keep and the engine's option table reaches.
#pragma once

// With the scanner after the option's name:
// ["/" "Add"] ["/" "Ignore" | "/" "Respect"] { ["/" case] pattern }.
void SymbolSetOption();
// Its configuration lines ("/ignore {*_}", "/add /ignore {_*}", ...; one
// empty line for an empty list), one call each.
void SymbolOptionConfig(void (*line)(const char *text, void *data), void *data);
