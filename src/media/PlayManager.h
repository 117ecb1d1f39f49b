#pragma once

#include <QObject>
#include <QString>

class MpvWidget;
class QLabel;
class QWidget;

namespace KoDataBase {

// The playback façade the playback session drives: owns the video widget with its two subtitle
// lines, reports whole-second position and duration, loading and end of media, clamps seeks, and
// ends playback itself one second before the real end.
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
    void setSentenceText(const QString& text);
    void setTranslationText(const QString& text);
    void setSubtitlesVisible(bool visible);

signals:
    void mediaStatusChanged(KoDataBase::PlayManager::MediaStatus status);
    void durationChanged(qint64 duration);
    void positionChanged(qint64 position);
    void percentChanged(qint64 position);

private slots:
    void onRawMpvEvent(int eventLevel);
    void onPausedChanged(bool paused);
    void onDurationChanged(qint64 duration);
    void onPositionChanged(qint64 position);

private:
    void seekClamped(double seconds);
    QLabel* createSubtitleLabel(Qt::Alignment alignment, int pointSize);

    MpvWidget* m_mpvWidget = nullptr;
    QLabel* m_sentenceLabel = nullptr;
    QLabel* m_translationLabel = nullptr;
    QString m_source;
    bool m_paused = false;
    bool m_skipNextPosition = false;
};

} // namespace KoDataBase
