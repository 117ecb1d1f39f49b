#include "media/PlayManager.h"

#include "media/MpvWidget.h"
#include "media/PlaybackRules.h"
#include "media/SubtitleText.h"

#include <QUrl>

#include <mpv/client.h>

namespace KoDataBase {

PlayManager::PlayManager(QObject* parent) : QObject(parent)
{
    // Under its full name, so queued connections and signal spies can carry the status.
    qRegisterMetaType<KoDataBase::PlayManager::MediaStatus>("KoDataBase::PlayManager::MediaStatus");
    qRegisterMetaType<MediaTime>("MediaTime");
}

PlayManager::~PlayManager()
{
    delete m_mpvWidget;
}

QWidget* PlayManager::widget()
{
    if (m_mpvWidget)
        return m_mpvWidget;
    m_mpvWidget = new MpvWidget(nullptr, QStringLiteral("mpv"));
    m_mpvWidget->setCursorHideDelay(0);
    m_mpvWidget->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Maximum);

    connect(m_mpvWidget, &MpvWidget::pausedChanged, this, &PlayManager::onPausedChanged);
    connect(m_mpvWidget, &MpvWidget::rawMpvEvent, this, &PlayManager::onRawMpvEvent);
    connect(m_mpvWidget, &MpvWidget::playTimeChanged, this, &PlayManager::onPositionChanged);
    connect(m_mpvWidget, &MpvWidget::playLengthChanged, this, &PlayManager::onDurationChanged);
    return m_mpvWidget;
}

void PlayManager::open(const QString& source)
{
    m_source = source;
    // Nothing of the previous medium may decide anything about this one.
    m_length.reset();
    m_time.reset();
    m_endReported = false;
    m_skipNextPosition = false;
    const QUrl url(source);
    m_mpvWidget->openMedia(url.isLocalFile() ? url.toLocalFile() : source);
}

void PlayManager::play()
{
    m_mpvWidget->setPause(false);
}

void PlayManager::pause()
{
    m_mpvWidget->setPause(true);
}

void PlayManager::setPaused(bool paused)
{
    m_mpvWidget->setPause(paused);
}

double PlayManager::duration() const
{
    return m_mpvWidget->mediaLength();
}

double PlayManager::position() const
{
    return m_mpvWidget->currentTime();
}

double PlayManager::speed() const
{
    return m_mpvWidget->playbackSpeed();
}

int PlayManager::volume() const
{
    return static_cast<int>(m_mpvWidget->volumeLevel());
}

void PlayManager::setVolume(int volume)
{
    m_mpvWidget->setVolumeLevel(static_cast<int64_t>(volume));
}

void PlayManager::setSpeed(double speed)
{
    // A learner slows speech down to follow it, not to hear it lower.
    m_mpvWidget->setOptionIfChanged(QStringLiteral("audio-pitch-correction"), true);
    m_mpvWidget->setPlaybackSpeed(speed);
}

void PlayManager::seek(double seconds)
{
    if (seconds < 0)
        return;
    seekClamped(MediaTimes::fromSeconds(seconds));
}

void PlayManager::seek(MediaTime target)
{
    if (target < MediaTime::zero())
        return;
    seekClamped(target);
}

// The position report already under way still carries the old position; it is dropped so that a
// listener never sees playback jump back after a seek.
void PlayManager::seekClamped(MediaTime target)
{
    const double length = m_length ? MediaTimes::toSeconds(*m_length) : -1.0;
    const std::optional<double> seconds = PlaybackRules::seekTarget(MediaTimes::toSeconds(target), length);
    if (!seconds)
        return;
    m_skipNextPosition = true;
    m_mpvWidget->seekTo(*seconds);
}

std::optional<MediaTime> PlayManager::exactTime()
{
    bool ok = false;
    const double seconds = m_mpvWidget->readProperty(QStringLiteral("time-pos")).toDouble(&ok);
    if (!ok || seconds < 0)
        return std::nullopt;
    return MediaTimes::fromSeconds(seconds);
}

void PlayManager::setSentenceText(const QString& text)
{
    m_mpvWidget->setSentenceLine(SubtitleText::cleanSentence(text));
}

void PlayManager::setTranslationText(const QString& text)
{
    m_mpvWidget->setTranslationLine(SubtitleText::cleanTranslation(text));
}

void PlayManager::setSubtitlesVisible(bool visible)
{
    m_mpvWidget->setSubtitleLinesShown(visible);
}

void PlayManager::onRawMpvEvent(int eventLevel)
{
    if (eventLevel == MPV_EVENT_START_FILE) {
        m_length.reset();
        m_time.reset();
        m_endReported = false;
        emit mediaStatusChanged(LoadingMedia);
    } else if (eventLevel == MPV_EVENT_FILE_LOADED)
        emit mediaStatusChanged(LoadedMedia);
}

void PlayManager::onPausedChanged(bool paused)
{
    m_paused = paused;
}

void PlayManager::onDurationChanged(double seconds)
{
    // An unknown length (-1) is no length at all.
    if (seconds < 0)
        return;
    m_length = MediaTimes::fromSeconds(seconds);
    emit lengthChanged(*m_length);
    emit durationChanged(MediaTimes::wholeSeconds(*m_length));
}

void PlayManager::onPositionChanged(double seconds)
{
    if (m_skipNextPosition) {
        m_skipNextPosition = false;
        return;
    }
    // The player says -1 while it knows no position (nothing open, or a file that failed).
    if (seconds < 0)
        return;
    m_time = MediaTimes::fromSeconds(seconds);
    const qint64 wholeSeconds = MediaTimes::wholeSeconds(*m_time);
    emit timeChanged(*m_time);
    emit positionChanged(wholeSeconds);
    const double length = m_length ? MediaTimes::toSeconds(*m_length) : -1.0;
    emit percentChanged(PlaybackRules::percent(wholeSeconds, length));
    if (!PlaybackRules::reachedEarlyEnd(seconds, length)) {
        m_endReported = false;
        return;
    }
    // Reports keep arriving in the last second until the pause takes hold: one end per arrival.
    if (m_endReported)
        return;
    m_endReported = true;
    m_mpvWidget->setPause(true);
    emit mediaStatusChanged(EndOfMedia);
}

} // namespace KoDataBase
