// The host's services for machine types: descriptions of the standard
// integer, address and real types, conversions between types of one kind,
// and their texts. The architecture manager tries these before it asks the
// active plug-in; plug-ins reach them through the callback table.
#pragma once

#include <cstdint>

#include "dig/mad.h"

// Fills the description of a standard host type: kind 1 integer (a negative
// size is signed), 2 address (8 bytes are taken as 6: 16:32), 4 real (4, 8 or
// 10 bytes). Returns 2, as the callback does.
uint16_t MADHostTypeInfo(uint8_t kind, int16_t size, MadTypeInfoRecord *out);

// Converts between two types of one kind when neither is plug-in-only; false
// when the host gives up (the caller then asks the plug-in). Reals are
// rounded to nearest, ties to even, when the destination is narrower, as the
// processor does; NaNs stay NaNs (quiet), zeros keep their sign.
bool HostTypeConvert(const MadTypeInfoRecord &src_type, const void *src, const MadTypeInfoRecord &dst_type, void *dst,
                     uint16_t default_segment);

// The radix prefix of the command language: writes it (at most size - 1
// characters and a zero) and returns its length; 0 for the default radix.
using RadixPrefixFn = uint16_t(uint16_t radix, uint16_t size, char *buf);

// Formats a value of a type that is not plug-in-only. Returns 0 when the text
// was written (length gets the full length, the buffer at most length-in - 1
// characters and a zero), else 2: the host does not handle it.
MadStatus HostTypeToString(uint16_t radix, const MadTypeInfoRecord &type, const void *value, uint16_t *length,
                           char *buf, RadixPrefixFn *radix_prefix);

// Copies a text by the plug-in interface's rule: at most size - 1 characters
// and a terminating zero, nothing when size is 0; returns the full length.
uint16_t CopyPluginText(const char *text, uint16_t length, char *buf, uint16_t size);
