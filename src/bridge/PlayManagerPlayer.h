/*
 * Declares the adapter that lets the playback session drive the play manager through
 * SessionPlayer, holding a non-owning pointer to the manager.
 */
#pragma once

#include "bridge/SessionPlayer.h"

namespace KoDataBase {
class PlayManager;
}

// The play manager as the playback session's player.
class PlayManagerPlayer : public SessionPlayer
{
public:
    explicit PlayManagerPlayer(KoDataBase::PlayManager* playManager);

    void open(const QString& source) override;
    void play() override;
    void setPaused(bool paused) override;
    void seek(MediaTime target) override;
    std::optional<MediaTime> exactTime() override;
    void setVolume(int volume) override;
    void setSpeed(double speed) override;
    void setVideoVisible(bool visible) override;

private:
    // Not owned and never null-checked; set once at construction.
    KoDataBase::PlayManager* m_playManager;
};
