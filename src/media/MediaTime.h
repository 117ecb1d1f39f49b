#pragma once

#include <QMetaType>

#include <chrono>
#include <cmath>

// A position or length in a medium. Milliseconds throughout: the player's seconds are converted
// once where they enter and once where they leave, so no step in between loses the fraction.
using MediaTime = std::chrono::milliseconds;

namespace MediaTimes {

inline MediaTime fromSeconds(double seconds)
{
    return MediaTime(std::llround(seconds * 1000.0));
}

inline double toSeconds(MediaTime time)
{
    return std::chrono::duration<double>(time).count();
}

// Whole seconds, truncated toward zero, for the reports that have always carried them.
inline qint64 wholeSeconds(MediaTime time)
{
    return std::chrono::duration_cast<std::chrono::seconds>(time).count();
}

} // namespace MediaTimes

Q_DECLARE_METATYPE(MediaTime)
