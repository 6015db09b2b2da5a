// The character build's rules for DIALOG templates: every child must be a
// field of the ui dialog, so a child it cannot make refuses the dialog.
#include "gui/gui_dialog.h"

const GUITemplateRules &GUITemplateRulesOfBuild() {
    static constexpr GUITemplateRules rules{false, false, false, false, GUIDialogFromControls};
    return rules;
}
