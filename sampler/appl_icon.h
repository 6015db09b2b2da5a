// The sampler's icon on its windows.
#pragma once

#include "platform/wl/wl.h"

void SetApplIcon(WlHandle window);
