#pragma once

#include <QtGlobal>

// Source of the current time for request signing. The signature's timestamp is part of what
// the service checks, so tests install a clock they can set and step.
class Clock
{
public:
    virtual ~Clock();

    // Whole seconds since 1970-01-01 00:00 UTC.
    virtual qint64 secondsSinceEpoch() const = 0;

    // The installed clock, or the system clock when none is installed.
    static const Clock& current();

    // Installs a clock for the whole process; nullptr goes back to the system clock. The caller
    // keeps ownership and must uninstall the clock before destroying it.
    static void install(const Clock* clock);
};
