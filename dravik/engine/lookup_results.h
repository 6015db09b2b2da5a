// Choosing one symbol when a name has several meanings, and the row texts of
// the symbol-choice dialog.
#pragma once

#include "hosting/dip_manager.h"

// What the symbol-choice dialog is handed.
struct LookupResultRecord {
    LocationContext *context;
    SymLookupResultEntry *results;
};

// Engine switches that the choice reads.
struct LookupSwitches {
    bool quiet_evaluation = false;  // break-point conditions, variable windows: no choosing
    bool eval_in_window = false;    // the first result is taken without asking
};
LookupSwitches &LookupSwitchState();

// Keeps one result of the list and removes (frees) the others: results
// without a location stay candidates, results at the null address and
// repeats of an earlier address are dropped. Reports "Cannot read symbol
// value" when none is left (or under quiet evaluation) and a silent error
// when the user cancels the choice.
SymLookupResultEntry *PickLookupResult(SymLookupResultEntry **results, LocationContext *context);
// The n-th result's demangled name (else its source name), with " [image]"
// when its image is not the main program's. In the shared text buffer.
const char *LookupResultText(LookupResultRecord *record, int n);

// The reader questions the choice asks (default: the reader manager's), and
// the image qualifier of program loading (default: none).
struct LookupResultServices {
    DipStatus (*SymLocation)(DipSymHandle *sym, LocationContext *context, LocationList *out);
    uint16_t (*SymName)(DipSymHandle *sym, LocationContext *context, uint8_t name_kind, char *buf, uint16_t size);
    // The file part of the symbol's image name, or the empty text for the
    // main program's image.
    const char *(*ImageQualifier)(DipSymHandle *sym);
    bool (*SameAddress)(const AddressRecord &a, const AddressRecord &b);
};
LookupResultServices &LookupResultServiceTable();
