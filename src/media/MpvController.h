#pragma once

#include "media/PropertyThrottle.h"

#include <mpv/client.h>

#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <atomic>
#include <cstdint>
#include <memory>

class MpvCallback;
class QTimer;

// The one object that talks to libmpv. It lives on a worker thread of its own; everything it learns
// from mpv leaves as a signal, and the GUI reaches it only through queued or blocking-queued calls.
class MpvController : public QObject
{
    Q_OBJECT
public:
    struct ObservedProperty
    {
        QString name;
        uint64_t userData = 0;
        mpv_format format = MPV_FORMAT_NONE;
    };
    using PropertyList = QList<ObservedProperty>;

    MpvController();
    ~MpvController() override;

    // The player handle, shared so that whoever renders for it can keep it alive until its render
    // context is gone. Call on the controller's thread.
    std::shared_ptr<mpv_handle> sharedHandle() const { return m_playerHandle; }

    // Handles one event exactly as the drain does; tests feed it events mpv rarely produces.
    void dispatchEvent(const mpv_event& event);

    // Registers the types this class sends through queued and blocking-queued calls.
    static void registerMetaTypes();

public slots:
    void create(bool video, bool audio);
    void create(bool video);
    void create();
    void addHook(const QString& name, int id);
    void continueHook(uint64_t hookId);
    int observeProperties(const MpvController::PropertyList& properties, const QSet<QString>& throttled);
    int observeProperties(const MpvController::PropertyList& properties);
    int unobservePropertiesById(const QSet<uint64_t>& ids);
    void setThrottleTime(int msec);
    QString clientName();
    QStringList protocolList();
    int64_t timeMicroseconds();
    ulong apiVersion();
    void setLogLevel(const QString& logLevel);
    int setOptionVariant(const QString& name, const QVariant& value);
    QVariant command(const QVariant& params);
    int setPropertyVariant(const QString& name, const QVariant& value);
    QVariant getPropertyVariant(const QString& name);
    int setPropertyString(const QString& name, const QString& value);
    QString getPropertyString(const QString& name);
    void commandAsync(const QVariant& params, MpvCallback* callback);
    void setPropertyVariantAsync(const QString& name, const QVariant& value, MpvCallback* callback);
    void getPropertyVariantAsync(const QString& name, MpvCallback* callback);
    void parseMpvEvents();

signals:
    void mpvPropertyChanged(const QString& name, const QVariant& v, uint64_t userData);
    void logMessage(const QString& message);
    void clientMessage(uint64_t id, const QStringList& args);
    void videoSizeChanged(const QSize& size);
    void unhandledMpvEvent(int eventNumber);

private slots:
    void flushThrottled();

private:
    static void wakeup(void* context);
    void applyConfiguredOptions();
    uint64_t waitFor(MpvCallback* callback);
    void replyAtOnceOnFailure(uint64_t replyId, int code);
    void reply(uint64_t replyId, const QVariant& value);
    void checkVideoSize();
    void emitHookMessage(const mpv_event& event);
    void flushThrottledWhenDue();

    std::shared_ptr<mpv_handle> m_playerHandle;
    QStringList m_protocolNames;
    int m_reportedWidth = 0;
    int m_reportedHeight = 0;
    std::atomic<bool> m_drainQueued{false}; // a drain is queued and has not started yet
    QTimer* m_throttleTimer = nullptr;      // single shot: delivers held values once changes stop
    int m_throttleIntervalMs = 0;
    QElapsedTimer m_sinceFlush; // invalid until the first value is held
    PropertyThrottle m_throttle;
    // Reply id -> the callback waiting for it. Ids are handed out here and never reused, so a
    // reply can only reach the callback it was meant for, and only while that callback exists.
    QHash<uint64_t, QPointer<MpvCallback>> m_waitingCallbacks;
    uint64_t m_lastReplyId = 0;
};

Q_DECLARE_METATYPE(MpvController::ObservedProperty)
Q_DECLARE_METATYPE(MpvController::PropertyList)
