// What the windows and the break point dialog show of a break point: where
// it is and what is there.
#include <cstdio>
#include <cstring>

#include "hosting/mad_manager.h"
#include "dravik/engine/instructions.h"
#include "dravik/h/brk_points.h"
#include "dravik/h/expr_texts.h"
#include "dravik/h/literals.h"
#include "dravik/h/scanner.h"

// Builds the two texts shown for a break point, one for where it is and one for what is there, in
// buffers the caller owns. Both leave a zero-size buffer untouched and choose by watch type:
// source_text stands in for the address of a data break point, but is the content shown for a code
// break point.
void BreakPointLocationText(const BreakPointRecord *bp, char *buffer, size_t size) {
    if (size == 0) return;
    if (bp->flags1 & kBrkUnresolved) {
        const char *image = bp->image_name != nullptr ? bp->image_name : bp->location_image;
        if (image != nullptr) std::snprintf(buffer, size, "%s(%s):", Literal(LiteralId::ImageNotLoaded), image);
        else std::snprintf(buffer, size, "%s:", Literal(LiteralId::ImageNotLoaded));
        return;
    }
    if (bp->watch_type != kCodeBreakType && bp->source_text != nullptr) {
        std::snprintf(buffer, size, "%s:", bp->source_text);
        return;
    }
    CnvAddrSymbol(bp->address, buffer, size);
    size_t used = std::strlen(buffer);
    // The colon needs a free place besides the terminator: with size 8, six characters still get
    // it, seven do not.
    if (used + 1 < size) std::strcpy(buffer + used, ":");
}

void BreakPointValueText(const BreakPointRecord *bp, char *buffer, size_t size) {
    if (size == 0) return;
    buffer[0] = '\0';
    if (bp->watch_type != kCodeBreakType) {
        // The length is passed in 16 bits; without the limit a size of 65536 would become 0.
        uint16_t length = static_cast<uint16_t>(size > 0xFFFF ? 0xFFFF : size);
        MADTypeHandleToString(CurrentRadix(), bp->watch_type, bp->value, &length, buffer);
        buffer[size - 1] = '\0';
    } else if (bp->source_text != nullptr) {
        std::snprintf(buffer, size, "%s", bp->source_text);
    } else if (!AddrIsNull(bp->address)) {
        FormatInstruction(bp->address, buffer, size);
    } else {
        std::snprintf(buffer, size, "????????");
    }
}
