// plombet's Options dialog. The link parameter is "1" to "3" for a printer
// port the BIOS lists, or "p" and an address in hexadecimal; the dialog
// offers the ports present and shows the address each one has.
#include "servers/parallel/par_options.h"

#include <cstdio>
#include <string>

#include "platform/parport/parport.h"
#include "platform/wl/wl_dialog.h"
#include "servers/common/server_texts.h"

namespace {

// Lets the user pick the server's printer port and stores the choice as link parameter text.
// ParOptionsDialog publishes the server state through a file-level pointer and runs the dialog;
// OptionsProc has Init set the controls from the current parameter, keeps the address field in
// step with the radio buttons, and on OK writes back what Chosen reads from them. The radio ids
// must stay consecutive, since ports and ids are converted by arithmetic.
constexpr int kLpt1 = 101, kLpt2 = 102, kLpt3 = 103, kSpecify = 104, kAddressField = 105, kPortLabel = 107;
constexpr int kMaxPorts = 3;
constexpr size_t kFieldSize = 256;  // characters kept of the address

ServerState *g_server = nullptr;
// Set only when the dialog opens on a "p" parameter and kept after it closes; choosing the address
// button shows it again.
std::string g_address;  // the address text of a "p" parameter

// The index must be below the port count: Init checks this itself, and a click relies on the
// buttons of absent ports being disabled.
void ShowPortAddress(WlHandle dialog, int index) {
    char hex[8];
    std::snprintf(hex, sizeof hex, "%x", parport::PrinterPortBase(index));
    WlSetDlgItemText(dialog, kAddressField, hex);
    WlEnableDlgItem(dialog, kAddressField, false);
}

void Init(WlHandle dialog) {
    int ports = parport::PrinterPortCount();
    WlEnableDlgItem(dialog, kAddressField, false);
    std::string parameter = g_server->linkParameter;
    char first = parameter.empty() ? '\0' : parameter[0];
    // A port beyond the ones present is taken as the last one present.
    if (first >= '1' && first <= '3' && first - '0' > ports) first = static_cast<char>('0' + ports);
    if (first == 'p' || first == 'P') {
        g_address = parameter.substr(1);
        WlCheckRadioButton(dialog, kLpt1, kSpecify, kSpecify);
        WlSetDlgItemText(dialog, kAddressField, g_address.c_str());
        WlEnableDlgItem(dialog, kAddressField, true);
    } else {
        // With two ports, "3" has become '2' by now and gives index 1, the LPT2 button. An empty
        // parameter gives index 0.
        int index = first == '2' || first == '3' ? first - '1' : 0;
        WlCheckRadioButton(dialog, kLpt1, kSpecify, kLpt1 + index);
        if (index < ports) ShowPortAddress(dialog, index);
    }
    for (int i = ports; i < kMaxPorts; ++i) WlEnableDlgItem(dialog, kLpt1 + i, false);
}

std::string Chosen(WlHandle dialog) {
    if (WlIsDlgButtonChecked(dialog, kSpecify)) {
        char field[kFieldSize + 1];
        WlGetDlgItemText(dialog, kAddressField, field, sizeof field);
        // The text is not checked here. LinkOpen rejects non-hex digits, and takes "p" alone as
        // address 0, which selects the first listed port.
        return std::string("p") + field;
    }
    // Id 102 gives "2".
    for (int id = kLpt1; id <= kLpt3; ++id)
        if (WlIsDlgButtonChecked(dialog, id)) return std::string(1, static_cast<char>('1' + id - kLpt1));
    return "1";
}

bool OptionsProc(WlHandle dialog, unsigned message, WlParam wparam, WlParam) {
    if (message == WM_INITDIALOG) {
        Init(dialog);
        return true;
    }
    if (message != WM_COMMAND) return false;
    int id = static_cast<int>(wparam);
    if (id >= kLpt1 && id <= kLpt3) {
        ShowPortAddress(dialog, id - kLpt1);
        return true;
    }
    if (id == kSpecify) {
        WlSetDlgItemText(dialog, kAddressField, g_address.c_str());
        WlEnableDlgItem(dialog, kAddressField, true);
        return true;
    }
    // Chosen reads the controls, so it runs before the dialog ends. Cancel leaves the parameter as
    // it was.
    if (id == IDOK) g_server->linkParameter = Chosen(dialog);
    if (id == IDOK || id == IDCANCEL) {
        WlEndDialog(dialog, 1);
        return true;
    }
    return false;
}

}  // namespace

void ParOptionsDialog(ServerState &s) {
    // Init reads the parameter through this pointer, so it is set before the dialog runs.
    g_server = &s;
    static const WlDialogItem items[] = {
        {kWlDialogRadio, kLpt1, "LPT&1", 2, 1, 12},
        {kWlDialogRadio, kLpt2, "LPT&2", 2, 2, 12},
        {kWlDialogRadio, kLpt3, "LPT&3", 2, 3, 12},
        {kWlDialogRadio, kSpecify, "&Specify address", 2, 4, 22},
        {kWlDialogText, kPortLabel, Text(ServerText::ParOptionsPort), 2, 6, 6},
        {kWlDialogEdit, kAddressField, "", 9, 6, 14},
        {kWlDialogButton, IDOK, "&OK", 4, 8, 10},
        {kWlDialogButton, IDCANCEL, "&Cancel", 20, 8, 10},
    };
    WlDialogBox(0, WlDialogTemplate{Text(ServerText::ParOptionsCaption), items, 8, 34, 10}, OptionsProc);
}
