// The application's entry routines as the program registered them: one
// record that both builds' start-up and initialisation read.
#include "gui/gui.h"
#include "gui/gui_internal.h"

namespace {

GUIApplication application;

}  // namespace

void GUISetApplication(const GUIApplication &app) { application = app; }
const GUIApplication &GUIApp() { return application; }
