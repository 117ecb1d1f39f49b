#include "media/PlayManager.h"

#include "media/MpvWidget.h"
#include "media/PlaybackRules.h"
#include "media/SubtitleText.h"

#include <QLabel>
#include <QUrl>
#include <QVBoxLayout>

#include <mpv/client.h>

namespace KoDataBase {

PlayManager::PlayManager(QObject* parent) : QObject(parent)
{
    // Under its full name, so queued connections and signal spies can carry the status.
    qRegisterMetaType<KoDataBase::PlayManager::MediaStatus>("KoDataBase::PlayManager::MediaStatus");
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

    auto* layout = new QVBoxLayout(m_mpvWidget);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_sentenceLabel = createSubtitleLabel(Qt::AlignHCenter, 25);
    m_translationLabel = createSubtitleLabel(Qt::AlignCenter, 23);
    layout->addStretch(0);
    layout->addWidget(m_sentenceLabel);
    layout->addWidget(m_translationLabel);
    layout->addSpacing(10);

    connect(m_mpvWidget, &MpvWidget::pausedChanged, this, &PlayManager::onPausedChanged);
    connect(m_mpvWidget, &MpvWidget::rawMpvEvent, this, &PlayManager::onRawMpvEvent);
    // Whole seconds from here on: truncated toward zero, so an unknown value (-1) stays -1.
    connect(m_mpvWidget, &MpvWidget::playTimeChanged, this,
            [this](double time) { onPositionChanged(static_cast<qint64>(time)); });
    connect(m_mpvWidget, &MpvWidget::playLengthChanged, this,
            [this](double length) { onDurationChanged(static_cast<qint64>(length)); });
    return m_mpvWidget;
}

QLabel* PlayManager::createSubtitleLabel(Qt::Alignment alignment, int pointSize)
{
    auto* label = new QLabel;
    label->setWordWrap(true);
    label->setAlignment(alignment);
    label->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
    QFont font = label->font();
    font.setPointSize(pointSize);
    label->setFont(font);
    label->setStyleSheet(QStringLiteral("QLabel { color : white; }"));
    label->hide();
    return label;
}

void PlayManager::open(const QString& source)
{
    m_source = source;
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
    m_mpvWidget->setPlaybackSpeed(speed);
}

void PlayManager::seek(double seconds)
{
    if (seconds < 0)
        return;
    seekClamped(seconds);
}

// The position report already under way still carries the old position; it is dropped so that a
// listener never sees playback jump back after a seek.
void PlayManager::seekClamped(double seconds)
{
    const std::optional<double> target = PlaybackRules::seekTarget(seconds, duration());
    if (!target)
        return;
    m_skipNextPosition = true;
    m_mpvWidget->seekTo(*target);
}

void PlayManager::setSentenceText(const QString& text)
{
    m_sentenceLabel->setText(SubtitleText::cleanSentence(text));
}

void PlayManager::setTranslationText(const QString& text)
{
    m_translationLabel->setText(SubtitleText::cleanTranslation(text));
}

void PlayManager::setSubtitlesVisible(bool visible)
{
    m_sentenceLabel->setVisible(visible);
    m_translationLabel->setVisible(visible);
}

void PlayManager::onRawMpvEvent(int eventLevel)
{
    if (eventLevel == MPV_EVENT_START_FILE)
        emit mediaStatusChanged(LoadingMedia);
    else if (eventLevel == MPV_EVENT_FILE_LOADED)
        emit mediaStatusChanged(LoadedMedia);
}

void PlayManager::onPausedChanged(bool paused)
{
    m_paused = paused;
}

void PlayManager::onDurationChanged(qint64 duration)
{
    if (duration >= 0)
        emit durationChanged(duration);
}

void PlayManager::onPositionChanged(qint64 position)
{
    if (m_skipNextPosition) {
        m_skipNextPosition = false;
        return;
    }
    emit positionChanged(position);
    emit percentChanged(PlaybackRules::percent(position, duration()));
    if (PlaybackRules::reachedEarlyEnd(this->position(), duration())) {
        m_mpvWidget->setPause(true);
        emit mediaStatusChanged(EndOfMedia);
    }
}

} // namespace KoDataBase
