// The matcher of searches with the regular-expression flag, over the
// regular-expression library.
#pragma once

#include "aui/aui_search.h"

const AUIMatcher *AUIRegExpMatcher();
