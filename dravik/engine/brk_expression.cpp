// Break points from an expression: a code address gives a break point, an
// object of 1, 2, 4 or 8 bytes a watch point on the whole of it.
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

// The integer machine types (and the 64-bit ones) searched by size; the
// memory types' bit (0x40) also brings the reals of every level.
constexpr uint8_t kWatchTypeClasses = 0x41;
constexpr uint8_t kWatchRealClasses = 0x44;

enum : int { kExprCode = 0, kExprDebuggerItem = 1, kExprData = 2 };

bool IsWatchableSize(uint32_t size) { return size == 1 || size == 2 || size == 4 || size == 8; }

}  // namespace

uint16_t WatchTypeOf(const TypeInfoRecord &info) {
    if (!IsWatchableSize(info.size)) return kMadNoType;
    auto size = static_cast<uint16_t>(info.size);
    if (info.kind == kTypeReal) return MadTypeForSize(kWatchRealClasses, size);
    bool is_signed = (info.kind == kTypeInteger || info.kind == kTypeChar || info.kind == kTypeEnum) &&
                     (info.modifier & 0x0F) == kModSigned;
    MadTypeHandle type = MadTypeForEncoding(kWatchTypeClasses, size, is_signed ? kMadTwosComplement : kMadUnsigned);
    return type != kMadNoType ? type : MadTypeForSize(kWatchTypeClasses, size);
}

void WatchObject(const AddressRecord &address, const TypeInfoRecord &info, const char *text) {
    if (!AddrIsNull(address)) {
        MadTypeHandle type = WatchTypeOf(info);
        if (type != kMadNoType && SetWatchPointAt(address, type, text)) return;
    }
    ReportError(0, LiteralId::BreakPointsMayOnlyBeSet);
}

void WatchLocation(const AddressRecord &address, unsigned size, const char *text) {
    WatchObject(address, TypeInfoRecord{size, kTypeInteger, kModUnsigned}, text);
}

int BreakOnExpression(bool code, const char *text) {
    std::string copy(text);
    AddressRecord at;
    int kind;
    TypeInfoRecord object{};
    {
        ScanTextScope scope(copy.c_str());
        // Loaded, not read: an item stays a location, whose address and
        // size are the watch point's.
        ParseWithMode(0);
        RequireEndOfCommand();
        ExprStackItem *e = ExprStackTop();
        // The whole object, in its own type, or a default integer.
        object = (e->flags & kExprIsLocation) ? e->info : TypeInfoRecord{DefaultIntegerSize(), kTypeInteger, kModUnsigned};
        kind = ExprTopCodeAddr(&at);
    }
    if (at.segment == 0 && !AddrIsNull(at)) {
        // A bare number: an offset in the code segment or the data segment.
        at.segment = (code ? CurrentIPAddress() : CurrentSPAddress()).segment;
    }
    if (kind == kExprCode) {
        SetBreakPointAt(at);
    } else if (kind == kExprDebuggerItem || kind == kExprData) {
        WatchObject(at, object, text);
    }
    return kind;
}
