// The break point dialog: one break point of the engine edited field by
// field. The dialog works on an edit copy; the engine's break point changes
// only once the dialog is over, after an accepted OK or a Clear, and the
// change is recorded for replay as the Break commands that make it.
#include <cstdio>
#include <cstring>
#include <string>

#include "aui/aui_dialogs.h"
#include "dravik/engine/cmdloop.h"
#include "dravik/h/address_ops.h"
#include "dravik/h/brk_points.h"
#include "dravik/h/engine_state.h"
#include "dravik/h/errors.h"
#include "dravik/h/expr_texts.h"
#include "dravik/h/input.h"
#include "dravik/h/literals.h"
#include "dravik/h/memory.h"
#include "dravik/h/plugin_hosting.h"
#include "dravik/h/replay.h"
#include "dravik/h/ui_services.h"
#include "dravik/windows/debugger_dialogs.h"
#include "gui/gui_events.h"
#include "hosting/mad_manager.h"

namespace {

// Edits one break point record through a modal dialog. The entry point finds or makes the record
// and copies it into an edit structure, from which the controls are filled. OK reads the controls
// back, checks them and writes the result to the record, or to a new one when the place or kind
// differs. Once the dialog has closed, the entry point reads the flag byte to decide what to
// record for replay and whether to remove the record. The dialog structure is the state shared by
// these steps, so its record pointer must stay current when OK replaces the record.
enum : uint16_t {
    kFieldClear = 102,
    kFieldReset = 103,
    kFieldAddress = 104,
    kFieldCondition = 105,
    kFieldCountdown = 106,
    kFieldHits = 107,
    kFieldResume = 109,
    kFieldEnabled = 110,
    kFieldCommands = 111,
    kFieldValue = 112,
    kFieldExecute = 113,
    kFieldByte1 = 114,
    kFieldByte2 = 115,
    kFieldByte4 = 116,
    kFieldSymbol = 117,
};

// The dialog's flag byte.
enum : uint8_t {
    kCreatedForDialog = 0x01,
    // Set before the dialog opens and taken away by a successful OK, so every other way of closing
    // counts as a refusal.
    kNotAccepted = 0x02,
    kClearPressed = 0x04,
    kStartOnCommands = 0x08,
    kStartOnCondition = 0x10,
};

struct BreakSizeButton {
    uint16_t id;
    unsigned bytes;  // 0: an execute break point
};
// Fill and AcceptFields both go through this table: a 32-bit watch type gives 32 / 8 = 4 and
// checks the last button, and that button read back asks for a 4-byte integer type.
constexpr BreakSizeButton kSizeButtons[] = {
    {kFieldExecute, 0}, {kFieldByte1, 1}, {kFieldByte2, 2}, {kFieldByte4, 4}};

constexpr size_t kFieldTextSize = 512;

// What the dialog edits of a break point.
struct BreakEdit {
    AddressRecord address;
    uint16_t watch_type;
    // Zero means no countdown and is shown as an empty field.
    uint32_t countdown;
    uint32_t hits;
    std::string commands;
    std::string condition;
    std::string source;  // a watch point's address as typed
    bool enabled;
    bool resume;
};

struct BreakDialog {
    // Must be replaced when ApplyEdit returns another record, because the entry point still uses
    // it after the dialog has closed.
    BreakPointRecord *bp;
    BreakEdit edit;
    // Compared with the field on OK to tell whether the user touched the address.
    std::string address_text;  // the address as shown when the dialog opened
    // The text field the Symbol button completes, or 0 when the last click was on a control
    // without text.
    uint16_t focus;
    uint8_t flags;
};

bool IsExecute(uint16_t watch_type) { return watch_type == kCodeBreakType; }

// Null commands or conditions become empty strings. The source text is left empty here, since
// AcceptFields takes it from the address field.
BreakEdit EditOf(const BreakPointRecord *bp) {
    BreakEdit e;
    e.address = bp->address;
    e.watch_type = bp->watch_type;
    e.countdown = bp->count;
    e.hits = bp->hits;
    e.commands = bp->commands != nullptr ? CountedTextChars(bp->commands) : "";
    e.condition = bp->condition != nullptr ? bp->condition : "";
    e.enabled = (bp->flags1 & kBrkActive) != 0;
    e.resume = (bp->flags1 & kBrkResume) != 0;
    return e;
}

// At most 511 characters and the terminator come back, which bounds the commands and the condition
// too.
std::string FieldText(GUIWindow *w, uint16_t id) {
    char text[kFieldTextSize];
    AUIDlgGetText(w, id, text, sizeof text);
    return text;
}

void ShowHits(GUIWindow *w, uint32_t hits) {
    char text[16];
    std::snprintf(text, sizeof text, "%u", static_cast<unsigned>(hits));
    GUIControlSetText(w, kFieldHits, text);
}

void Fill(GUIWindow *w, BreakDialog &d) {
    const BreakEdit &e = d.edit;
    char text[kFieldTextSize] = "";
    if (!AddrIsNull(e.address)) CnvNearestAddrFull(e.address, text, sizeof text);
    // Kept before the buffer is used again for the value text below.
    d.address_text = text;
    GUIControlSetText(w, kFieldAddress, text);
    BreakPointValueText(d.bp, text, sizeof text);
    GUIControlSetText(w, kFieldValue, text);
    GUIControlSetText(w, kFieldCommands, e.commands.c_str());
    GUIControlSetText(w, kFieldCondition, e.condition.c_str());
    // Zero is shown as blank and AcceptFields reads blank as zero, so an untouched field keeps its
    // meaning.
    if (e.countdown != 0) SetFieldLong(w, kFieldCountdown, static_cast<int32_t>(e.countdown));
    else GUIControlSetText(w, kFieldCountdown, "");
    ShowHits(w, e.hits);
    GUIControlSetChecked(w, kFieldEnabled, e.enabled);
    GUIControlSetChecked(w, kFieldResume, e.resume);
    // Zero matches the execute button; a type is looked up for watch points alone, as the execute
    // kind has no operand size.
    unsigned bytes = 0;
    if (!IsExecute(e.watch_type)) {
        MadTypeInfoRecord info;
        MADTypeInfo(e.watch_type, &info);
        bytes = info.bits / 8u;
    }
    for (const BreakSizeButton &b : kSizeButtons) GUIControlSetChecked(w, b.id, b.bytes == bytes);
    GUIFocusControl(w, d.focus);
}

// An error shown while the dialog stays open.
void ReportInDialog(LiteralId id) {
    ErrorSwitches &state = ErrorState();
    // The old value is put back afterwards instead of a plain false, so a caller that had set the
    // switch keeps its setting.
    bool old = state.continue_after;
    state.continue_after = true;
    ReportError(0, id);
    state.continue_after = old;
}

// The remembered field moves along with the focus, so that Symbol completes the text that was just
// refused.
void StayOn(GUIWindow *w, BreakDialog &d, uint16_t field) {
    d.focus = field;
    GUIFocusControl(w, field);
}

// OK: the fields into the edit copy; false keeps the dialog open.
bool AcceptFields(GUIWindow *w, BreakDialog &d) {
    // All checks work on a local copy that replaces the edit copy in the last step; a refused
    // field therefore leaves the edit copy as it was.
    BreakEdit e = d.edit;
    std::string countdown = FieldText(w, kFieldCountdown);
    e.countdown = 0;
    // Empty text skips the evaluation and leaves the zero set above.
    if (!countdown.empty() && !EvalTextAsLong(countdown.c_str(), &e.countdown)) {
        ShowErrorText(SharedWorkBuffer());
        StayOn(w, d, kFieldCountdown);
        return false;
    }
    // Execute is the starting assumption, and a checked size button overrides it.
    e.watch_type = kCodeBreakType;
    for (const BreakSizeButton &b : kSizeButtons)
        if (b.bytes != 0 && GUIControlIsChecked(w, b.id))
            e.watch_type = MadTypeForSize(kMadTypeInteger, static_cast<uint16_t>(b.bytes));
    // When the architecture has no integer type of the chosen size, the break point becomes an
    // execute one.
    if (e.watch_type == kMadNoType) e.watch_type = kCodeBreakType;
    std::string address = FieldText(w, kFieldAddress);
    // An execute break point whose text was left alone keeps its address,
    // even when the text would now evaluate elsewhere.
    bool same = IsExecute(e.watch_type) && !AddrIsNull(e.address) && address == d.address_text;
    // The kind has to be settled by now, since it selects code or data evaluation. Switching an
    // execute break point to 4 bytes evaluates even untouched text again, this time as a data
    // address.
    if (!same) {
        bool ok = IsExecute(e.watch_type) ? EvalCodeAddressText(address.c_str(), &e.address)
                                          : EvalDataAddressText(address.c_str(), &e.address);
        if (!ok) {
            ShowErrorText(SharedWorkBuffer());
            StayOn(w, d, kFieldAddress);
            return false;
        }
    }
    BreakPointRecord *other = FindBreakPoint(e.address);
    // Finding the record being edited is no conflict: that is the usual case when the address was
    // not changed.
    if (other != nullptr && other != d.bp) {
        ReportInDialog(LiteralId::BreakPointWithThatAddressAlready);
        StayOn(w, d, kFieldAddress);
        return false;
    }
    e.source = address;
    e.commands = FieldText(w, kFieldCommands);
    e.condition = FieldText(w, kFieldCondition);
    e.enabled = GUIControlIsChecked(w, kFieldEnabled);
    e.resume = GUIControlIsChecked(w, kFieldResume);
    d.edit = e;
    return true;
}

void WriteEdit(BreakPointRecord *bp, const BreakEdit &e) {
    SetBreakCommands(bp, e.commands.c_str(), e.commands.size());
    SetBreakCondition(bp, e.condition.c_str(), e.condition.size());
    SetBreakCount(bp, e.countdown);
    bp->hits = e.hits;
    if (e.resume) bp->flags1 |= kBrkResume;
    else bp->flags1 &= static_cast<uint8_t>(~kBrkResume);
    SetBreakPointActive(bp, e.enabled);
}

// The engine's break point made to match the accepted copy. A new place or
// kind is a new record (the engine checks a watch against the debug
// registers when it makes one); null when the user refused that check.
BreakPointRecord *ApplyEdit(BreakDialog &d) {
    BreakPointRecord *bp = d.bp;
    const BreakEdit &e = d.edit;
    // With place and kind unchanged the record is edited where it stands, and its pointer and
    // index stay the same.
    if (AddrComp(bp->address, e.address) != 0 || bp->watch_type != e.watch_type) {
        // Made before the old record is removed, so a refusal leaves the old break point untouched
        // and the dialog can stay open.
        BreakPointRecord *made = NewBreakPoint(e.address, e.watch_type, false);
        if (made == nullptr) return nullptr;
        // The replacement takes over the number, so the user still sees the same break point.
        made->index = bp->index;
        if (IsExecute(e.watch_type)) SetSymbolicLocation(made);
        else made->source_text = DupString(e.source.c_str());
        // From here on d.bp is out of the engine's list, and the caller must store the returned
        // record.
        RemoveBreakPoint(bp);
        bp = made;
    }
    WriteEdit(bp, e);
    return bp;
}

bool BreakDialogProc(GUIWindow *w, int event, void *extra, void *param) {
    BreakDialog &d = *static_cast<BreakDialog *>(extra);
    uint16_t id = param != nullptr ? static_cast<GUIControlEvent *>(param)->id : 0;
    switch (event) {
    case GUIEventDialogInitialised: Fill(w, d); return true;
    case GUIEventControlChanged:
        // Leaving a text field: the Symbol button completes it.
        if (id == kFieldAddress || id == kFieldCondition || id == kFieldCountdown || id == kFieldCommands) d.focus = id;
        return true;
    case GUIEventControlClicked: break;
    default: return false;
    }
    switch (id) {
    case kFieldReset:
        // This touches the edit copy alone; the record keeps its count until OK writes the copy,
        // and Cancel drops the reset.
        d.edit.hits = 0;
        ShowHits(w, 0);
        break;
    // Neither Reset nor Symbol changes the remembered field, so completion works on the text field
    // used before the click.
    case kFieldSymbol:
        if (d.focus == 0) Ui().ShowInfoBox(Literal(LiteralId::NoTextToComplete));
        else CompleteSymbolInField(w, d.focus);
        break;
    case kIdOk:
        if (!AcceptFields(w, d)) break;
        // A null result leaves the dialog open with the not-accepted flag still set.
        if (BreakPointRecord *bp = ApplyEdit(d)) {
            d.bp = bp;
            d.flags &= static_cast<uint8_t>(~kNotAccepted);
            GUICloseDialog(w);
        }
        break;
    case kFieldClear:
        // The record is not removed here, because the entry point still needs it to build the
        // Clear command.
        d.flags |= kClearPressed;
        GUICloseDialog(w);
        break;
    case kIdCancel: GUICloseDialog(w); break;
    case kFieldAddress:
    case kFieldCondition:
    case kFieldCountdown:
    case kFieldCommands: d.focus = id; break;
    default:
        // A check box or a radio button took the focus.
        d.focus = 0;
        break;
    }
    return true;
}

}  // namespace

// Returns true when a break point was accepted and remains; Cancel and Clear both give false.
bool EditBreakPointDialog(const AddressRecord &address) {
    // Recording is off while the dialog runs and comes back on before the resulting commands are
    // recorded below.
    SetRecording(false);
    BreakDialog d{};
    d.bp = FindBreakPoint(address);
    std::string before;
    if (d.bp == nullptr) {
        // A new break point exists while it is being edited, and is removed again below after
        // Cancel or Clear.
        d.bp = NewBreakPoint(address, kCodeBreakType, false);
        d.flags |= kCreatedForDialog;
    } else {
        // Taken now because OK may move the record or replace it, and the replayed Clear has to
        // name the old place.
        before = BreakCommandText(d.bp, kBreakTextClear);
    }
    d.flags |= kNotAccepted;
    d.focus = kFieldAddress;
    // A pending condition error is shown once: its text is freed and the pointer nulled, and the
    // dialog opens on the condition.
    if (d.bp->condition_error != nullptr) {
        ShowErrorText(d.bp->condition_error);
        MemFree(d.bp->condition_error);
        d.bp->condition_error = nullptr;
        d.focus = kFieldCondition;
    } else if (d.bp->flags2 & kBrkCommandsFailed) {
        d.bp->flags2 &= static_cast<uint8_t>(~kBrkCommandsFailed);
        d.focus = kFieldCommands;
    }
    d.edit = EditOf(d.bp);
    char caption[32];
    std::snprintf(caption, sizeof caption, "Break Point %u", static_cast<unsigned>(d.bp->index));
    AUIRunResDialogTitled(kDlgBreakPoint, caption, BreakDialogProc, &d);
    SetRecording(true);
    bool accepted = !(d.flags & kNotAccepted);
    bool cleared = d.flags & kClearPressed;
    if (d.flags & kCreatedForDialog) {
        if (!accepted || cleared) RemoveBreakPoint(d.bp);
        else RecordCommand(BreakCommandText(d.bp, kBreakTextSet).c_str());
    } else if (cleared) {
        // The command text is built from the record, so it must come before the removal.
        RecordCommand(BreakCommandText(d.bp, kBreakTextClear).c_str());
        RemoveBreakPoint(d.bp);
    } else if (accepted) {
        // A change replays as two commands: clear the break point as it was, then set it as it is
        // now.
        RecordCommand(before.c_str());
        RecordCommand(BreakCommandText(d.bp, kBreakTextSet).c_str());
    }
    // Sent on every outcome, Cancel included.
    NotifyUpdate(kUpdBreakPoints);
    return accepted && !cleared;
}
