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

void PlayManagerPlayer::seek(double seconds)
{
    m_playManager->seek(seconds);
}

void PlayManagerPlayer::setVolume(int volume)
{
    m_playManager->setVolume(volume);
}

void PlayManagerPlayer::setVideoVisible(bool visible)
{
    m_playManager->widget()->setVisible(visible);
}
