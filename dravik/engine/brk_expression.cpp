// Break points from an expression: a code address gives a break point, an
// item of 1, 2 or 4 bytes a watch point on it.
#include <string>

#include "dravik/h/brk_points.h"
#include "dravik/h/errors.h"
#include "dravik/h/expr_stack.h"
#include "dravik/h/literals.h"
#include "dravik/h/mstate.h"
#include "dravik/h/plugin_hosting.h"
#include "dravik/h/prs_parse.h"
#include "dravik/h/scanner.h"

namespace {

// The integer machine types (and the 64-bit ones) searched by size.
constexpr uint8_t kWatchTypeClasses = 0x41;

enum : int { kExprCode = 0, kExprDebuggerItem = 1, kExprData = 2 };

}  // namespace

void WatchLocation(const AddressRecord &address, unsigned size, const char *text) {
    if (!AddrIsNull(address)) {
        MadTypeHandle type = MadTypeForSize(kWatchTypeClasses, static_cast<uint16_t>(size));
        if (type != kMadNoType && SetWatchPointAt(address, type, text)) return;
    }
    ReportError(0, LiteralId::BreakPointsMayOnlyBeSet);
}

int BreakOnExpression(bool code, const char *text) {
    std::string copy(text);
    AddressRecord at;
    int kind;
    unsigned size;
    {
        ScanTextScope scope(copy.c_str());
        // Loaded, not read: an item stays a location, whose address and
        // size are the watch point's.
        ParseWithMode(0);
        RequireEndOfCommand();
        ExprStackItem *e = ExprStackTop();
        size = (e->flags & kExprIsLocation) ? e->info.size : DefaultIntegerSize();
        kind = ExprTopCodeAddr(&at);
    }
    if (at.segment == 0 && !AddrIsNull(at)) {
        // A bare number: an offset in the code segment or the data segment.
        at.segment = (code ? CurrentIPAddress() : CurrentSPAddress()).segment;
    }
    if (kind == kExprCode) {
        SetBreakPointAt(at);
    } else if (kind == kExprDebuggerItem || kind == kExprData) {
        WatchLocation(at, size, text);
    }
    return kind;
}
