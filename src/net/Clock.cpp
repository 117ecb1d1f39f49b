/*
 * A process-wide pointer chooses between an installed Clock and a built-in system clock; current()
 * reads that pointer on every call.
 */
#include "net/Clock.h"

#include <QDateTime>

namespace {

class SystemClock : public Clock
{
public:
    qint64 secondsSinceEpoch() const override { return QDateTime::currentSecsSinceEpoch(); }
};

const SystemClock systemClock;
const Clock* installedClock = nullptr;

} // namespace

Clock::~Clock() = default;

const Clock& Clock::current()
{
    return installedClock ? *installedClock : systemClock;
}

void Clock::install(const Clock* clock)
{
    installedClock = clock;
}
