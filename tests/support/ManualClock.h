#pragma once

#include "net/Clock.h"

// A clock the test sets; installed for its lifetime.
class ManualClock : public Clock
{
public:
    explicit ManualClock(qint64 seconds) : m_seconds(seconds) { Clock::install(this); }
    ~ManualClock() override { Clock::install(nullptr); }

    qint64 secondsSinceEpoch() const override { return m_seconds; }
    void set(qint64 seconds) { m_seconds = seconds; }

private:
    qint64 m_seconds;
};
