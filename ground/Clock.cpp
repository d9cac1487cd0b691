/*
 * The current time is the deadline of a timer expiring now.
 */
#include "ground/Clock.h"

#include <QDeadlineTimer>

qint64 Clock::nowMs() { return QDeadlineTimer::current(Qt::PreciseTimer).deadline(); }
