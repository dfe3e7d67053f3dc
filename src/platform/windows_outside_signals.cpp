#include "platform/outside_signals.h"

namespace tamsel {

// Nothing to do: Windows has no SIGPIPE or SIGHUP. A closed console or a
// pipe whose reader went away makes the write fail (ERROR_NO_DATA,
// ERROR_BROKEN_PIPE), and the writers already drop a failed write to the
// standard streams.
void IgnoreOutsideSignals() {}

}  // namespace tamsel
