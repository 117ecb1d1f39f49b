#pragma once

#include "media/AudioDevice.h"

#include <QColor>
#include <QHash>
#include <QList>
#include <QOpenGLWidget>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include <cstdint>
#include <memory>

class LogoDrawer;
class MpvController;
class QThread;
class QTimer;
struct mpv_handle;
struct mpv_render_context;

// The GUI-thread face of the player: owns the controller's worker thread, configures the player,
// renders its video through the mpv render API, shows the logo between files and turns the
// controller's raw reports into typed playback signals.
class MpvWidget : public QOpenGLWidget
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
    bool isLogoVisible() const { return m_logoShown; }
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

private slots:
    void maybeUpdate();
    void ctrl_mpvPropertyChanged(const QString& name, const QVariant& v);
    void ctrl_logMessage(const QString& message);
    void ctrl_clientMessage(uint64_t id, const QStringList& args);
    void ctrl_unhandledMpvEvent(int eventLevel);
    void ctrl_videoSizeChanged(const QSize& size);
    void self_playTimeChanged(double playTime);
    void self_playLengthChanged(double playLength);
    void self_frameSwapped();
    void self_playbackStarted();
    void self_playbackFinished();
    void self_metadata(const QVariantMap& metadata);
    void self_audioDeviceList(const QVariantList& list);
    void self_mouseMoved();
    void hideTimer_timeout();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void initializeGL() override;
    void resizeGL(int w, int h) override;
    void paintGL() override;

private:
    void connectController();
    void observeProperties();
    void observeStatistics(bool observed);
    void trace(const QString& line) const;
    // Frees the render context; it needs the GL context it was created with.
    void releaseDrawContext();
    void createLogoPainter();

    QThread* m_workerThread = nullptr;
    MpvController* m_controller = nullptr;
    // Kept so the handle outlives the render context made for it.
    std::shared_ptr<mpv_handle> m_playerHandle;
    mpv_render_context* m_drawContext = nullptr;
    QTimer* m_hideTimer = nullptr;
    QHash<QString, QVariant> m_optionCache;
    QSize m_lastVideoSize{-1, -1};
    double m_playTime = 0.0;
    double m_playLength = 0.0;
    int m_fbWidth = 0;
    int m_fbHeight = 0;
    int m_overlayPage = 0;
    static constexpr uint64_t StatisticsUserData = 1; // marks the overlay's observations
    bool m_logoShown = true;
    LogoDrawer* m_logoPainter = nullptr;
    // Background for the logo painter, kept for when it is created.
    QColor m_logoColor{0, 0, 0, 255};
    bool m_traceEnabled = false;
};
