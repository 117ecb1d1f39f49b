/*
 * Adapts the play manager to the session's player interface by forwarding every call unchanged.
 * setVideoVisible is the only exception: it shows or hides the play manager's widget. The pointer
 * is not owned and no call checks it, so it must stay valid for as long as this object does.
 */
#include "bridge/PlayManagerPlayer.h"

#include "media/PlayManager.h"

#include <QWidget>

PlayManagerPlayer::PlayManagerPlayer(KoDataBase::PlayManager* playManager) : m_playManager(playManager) {}

void PlayManagerPlayer::open(const QString& source)
{
    m_playManager->open(source);
}

void PlayManagerPlayer::play()
{
    m_playManager->play();
}

void PlayManagerPlayer::setPaused(bool paused)
{
    m_playManager->setPaused(paused);
}

void PlayManagerPlayer::seek(MediaTime target)
{
    m_playManager->seek(target);
}

std::optional<MediaTime> PlayManagerPlayer::exactTime()
{
    return m_playManager->exactTime();
}

void PlayManagerPlayer::setVolume(int volume)
{
    m_playManager->setVolume(volume);
}

void PlayManagerPlayer::setSpeed(double speed)
{
    m_playManager->setSpeed(speed);
}

void PlayManagerPlayer::setVideoVisible(bool visible)
{
    // Video visibility is the widget's own visibility; the play manager is not asked to change
    // anything else.
    m_playManager->widget()->setVisible(visible);
}
