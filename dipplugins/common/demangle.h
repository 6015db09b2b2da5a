// The demangler for the C++ linker names the suite's compilers write: the test
// for a mangled name, the declaration text, and the pieces the readers index
// globals by (kind, base name, scope parts, operator codes).
//
// Every routine takes a name and a length; a length of 0 means the name ends
// at its first zero byte. Texts handed out point into the caller's name (or to
// a static "@"), so they live as long as the name does.
#pragma once

#include <cstddef>
#include <cstdint>

namespace demangle {

// 2 for "W?", 6 for "T?", 8 and 12 for the same behind "__imp_", else 0.
uint16_t IsMangledName(const char *name, uint16_t length);

// The declaration text of a mangled name, or the name copied unchanged when it
// is not mangled. With a null buffer: the full length of the text. With a
// buffer: the characters stored (at most size - 1) followed by a zero. A size
// of 0 stores nothing and gives 0.
uint16_t DemangleName(const char *name, uint16_t length, char *buffer, uint16_t size);

// 0 not mangled; 1 ordinary; 2 "." or "$w" name; 3 constructor; 4 destructor.
uint16_t MangledNameKind(const char *name, uint16_t length);
uint16_t SourceNameKind(const char *text, size_t available);

// Base name: raw mangled text after the prefix ($oa for an operator); for a
// name that is not mangled, the name itself and result 0.
uint16_t MangledBaseName(const char *name, uint16_t length, const char **text, uint16_t *text_length);

// Scope part by index (0 the name itself or, for a special name, its innermost
// scope). 1 with the part, 0 with a null text when there is none.
uint16_t MangledScopePart(const char *name, uint16_t length, uint16_t index, const char **text,
                          uint16_t *text_length);

// The stored form of an operator token ("+=" -> "$ac"); 3 when known, 0 else.
uint16_t OperatorTokenCode(const char *token, uint16_t length, char out[3]);

} // namespace demangle
