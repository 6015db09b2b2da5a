// A hung trap test must not hold up the whole run: end it (and, through the
// death signal, its traced programs) after a minute.
#include <unistd.h>

namespace {
const unsigned kWatchdog = ::alarm(60);
}  // namespace
