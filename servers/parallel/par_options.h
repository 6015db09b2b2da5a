// plombet's Options dialog: which printer port, or an address of one's own.
#pragma once

#include "servers/common/server.h"

void ParOptionsDialog(ServerState &s);
