// The one clock of the program's timing rules: monotonic milliseconds, which the
// pure rules (TrayClicks, ChangeCoalescer, WindowPresence, the exchange's limits)
// take as an argument instead of reading a clock themselves.
#pragma once

#include <QtGlobal>

namespace Clock {
qint64 nowMs();
} // namespace Clock
