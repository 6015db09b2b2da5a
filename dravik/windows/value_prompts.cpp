// Typed values from the user: quiet evaluators that convert a text without
// disturbing the command being read or showing an error, the prompts that
// ask again until the text converts, and dialog fields read as values.
#include <cstdio>
#include <cstring>

#include "aui/aui_dialogs.h"
#include "dravik/expr/symlookup_patterns.h"
#include "dravik/h/engine_state.h"
#include "dravik/h/errors.h"
#include "dravik/h/expr_stack.h"
#include "dravik/h/expr_texts.h"
#include "dravik/h/literals.h"
#include "dravik/h/memory.h"
#include "dravik/h/prs_parse.h"
#include "dravik/h/scanner.h"
#include "dravik/windows/debugger_dialogs.h"
#include "gui/gui_events.h"
#include "gui/gui_message_box.h"
#include "hosting/dip_manager.h"
#include "hosting/mad_manager.h"

namespace {

// Size of the text buffers the prompts in this file declare for themselves, terminator included; a
// module name quoted in an error message is cut to the same size.
constexpr size_t kPromptTextSize = 512;
// Addresses typed into a field are read in hexadecimal.
constexpr uint8_t kAddressRadix = 16;

// Runs the routine on the text with errors captured into the work buffer,
// inside a nested expression level; the scanner and the switches are put
// back whatever happens.
bool EvalTextQuiet(const char *text, void (*routine)(void *), void *out) {
    // The switches are shared state reached by reference, so the old capture setting is kept in a
    // local. A quiet evaluation started inside another one then hands back capture still on.
    ErrorSwitches &state = ErrorState();
    bool capture = state.capture;
    state.capture = true;
    bool ok;
    {
        // The scope object sits in its own block, so the scanner is back on the earlier text
        // before the capture switch is restored below.
        ScanTextScope scope(text);
        ExprMark();
        // SpawnP gives zero when the routine ran to its end. A nonzero result becomes false here,
        // and the error text is waiting in the work buffer for the caller.
        ok = SpawnP(routine, out) == 0;
        // A failure reset the stack only down to the mark: the mark goes
        // too.
        ExprUnmark(!ok);
    }
    state.capture = capture;
    return ok;
}

void EvalAddressIn(uint8_t radix, void *out) {
    uint8_t old = SetCurrentRadix(radix);
    EvalAddress(static_cast<AddressRecord *>(out), true);
    SetCurrentRadix(old);
    // Text left over after the address makes the conversion fail, so an address followed by stray
    // words is refused and not half read.
    RequireEndOfCommand();
}

// The one-line prompt with a completion button.
constexpr uint16_t kPromptComplete = 103;
constexpr int kPromptWidth = 56;
// Positions and sizes are given as a unit base plus a count: Cols(3) is kGUIColumnUnits + 3, three
// character columns.
constexpr int16_t Cols(int n) { return static_cast<int16_t>(kGUIColumnUnits + n); }
constexpr int16_t Rows(int n) { return static_cast<int16_t>(kGUIRowUnits + n); }

// The completion button completes the field's last word.
void CompletePromptField(GUIWindow *w, uint16_t id, void *modules) {
    // Clicks on other controls pass through here untouched. The extra pointer is the address of
    // the modules flag in PromptWithCompletion, which picks the kind of completion.
    if (id != kPromptComplete) return;
    if (*static_cast<bool *>(modules)) CompleteModuleInField(w, kAUIPromptEdit);
    else CompleteSymbolInField(w, kAUIPromptEdit);
}

using PromptRoutine = bool (*)(const char *title, char *buffer, size_t size);
using Evaluator = bool (*)(const char *text, void *out);

// Asks until the text converts; an emptied field (or a cancel) ends with no
// value. The conversion error is shown between the tries.
bool PromptUntilValid(char *buffer, size_t size, const char *title, void *out, Evaluator evaluate,
                      PromptRoutine prompt) {
    // The buffer is both the proposal and the answer. A text that does not convert stays in it, so
    // the next try starts from what the user typed and not from an empty field.
    for (;;) {
        // A cancel is turned into an empty text, so both ways of giving up leave by the same test
        // and the caller's buffer ends up empty.
        if (!prompt(title, buffer, size)) buffer[0] = '\0';
        if (buffer[0] == '\0') return false;
        if (evaluate(buffer, out)) return true;
        // The captured error text lies in the shared work buffer, so it has to be shown before
        // another routine writes there.
        ShowErrorText(SharedWorkBuffer());
    }
}

// Adapters that give the typed evaluators the untyped shape PromptUntilValid and FieldThrough
// call.
bool CodeAddressOf(const char *text, void *out) { return EvalCodeAddressText(text, static_cast<AddressRecord *>(out)); }
bool DataAddressOf(const char *text, void *out) { return EvalDataAddressText(text, static_cast<AddressRecord *>(out)); }

// The answer is collected in a local record, so the caller's address keeps its old value when the
// prompt ends without one. Without initial the field starts empty and the old address is not
// shown.
bool PromptAddress(const char *title, AddressRecord *address, Evaluator evaluate, bool initial) {
    char buffer[kPromptTextSize] = "";
    if (initial) AddressToText(*address, buffer, sizeof buffer);
    AddressRecord result{};
    if (!PromptUntilValid(buffer, sizeof buffer, title, &result, evaluate, PromptForText)) return false;
    *address = result;
    return true;
}

// A field's text through an evaluator; a field without text is empty.
bool FieldThrough(GUIWindow *dialog, uint16_t id, bool (*evaluate)(const char *, void *), void *out) {
    // The text is a copy owned by this function, and it is freed after the evaluator has finished
    // reading it.
    char *text = GUIControlTextCopy(dialog, id);
    bool ok = evaluate(text != nullptr ? text : "", out);
    GUIMemFree(text);
    return ok;
}

bool LongOf(const char *text, void *out) { return EvalTextAsLong(text, static_cast<uint32_t *>(out)); }

}  // namespace

// The number is read in the current radix and stored before the check for leftover text. The
// output may therefore have changed although the result is false, and callers must use it only on
// true.
bool EvalTextAsLong(const char *text, uint32_t *out) {
    return EvalTextQuiet(text, [](void *o) {
        *static_cast<uint32_t *>(o) = EvalULong();
        RequireEndOfCommand();
    }, out);
}

// On success the value stays on the expression stack for the caller to take and pop, as
// PromptForNewValue does.
bool EvalTextAsExprValue(const char *text) {
    return EvalTextQuiet(text, [](void *) {
        EvalExpr();
        RequireEndOfCommand();
    }, nullptr);
}

// Checks that the text parses as one whole expression without evaluating it, so no value is left
// to pop.
bool EvalTextAsExprNoValue(const char *text) {
    return EvalTextQuiet(text, [](void *) {
        ParseExprNoEval();
        RequireEndOfCommand();
    }, nullptr);
}

// With the radix at 16, the text 10 means offset 16 whatever radix the user has set for
// expressions.
bool EvalCodeAddressText(const char *text, AddressRecord *out) {
    return EvalTextQuiet(text, [](void *o) { EvalAddressIn(kAddressRadix, o); }, out);
}

// Runs the same conversion as the code address evaluator, hexadecimal radix included.
bool EvalDataAddressText(const char *text, AddressRecord *out) {
    return EvalTextQuiet(text, [](void *o) { EvalAddressIn(kAddressRadix, o); }, out);
}

// A port is a plain number: the record is cleared first and only its offset is filled, so 60 gives
// offset 96 with the other fields zero.
bool EvalPortAddressText(const char *text, AddressRecord *out) {
    return EvalTextQuiet(text, [](void *o) {
        auto *a = static_cast<AddressRecord *>(o);
        *a = AddressRecord{};
        uint8_t old = SetCurrentRadix(kAddressRadix);
        a->offset = EvalULong();
        SetCurrentRadix(old);
        RequireEndOfCommand();
    }, out);
}

bool EvalTextAsModule(const char *text, uint32_t *module) {
    return EvalTextQuiet(text, [](void *o) {
        // The current token is put back so that ScanItem takes the module name from its first
        // character, as raw text and not as an expression token.
        UnscanToken();
        const char *start = nullptr;
        size_t length = 0;
        ScanItem(true, &start, &length);
        // Zero stands for no module, so a text without an item and an unknown name end in the same
        // error.
        uint32_t found = start != nullptr ? FindModuleByName(0, start, length) : 0;
        if (found == 0) {
            char name[kPromptTextSize];
            // The item is a stretch of the scanned text with a length, not a terminated string,
            // hence the precision in the format. Names over 511 characters are cut in the message.
            std::snprintf(name, sizeof name, "%.*s", static_cast<int>(length), start != nullptr ? start : "");
            ReportError(0, LiteralId::IsNotAModule, name);
        }
        *static_cast<uint32_t *>(o) = found;
        RequireEndOfCommand();
    }, module);
}

bool PromptWithCompletion(const char *title, char *buffer, size_t size, bool modules) {
    const GUIControlInfo controls[] = {
        {GUIControlEditText, "", {Cols(1), Rows(1), Cols(kPromptWidth - 3), Rows(1)}, nullptr, 0, GUIControlTabStop,
         kAUIPromptEdit},
        {GUIControlDefaultButton, "OK", {Cols(3), Rows(3), Cols(10), Rows(1)}, nullptr, 0,
         GUIControlTabStop | GUIControlAutomatic, kAUIPromptOk},
        {GUIControlPushButton, modules ? "&Module ..." : "&Symbol ...", {Cols(17), Rows(3), Cols(14), Rows(1)}, nullptr,
         0, GUIControlTabStop | GUIControlAutomatic, kPromptComplete},
        {GUIControlPushButton, "Cancel", {Cols(35), Rows(3), Cols(10), Rows(1)}, nullptr, 0,
         GUIControlTabStop | GUIControlAutomatic, kAUIPromptCancel},
    };
    // The state starts with ok false, so a dialog closed without confirmation counts as a cancel.
    // The address of the modules parameter stays good because the dialog is over before this
    // function returns.
    AUIPromptState p{buffer, size, CompletePromptField, &modules, false};
    return AUIDlgPromptWith(title, kPromptWidth, controls, 4, &p) && p.ok;
}

bool PromptForText(const char *title, char *buffer, size_t size) {
    return PromptWithCompletion(title, buffer, size, false);
}

bool PromptForLong(const char *title, uint32_t *number) {
    char buffer[kPromptTextSize];
    // The number is offered as a signed one: 0xFFFFFFFF is handed to CnvLong as -1.
    CnvLong(buffer, static_cast<int32_t>(*number));
    uint32_t result = 0;
    if (!PromptUntilValid(buffer, sizeof buffer, title, &result, LongOf, PromptForText)) return false;
    *number = result;
    return true;
}

// On true the value of the accepted text is still on the expression stack and the caller must pop
// it; the buffer holds the text itself.
bool PromptForExpression(const char *title, char *buffer, size_t size) {
    return PromptUntilValid(buffer, size, title, nullptr, [](const char *text, void *) { return EvalTextAsExprValue(text); },
                            PromptForText);
}

bool PromptForCodeAddress(const char *title, AddressRecord *address) {
    return PromptAddress(title, address, CodeAddressOf, true);
}

bool PromptForDataAddress(const char *title, AddressRecord *address) {
    return PromptAddress(title, address, DataAddressOf, true);
}

bool PromptForPortAddress(const char *title, AddressRecord *address) {
    // The field starts empty, so the address passed in serves as output only.
    return PromptAddress(title, address, [](const char *text, void *out) {
        return EvalPortAddressText(text, static_cast<AddressRecord *>(out));
    }, false);
}

bool PromptForModule(const char *title, uint32_t *module) {
    char buffer[kPromptTextSize] = "";
    // Module zero means none is chosen yet, and the field then starts empty.
    if (*module != 0) DIPModName(static_cast<DipModHandle>(*module), buffer, sizeof buffer);
    uint32_t result = 0;
    // The lambdas capture nothing, which lets them convert to the plain function pointers
    // PromptUntilValid takes.
    auto module_prompt = [](const char *t, char *b, size_t n) { return PromptWithCompletion(t, b, n, true); };
    auto evaluate = [](const char *text, void *out) { return EvalTextAsModule(text, static_cast<uint32_t *>(out)); };
    if (!PromptUntilValid(buffer, sizeof buffer, title, &result, evaluate, module_prompt)) return false;
    *module = result;
    return true;
}

// The text is taken as typed, with no conversion and no second try. A cancel empties the buffer.
bool PromptForPlainText(const char *title, char *buffer, size_t size) {
    if (!AUIDlgPrompt(title, buffer, size)) buffer[0] = '\0';
    return buffer[0] != '\0';
}

bool PromptForNewValue(const char *title, uint16_t machine_type, uint8_t *value) {
    char buffer[kPromptTextSize] = "";
    MadTypeInfoRecord info;
    MADTypeInfo(machine_type, &info);
    // The length goes in as the room in the buffer. A value that cannot be turned into text leaves
    // the field empty and does not stop the prompt.
    uint16_t length = sizeof buffer;
    if (MADTypeToString(CurrentRadix(), &info, value, &length, buffer) != kMadOk) buffer[0] = '\0';
    if (!PromptForExpression(title, buffer, sizeof buffer)) return false;
    // The accepted expression's value is on top of the stack: it is converted into the caller's
    // bytes first and popped afterwards. A cancel returns earlier, with nothing to pop.
    ExprToMadValue(machine_type, value);
    PopEntry();
    return true;
}

// A null address becomes an empty text, which the prompts show as an empty field. The buffer needs
// room for at least the terminator.
void AddressToText(const AddressRecord &address, char *buffer, size_t size) {
    buffer[0] = '\0';
    if (!AddrIsNull(address)) CnvNearestAddrFull(address, buffer, size);
}

bool FieldAsLong(GUIWindow *dialog, uint16_t id, uint32_t *out) { return FieldThrough(dialog, id, LongOf, out); }

bool FieldAsCodeAddress(GUIWindow *dialog, uint16_t id, AddressRecord *out) {
    return FieldThrough(dialog, id, CodeAddressOf, out);
}

bool FieldAsDataAddress(GUIWindow *dialog, uint16_t id, AddressRecord *out) {
    return FieldThrough(dialog, id, DataAddressOf, out);
}

void SetFieldLong(GUIWindow *dialog, uint16_t id, int32_t number) {
    // This overwrites the shared work buffer, so a captured error text there must have been shown
    // already.
    char *buffer = SharedWorkBuffer();
    CnvLong(buffer, number);
    GUIControlSetText(dialog, id, buffer);
}

// ---- the index range dialog

namespace {

enum : uint16_t { kRangeStart = 104, kRangeEnd = 105, kRangeDefaults = 102, kRangeCancel = 103 };

// The given pair keeps the range the dialog opened with, for the defaults button; start and end
// change only when OK accepts the fields.
struct IndexRange {
    int32_t start, end;
    int32_t given_start, given_end;
    bool accepted;
};

void FillRange(GUIWindow *w, const IndexRange &r) {
    SetFieldLong(w, kRangeStart, r.given_start);
    SetFieldLong(w, kRangeEnd, r.given_end);
}

bool IndexRangeProc(GUIWindow *w, int event, void *extra, void *param) {
    IndexRange &r = *static_cast<IndexRange *>(extra);
    if (event == GUIEventDialogInitialised) {
        FillRange(w, r);
        GUIFocusControl(w, kRangeStart);
        return true;
    }
    if (event != GUIEventControlClicked) return false;
    uint16_t id = static_cast<GUIControlEvent *>(param)->id;
    if (id == kRangeDefaults) {
        FillRange(w, r);
    } else if (id == kIdOk) {
        uint32_t start = 0, end = 0;
        // The comparison is signed because the fields are read as unsigned numbers: -5 to 3 would
        // otherwise compare as 0xFFFFFFFB to 3 and be refused. Equal bounds pass and name one
        // element.
        if (FieldAsLong(w, kRangeStart, &start) && FieldAsLong(w, kRangeEnd, &end) &&
            static_cast<int32_t>(end) >= static_cast<int32_t>(start)) {
            r.start = static_cast<int32_t>(start);
            r.end = static_cast<int32_t>(end);
            r.accepted = true;
            GUICloseDialog(w);
        } else {
            ErrorSwitches &state = ErrorState();
            bool old = state.continue_after;
            // With this switch on, ReportError comes back here, so the dialog stays open for
            // another try. The one message serves a field that does not convert as well as an end
            // below the start.
            state.continue_after = true;
            ReportError(0, LiteralId::ArrayIndexIsOutOfRange);
            state.continue_after = old;
            GUIFocusControl(w, kRangeStart);
        }
    } else if (id == kRangeCancel) {
        GUICloseDialog(w);
    }
    return true;
}

}  // namespace

bool PromptIndexRange(int32_t *start, int32_t *end) {
    IndexRange r{*start, *end, *start, *end, false};
    // The caller's bounds change only after an accepted OK; closing the dialog in another way
    // leaves them alone.
    if (!AUIRunResDialog(kDlgIndexRange, IndexRangeProc, &r) || !r.accepted) return false;
    *start = r.start;
    *end = r.end;
    return true;
}
