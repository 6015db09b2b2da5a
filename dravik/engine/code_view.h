// What the code windows (source and assembly) show, worked out without a
// window: the margin glyph of a line or instruction, the code address of a
// source line, a source line's text as a row shows it, the parts of one
// disassembled instruction, and where a window scrolls to keep the
// execution point in view.
#pragma once

#include <cstddef>
#include <cstdint>

#include "dig/address.h"
#include "dig/dip.h"
#include "dig/mad.h"

struct BreakPointRecord;
struct TextFile;

// Glyph numbers of the hot-spot table for the code margins.
enum CodeGlyph : int {
    kGlyphLine = 3,
    kGlyphLineActive = 4,
    kGlyphLineInactive = 5,
    kGlyphExecution = 6,
    kGlyphExecutionActive = 7,
    kGlyphExecutionInactive = 8,
};
// The glyph of a line or instruction with code: on the execution point or
// not, with no, an active or an inactive break point.
int CodeMarginGlyph(bool execution, const BreakPointRecord *bp);

// The code address of a line (row + 1) of the module's file: the null
// address when the module has no line there; with exact, also when the
// readers' nearest line is another one.
AddressRecord SourceLineAddress(DipModHandle module, uint32_t file_id, int row, bool exact);

// Rows show at most this many characters of a line, then " ...".
inline constexpr size_t kSourceRowChars = 255;
inline constexpr size_t kSourceRowBuffer = kSourceRowChars + 5;
// The text of line row + 1 of the file as its row shows it (buffer of
// kSourceRowBuffer): its length, or -1 past the end of the file.
long SourceRowText(TextFile *file, int row, char *buffer);

// Context lines kept between the execution row and a window's edge.
int CodeContextLines(int rows);
// How a window of `rows` data rows from `top` moves when its execution row
// goes from old_row (-1 none) to new_row: the new top, and whether the whole
// window is repainted (else only the old and new execution rows).
struct ExecutionScroll {
    int top;
    bool whole;
};
ExecutionScroll ScrollForExecution(int old_row, int new_row, int top, int rows);

// One instruction as the assembly window shows it.
struct InstructionRow {
    uint32_t length;      // bytes of the instruction
    char name[64];        // the instruction's name
    char operands[256];   // its operands
    bool transfer_mark;   // a control transfer that the current registers take
};
// Decodes the instruction at the address into the buffer (of the active
// plug-in's decode size) and fills the row in the radix given; false when
// the memory cannot be read or the plug-in cannot decode there.
bool DecodeInstructionRow(const AddressRecord &address, MadDisasmData *decoded, unsigned radix, InstructionRow *out);
// The start of the instruction that ends at the address; false when the
// plug-in cannot decode backward there.
bool PreviousInstructionStart(AddressRecord *address);
// The line a source line starts at the address with (its first code byte),
// or 0 when no line of the readers begins there; module and file of it.
uint32_t LineStartingAt(const AddressRecord &address, DipModHandle *module, uint32_t *file_id);
// The image a module's code lies in, for a window title: the base name of
// the image when it is not the program's own, else the empty text.
const char *ModuleImageQualifier(DipModHandle module);
// The last line of the module's file that has code (0 when none): how far
// a window goes that cannot read the file.
uint32_t LastLineWithCode(DipModHandle module, uint32_t file_id);

// The value of a memory reference an instruction makes, for its comment
// (the instruction services' ReadValue).
bool ReadReferencedValue(const AddressRecord &address, MadTypeHandle type, void *buffer, size_t size);
