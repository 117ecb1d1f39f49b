/*
 * Position arithmetic for the play manager, in seconds, where a length of zero or less means the
 * length is not yet known.
 */
#include "media/PlaybackRules.h"

#include <algorithm>
#include <cmath>

namespace PlaybackRules {

std::optional<double> seekTarget(double requested, double length)
{
    if (requested < 0)
        return std::nullopt;
    // With length 10.5 a request of 12 goes to 9.5; with length 0.5 the target is clamped up to 0,
    // not −0.5.
    if (length > 0 && requested >= length - 1)
        return std::max(0.0, length - 1);
    return requested;
}

bool reachedEarlyEnd(double position, double length)
{
    return length > 0 && length - position <= 1.0;
}

qint64 percent(qint64 position, double length)
{
    if (length <= 0)
        return 0;
    return static_cast<qint64>(std::floor(static_cast<double>(position) / length * 100));
}

} // namespace PlaybackRules
