#include "media/PlayerKeys.h"

#include <QtGlobal>

#include <cmath>

namespace PlayerKeys {

double nextSpeed(double speed, bool up)
{
    const double step = speed < 1.4 ? 0.02 : 0.05;
    double next = up ? speed + step : speed - step;
    // A small tolerance absorbs the binary rounding of the steps themselves.
    if (std::abs(next - 1.0) <= 0.01 + 1e-9)
        next = 1.0;
    if (!up && next < 0)
        next = 0;
    return next;
}

int nextVolume(int volume, bool up)
{
    return qBound(0, volume + (up ? 5 : -5), 100);
}

} // namespace PlayerKeys
