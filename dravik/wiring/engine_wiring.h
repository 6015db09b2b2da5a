// The debugger engine's start-up wiring: which part of the engine and of
// the expressions answers each command word, set option and SHow word, and
// which part fills each hook of the engine's tables. Every program that
// runs the engine calls WireEngine once, before anything else of it.
#pragma once

#include <cstddef>

#include "dravik/engine/word_wiring.h"

void WireEngine();

// The rows WireEngine installs, for the wiring test.
const WordWiring *EngineWordRows(size_t *count);
