#pragma once

#include <QString>

// What the playback session needs of the player: the play manager in the program, a recording
// fake in tests.
class SessionPlayer
{
public:
    virtual ~SessionPlayer() = default;
    virtual void open(const QString& source) = 0;
    virtual void play() = 0;
    virtual void setPaused(bool paused) = 0;
    virtual void seek(double seconds) = 0;
    virtual void setVolume(int volume) = 0;
    virtual void setVideoVisible(bool visible) = 0;
};
