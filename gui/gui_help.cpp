// Help requests: the help viewer on one file, over the gui's screen.
#include "gui/gui_help.h"

#include "gui/gui.h"
#include "gui/gui_colour_set.h"
#include "ui/help_file.h"
#include "ui/help_viewer.h"
#include "ui/ui_events.h"

namespace {

constexpr uint32_t kHelpHandle = 1;
constexpr unsigned kStringContents = 64;
constexpr int kLabelsShown = 1;

}  // namespace

uint32_t GUIHelpInit(GUIWindow *, const char *) { return kHelpHandle; }

void GUIHelpFini(uint32_t, const char *) {}

void GUIShowHelp(const char *file, const char *topic) {
    const char *names[] = {file, nullptr};
    // The viewer reads its own events: the list on top (the gui loop's)
    // goes while it runs, and comes back after.
    const uint16_t *list = UIPopEventList();
    bool colours = !GUIUIColoursActive();
    if (colours) GUIInitUIColours();
    if (HelpInit(names, nullptr) > 0) HelpShowTopic(topic != nullptr ? topic : "", nullptr, kLabelsShown);
    HelpFini();
    if (colours) GUIRestoreBackground();
    if (list != nullptr) UIPushEventList(list);
}

bool GUIHelpRequest(uint32_t, GUIWindow *, int kind, const char *file, const char *topic) {
    switch (kind) {
    case GUIHelpContents:
    case GUIHelpContentsToo:
    case GUIHelpOnHelp: GUIShowHelp(file, GUIGetString(kStringContents)); return true;
    case GUIHelpKey: GUIShowHelp(file, topic); return true;
    default: return false;
    }
}
