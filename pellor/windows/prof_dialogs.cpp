// The Options dialog (bar graphs, sort order, gathering and its cutoff)
// and the Convert dialog (output file and format).
#include "pellor/windows/prof_dialogs.h"

#include <cstdio>

#include "gui/windows/gui_win_dialog.h"
#include "pellor/attribution.h"
#include "pellor/executable.h"
#include "pellor/prof_error.h"
#include "pellor/windows/prof_options.h"

namespace {

using K = GUIWinControlKind;

// Runs two dialogs over the shared g_prof_settings. Each entry function builds a GUIWinDialog,
// presets its controls from the settings and calls GUIRunDialogWin, which reports the button
// pressed to the dialog's handler. A handler returns true to end the dialog and false to keep it
// open, and it stores settings only on OK, so Cancel drops the edits. After OK the options are
// applied to the window's file, while the convert path and format go back to the caller through
// ConvertState.
enum DialogId {
    kIdOk = 100, kIdCancel = 101, kIdDefaults = 102,
    kIdStretch = 103, kIdAbsolute = 104, kIdRelative = 105, kIdByCount = 106, kIdByName = 107, kIdGather = 108,
    kIdCutoff = 109, kIdCutoffLabel = 110,
    // Numbers 103 to 106 are used again here, which works because a control is looked up in its
    // own GUIWinDialog: 103 is the stretch box in one dialog and the file name in the other.
    kIdConvertName = 103, kIdBrowse = 104, kIdDif = 105, kIdComma = 106,
};

// The cutoff "&Defaults" gives: 0.1 %.
constexpr uint16_t kDefaultsCutoff = 1;

// Copies options into the controls only, not into g_prof_settings, so Defaults followed by Cancel
// changes nothing. The controls must already be in d, as each is looked up by id and written
// through at once.
void FillOptions(GUIWinDialog &d, const LevelOptions &o, uint16_t cutoff) {
    GUIDialogControlWin(d, kIdStretch)->checked = o.stretch;
    GUIDialogControlWin(d, kIdAbsolute)->checked = o.absolute;
    GUIDialogControlWin(d, kIdRelative)->checked = o.relative;
    GUIDialogControlWin(d, kIdByCount)->checked = o.sort == kSortByCount;
    GUIDialogControlWin(d, kIdByName)->checked = o.sort == kSortByName;
    GUIDialogControlWin(d, kIdGather)->checked = o.gather;
    GUIDialogControlWin(d, kIdCutoff)->text = CutoffText(cutoff);
    GUIDialogChangedWin(d);
}

bool OptionsHandler(GUIWinDialog &d, int id, bool, void *) {
    switch (id) {
    case kIdDefaults: FillOptions(d, LevelOptions{}, kDefaultsCutoff); return false;
    case kIdOk: {
        ProfSettings &s = g_prof_settings;
        uint16_t tenths = 0;
        // A text that is no number leaves the former cutoff in place, while the other options are
        // still taken. The unit is a tenth of a percent: "2.3" gives 23.
        if (CutoffFromText(GUIDialogControlWin(d, kIdCutoff)->text, tenths)) s.cutoff_tenths = tenths;
        s.bars.stretch = GUIDialogControlWin(d, kIdStretch)->checked;
        s.bars.absolute = GUIDialogControlWin(d, kIdAbsolute)->checked;
        s.bars.relative = GUIDialogControlWin(d, kIdRelative)->checked;
        s.bars.sort = GUIDialogControlWin(d, kIdByCount)->checked ? kSortByCount : kSortByName;
        s.bars.gather = GUIDialogControlWin(d, kIdGather)->checked;
        // A second copy outside the settings, which has to change together with them.
        g_cutoff_tenths = s.cutoff_tenths;
        return true;
    }
    case kIdCancel: return true;
    default: return false;
    }
}

// Carries the caller's window and result variables through the dialog's untyped data pointer; it
// owns none of them.
struct ConvertState {
    SampleWindow *window;
    std::string *path;
    ConvertFormat *format;
};

std::string DefaultConvertName(const SampleWindow &w, bool dif) {
    return ChangeExtension(w.view.file->name, dif ? ".dif" : ".txt");
}

// Tests by really opening for writing, so success leaves an empty file at path. The browse branch
// removes it again; the OK branch leaves it.
bool CanCreate(const std::string &path) {
    std::FILE *f = std::fopen(path.c_str(), "w");
    if (f == nullptr) return false;
    std::fclose(f);
    return true;
}

bool ConvertHandler(GUIWinDialog &d, int id, bool, void *data) {
    ConvertState &c = *static_cast<ConvertState *>(data);
    GUIWinControl *name = GUIDialogControlWin(d, kIdConvertName);
    switch (id) {
    case kIdDefaults:
        GUIDialogControlWin(d, kIdDif)->checked = true;
        GUIDialogControlWin(d, kIdComma)->checked = false;
        name->text = DefaultConvertName(*c.window, true);
        GUIDialogChangedWin(d);
        return false;
    case kIdBrowse: {
        // A copy that also serves as the next proposal, so cancelling the file dialog leaves the
        // name field as it was.
        std::string chosen = name->text;
        const std::vector<GUIWinFileFilter> filters = {
            {"DIF Files (*.dif)", "*.dif"}, {"Comma Delimited Files (*.txt)", "*.txt"}, {"All Files", "*.*"}};
        // Asked again until the file chosen can be created; the test file
        // is removed again.
        while (GUIRunFileDialogWin("Enter Convert File Name", filters, chosen)) {
            if (CanCreate(chosen)) {
                std::remove(chosen.c_str());
                name->text = chosen;
                break;
            }
        }
        GUIDialogChangedWin(d);
        return false;
    }
    case kIdOk: {
        // Cut before the test, so the path tested, remembered and returned is the same one.
        std::string path = name->text.substr(0, kProfNameLimit);
        if (!CanCreate(path)) {
            ProfError(kMsgCannotOpenConvert, path.c_str());
            return false;
        }
        bool dif = GUIDialogControlWin(d, kIdDif)->checked;
        g_prof_settings.convert_dif = dif;
        g_prof_settings.convert_name = path;
        *c.path = path;
        *c.format = dif ? ConvertFormat::Dif : ConvertFormat::CommaDelimited;
        return true;
    }
    case kIdCancel: return true;
    default: return false;
    }
}

}  // namespace

void ProfOptionsDialog(SampleWindow *window) {
    GUIWinDialog d;
    d.title = "Options";
    d.rows = 17;
    d.columns = 50;
    d.cancelId = kIdCancel;
    d.handler = OptionsHandler;
    d.controls = {
        {K::Group, -1, "Bar Graph", 2, 0, 47, 5},
        {K::Check, kIdStretch, "&Stretch the graph", 3, 1, 45, 1},
        {K::Check, kIdAbsolute, "Show &Absolute Bar Graphs", 3, 2, 45, 1},
        {K::Check, kIdRelative, "Show &Relative Bar Graphs", 3, 3, 45, 1},
        {K::Group, -1, "Sort by", 2, 5, 47, 4},
        {K::Radio, kIdByCount, "Sample &Count", 3, 6, 45, 1},
        {K::Radio, kIdByName, "&Name", 3, 7, 45, 1},
        {K::Group, -1, "Gather", 2, 9, 47, 5},
        {K::Static, kIdCutoffLabel, "Cutoff Percentage", 3, 10, 34, 1},
        {K::Edit, kIdCutoff, "", 37, 10, 11, 1},
        {K::Check, kIdGather, "Gather Small &Values", 3, 12, 45, 1},
        {K::DefaultButton, kIdOk, "OK", 3, 15, 11, 1},
        {K::Button, kIdDefaults, "&Defaults", 20, 15, 11, 1},
        {K::Button, kIdCancel, "Cancel", 37, 15, 11, 1},
    };
    FillOptions(d, g_prof_settings.bars, g_prof_settings.cutoff_tenths);
    // With no window or file the handler has still stored the choices; there are just no levels to
    // update.
    if (GUIRunDialogWin(d) != kIdOk || window == nullptr || window->view.file == nullptr) return;
    SampleSetAllOptions(window->view, g_prof_settings.bars);
    SampleWindowFromTop(*window);
}

bool ConvertDialog(SampleWindow &window, std::string &path, ConvertFormat &format) {
    if (window.view.file == nullptr) return false;
    bool dif = g_prof_settings.convert_dif;
    GUIWinDialog d;
    d.title = "Convert Data to a File";
    d.rows = 10;
    d.columns = 50;
    d.cancelId = kIdCancel;
    // Lives on this stack frame, which is enough because the handler is needed only while
    // GUIRunDialogWin runs below.
    ConvertState state{&window, &path, &format};
    d.handler = ConvertHandler;
    d.data = &state;
    d.controls = {
        {K::Group, -1, "Output File Name", 0, 0, 37, 3},
        {K::Edit, kIdConvertName, DefaultConvertName(window, dif), 1, 1, 35, 1},
        {K::Button, kIdBrowse, "&Browse ...", 38, 1, 12, 1},
        {K::Group, -1, "Format Type", 0, 3, 37, 4},
        {K::Radio, kIdDif, "&DIF Format", 1, 4, 35, 1},
        {K::Radio, kIdComma, "&Comma Format", 1, 5, 35, 1},
        {K::DefaultButton, kIdOk, "OK", 3, 8, 11, 1},
        {K::Button, kIdDefaults, "&Defaults", 20, 8, 11, 1},
        {K::Button, kIdCancel, "Cancel", 37, 8, 11, 1},
    };
    // Set after the controls are in place, since the lookup needs them. The two radio buttons must
    // start opposite.
    GUIDialogControlWin(d, kIdDif)->checked = dif;
    GUIDialogControlWin(d, kIdComma)->checked = !dif;
    return GUIRunDialogWin(d) == kIdOk;
}
