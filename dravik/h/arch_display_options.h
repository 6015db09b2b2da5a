// The display options of the architecture plug-ins as words of the Set
// options ASsembly (the disassembly toggles) and REGister, Fpu, MMx and XMm
// (the register-set display toggles of the CPU, FPU, MMX and XMM sets).
//
// A word is one toggle's on- or off-word (its text as one word), for the
// active architecture, or "architecture/word" for a registered one. Words
// for an architecture that is not loaded, and register words while the
// active one lacks the register set, wait in a deferred list of their kind
// and are applied when that architecture becomes active.
#pragma once

#include <cstddef>
#include <string>

enum ArchOptionKind : unsigned { kArchAssembly, kArchRegister, kArchFpu, kArchMmx, kArchXmm, kArchOptionKinds };

// Applies one word of the kind; false when it fits nothing.
bool ApplyArchitectureWord(unsigned kind, const char *word, size_t length);
// Appends the kind's words, each followed by a blank: the current on- or
// off-word of every toggle of every loaded architecture, then the deferred
// words, all as "architecture/word".
void AppendArchitectureWords(unsigned kind, std::string &line);
// Applies and drops the deferred words of the architecture now active.
void ApplyDeferredMADOptions();
void FreeDeferredMADOptions();
