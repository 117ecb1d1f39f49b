#pragma once

#include "media/MediaTime.h"

#include <QString>

#include <optional>

// What the playback session needs of the player: the play manager in the program, a recording
// fake in tests.
class SessionPlayer
{
public:
    virtual ~SessionPlayer() = default;
    virtual void open(const QString& source) = 0;
    virtual void play() = 0;
    virtual void setPaused(bool paused) = 0;
    virtual void seek(MediaTime target) = 0;
    // Where playback stands at this moment, asked of the player itself; none when unknown.
    virtual std::optional<MediaTime> exactTime() = 0;
    virtual void setVolume(int volume) = 0;
    // Playback speed; the pitch stays.
    virtual void setSpeed(double speed) = 0;
    virtual void setVideoVisible(bool visible) = 0;
};
