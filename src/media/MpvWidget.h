#pragma once

#include "media/AudioDevice.h"

#include <QColor>
#include <QHash>
#include <QImage>
#include <QList>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>
#include <QWidget>

#include <cstdint>
#include <memory>

class MpvController;
class MpvVideoWindow;
class QThread;
class QTimer;
class QWindow;
struct mpv_handle;

// The GUI-thread face of the player: owns the controller's worker thread, configures the player,
// shows its video (with the logo between files and the subtitle lines over it) on a native
// surface of its own, and turns the controller's raw reports into typed playback signals.
class MpvWidget : public QWidget
{
    Q_OBJECT
public:
    explicit MpvWidget(QWidget* parent = nullptr, const QString& clientName = QStringLiteral("mpv"));
    ~MpvWidget() override;

    // Playback, as the play manager drives it.
    void openMedia(const QString& path);
    void setPause(bool paused);
    void seekTo(double seconds);
    void setVolumeLevel(int64_t volume);
    void setPlaybackSpeed(double speed);
    double playbackSpeed();
    int64_t volumeLevel();
    double currentTime() const { return m_playTime; }
    double mediaLength() const { return m_playLength; }
    void setCursorHideDelay(int msec);

    // Further operations (MpvWidgetOperations.cpp).
    void stopPlayback();
    void stepFrame();
    void stepFrameBack();
    void seekRelative(double offset, bool exact);
    void seekAbsolute(double seconds);
    void setMuted(bool muted);
    void setAbLoop(double a, double b);
    void selectAudioTrack(int64_t id);
    void selectSubtitleTrack(int64_t id);
    void selectVideoTrack(int64_t id);
    bool jumpToChapter(int64_t chapter);
    int64_t currentChapter();
    QString currentMediaTitle();
    QString libraryVersion();
    bool atEndOfFile();
    void addSubtitleFile(const QString& file);
    void showOsdText(const QString& text);
    void setStatsOverlayPage(int page);
    void nextStatsOverlayPage();
    int statsOverlayPage() const { return m_overlayPage; }
    void openDiscFolder(const QString& dir);
    void saveScreenshot(const QString& file, int mode);
    void replaceLogo(const QString& file);
    void setLogoColor(const QColor& color);
    void setLogoVisible(bool visible);
    bool isLogoVisible() const;
    // The sentence and translation lines drawn over the video, centred near the bottom.
    void setSentenceLine(const QString& text);
    void setTranslationLine(const QString& text);
    void setSubtitleLinesShown(bool shown);
    QString sentenceLine() const;
    QString translationLine() const;
    bool subtitleLinesShown() const;
    // What the video surface shows now, drawn afresh; a null image before it was first shown.
    QImage grabFramebuffer();
    // The native window the video is drawn on; it fills this widget.
    QWindow* videoSurface() const;
    void setDebugTrace(bool enabled);
    void setMpvLogLevel(const QString& level);
    QList<AudioDevice> listAudioDevices();
    QSize currentVideoSize() const { return m_lastVideoSize; }
    MpvController* mpvController() const { return m_controller; }

    // Lower-level calls the operations above are made of. The asynchronous ones report nothing
    // back; the blocking ones wait for the controller's thread.
    void sendPropertyAsync(const QString& name, const QVariant& value);
    void sendOptionAsync(const QString& name, const QVariant& value);
    void setExternalSubtitle(const QString& files);
    QVariant readProperty(const QString& name);
    QVariant setOptionBlocking(const QString& name, const QVariant& value);
    void setOptionIfChanged(const QString& name, const QVariant& value);
    QVariant setPropertyBlocking(const QString& name, const QVariant& value);
    QVariant runCommandBlocking(const QVariant& params);

signals:
    void ctrlCommand(const QVariant& params);
    void ctrlSetOptionVariant(const QString& name, const QVariant& value);
    void ctrlSetPropertyVariant(const QString& name, const QVariant& value);
    void ctrlSetLogLevel(const QString& level);
    // Lets mpv go on with a hook it is waiting on (the unload hook).
    void ctrlContinueHook(uint64_t hookId);
    void audioDeviceList(const QList<AudioDevice>& audioDevices);
    void playTimeChanged(double time);
    void playLengthChanged(double length);
    void seekableChanged(bool yes);
    void playbackLoading();
    void playbackStarted();
    void pausedChanged(bool yes);
    void playbackFinished();
    void playbackIdling();
    void mediaTitleChanged(const QString& title);
    void metaDataChanged(const QVariantMap& metadata);
    void chapterDataChanged(const QVariantMap& metadata);
    void chaptersChanged(const QVariantList& chapters);
    void tracksChanged(const QVariantList& tracks);
    void videoSizeChanged(const QSize& size);
    void fpsChanged(double fps);
    void avsyncChanged(double sync);
    void displayFramedropsChanged(int64_t count);
    void decoderFramedropsChanged(int64_t cout);
    void audioBitrateChanged(double bitrate);
    void videoBitrateChanged(double bitrate);
    void fileNameChanged(const QString& filename);
    void fileFormatChanged(const QString& format);
    void fileSizeChanged(int64_t size);
    void fileCreationTimeChanged(int64_t secsSinceEpoch);
    void filePathChanged(const QString& path);
    void playlistChanged(const QVariantList& playlist);
    void logoSizeChanged(const QSize& size);
    void mouseMoved(int x, int y);
    void mousePress(int x, int y);
    void rawMpvEvent(int eventLevel);
    // A picture went to the screen.
    void frameSwapped();

private slots:
    void ctrl_mpvPropertyChanged(const QString& name, const QVariant& v);
    void ctrl_logMessage(const QString& message);
    void ctrl_clientMessage(uint64_t id, const QStringList& args);
    void ctrl_unhandledMpvEvent(int eventLevel);
    void ctrl_videoSizeChanged(const QSize& size);
    void self_playTimeChanged(double playTime);
    void self_playLengthChanged(double playLength);
    void self_playbackStarted();
    void self_playbackFinished();
    void self_metadata(const QVariantMap& metadata);
    void self_audioDeviceList(const QVariantList& list);
    void self_mouseMoved();
    void hideTimer_timeout();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;
    // The native surface takes the mouse and keys itself; they are passed on to this widget.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void connectController();
    void observeProperties();
    void observeStatistics(bool observed);
    void trace(const QString& line) const;
    void createVideoSurface();
    void setCursorShown(bool shown);
    // A sibling drawn above this widget hides it; a native surface would still show through.
    bool coveredBySibling() const;

    QThread* m_workerThread = nullptr;
    MpvController* m_controller = nullptr;
    // Kept so the handle outlives the render context made for it.
    std::shared_ptr<mpv_handle> m_playerHandle;
    MpvVideoWindow* m_videoWindow = nullptr;
    QWidget* m_videoContainer = nullptr;
    QTimer* m_hideTimer = nullptr;
    QHash<QString, QVariant> m_optionCache;
    QSize m_lastVideoSize{-1, -1};
    double m_playTime = 0.0;
    double m_playLength = 0.0;
    int m_overlayPage = 0;
    static constexpr uint64_t StatisticsUserData = 1; // marks the overlay's observations
    bool m_traceEnabled = false;
};
