// Address and number texts: numbers in a radix through the host's type
// formatter (so they read like the register and memory windows' numbers),
// addresses symbolically when a reader knows a symbol at or before them,
// otherwise in the plain segment:offset form.
//
// Each routine writes into the caller's buffer (size bytes, the zero
// included) and returns a pointer to the terminating zero, except where
// said otherwise.
#pragma once

#include <cstddef>
#include <cstdint>

#include "dig/address.h"
#include "dig/mad.h"

struct DipSymHandle;

char *CnvULongHex(char *buffer, uint32_t value);  // eight digits
char *CnvLongDec(char *buffer, int32_t value);
char *CnvULongDec(char *buffer, uint32_t value);
char *CnvLong(char *buffer, int32_t value);       // the radix in effect
char *CnvULong(char *buffer, uint32_t value);
// The worker: size 4 unsigned, -4 signed; no radix prefix is written.
char *CnvNumber(char *buffer, uint32_t value, unsigned radix, int size);

enum SymbolicStrictness : uint8_t { kSymNearest = 0, kSymContaining = 1, kSymExact = 2 };

// The plain form: segment and offset in radix 16.
char *CnvAddr(const AddressRecord &address, bool segmented, char *buffer, size_t size);
// The symbol's name (form 1: a mangled name as `linker name`); a static
// symbol is prefixed by its module and "@". Returns the whole text's length;
// the buffer may be null to ask for the length only.
size_t SymbolText(DipSymHandle *symbol, char *buffer, size_t size, int form);
// The symbolic text, or null when there is none or a displacement does not fit.
char *SymbolicAddressText(const AddressRecord &address, SymbolicStrictness strictness, int form, char *buffer,
                          size_t size);
char *CnvNearestAddr(const AddressRecord &address, char *buffer, size_t size);
char *CnvNearestAddrFull(const AddressRecord &address, char *buffer, size_t size);
char *CnvAddrSymbol(const AddressRecord &address, char *buffer, size_t size);
// The address as a value of an address machine type of the architecture,
// in radix 16; nothing is written when the type cannot hold an address.
char *CnvAddrWithType(const AddressRecord &address, MadTypeHandle type, char *buffer, size_t size);
// The architecture's short, offset-only form.
char *CnvNearAddr(const AddressRecord &address, char *buffer, size_t size);
// The source position: module name, "@", line in decimal; null (nothing
// written) when the address has no module or line, or the text does not fit.
char *CnvAddrLine(const AddressRecord &address, char *buffer, size_t size);

// The message formatter's conversions (its FormatConversions): the address
// directives %a, %A, %l and %p, and a symbol handle's name.
size_t AddressDirectiveText(char directive, const AddressRecord &address, char *out, size_t size);
size_t SymbolDirectiveText(const void *symbol, char *out, size_t size);
