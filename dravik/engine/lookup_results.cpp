// The choice among several symbols found for one name.
#include "dravik/engine/lookup_results.h"

#include "dravik/engine/cmdloop.h"
#include "dravik/h/engine_state.h"
#include "dravik/h/errors.h"
#include "dravik/h/format.h"
#include "dravik/h/ui_services.h"

namespace {

// Reduces the list of symbols found for one name to a single entry, and builds the row texts from
// which the user chooses. PickLookupResult first locates every entry, then unlinks null and
// repeated addresses, then asks if several remain, and finally frees all but the chosen one. The
// dialog's row numbers are positions in the already reduced list, so LookupResultText must count
// through that same list. The switches and the service table are shared state that other code
// reaches by reference.
LookupSwitches g_switches;
LookupResultServices g_services{DIPSymLocation, DIPSymName, nullptr, nullptr};

// PickLookupResult sets the count to 0 to make an entry fail this test, which exempts it from both
// the null and the repeat check.
bool OnePieceInTarget(const LocationList &l) { return l.count == 1 && (l.piece[0].kind_offset & 1) == 0; }

bool Same(const AddressRecord &a, const AddressRecord &b) {
    return g_services.SameAddress != nullptr ? g_services.SameAddress(a, b) : a == b;
}

bool IsNullAddress(const AddressRecord &a) {
    return (a.section & kSectionFormBit) == 0 && a.segment == 0 && a.offset == 0;
}

// Unlinks *link and frees it.
void RemoveResult(SymLookupResultEntry **link) {
    SymLookupResultEntry *gone = *link;
    *link = gone->next;
    // Cut off from its successors first, so that only this one entry is handed over as a list to
    // free.
    gone->next = nullptr;
    DIPFreeLookupResults(&gone);
}

}  // namespace

LookupSwitches &LookupSwitchState() { return g_switches; }
LookupResultServices &LookupResultServiceTable() { return g_services; }

SymLookupResultEntry *PickLookupResult(SymLookupResultEntry **results, LocationContext *context) {
    // Quiet evaluation gives up before the list is touched, even if it holds a single result.
    if (g_switches.quiet_evaluation) {
        ReportError(0, LiteralId::CannotReadSymbolValue);
        return nullptr;
    }
    for (SymLookupResultEntry *r = *results; r != nullptr; r = r->next) {
        if (g_services.SymLocation(SymLookupResultHandle(r), context, &r->location) != kDipOk ||
            !OnePieceInTarget(r->location))
            r->location.count = 0;
    }
    int count = 0;
    for (SymLookupResultEntry **link = results; *link != nullptr;) {
        SymLookupResultEntry *r = *link;
        bool drop = false;
        if (OnePieceInTarget(r->location)) {
            const AddressRecord &a = r->location.piece[0].address;
            drop = IsNullAddress(a);
            // Compares with the kept entries before r only, so the first of equal addresses
            // survives. For address A, null, A again and no location, the first and the last
            // remain and count is 2.
            for (SymLookupResultEntry *e = *results; e != r && !drop; e = e->next)
                drop = OnePieceInTarget(e->location) && Same(e->location.piece[0].address, a);
        }
        if (drop) {
            RemoveResult(link);
        } else {
            link = &r->next;
            count++;
        }
    }
    if (count == 0) {
        ReportError(0, LiteralId::CannotReadSymbolValue);
        return nullptr;
    }
    int chosen = 0;
    // A replayed command asks nothing: its first candidate, as a window's
    // evaluation takes.
    if (count > 1 && !g_switches.eval_in_window && !Replaying()) {
        LookupResultRecord record{context, *results};
        chosen = Ui().ChooseSymbolDialog(&record, count);
        // Any answer outside 0 to count - 1 counts as a cancel; the reduced list then stays in
        // *results for the caller.
        if (chosen < 0 || chosen >= count) {
            ReportError(kErrSilent, LiteralId::Id30001);
            return nullptr;
        }
    }
    SymLookupResultEntry **link = results;
    // The index i also advances over removed entries, so it follows the dialog's numbering: with 1
    // chosen of three, entry 0 goes, 1 is stepped over and 2 goes.
    for (int i = 0; *link != nullptr; i++) {
        if (i == chosen) link = &(*link)->next;
        else RemoveResult(link);
    }
    return *results;
}

const char *LookupResultText(LookupResultRecord *record, int n) {
    char *text = SharedTextBuffer();
    text[0] = '\0';
    SymLookupResultEntry *r = record->results;
    for (int i = 0; r != nullptr && i < n; i++) r = r->next;
    // A row number past the end gives the empty text.
    if (r == nullptr) return text;
    DipSymHandle *sym = SymLookupResultHandle(r);
    constexpr uint16_t kNameSize = 512;
    g_services.SymName(sym, record->context, 3, text, kNameSize);
    if (text[0] == '\0') g_services.SymName(sym, record->context, 1, text, kNameSize);
    text[kNameSize - 1] = '\0';
    const char *image = g_services.ImageQualifier != nullptr ? g_services.ImageQualifier(sym) : "";
    if (image != nullptr && *image != '\0') {
        char *end = text;
        while (*end != '\0') end++;
        // The qualifier gets only the room left behind the name.
        FormatString(end, kSharedTextSize - static_cast<size_t>(end - text), " [%s]", image);
    }
    return text;
}
