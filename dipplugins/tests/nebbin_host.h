// One CodeView image loaded over the readers' test host.
#pragma once

#include "dipplugins/nebbin/nebbin.h"
#include "dipplugins/tests/test_host.h"

namespace testhost {

using NbLoaded = LoadedImage<nebbin::Reader, nebbin::kImagePartSize>;

} // namespace testhost
