#pragma once

// What the program-wide player keys do to speed and volume.
namespace PlayerKeys {

// One speed step: 0.02 below 1.4, 0.05 from there on. A result within 0.01 of 1.0 becomes exactly
// 1.0, so stepping back always finds normal speed again; going down never passes 0.
double nextSpeed(double speed, bool up);

// One volume step of 5 on the player's 0–100 scale, clamped to it.
int nextVolume(int volume, bool up);

} // namespace PlayerKeys
