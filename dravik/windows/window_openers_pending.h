// An empty window of a class whose window module is not built yet: titled
// as the class, no rows, the class's update mask.
#pragma once

#include "dravik/windows/window_classes.h"

AUIWindow *OpenPendingWindow(WindowClassId cls);
