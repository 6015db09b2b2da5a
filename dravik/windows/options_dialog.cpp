// The Options dialog: the engine's switches, the default radix and the
// double-click interval, filled from the settings in force.
#include <string>

#include "aui/aui.h"
#include "aui/aui_dialogs.h"
#include "dravik/h/commands.h"
#include "dravik/h/errors.h"
#include "dravik/h/scanner.h"
#include "dravik/h/set_options.h"
#include "dravik/h/symlookup_patterns.h"
#include "dravik/h/ui_services.h"
#include "dravik/windows/debugger_dialogs.h"
#include "gui/gui_events.h"

namespace {

// Lets the user edit the debugger's general settings and applies them together when OK is clicked.
// OptionsDialog switches the current radix to decimal and runs OptionsProc, which calls Fill to
// load the controls and Store to write them back. Cancel closes without storing, so accepted stays
// false.
enum : uint16_t {
    kDefaults = 102,
    kAutoSave = 103,
    kBell = 104,
    kImplicit = 105,
    kRecursion = 106,
    kFlip = 107,
    kIgnoreCase = 108,
    kRadix = 109,
    kDoubleClick = 110,
};
constexpr uint8_t kDecimal = 10;

void Fill(GUIWindow *w) {
    GUIControlSetChecked(w, kAutoSave, AutosaveEnabled());
    GUIControlSetChecked(w, kBell, BellEnabled());
    GUIControlSetChecked(w, kImplicit, ImplicitInvoke());
    GUIControlSetChecked(w, kRecursion, RecursionEnabled());
    GUIControlSetChecked(w, kFlip, ScreenFlipping());
    // The control says the opposite of the setting: it is checked when lookup ignores case. Store
    // inverts it again.
    GUIControlSetChecked(w, kIgnoreCase, !DefaultLookupRespectsCase());
    SetFieldLong(w, kRadix, DefaultRadix());
    SetFieldLong(w, kDoubleClick, AUIGetDoubleClickRate());
}

// The switches without a routine of their own go through their commands
// (as the configuration file sets them), under an error frame.
void RunSetting(unsigned command, const std::string &arguments) {
    // The handler reads its arguments from the scanner, so the text is put there for the length of
    // the call. The error frame encloses both, so a failing command does not keep Store from
    // applying the later settings.
    SpawnCall([&] {
        ScanTextScope scope(arguments.c_str());
        GetCommandHandler(command)();
    });
}

std::string OnOff(bool on) { return on ? " on" : " off"; }

void Store(GUIWindow *w) {
    RunSetting(kCmdSet, "autosave" + OnOff(GUIControlIsChecked(w, kAutoSave)));
    SetBellEnabled(GUIControlIsChecked(w, kBell));
    SetImplicitInvoke(GUIControlIsChecked(w, kImplicit));
    RunSetting(kCmdSet, "recursion" + OnOff(GUIControlIsChecked(w, kRecursion)));
    // Flip takes just the switch word, while the Set command needs the option's name before it, as
    // in "recursion on".
    RunSetting(kCmdFlip, OnOff(GUIControlIsChecked(w, kFlip)));
    SetLookupCaseAll(!GUIControlIsChecked(w, kIgnoreCase));
    uint32_t n = 0;
    // A field that does not read as a number leaves its setting unchanged.
    if (FieldAsLong(w, kRadix, &n)) SetDefaultRadix(static_cast<uint8_t>(n));
    if (FieldAsLong(w, kDoubleClick, &n)) {
        AUISetDoubleClickRate(static_cast<int>(n));
        Ui().SetDoubleClickRate(n);
    }
}

struct Options {
    bool accepted;
};

bool OptionsProc(GUIWindow *w, int event, void *extra, void *param) {
    auto &o = *static_cast<Options *>(extra);
    if (event == GUIEventDialogInitialised) {
        Fill(w);
        return true;
    }
    if (event != GUIEventControlClicked) return false;
    switch (static_cast<GUIControlEvent *>(param)->id) {
    // This reloads the settings in force, undoing edits made since the dialog opened; nothing is
    // stored.
    case kDefaults: Fill(w); break;
    case kIdOk:
        Store(w);
        o.accepted = true;
        GUICloseDialog(w);
        break;
    case kIdCancel: GUICloseDialog(w); break;
    default: break;
    }
    return true;
}

}  // namespace

bool OptionsDialog() {
    // The numbers are shown and read in decimal.
    uint8_t radix = SetCurrentRadix(kDecimal);
    Options o{false};
    AUIRunResDialog(kDlgOptions, OptionsProc, &o);
    // The caller's radix is put back whether the dialog was accepted or cancelled.
    SetCurrentRadix(radix);
    return o.accepted;
}
