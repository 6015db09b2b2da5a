// The window-free part of the code windows: glyphs, line addresses, row
// texts, decoded instructions and the scroll that follows the execution point.
#include "dravik/engine/code_view.h"

#include <algorithm>
#include <cstring>

#include "dravik/engine/instructions.h"
#include "dravik/h/address_ops.h"
#include "dravik/h/brk_points.h"
#include "dravik/h/file_layer.h"
#include "dravik/h/mstate.h"
#include "dravik/h/plugin_hosting.h"
#include "dravik/h/prog_load.h"
#include "dravik/h/source_files.h"
#include "dravik/h/trap_requests.h"
#include "hosting/dip_manager.h"
#include "hosting/mad_manager.h"

namespace {

constexpr size_t kCueStorage = 64;
constexpr uint32_t kPastAnyLine = 0x7FFFFFFF;

// Holds a cue whose size is known only at run time from DIPHandleBytes. Fits must be checked
// before cue() is handed to a reader, or a larger handle would be written past the storage.
struct CueBuffer {
    alignas(8) uint8_t storage[kCueStorage] = {};
    DipCueHandle *cue() { return reinterpret_cast<DipCueHandle *>(storage); }
    static bool Fits() { return DIPHandleBytes(kHandleCue) <= kCueStorage; }
};

constexpr uint16_t kFormatName = 1, kFormatOperands = 2;
// The control query's answer: a transfer of control, and in its low bits
// whether the current registers take it (1, 2 and 3 do).
constexpr uint16_t kControlTransfer = 0x80;
constexpr uint16_t kControlTakenMask = 0x03;

}  // namespace

// The value of a memory reference an instruction makes, for its comment.
bool ReadReferencedValue(const AddressRecord &address, MadTypeHandle type, void *buffer, size_t size) {
    MadTypeInfoRecord info;
    MADTypeInfo(type, &info);
    // Rounded up to whole bytes: 12 bits take 2. A type without size, or one larger than the
    // buffer, is refused, and a partial read counts as a failure.
    size_t bytes = (info.bits + 7u) / 8u;
    if (bytes == 0 || bytes > size) return false;
    return ReadProgramMemory(address, buffer, bytes) == bytes;
}

namespace {

// The size must be at least 1, since size - 1 would wrap at 0. The text is cut to fit first and
// then loses its trailing blanks.
void CopyTrimmed(char *to, size_t size, const char *from) {
    size_t n = std::min(std::strlen(from), size - 1);
    while (n > 0 && from[n - 1] == ' ') --n;
    std::memcpy(to, from, n);
    to[n] = '\0';
}

}  // namespace

int CodeMarginGlyph(bool execution, const BreakPointRecord *bp) {
    int glyph = execution ? kGlyphExecution : kGlyphLine;
    if (bp == nullptr || bp->watch_type != kCodeBreakType) return glyph;
    // Relies on the order of CodeGlyph: 3 becomes 4 or 5, and on the execution point 6 becomes 7
    // or 8.
    return glyph + ((bp->flags1 & kBrkActive) ? 1 : 2);
}

AddressRecord SourceLineAddress(DipModHandle module, uint32_t file_id, int row, bool exact) {
    if (module == 0 || row < 0 || !CueBuffer::Fits()) return NullAddress;
    CueBuffer cue;
    DipSearchResult found = DIPLineCue(module, file_id, static_cast<uint32_t>(row) + 1, 0, cue.cue());
    if (found == kSearchNone || found == kSearchFailed) return NullAddress;
    if (found == kSearchClosest && exact) return NullAddress;
    return DIPCueAddr(cue.cue());
}

long SourceRowText(TextFile *file, int row, char *buffer) {
    buffer[0] = '\0';
    if (file == nullptr || row < 0) return -1;
    long n = FileTextReadLine(file, static_cast<uint32_t>(row) + 1, 0, buffer, kSourceRowChars);
    if (n < 0) return -1;
    if (static_cast<size_t>(n) >= kSourceRowChars) {
        // The five bytes include the terminator, so 255 + 5 fills kSourceRowBuffer exactly and the
        // length returned is 259.
        std::memcpy(buffer + kSourceRowChars, " ...", 5);
        return static_cast<long>(kSourceRowChars + 4);
    }
    buffer[n] = '\0';
    return n;
}

// Small windows keep less: 3 rows give 0, 4 rows give 1, and 8 or more give 2.
int CodeContextLines(int rows) { return std::min(rows / 4, 2); }

// With top 10 and 20 rows, the last row is 29 and the context 2. Row 30 gives top 28 and a whole
// repaint, row 28 gives top 26, row 5 gives top 3, and row 15 leaves the top alone. Without an old
// row the window is placed anew even if the new row is in view.
ExecutionScroll ScrollForExecution(int old_row, int new_row, int top, int rows) {
    int context = CodeContextLines(rows);
    int last = top + rows - 1;
    if (old_row < 0 || new_row > last) return {std::max(new_row - context, 0), true};
    if (new_row > last - context) return {top + rows - 2 * context, false};
    if (new_row < top) return {std::max(new_row - context, 0), false};
    return {top, false};
}

bool DecodeInstructionRow(const AddressRecord &address, MadDisasmData *decoded, unsigned radix, InstructionRow *out) {
    *out = {};
    uint8_t probe;
    // One byte is read first so that the plug-in is not asked to decode where memory cannot be
    // read. Every false return leaves the row zeroed.
    if (decoded == nullptr || ReadProgramMemory(address, &probe, 1) != 1) return false;
    // A copy, because MADDisasm takes the address by pointer and the caller's must stay as it is.
    AddressRecord at = address;
    if (MADDisasm(decoded, &at, 0) != kMadOk) return false;
    out->length = MADDisasmInsSize(decoded);
    if (out->length == 0) return false;
    char text[256];
    text[0] = '\0';
    MADDisasmFormat(decoded, kFormatName, static_cast<uint16_t>(radix), text, sizeof text);
    text[sizeof text - 1] = '\0';
    CopyTrimmed(out->name, sizeof out->name, text);
    text[0] = '\0';
    MADDisasmFormat(decoded, kFormatOperands, static_cast<uint16_t>(radix), text, sizeof text);
    text[sizeof text - 1] = '\0';
    CopyTrimmed(out->operands, sizeof out->operands, text);
    uint16_t control = MADDisasmControl(decoded, CurrentRegisters());
    uint16_t taken = control & kControlTakenMask;
    // Both parts are needed: 0x82 sets the mark, while 0x80 alone is a transfer the registers do
    // not take.
    out->transfer_mark = (control & kControlTransfer) != 0 && taken != 0;
    return true;
}

bool PreviousInstructionStart(AddressRecord *address) {
    uint32_t length;
    // A length beyond the offset would wrap the unsigned subtraction; on failure the address is
    // unchanged.
    if (!PreviousInstructionLength(*address, &length) || length == 0 || length > address->offset) return false;
    address->offset -= length;
    return true;
}

uint32_t LineStartingAt(const AddressRecord &address, DipModHandle *module, uint32_t *file_id) {
    if (AddrIsNull(address) || !CueBuffer::Fits()) return 0;
    CueBuffer cue;
    if (AddrToCue(address, cue.cue()) == kSearchNone) return 0;
    // The cue found may begin before the address, and only a line beginning exactly there counts.
    // The outputs are written just on success, and either may be null.
    if (AddrComp(DIPCueAddr(cue.cue()), address) != 0) return 0;
    if (module != nullptr) *module = DIPCueMod(cue.cue());
    if (file_id != nullptr) *file_id = DIPCueFileId(cue.cue());
    return DIPCueLine(cue.cue());
}

const char *ModuleImageQualifier(DipModHandle module) {
    ImageEntry *program = ImageList();
    if (module == 0 || program == nullptr) return "";
    // Starts after the first entry, which stands for the program itself, so its modules get the
    // empty text.
    for (ImageEntry *e = program->next; e != nullptr; e = e->next)
        if (e->dip_image != 0 && DipModImageNumber(e->dip_image) == DipModImageNumber(module))
            return PathBaseName(e->name, 0);
    return "";
}

uint32_t LastLineWithCode(DipModHandle module, uint32_t file_id) {
    if (module == 0 || !CueBuffer::Fits()) return 0;
    CueBuffer cue;
    // Past any real line the readers answer with the nearest line that has
    // code: the last one.
    DipSearchResult found = DIPLineCue(module, file_id, kPastAnyLine, 0, cue.cue());
    if (found != kSearchExact && found != kSearchClosest) return 0;
    return DIPCueLine(cue.cue());
}
