#include "media/MpvController.h"

#include "app/Configuration.h"
#include "app/Directories.h"
#include "media/MpvCallback.h"
#include "media/MpvErrorCode.h"
#include "media/MpvLogLine.h"
#include "media/MpvNode.h"
#include "media/MpvOwnedNode.h"
#include "media/MpvProperties.h"
#include "media/MpvResultNode.h"
#include "media/PlayerValue.h"

#include <QDebug>
#include <QMetaObject>
#include <QTimer>

#include <clocale>

namespace {

constexpr int ThrottleIntervalMs = 83;
// What the player may read ahead of the position and keep behind it. Its own defaults (150 MiB
// ahead, 50 MiB behind) let one long video hold 200 MiB for the whole article. 16 MiB ahead is
// over a quarter of an hour of speech and a minute of video; 8 MiB behind still serves replays of
// the last sentences from memory.
constexpr char DemuxerReadAhead[] = "16MiB";
constexpr char DemuxerKeptBehind[] = "8MiB";

QByteArray utf8(const QString& text)
{
    return text.toUtf8();
}

} // namespace

// Called by mpv on one of its own threads: only queue the drain on the controller's thread, and
// only once until that drain starts, so a burst of events costs one wakeup of the thread.
void MpvController::wakeup(void* context)
{
    auto* controller = static_cast<MpvController*>(context);
    if (!controller->m_drainQueued.exchange(true, std::memory_order_acq_rel))
        QMetaObject::invokeMethod(
            controller, [controller] { controller->parseMpvEvents(); }, Qt::QueuedConnection);
}

MpvController::MpvController()
{
    registerMetaTypes();
    // The throttle's timer runs only while a value waits: a paused player wakes nobody.
    m_throttleTimer = new QTimer(this);
    m_throttleTimer->setSingleShot(true);
    connect(m_throttleTimer, &QTimer::timeout, this, &MpvController::flushThrottled);
    m_throttleIntervalMs = ThrottleIntervalMs;
}

MpvController::~MpvController()
{
    if (m_playerHandle)
        mpv_set_wakeup_callback(m_playerHandle.get(), nullptr, nullptr);
    m_throttleTimer->deleteLater();
    // Callbacks still waiting will never hear back; free the ones nobody else owns.
    for (const QPointer<MpvCallback>& callback : qAsConst(m_waitingCallbacks)) {
        if (callback && !callback->parent())
            callback->deleteLater();
    }
    m_playerHandle.reset();
}

void MpvController::registerMetaTypes()
{
    static const bool registered = [] {
        MpvErrorCode::registerMetaType();
        qRegisterMetaType<uint64_t>("uint64_t");
        qRegisterMetaType<int64_t>("int64_t");
        qRegisterMetaType<MpvController::ObservedProperty>("MpvController::ObservedProperty");
        qRegisterMetaType<MpvController::PropertyList>("MpvController::PropertyList");
        qRegisterMetaType<QSet<QString>>("QSet<QString>");
        qRegisterMetaType<QSet<uint64_t>>("QSet<uint64_t>");
        return true;
    }();
    Q_UNUSED(registered)
}

void MpvController::create(bool video, bool audio)
{
    if (m_playerHandle)
        mpv_set_wakeup_callback(m_playerHandle.get(), nullptr, nullptr);

    // mpv reads and writes numbers through the C library and refuses to start unless LC_NUMERIC is
    // "C" (a decimal comma would garble every fractional option and property). The application
    // object has just set all locale categories from the environment, so put this one back.
    std::setlocale(LC_NUMERIC, "C");

    mpv_handle* handle = mpv_create();
    if (!handle)
        qFatal("could not create mpv context");
    m_playerHandle.reset(handle, mpv_terminate_destroy);
    m_reportedWidth = 0;
    m_reportedHeight = 0;

    setOptionVariant(QString::fromLatin1(MpvOption::Scripts),
                     QString(applicationDirectory() + QStringLiteral("/scripts/stats.lua")));
    // Our own stats script answers to the name "stats"; mpv's built-in overlay would take that
    // name first and receive our "stats/..." bindings.
    setOptionVariant(QString::fromLatin1(MpvOption::LoadStatsOverlay), false);
    // Without a working sound device mpv would hold the clock at 0:00 while seeming to play; the
    // learner still gets the moving text, the stops and the loops.
    setOptionVariant(QString::fromLatin1(MpvOption::AudioFallbackToNull), true);
    setOptionVariant(QString::fromLatin1(MpvOption::DemuxerMaxBytes), QString::fromLatin1(DemuxerReadAhead));
    setOptionVariant(QString::fromLatin1(MpvOption::DemuxerMaxBackBytes),
                     QString::fromLatin1(DemuxerKeptBehind));
    applyConfiguredOptions();

    if (mpv_initialize(handle) < 0)
        qFatal("could not initialize mpv context");

    if (!audio) {
        setOptionVariant(QString::fromLatin1(MpvOption::AudioOutput), QStringLiteral("null"));
        setOptionVariant(QString::fromLatin1(MpvOption::NoAudio), true);
    }
    if (!video) {
        setOptionVariant(QString::fromLatin1(MpvOption::VideoOutput), QStringLiteral("null"));
        setOptionVariant(QString::fromLatin1(MpvOption::NoVideo), true);
    } else if (setOptionVariant(QString::fromLatin1(MpvOption::VideoOutput), QStringLiteral("libmpv")) < 0) {
        // The video widget renders through the render API; without it there is no picture at all.
        qFatal("OpenGL not compiled in");
    }

    mpv_set_wakeup_callback(handle, &MpvController::wakeup, this);
    m_protocolNames = getPropertyVariant(QString::fromLatin1(MpvProperty::ProtocolList)).toStringList();
}

void MpvController::create(bool video)
{
    create(video, true);
}

void MpvController::create()
{
    create(true, true);
}

// MIRAVELA_MPV_OPTIONS are start-up options: set before mpv_initialize, where mpv accepts every
// option (the tests rely on "ao=null" taking effect before any audio device is opened).
void MpvController::applyConfiguredOptions()
{
    const auto options = Configuration::mpvOptions();
    for (const auto& option : options) {
        const int code = mpv_set_option_string(m_playerHandle.get(), utf8(option.first).constData(),
                                               utf8(option.second).constData());
        if (code < 0)
            qWarning().noquote() << QStringLiteral("mpv option %1=%2 rejected: %3")
                                        .arg(option.first, option.second,
                                             QString::fromUtf8(mpv_error_string(code)));
    }
}

void MpvController::addHook(const QString& name, int id)
{
    if (m_playerHandle)
        mpv_hook_add(m_playerHandle.get(), static_cast<uint64_t>(id), utf8(name).constData(), 0);
}

void MpvController::continueHook(uint64_t hookId)
{
    if (m_playerHandle)
        mpv_hook_continue(m_playerHandle.get(), hookId);
}

int MpvController::observeProperties(const MpvController::PropertyList& properties,
                                     const QSet<QString>& throttled)
{
    int result = 0;
    for (const ObservedProperty& property : properties) {
        const int code = m_playerHandle
                             ? mpv_observe_property(m_playerHandle.get(), property.userData,
                                                    utf8(property.name).constData(), property.format)
                             : MPV_ERROR_UNINITIALIZED;
        result = qMin(result, code);
    }
    m_throttle.addNames(throttled);
    return result;
}

int MpvController::observeProperties(const MpvController::PropertyList& properties)
{
    return observeProperties(properties, QSet<QString>());
}

int MpvController::unobservePropertiesById(const QSet<uint64_t>& ids)
{
    int result = 0;
    for (uint64_t id : ids) {
        const int code =
            m_playerHandle ? mpv_unobserve_property(m_playerHandle.get(), id) : MPV_ERROR_UNINITIALIZED;
        result = qMin(result, code);
    }
    return result;
}

void MpvController::setThrottleTime(int msec)
{
    m_throttleIntervalMs = msec;
    if (m_throttleTimer->isActive())
        m_throttleTimer->start(qMax(0, 2 * msec - int(m_sinceFlush.elapsed())));
}

QString MpvController::clientName()
{
    return m_playerHandle ? QString::fromUtf8(mpv_client_name(m_playerHandle.get())) : QString();
}

QStringList MpvController::protocolList()
{
    return m_protocolNames;
}

int64_t MpvController::timeMicroseconds()
{
    return m_playerHandle ? mpv_get_time_us(m_playerHandle.get()) : 0;
}

ulong MpvController::apiVersion()
{
    return mpv_client_api_version();
}

void MpvController::setLogLevel(const QString& logLevel)
{
    if (m_playerHandle)
        mpv_request_log_messages(m_playerHandle.get(), utf8(logLevel).constData());
}

int MpvController::setOptionVariant(const QString& name, const QVariant& value)
{
    if (!m_playerHandle)
        return MPV_ERROR_UNINITIALIZED;
    MpvOwnedNode node(value);
    return mpv_set_option(m_playerHandle.get(), utf8(name).constData(), MPV_FORMAT_NODE, node.get());
}

QVariant MpvController::command(const QVariant& params)
{
    const std::shared_ptr<mpv_handle> handle = m_playerHandle;
    if (!handle)
        return MpvErrorCode::variant(MPV_ERROR_UNINITIALIZED);
    const bool isList = params.userType() != QMetaType::QString && params.canConvert<QVariantList>();
    if (!isList) {
        const int code = mpv_command_string(handle.get(), utf8(params.toString()).constData());
        return code < 0 ? MpvErrorCode::variant(code) : QVariant();
    }
    MpvOwnedNode arguments(params);
    MpvResultNode result;
    const int code = mpv_command_node(handle.get(), arguments.get(), result.get());
    return code < 0 ? MpvErrorCode::variant(code) : result.toVariant();
}

int MpvController::setPropertyVariant(const QString& name, const QVariant& value)
{
    if (!m_playerHandle)
        return MPV_ERROR_UNINITIALIZED;
    MpvOwnedNode node(value);
    return mpv_set_property(m_playerHandle.get(), utf8(name).constData(), MPV_FORMAT_NODE, node.get());
}

QVariant MpvController::getPropertyVariant(const QString& name)
{
    if (!m_playerHandle)
        return MpvErrorCode::variant(MPV_ERROR_UNINITIALIZED);
    MpvResultNode result;
    const int code =
        mpv_get_property(m_playerHandle.get(), utf8(name).constData(), MPV_FORMAT_NODE, result.get());
    return code < 0 ? MpvErrorCode::variant(code) : result.toVariant();
}

int MpvController::setPropertyString(const QString& name, const QString& value)
{
    if (!m_playerHandle)
        return MPV_ERROR_UNINITIALIZED;
    return mpv_set_property_string(m_playerHandle.get(), utf8(name).constData(), utf8(value).constData());
}

QString MpvController::getPropertyString(const QString& name)
{
    if (!m_playerHandle)
        return QString();
    char* text = mpv_get_property_string(m_playerHandle.get(), utf8(name).constData());
    if (!text)
        return QString();
    const QString result = QString::fromUtf8(text);
    mpv_free(text);
    return result;
}

void MpvController::commandAsync(const QVariant& params, MpvCallback* callback)
{
    if (!m_playerHandle)
        return;
    MpvOwnedNode node(params);
    const uint64_t replyId = waitFor(callback);
    replyAtOnceOnFailure(replyId, mpv_command_node_async(m_playerHandle.get(), replyId, node.get()));
}

void MpvController::setPropertyVariantAsync(const QString& name, const QVariant& value, MpvCallback* callback)
{
    if (!m_playerHandle)
        return;
    MpvOwnedNode node(value);
    const uint64_t replyId = waitFor(callback);
    replyAtOnceOnFailure(replyId,
                         mpv_set_property_async(m_playerHandle.get(), replyId, utf8(name).constData(),
                                                MPV_FORMAT_NODE, node.get()));
}

void MpvController::getPropertyVariantAsync(const QString& name, MpvCallback* callback)
{
    if (!m_playerHandle)
        return;
    const uint64_t replyId = waitFor(callback);
    replyAtOnceOnFailure(replyId, mpv_get_property_async(m_playerHandle.get(), replyId,
                                                         utf8(name).constData(), MPV_FORMAT_NODE));
}

uint64_t MpvController::waitFor(MpvCallback* callback)
{
    if (!callback)
        return 0;
    const uint64_t id = ++m_lastReplyId;
    m_waitingCallbacks.insert(id, callback);
    return id;
}

// A call mpv refuses outright never gets a reply event; answer its callback here so that it is not
// left waiting (and alive) forever.
void MpvController::replyAtOnceOnFailure(uint64_t replyId, int code)
{
    if (code < 0)
        reply(replyId, MpvErrorCode::variant(code));
}

void MpvController::reply(uint64_t replyId, const QVariant& value)
{
    if (replyId == 0)
        return;
    const QPointer<MpvCallback> callback = m_waitingCallbacks.take(replyId);
    if (callback)
        QMetaObject::invokeMethod(callback.data(), "reply", Qt::QueuedConnection, Q_ARG(QVariant, value));
}

void MpvController::parseMpvEvents()
{
    // Cleared before draining: an event that arrives during the drain queues the next one.
    m_drainQueued.store(false, std::memory_order_release);
    const std::shared_ptr<mpv_handle> handle = m_playerHandle;
    while (handle && handle == m_playerHandle) {
        const mpv_event* event = mpv_wait_event(handle.get(), 0);
        if (event->event_id == MPV_EVENT_NONE)
            break;
        dispatchEvent(*event);
        // After shutdown mpv keeps answering with the same event; nothing more will come.
        if (event->event_id == MPV_EVENT_SHUTDOWN)
            break;
    }
}

void MpvController::dispatchEvent(const mpv_event& event)
{
    switch (event.event_id) {
    case MPV_EVENT_LOG_MESSAGE: {
        const auto* message = static_cast<const mpv_event_log_message*>(event.data);
        emit logMessage(MpvLogLine::format(QString::fromUtf8(message->prefix),
                                           QString::fromUtf8(message->level),
                                           QString::fromUtf8(message->text)));
        break;
    }
    case MPV_EVENT_GET_PROPERTY_REPLY:
        reply(event.reply_userdata, MpvNode::fromPropertyEvent(event));
        break;
    case MPV_EVENT_SET_PROPERTY_REPLY:
    case MPV_EVENT_COMMAND_REPLY:
        reply(event.reply_userdata, MpvErrorCode::variant(event.error));
        break;
    case MPV_EVENT_CLIENT_MESSAGE: {
        const auto* message = static_cast<const mpv_event_client_message*>(event.data);
        QStringList args;
        for (int i = 0; i < message->num_args; ++i)
            args.append(QString::fromUtf8(message->args[i]));
        emit clientMessage(event.reply_userdata, args);
        break;
    }
    case MPV_EVENT_VIDEO_RECONFIG:
        checkVideoSize();
        break;
    case MPV_EVENT_PROPERTY_CHANGE: {
        const auto* property = static_cast<const mpv_event_property*>(event.data);
        const QString name = QString::fromUtf8(property->name);
        const QVariant value = MpvNode::fromPropertyEvent(event);
        if (m_throttle.isThrottled(name)) {
            m_throttle.hold(name, value, event.reply_userdata);
            flushThrottledWhenDue();
        } else
            emit mpvPropertyChanged(name, value, event.reply_userdata);
        break;
    }
    case MPV_EVENT_HOOK:
        emitHookMessage(event);
        break;
    default:
        emit unhandledMpvEvent(event.event_id);
        break;
    }
}

// A hook arrives in the shape mpv's command-based hooks used to have, the client message
// ["hook_run", <registration id>, <hook id>], so the GUI handles every hook in one place; the hook
// id goes back through continueHook.
void MpvController::emitHookMessage(const mpv_event& event)
{
    const auto* hook = static_cast<const mpv_event_hook*>(event.data);
    emit clientMessage(
        event.reply_userdata,
        {QStringLiteral("hook_run"), QString::number(event.reply_userdata), QString::number(hook->id)});
}

void MpvController::checkVideoSize()
{
    const QVariant width = getPropertyVariant(QString::fromLatin1(MpvProperty::Width));
    const QVariant height = getPropertyVariant(QString::fromLatin1(MpvProperty::Height));
    const int w = static_cast<int>(PlayerValue::toInt64(width, 0));
    const int h = static_cast<int>(PlayerValue::toInt64(height, 0));
    if (w > 0 && h > 0) {
        if (w != m_reportedWidth || h != m_reportedHeight) {
            m_reportedWidth = w;
            m_reportedHeight = h;
            emit videoSizeChanged(QSize(w, h));
        }
    } else if (m_reportedWidth > 0 && m_reportedHeight > 0) {
        m_reportedWidth = -1;
        m_reportedHeight = -1;
        emit videoSizeChanged(QSize(-1, -1));
    }
}

// Held values leave with the first change that arrives an interval or more after the last flush,
// fresh from the player. While a file plays, changes keep coming (position, frames), so no timer
// has to wake this thread for them: the timer only hands out what is still held once changes stop,
// two intervals after the last flush at most (one for the very first value).
void MpvController::flushThrottledWhenDue()
{
    if (!m_sinceFlush.isValid()) {
        m_sinceFlush.start();
        m_throttleTimer->start(m_throttleIntervalMs);
        return;
    }
    const qint64 sinceFlush = m_sinceFlush.elapsed();
    if (sinceFlush >= m_throttleIntervalMs)
        flushThrottled();
    else if (!m_throttleTimer->isActive())
        m_throttleTimer->start(int(2 * m_throttleIntervalMs - sinceFlush));
}

void MpvController::flushThrottled()
{
    m_throttleTimer->stop();
    m_sinceFlush.start();
    if (!m_throttle.hasPending())
        return;
    const QVector<PropertyThrottle::Pending> values = m_throttle.takeAll();
    for (const PropertyThrottle::Pending& pending : values)
        emit mpvPropertyChanged(pending.name, pending.value, pending.userData);
}
