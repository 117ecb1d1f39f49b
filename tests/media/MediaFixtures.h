#pragma once

#include <QString>

// Media the tests play: lavfi sources need no files; a WAV written here has an exact length.
namespace MediaFixtures {

// A 640x360 test picture at 30 frames a second, without sound.
QString videoSource(double seconds);
// A 440 Hz tone without picture.
QString toneSource(double seconds);
// Writes a mono 16-bit 8 kHz tone of the given length; false when the file cannot be written.
bool writeToneWav(const QString& path, double seconds);
// Writes an MP4 with a test picture and a tone of the given length (ffmpeg); false on failure.
bool writeTestVideo(const QString& path, double seconds);

} // namespace MediaFixtures
