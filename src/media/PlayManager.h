#pragma once

#include "media/MediaTime.h"

#include <QObject>
#include <QString>

#include <optional>

class MpvWidget;
class QWidget;

namespace KoDataBase {

// The playback façade the playback session drives: owns the video widget with its two subtitle
// lines, reports position and length (in milliseconds, and in whole seconds for older listeners),
// loading and end of media, clamps seeks, and ends playback itself one second before the real end.
// Each medium starts without position, length or end; its end is reported once per arrival there.
class PlayManager : public QObject
{
    Q_OBJECT
public:
    enum MediaStatus
    {
        LoadingMedia,
        LoadedMedia,
        BufferingMedia,
        BufferedMedia,
        EndOfMedia
    };
    Q_ENUM(MediaStatus)

    explicit PlayManager(QObject* parent = nullptr);
    ~PlayManager() override;

    // The video widget, created with its subtitle lines on the first call. Every other operation
    // expects it to exist.
    QWidget* widget();
    MpvWidget* videoWidget() const { return m_mpvWidget; }

    void open(const QString& source);
    QString source() const { return m_source; }
    void play();
    void pause();
    void setPaused(bool paused);
    bool isPaused() const { return m_paused; }
    double duration() const;
    double position() const;
    double speed() const;
    int volume() const;
    void setVolume(int volume);
    void setSpeed(double speed);
    // Negative targets are ignored; see seekClamped.
    void seek(double seconds);
    void seek(MediaTime target);
    // The current medium's length and position as last reported; none before its first report.
    std::optional<MediaTime> length() const { return m_length; }
    std::optional<MediaTime> time() const { return m_time; }
    // The position asked of the player now (reports lag by up to a throttle interval); blocks on
    // the player's thread. None while no position is known.
    std::optional<MediaTime> exactTime();
    void setSentenceText(const QString& text);
    void setTranslationText(const QString& text);
    void setSubtitlesVisible(bool visible);

signals:
    void mediaStatusChanged(KoDataBase::PlayManager::MediaStatus status);
    void durationChanged(qint64 duration);
    void positionChanged(qint64 position);
    void percentChanged(qint64 position);
    // The same reports in milliseconds; an unknown position or length is never reported.
    void timeChanged(MediaTime position);
    void lengthChanged(MediaTime length);

private slots:
    void onRawMpvEvent(int eventLevel);
    void onPausedChanged(bool paused);
    void onDurationChanged(double seconds);
    void onPositionChanged(double seconds);

private:
    void seekClamped(MediaTime target);

    MpvWidget* m_mpvWidget = nullptr;
    QString m_source;
    bool m_paused = false;
    bool m_skipNextPosition = false;
    std::optional<MediaTime> m_length;
    std::optional<MediaTime> m_time;
    // Set when the end was reported; a report before the last second arms it again.
    bool m_endReported = false;
};

} // namespace KoDataBase
