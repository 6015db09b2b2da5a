// The Options and Window Settings dialogs: the engine's switches, the
// default radix, the double-click interval and the windows' display
// options, each filled from the settings in force.
#include <string>

#include "aui/aui.h"
#include "aui/aui_dialogs.h"
#include "dravik/expr/symlookup_patterns.h"
#include "dravik/h/commands.h"
#include "dravik/h/errors.h"
#include "dravik/h/keywords.h"
#include "dravik/h/scanner.h"
#include "dravik/h/set_options.h"
#include "dravik/h/ui_services.h"
#include "dravik/windows/debugger_dialogs.h"
#include "gui/gui_events.h"

namespace {

// SettingsProc handles kDefaults for both dialogs, so 102 has to be the Defaults button in each.
// The other ids may overlap with the Window Settings ids (103 is in both lists) because a fill or
// store routine addresses only its own dialog.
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

// Runs when the dialog opens and again on Defaults. As nothing is stored before OK, the second run
// puts back the settings in force and drops whatever was edited.
void FillOptions(GUIWindow *w) {
    GUIControlSetChecked(w, kAutoSave, AutosaveEnabled());
    GUIControlSetChecked(w, kBell, BellEnabled());
    GUIControlSetChecked(w, kImplicit, ImplicitInvoke());
    GUIControlSetChecked(w, kRecursion, RecursionEnabled());
    GUIControlSetChecked(w, kFlip, ScreenFlipping());
    // The box says "ignore" while the setting says "respect", so the value is inverted here and
    // inverted back in StoreOptions.
    GUIControlSetChecked(w, kIgnoreCase, !DefaultLookupRespectsCase());
    SetFieldLong(w, kRadix, DefaultRadix());
    SetFieldLong(w, kDoubleClick, AUIGetDoubleClickRate());
}

// The switches without a routine of their own go through their commands
// (as the configuration file sets them), under an error frame.
void RunSetting(unsigned command, const std::string &arguments) {
    // The handler takes no arguments and reads its text from the scanner, so the scope must be set
    // up before the call. The scope is given a pointer into arguments, which has to outlive it.
    SpawnCall([&] {
        ScanTextScope scope(arguments.c_str());
        GetCommandHandler(command)();
    });
}

// The leading space separates the word from the option name: "autosave" and true give "autosave
// on". For the flip command the word stands alone as its argument.
std::string OnOff(bool on) { return on ? " on" : " off"; }

void StoreOptions(GUIWindow *w) {
    RunSetting(kCmdSet, "autosave" + OnOff(GUIControlIsChecked(w, kAutoSave)));
    SetBellEnabled(GUIControlIsChecked(w, kBell));
    SetImplicitInvoke(GUIControlIsChecked(w, kImplicit));
    RunSetting(kCmdSet, "recursion" + OnOff(GUIControlIsChecked(w, kRecursion)));
    RunSetting(kCmdFlip, OnOff(GUIControlIsChecked(w, kFlip)));
    SetLookupCaseAll(!GUIControlIsChecked(w, kIgnoreCase));
    uint32_t n = 0;
    // A field that does not yield a number leaves its setting as it was; the same holds for the
    // double-click interval below.
    if (FieldAsLong(w, kRadix, &n)) SetDefaultRadix(static_cast<uint8_t>(n));
    if (FieldAsLong(w, kDoubleClick, &n)) {
        AUISetDoubleClickRate(static_cast<int>(n));
        Ui().SetDoubleClickRate(n);
    }
}

// ---- Window Settings

enum : uint16_t {
    kAsmSource = 103,
    kAsmHex = 106,
    kVarWhole = 107,
    kVarFunctions = 108,
    kVarInherited = 109,
    kVarCompiler = 110,
    kVarPrivate = 111,
    kVarProtected = 112,
    kVarMembers = 113,
    kVarStatic = 114,
    kTab = 115,
    kFunctionsTyped = 118,
    kGlobalsTyped = 119,
    kModulesAll = 120,
};

// A check box for one switch of a window option: the switch's bit, and the
// words that set and clear it.
struct SwitchBox {
    uint16_t id;
    unsigned option;
    uint32_t bit;
    const char *on, *off;
};
// The on word belongs to the checked box, not to a fixed meaning: a checked kFunctionsTyped sends
// "typed", a checked kModulesAll sends "all".
const SwitchBox kSwitchBoxes[] = {
    {kAsmSource, kSetAssembly, 0x01, "source", "nosource"},
    {kAsmHex, kSetAssembly, 0x02, "hexadecimal", "decimal"},
    {kVarWhole, kSetVariable, 0x01, "entire", "partial"},
    {kVarFunctions, kSetVariable, 0x02, "code", "nocode"},
    {kVarInherited, kSetVariable, 0x04, "inherit", "noinherit"},
    {kVarCompiler, kSetVariable, 0x08, "compiler", "nocompiler"},
    {kVarPrivate, kSetVariable, 0x10, "private", "noprivate"},
    {kVarProtected, kSetVariable, 0x20, "protected", "noprotected"},
    {kVarStatic, kSetVariable, 0x40, "static", "nostatic"},
    {kVarMembers, kSetVariable, 0x80, "members", "nomembers"},
    {kFunctionsTyped, kSetFunctions, 0x01, "typed", "all"},
    {kGlobalsTyped, kSetGlobals, 0x01, "typed", "all"},
    {kModulesAll, kSetModules, 0x01, "all", "typed"},
};

// Boxes of one option test different bits of the same mask: switches of 0x05 for kSetVariable
// check kVarWhole and kVarInherited and clear the other variable boxes.
void FillWindowSettings(GUIWindow *w) {
    for (const SwitchBox &b : kSwitchBoxes)
        GUIControlSetChecked(w, b.id, (DisplayFormatSwitches(b.option) & b.bit) != 0);
    SetFieldLong(w, kTab, static_cast<int32_t>(TabInterval()));
}

void StoreWindowSettings(GUIWindow *w) {
    char name[32];
    for (const SwitchBox &b : kSwitchBoxes) {
        GetKeywordName(kSetOptionList, b.option, name);
        // Every box sends a command, changed or not, and an unchecked box sends its off word, so
        // clearing a box really turns the switch off.
        RunSetting(kCmdSet, std::string(name) + " " + (GUIControlIsChecked(w, b.id) ? b.on : b.off));
    }
    uint32_t tab = 0;
    if (FieldAsLong(w, kTab, &tab)) RunSetting(kCmdSet, "tab " + std::to_string(tab));
}

// Both dialogs work alike: filled from the settings in force, filled again
// by Defaults, and stored only on OK.
struct Settings {
    void (*fill)(GUIWindow *w);
    void (*store)(GUIWindow *w);
    bool accepted;
};

// The Settings record arrives through extra, so one procedure serves both dialogs. Clicks on the
// check boxes are accepted without action; their state is read when OK stores it.
bool SettingsProc(GUIWindow *w, int event, void *extra, void *param) {
    auto &o = *static_cast<Settings *>(extra);
    if (event == GUIEventDialogInitialised) {
        o.fill(w);
        return true;
    }
    if (event != GUIEventControlClicked) return false;
    switch (static_cast<GUIControlEvent *>(param)->id) {
    case kDefaults: o.fill(w); break;
    case kIdOk:
        // Storing comes before closing because the store routine reads the dialog's controls.
        o.store(w);
        o.accepted = true;
        GUICloseDialog(w);
        break;
    case kIdCancel: GUICloseDialog(w); break;
    default: break;
    }
    return true;
}

// The numbers are shown and read in decimal.
bool RunSettingsDialog(uint16_t dialog, void (*fill)(GUIWindow *), void (*store)(GUIWindow *)) {
    // The caller's radix is put back once the dialog has ended. Until then decimal also covers the
    // store routines, such as the tab command that StoreWindowSettings writes with decimal digits.
    uint8_t radix = SetCurrentRadix(kDecimal);
    Settings o{fill, store, false};
    AUIRunResDialog(dialog, SettingsProc, &o);
    SetCurrentRadix(radix);
    return o.accepted;
}

}  // namespace

// True means that OK stored the settings; Cancel gives false and changes nothing.
bool WindowSettingsDialog() {
    return RunSettingsDialog(kDlgWindowSettings, FillWindowSettings, StoreWindowSettings);
}

bool OptionsDialog() { return RunSettingsDialog(kDlgOptions, FillOptions, StoreOptions); }
