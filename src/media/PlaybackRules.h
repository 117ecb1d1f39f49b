#pragma once

#include <QtGlobal>

#include <optional>

// The few rules the play manager applies to positions and lengths (seconds).
namespace PlaybackRules {

// Where a seek to requested seconds goes: nowhere for a negative target; with a known length
// (> 0) never past one second before the end (and never before the start); unclamped while the
// length is still unknown, since there is nothing to clamp against yet.
std::optional<double> seekTarget(double requested, double length);

// Playback is ended by hand one second before the real end of a medium of known length.
bool reachedEarlyEnd(double position, double length);

// Whole percent of the length; 0 while the length is unknown.
qint64 percent(qint64 position, double length);

} // namespace PlaybackRules
