/*
 * Runs an mpv player behind a widget: an MpvController lives on a worker thread, and the widget
 * reaches it either by queued signals that return at once or by blocking invocations that wait for
 * a result. The controller's property changes, log lines, client messages and events come back
 * queued and are turned into typed signals and cached values; playback start and end switch the
 * video window between video and logo. The constructor's order matters: connections come before
 * the controller is created, then the player handle, video surface, observed properties, unload
 * hook and options, all before any file is opened. A single-shot timer hides the cursor after
 * mouse moves stop.
 */
#include "media/MpvWidget.h"

#include "media/MpvController.h"
#include "media/MpvErrorCode.h"
#include "media/MpvLogLine.h"
#include "media/MpvProperties.h"
#include "media/MpvVideoWindow.h"
#include "media/PlayerValue.h"

#include <QDebug>
#include <QMouseEvent>
#include <QThread>
#include <QTimer>

namespace {

// Default cursor hide delay, in milliseconds.
constexpr int CursorHideDelayMs = 1000;

QString mpvName(const char* text)
{
    return QString::fromLatin1(text);
}

// Runs f on the controller's thread and waits for its result.
template <typename Function> auto onControllerThread(MpvController* controller, Function f)
{
    // Value-initialised, so the result keeps its default if the call does not run.
    decltype(f()) result{};
    // Blocks the calling thread until the controller's thread has run f; calling it from the
    // controller's own thread would deadlock, as Qt documents for blocking queued connections.
    QMetaObject::invokeMethod(
        controller, [&] { result = f(); }, Qt::BlockingQueuedConnection);
    return result;
}

QVariant codeToResult(int code)
{
    // 0 means success and becomes an empty variant; any other code is turned into its error value.
    return code == 0 ? QVariant() : MpvErrorCode::variant(code);
}

} // namespace

MpvWidget::MpvWidget(QWidget* parent, const QString& clientName) : QWidget(parent)
{
    // Registered before any queued connection, since queued arguments have to be copied through
    // the meta-type system.
    MpvController::registerMetaTypes();
    qRegisterMetaType<AudioDevice>("AudioDevice");
    qRegisterMetaType<QList<AudioDevice>>("QList<AudioDevice>");

    m_workerThread = new QThread;
    m_workerThread->start();
    // Created here and moved, so its slots and create() run on the worker thread.
    m_controller = new MpvController;
    m_controller->moveToThread(m_workerThread);

    m_hideTimer = new QTimer(this);
    m_hideTimer->setSingleShot(true);
    m_hideTimer->setInterval(CursorHideDelayMs);

    // Connected before create(), so signals sent during creation are not lost.
    connectController();

    QMetaObject::invokeMethod(
        m_controller, [this] { m_controller->create(); }, Qt::BlockingQueuedConnection);
    // The widget keeps its own reference to the player; the destructor drops it before stopping
    // the thread.
    m_playerHandle = onControllerThread(m_controller, [this] { return m_controller->sharedHandle(); });
    // The render context (and with it the frame-ready callback) comes with the video surface's
    // GL context, when the surface is first shown.
    createVideoSurface();
    connect(m_workerThread, &QThread::finished, m_controller, &QObject::deleteLater);
    observeProperties();
    // Registers the unload hook whose client messages ctrl_clientMessage answers by the same id.
    QMetaObject::invokeMethod(
        m_controller, [this] { m_controller->addHook(mpvName(UnloadHookName), UnloadHookId); },
        Qt::BlockingQueuedConnection);
    // Blocking, so both options are in place before any file can be loaded.
    setOptionBlocking(mpvName(MpvOption::Ytdl), QStringLiteral("yes"));
    setOptionBlocking(mpvName(MpvOption::AudioClientName), clientName);
    m_controller->setLogLevel(QStringLiteral("info"));

    // Direct connections: the logo switches at the moment the signal is emitted, before any other
    // slot connected later.
    connect(this, &MpvWidget::playbackStarted, this, &MpvWidget::self_playbackStarted, Qt::DirectConnection);
    connect(this, &MpvWidget::playbackFinished, this, &MpvWidget::self_playbackFinished,
            Qt::DirectConnection);
    setContextMenuPolicy(Qt::CustomContextMenu);
    // Moves without a button pressed are what bring a hidden cursor back.
    setMouseTracking(true);
}

MpvWidget::~MpvWidget()
{
    // The render context goes before the player it was made for, while its GL context still works.
    m_videoWindow->releaseRenderContext();
    // Only the container is deleted here; the window pointer is nulled with it and no longer used.
    delete m_videoContainer;
    m_videoContainer = nullptr;
    m_videoWindow = nullptr;
    delete m_hideTimer;
    m_hideTimer = nullptr;
    // The controller holds the last reference to the player and destroys it on its own thread when
    // the thread finishes.
    m_playerHandle.reset();
    // quit then wait: the controller's deferred deletion runs as the thread finishes, before the
    // thread object is deleted.
    m_workerThread->quit();
    m_workerThread->wait();
    delete m_workerThread;
}

void MpvWidget::connectController()
{
    // Queued calls posted from the GUI thread reach the controller in the order they were emitted,
    // which openMedia relies on.
    connect(this, &MpvWidget::ctrlCommand, m_controller, &MpvController::command, Qt::QueuedConnection);
    connect(this, &MpvWidget::ctrlSetOptionVariant, m_controller, &MpvController::setOptionVariant,
            Qt::QueuedConnection);
    connect(this, &MpvWidget::ctrlSetPropertyVariant, m_controller, &MpvController::setPropertyVariant,
            Qt::QueuedConnection);
    // No connection type given: since the controller lives on another thread, Qt queues the call.
    connect(this, &MpvWidget::ctrlSetLogLevel, m_controller, &MpvController::setLogLevel);
    connect(this, &MpvWidget::ctrlContinueHook, m_controller, &MpvController::continueHook,
            Qt::QueuedConnection);

    connect(m_controller, &MpvController::mpvPropertyChanged, this, &MpvWidget::ctrl_mpvPropertyChanged,
            Qt::QueuedConnection);
    connect(m_controller, &MpvController::logMessage, this, &MpvWidget::ctrl_logMessage,
            Qt::QueuedConnection);
    connect(m_controller, &MpvController::clientMessage, this, &MpvWidget::ctrl_clientMessage,
            Qt::QueuedConnection);
    connect(m_controller, &MpvController::unhandledMpvEvent, this, &MpvWidget::ctrl_unhandledMpvEvent,
            Qt::QueuedConnection);
    connect(m_controller, &MpvController::videoSizeChanged, this, &MpvWidget::ctrl_videoSizeChanged,
            Qt::QueuedConnection);

    connect(this, &MpvWidget::mouseMoved, this, &MpvWidget::self_mouseMoved, Qt::DirectConnection);
    connect(m_hideTimer, &QTimer::timeout, this, &MpvWidget::hideTimer_timeout, Qt::DirectConnection);
}

void MpvWidget::observeProperties()
{
    using Property = MpvController::ObservedProperty;
    // User data 0 marks the properties observed for the widget's whole life.
    const MpvController::PropertyList properties{
        Property{mpvName(MpvProperty::TimePos), 0, MPV_FORMAT_DOUBLE},
        Property{mpvName(MpvProperty::Pause), 0, MPV_FORMAT_FLAG},
        Property{mpvName(MpvProperty::MediaTitle), 0, MPV_FORMAT_STRING},
        Property{mpvName(MpvProperty::ChapterMetadata), 0, MPV_FORMAT_NODE},
        Property{mpvName(MpvProperty::TrackList), 0, MPV_FORMAT_NODE},
        Property{mpvName(MpvProperty::ChapterList), 0, MPV_FORMAT_NODE},
        Property{mpvName(MpvProperty::Duration), 0, MPV_FORMAT_DOUBLE},
        Property{mpvName(MpvProperty::PausedForCache), 0, MPV_FORMAT_FLAG},
        Property{mpvName(MpvProperty::Metadata), 0, MPV_FORMAT_NODE},
        Property{mpvName(MpvProperty::AudioDeviceList), 0, MPV_FORMAT_NODE},
        Property{mpvName(MpvProperty::Filename), 0, MPV_FORMAT_STRING},
        Property{mpvName(MpvProperty::FileFormat), 0, MPV_FORMAT_STRING},
        Property{mpvName(MpvProperty::FileSize), 0, MPV_FORMAT_STRING},
        Property{mpvName(MpvProperty::FileDateCreated), 0, MPV_FORMAT_NODE},
        Property{mpvName(MpvProperty::Format), 0, MPV_FORMAT_STRING},
        Property{mpvName(MpvProperty::Path), 0, MPV_FORMAT_STRING},
        Property{mpvName(MpvProperty::Seekable), 0, MPV_FORMAT_FLAG},
    };
    // The properties that change many times a second reach the GUI at most once per throttle tick.
    const QSet<QString> throttled{mpvName(MpvProperty::TimePos),
                                  mpvName(MpvProperty::FrameDropCount),
                                  mpvName(MpvProperty::DecoderFrameDropCount),
                                  mpvName(MpvProperty::EstimatedVfFps),
                                  mpvName(MpvProperty::AvSync),
                                  mpvName(MpvProperty::AudioBitrate),
                                  mpvName(MpvProperty::VideoBitrate)};
    onControllerThread(m_controller, [&] { return m_controller->observeProperties(properties, throttled); });
}

// The statistics change with every frame and only the overlay shows them, so they are observed
// only while it is on screen.
void MpvWidget::observeStatistics(bool observed)
{
    if (!observed) {
        // The statistics share one user data value, so a single call removes them all.
        onControllerThread(m_controller,
                           [&] { return m_controller->unobservePropertiesById({StatisticsUserData}); });
        return;
    }
    using Property = MpvController::ObservedProperty;
    // Observed with StatisticsUserData so they can be dropped together later.
    const MpvController::PropertyList statistics{
        Property{mpvName(MpvProperty::EstimatedVfFps), StatisticsUserData, MPV_FORMAT_DOUBLE},
        Property{mpvName(MpvProperty::AvSync), StatisticsUserData, MPV_FORMAT_DOUBLE},
        Property{mpvName(MpvProperty::FrameDropCount), StatisticsUserData, MPV_FORMAT_INT64},
        Property{mpvName(MpvProperty::DecoderFrameDropCount), StatisticsUserData, MPV_FORMAT_INT64},
        Property{mpvName(MpvProperty::AudioBitrate), StatisticsUserData, MPV_FORMAT_DOUBLE},
        Property{mpvName(MpvProperty::VideoBitrate), StatisticsUserData, MPV_FORMAT_DOUBLE},
    };
    onControllerThread(m_controller, [&] { return m_controller->observeProperties(statistics); });
}

void MpvWidget::trace(const QString& line) const
{
    if (m_traceEnabled)
        qDebug().noquote() << line;
}

void MpvWidget::openMedia(const QString& path)
{
    // No external subtitles carry over from the previous file. (An empty list, not a line feed: mpv
    // would try to open a file of that name and report an error for every file.)
    setExternalSubtitle(QString());
    // A file opened while the video is hidden is an audio article: the GL resources of an earlier
    // video (with software GL, tens of megabytes) go until a video shows again.
    if (isHidden())
        m_videoWindow->releaseGraphics();
    // The render API needs the render context before a file's video starts (mpv fails the whole
    // file otherwise, even an audio file with cover art), and the video surface makes it when it
    // is first shown. Until then files play without their video track; the surface brings it
    // back when it makes the render context.
    if (!m_videoWindow->hasRenderContext())
        sendPropertyAsync(mpvName(MpvProperty::VideoId), QStringLiteral("no"));
    // Queued behind the option and property sets above, so mpv sees them before the command.
    emit ctrlCommand(QStringList{mpvName(MpvCommand::LoadFile), path});
    // Re-shows the cursor and restarts hiding with the current delay.
    setCursorHideDelay(m_hideTimer->interval());
}

void MpvWidget::setPause(bool paused)
{
    sendPropertyAsync(mpvName(MpvProperty::Pause), paused);
}

void MpvWidget::seekTo(double seconds)
{
    sendPropertyAsync(mpvName(MpvProperty::TimePos), seconds);
}

void MpvWidget::setVolumeLevel(int64_t volume)
{
    // Converted to qlonglong, the 64-bit integer type QVariant carries.
    sendPropertyAsync(mpvName(MpvProperty::Volume), QVariant(static_cast<qlonglong>(volume)));
}

void MpvWidget::setPlaybackSpeed(double speed)
{
    sendPropertyAsync(mpvName(MpvProperty::Speed), speed);
}

double MpvWidget::playbackSpeed()
{
    // A blocking read: the GUI thread waits for the controller's answer.
    return readProperty(mpvName(MpvProperty::Speed)).toDouble();
}

int64_t MpvWidget::volumeLevel()
{
    return readProperty(mpvName(MpvProperty::Volume)).toLongLong();
}

void MpvWidget::setCursorHideDelay(int msec)
{
    m_hideTimer->stop();
    m_hideTimer->setInterval(msec);
    // The cursor is shown first, so a delay of 0 or less leaves it shown for good; 1000 hides it a
    // second after this call or the last move.
    setCursorShown(true);
    if (msec > 0)
        m_hideTimer->start();
}

void MpvWidget::sendPropertyAsync(const QString& name, const QVariant& value)
{
    if (m_traceEnabled)
        qDebug() << "property set " << name << value;
    emit ctrlSetPropertyVariant(name, value);
}

void MpvWidget::sendOptionAsync(const QString& name, const QVariant& value)
{
    if (m_traceEnabled)
        qDebug() << "option set " << name << value;
    emit ctrlSetOptionVariant(name, value);
}

void MpvWidget::setExternalSubtitle(const QString& files)
{
    // An empty text means no files: mpv takes an empty string as one file without a name.
    emit ctrlSetOptionVariant(mpvName(MpvOption::SubFiles),
                              files.isEmpty() ? QVariant(QStringList()) : QVariant(files));
}

QVariant MpvWidget::readProperty(const QString& name)
{
    return onControllerThread(m_controller, [&] { return m_controller->getPropertyVariant(name); });
}

QVariant MpvWidget::setOptionBlocking(const QString& name, const QVariant& value)
{
    return codeToResult(
        onControllerThread(m_controller, [&] { return m_controller->setOptionVariant(name, value); }));
}

QVariant MpvWidget::setPropertyBlocking(const QString& name, const QVariant& value)
{
    return codeToResult(
        onControllerThread(m_controller, [&] { return m_controller->setPropertyVariant(name, value); }));
}

// Unlike the option and property setters, the command's result is returned as the controller gives
// it.
QVariant MpvWidget::runCommandBlocking(const QVariant& params)
{
    return onControllerThread(m_controller, [&] { return m_controller->command(params); });
}

void MpvWidget::setOptionIfChanged(const QString& name, const QVariant& value)
{
    // Only values sent through this method are cached, so the first call for a name always sends;
    // later calls send only when the value differs.
    const auto cached = m_optionCache.constFind(name);
    if (cached != m_optionCache.constEnd() && cached.value() == value)
        return;
    m_optionCache.insert(name, value);
    sendOptionAsync(name, value);
}

void MpvWidget::ctrl_mpvPropertyChanged(const QString& name, const QVariant& v)
{
    if (m_traceEnabled)
        qDebug() << "property changed " << name << v;
    using namespace PlayerValue;
    // Each conversion gets its own second argument: -1.0 for time and length, 0 for statistics,
    // true for pause, false for seekable.
    if (name == QLatin1String(MpvProperty::TimePos))
        self_playTimeChanged(toDouble(v, -1.0));
    else if (name == QLatin1String(MpvProperty::Pause))
        emit pausedChanged(toBool(v, true));
    else if (name == QLatin1String(MpvProperty::MediaTitle))
        emit mediaTitleChanged(toText(v));
    else if (name == QLatin1String(MpvProperty::ChapterMetadata))
        emit chapterDataChanged(toMap(v));
    else if (name == QLatin1String(MpvProperty::TrackList))
        emit tracksChanged(toList(v));
    else if (name == QLatin1String(MpvProperty::ChapterList))
        emit chaptersChanged(toList(v));
    else if (name == QLatin1String(MpvProperty::Duration))
        self_playLengthChanged(toDouble(v, -1.0));
    else if (name == QLatin1String(MpvProperty::EstimatedVfFps))
        emit fpsChanged(toDouble(v, 0.0));
    else if (name == QLatin1String(MpvProperty::AvSync))
        emit avsyncChanged(toDouble(v, 0.0));
    else if (name == QLatin1String(MpvProperty::FrameDropCount))
        emit displayFramedropsChanged(toInt64(v, 0));
    else if (name == QLatin1String(MpvProperty::DecoderFrameDropCount))
        emit decoderFramedropsChanged(toInt64(v, 0));
    else if (name == QLatin1String(MpvProperty::AudioBitrate))
        emit audioBitrateChanged(toDouble(v, 0.0));
    else if (name == QLatin1String(MpvProperty::VideoBitrate))
        emit videoBitrateChanged(toDouble(v, 0.0));
    else if (name == QLatin1String(MpvProperty::Metadata))
        self_metadata(toMap(v));
    else if (name == QLatin1String(MpvProperty::AudioDeviceList))
        self_audioDeviceList(toList(v));
    else if (name == QLatin1String(MpvProperty::Filename))
        emit fileNameChanged(toText(v));
    else if (name == QLatin1String(MpvProperty::FileFormat))
        emit fileFormatChanged(toText(v));
    else if (name == QLatin1String(MpvProperty::FileSize))
        emit fileSizeChanged(toText(v).toLongLong());
    else if (name == QLatin1String(MpvProperty::FileDateCreated))
        emit fileCreationTimeChanged(toInt64(v, 0));
    else if (name == QLatin1String(MpvProperty::Path))
        emit filePathChanged(toText(v));
    else if (name == QLatin1String(MpvProperty::Seekable))
        emit seekableChanged(toBool(v, false));
}

void MpvWidget::ctrl_logMessage(const QString& message)
{
    // Lines below info level are dropped.
    if (!MpvLogLine::isInfoOrMoreSevere(message))
        return;
    QString line = message;
    // qDebug ends each line itself, so trailing line feeds are removed: "x\n\n" prints as "x".
    while (line.endsWith(QLatin1Char('\n')))
        line.chop(1);
    qDebug().noquote() << line;
}

// The unload hook: note the playlist while mpv still has it, then let mpv go on unloading (it waits
// for us, so a file replaced by the next "loadfile" would otherwise never end).
void MpvWidget::ctrl_clientMessage(uint64_t id, const QStringList& args)
{
    Q_UNUSED(id)
    if (args.size() < 3 || args.at(1) != QString::number(UnloadHookId))
        return;
    // A blocking read from inside a slot, taken while mpv still waits for the hook.
    const QVariantList playlist = PlayerValue::toList(readProperty(mpvName(MpvProperty::Playlist)));
    // A playlist of one entry is just the file itself and is not reported.
    if (playlist.size() > 1)
        emit playlistChanged(playlist);
    // The third part is the value the controller needs to let mpv continue.
    emit ctrlContinueHook(args.at(2).toULongLong());
}

void MpvWidget::ctrl_unhandledMpvEvent(int eventLevel)
{
    switch (eventLevel) {
    case MPV_EVENT_SHUTDOWN:
        trace(QStringLiteral("event shutdown"));
        // Shutdown and end of file both count as finished, so either brings the logo back.
        emit playbackFinished();
        break;
    case MPV_EVENT_START_FILE:
        trace(QStringLiteral("start file"));
        emit playbackLoading();
        break;
    case MPV_EVENT_END_FILE:
        trace(QStringLiteral("end file"));
        emit playbackFinished();
        break;
    case MPV_EVENT_FILE_LOADED:
        trace(QStringLiteral("file loaded"));
        emit playbackStarted();
        break;
    case MPV_EVENT_IDLE:
        trace(QStringLiteral("idling"));
        emit playbackIdling();
        break;
    default:
        break;
    }
    // Every event is passed on raw, the ones handled above included.
    emit rawMpvEvent(eventLevel);
}

void MpvWidget::ctrl_videoSizeChanged(const QSize& size)
{
    m_lastVideoSize = size;
    emit videoSizeChanged(size);
}

void MpvWidget::self_playTimeChanged(double playTime)
{
    m_playTime = playTime;
    emit playTimeChanged(playTime);
}

void MpvWidget::self_playLengthChanged(double playLength)
{
    m_playLength = playLength;
    emit playLengthChanged(playLength);
}

void MpvWidget::self_playbackStarted()
{
    m_videoWindow->setLogoShown(false);
}

void MpvWidget::self_playbackFinished()
{
    m_videoWindow->setLogoShown(true);
}

void MpvWidget::self_metadata(const QVariantMap& metadata)
{
    emit metaDataChanged(PlayerValue::lowerCaseKeys(metadata));
}

void MpvWidget::self_audioDeviceList(const QVariantList& list)
{
    emit audioDeviceList(AudioDevice::fromList(list));
}

void MpvWidget::self_mouseMoved()
{
    // With a delay of 0 the timer is not restarted and the cursor stays shown.
    if (m_hideTimer->interval() > 0)
        m_hideTimer->start();
    setCursorShown(true);
}

void MpvWidget::hideTimer_timeout()
{
    setCursorShown(false);
}

void MpvWidget::mousePressEvent(QMouseEvent* event)
{
    // Positions are rounded to whole pixels: 10.6 becomes 11.
    emit mousePress(qRound(event->localPos().x()), qRound(event->localPos().y()));
    QWidget::mousePressEvent(event);
}

void MpvWidget::mouseMoveEvent(QMouseEvent* event)
{
    emit mouseMoved(qRound(event->localPos().x()), qRound(event->localPos().y()));
    // The base handler still runs, so the event goes on to the parent as usual.
    QWidget::mouseMoveEvent(event);
}
