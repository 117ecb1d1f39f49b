/*
 * Tests MpvController in two ways: against a live mpv instance, and with mpv_event structs built
 * by hand and passed straight to dispatchEvent. init gives each test a fresh controller and
 * cleanup destroys it. Tests that need a player call createPlayer first; the others check dispatch
 * and error paths without one. Signals are recorded with QSignalSpy. Throttle flushes,
 * asynchronous replies and player events come only while the event loop runs, so they are awaited
 * with QTRY_* macros, qWait or the polling helper.
 */
#include "MediaFixtures.h"

#include "media/MpvCallback.h"
#include "media/MpvController.h"
#include "media/MpvErrorCode.h"
#include "media/MpvProperties.h"

#include <QtTest>

#include <memory>

// The controller against a real player (ao=null from the test environment, vo=null here since no
// one renders), plus hand-made events for the cases mpv does not produce on demand. The controller
// stays on the test thread: mpv's wakeups queue the drain there.
class TestMpvController : public QObject
{
    Q_OBJECT
private:
    // Recreated for every test, so throttle settings, observed properties and pending callbacks do
    // not carry over into the next test.
    std::unique_ptr<MpvController> m_controller;

    void createPlayer()
    {
        m_controller->create();
        // A return of 0 shows the option can be set once the player exists; without create() the
        // same call fails, as withoutPlayerNothingHappens checks.
        QCOMPARE(m_controller->setOptionVariant(QStringLiteral("vo"), QStringLiteral("null")), 0);
    }

    // Fields not passed stay zero or null. data points at the caller's local struct, which must
    // outlive the dispatchEvent call.
    static mpv_event event(mpv_event_id id, void* data = nullptr, uint64_t replyId = 0, int error = 0)
    {
        mpv_event e{};
        e.event_id = id;
        e.data = data;
        e.reply_userdata = replyId;
        e.error = error;
        return e;
    }

    // Waits until mpv has reported the given event number count times.
    static bool waitForEvents(QSignalSpy& unhandled, int eventNumber, int count)
    {
        // Counts the spy entries whose first argument is the given event number.
        const auto seen = [&] {
            int n = 0;
            for (const auto& arguments : unhandled)
                n += arguments.at(0).toInt() == eventNumber;
            return n;
        };
        // Polls every 50 ms for at most 10 s, that is 200 rounds, and lets the event loop run in
        // between.
        for (int waited = 0; waited < 10000 && seen() < count; waited += 50)
            QTest::qWait(50);
        return seen() >= count;
    }

private slots:
    void init() { m_controller = std::make_unique<MpvController>(); }
    void cleanup() { m_controller.reset(); }

    void createdPlayerAnswers()
    {
        createPlayer();
        QVERIFY(!m_controller->clientName().isEmpty());
        QCOMPARE(m_controller->apiVersion(), ulong(MPV_CLIENT_API_VERSION));
        QVERIFY(m_controller->protocolList().contains(QStringLiteral("file")));
        QVERIFY(m_controller->timeMicroseconds() > 0);
        QVERIFY(
            m_controller->getPropertyString(QStringLiteral("mpv-version")).startsWith(QStringLiteral("mpv")));
        QVERIFY(m_controller->getPropertyString(QStringLiteral("no-such-property")).isNull());
        // The value set as the string "30" reads back as the double 30.0.
        QCOMPARE(m_controller->setPropertyString(QStringLiteral("volume"), QStringLiteral("30")), 0);
        QCOMPARE(m_controller->getPropertyVariant(QStringLiteral("volume")), QVariant(30.0));
        // A value that cannot be parsed is refused with a negative code.
        QVERIFY(m_controller->setPropertyVariant(QStringLiteral("volume"), QStringLiteral("loud")) < 0);
        QCOMPARE(MpvErrorCode::codeOf(m_controller->getPropertyVariant(QStringLiteral("no-such-property"))),
                 int(MPV_ERROR_PROPERTY_NOT_FOUND));
    }

    // A long video may not fill the memory with what the player reads ahead or keeps behind.
    void readAheadAndKeptBehindAreBounded()
    {
        createPlayer();
        const qint64 ahead =
            m_controller->getPropertyVariant(QStringLiteral("demuxer-max-bytes")).toLongLong();
        const qint64 behind =
            m_controller->getPropertyVariant(QStringLiteral("demuxer-max-back-bytes")).toLongLong();
        // Whatever create() leaves in place must be 16 MiB ahead and 8 MiB behind.
        QCOMPARE(ahead, qint64(16) * 1024 * 1024);
        QCOMPARE(behind, qint64(8) * 1024 * 1024);
    }

    // Without create(), the reads and commands return error-code variants or negative codes.
    // Draining events and an async command with no callback must simply return.
    void withoutPlayerNothingHappens()
    {
        QVERIFY(MpvErrorCode::isHeldBy(m_controller->command(QStringLiteral("stop"))));
        QVERIFY(MpvErrorCode::isHeldBy(m_controller->getPropertyVariant(QStringLiteral("volume"))));
        QVERIFY(m_controller->setOptionVariant(QStringLiteral("vo"), QStringLiteral("null")) < 0);
        m_controller->parseMpvEvents();
        m_controller->commandAsync(QStringList{"stop"}, nullptr);
    }

    void commandStringAndListPaths()
    {
        createPlayer();
        // A successful string command returns an invalid QVariant, not a result.
        QCOMPARE(m_controller->command(QStringLiteral("stop")), QVariant());
        QVERIFY(MpvErrorCode::codeOf(m_controller->command(QStringLiteral("no-such-command"))) < 0);
        // Only the node path hands back a command's result.
        const QVariant expanded = m_controller->command(QStringList{"expand-text", "${mpv-version}"});
        QVERIFY(expanded.toString().startsWith(QStringLiteral("mpv")));
        QVERIFY(MpvErrorCode::codeOf(m_controller->command(QStringList{"no-such-command"})) < 0);

        // The spy exists before loadfile, so FILE_LOADED cannot arrive unseen.
        QSignalSpy unhandled(m_controller.get(), &MpvController::unhandledMpvEvent);
        const QVariant loaded =
            m_controller->command(QStringList{"loadfile", MediaFixtures::toneSource(0.5)});
        QVERIFY(!MpvErrorCode::isHeldBy(loaded));
        QVERIFY(waitForEvents(unhandled, MPV_EVENT_FILE_LOADED, 1));
    }

    void observePropertiesReportsTheWorstCode()
    {
        createPlayer();
        QSignalSpy changed(m_controller.get(), &MpvController::mpvPropertyChanged);
        using Property = MpvController::ObservedProperty;
        // The first batch is entirely valid, so 0 comes back.
        QCOMPARE(m_controller->observeProperties(
                     {Property{"volume", 1, MPV_FORMAT_DOUBLE}, Property{"mute", 2, MPV_FORMAT_FLAG}}),
                 0);
        // mpv accepts any name (an unknown one simply stays unavailable) but refuses bad formats.
        const int result = m_controller->observeProperties(
            {Property{"speed", 3, MPV_FORMAT_DOUBLE}, Property{"pause", 4, MPV_FORMAT_OSD_STRING},
             Property{"no-such-property", 5, MPV_FORMAT_NODE}});
        // The batch is still applied: speed and the unknown name are reported, and only "pause",
        // with its refused format, never appears.
        QCOMPARE(result, int(MPV_ERROR_PROPERTY_FORMAT));
        // At least four first reports are expected: volume, mute, speed and the unknown name,
        // which carries an error code.
        QTRY_VERIFY(changed.size() >= 4);
        QHash<QString, QVariant> values;
        QHash<QString, uint64_t> ids;
        for (const auto& arguments : changed) {
            values.insert(arguments.at(0).toString(), arguments.at(1));
            ids.insert(arguments.at(0).toString(), arguments.at(2).value<uint64_t>());
        }
        QCOMPARE(values.value("volume"), QVariant(100.0));
        QCOMPARE(values.value("mute"), QVariant(false));
        QCOMPARE(values.value("speed"), QVariant(1.0));
        QVERIFY(MpvErrorCode::isHeldBy(values.value("no-such-property")));
        QVERIFY(!values.contains("pause"));
        QCOMPARE(ids.value("speed"), uint64_t(3));

        // Id 1 is volume's, so afterwards only the mute change should arrive.
        QCOMPARE(m_controller->unobservePropertiesById({1}), 0);
        changed.clear();
        m_controller->setPropertyVariant(QStringLiteral("volume"), 20.0);
        m_controller->setPropertyVariant(QStringLiteral("mute"), true);
        QTRY_COMPARE(changed.size(), 1);
        QCOMPARE(changed.first().at(0).toString(), QStringLiteral("mute"));
    }

    void throttledChangesOfRealPropertiesCoalesce()
    {
        createPlayer();
        // No tick while the changes arrive; the unthrottled "mute" marks that they have.
        m_controller->setThrottleTime(600000);
        QSignalSpy changed(m_controller.get(), &MpvController::mpvPropertyChanged);
        using Property = MpvController::ObservedProperty;
        m_controller->observeProperties(
            {Property{"volume", 0, MPV_FORMAT_DOUBLE}, Property{"mute", 0, MPV_FORMAT_FLAG}},
            {QStringLiteral("volume")});
        QTRY_COMPARE(changed.size(), 1); // the initial "mute"
        // Volume goes 10, 20 … 100; each change is held, so only the latest, 100, survives.
        for (int i = 1; i <= 10; ++i) {
            m_controller->setPropertyVariant(QStringLiteral("volume"), 10.0 * i);
            QTest::qWait(5);
        }
        m_controller->setPropertyVariant(QStringLiteral("mute"), true);
        QTRY_COMPARE(changed.size(), 2);
        QCOMPARE(changed.last().at(0).toString(), QStringLiteral("mute"));
        // The 50 ms wait shows the volume changes are still held back after mute has passed.
        QTest::qWait(50);
        QCOMPARE(changed.size(), 2);

        // A short interval lets the held volume go out as one signal carrying 100.0, and nothing
        // follows it.
        m_controller->setThrottleTime(10);
        QTRY_COMPARE(changed.size(), 3);
        QCOMPARE(changed.last().at(0).toString(), QStringLiteral("volume"));
        QCOMPARE(changed.last().at(1), QVariant(100.0));
        QTest::qWait(100);
        QCOMPARE(changed.size(), 3);
    }

    void tenThrottledEventsGiveOneSignal()
    {
        // No player is needed: only the throttled names are registered, and events are passed
        // straight to dispatchEvent.
        m_controller->observeProperties({}, {QStringLiteral("time-pos"), QStringLiteral("avsync")});
        QSignalSpy changed(m_controller.get(), &MpvController::mpvPropertyChanged);
        double position = 0;
        mpv_event_property timePos{"time-pos", MPV_FORMAT_DOUBLE, &position};
        for (int i = 1; i <= 10; ++i) {
            position = i;
            m_controller->dispatchEvent(event(MPV_EVENT_PROPERTY_CHANGE, &timePos));
        }
        double sync = 0.5;
        mpv_event_property avsync{"avsync", MPV_FORMAT_DOUBLE, &sync};
        // The reply id 9 travels with the held value and comes out as the signal's third argument.
        m_controller->dispatchEvent(event(MPV_EVENT_PROPERTY_CHANGE, &avsync, 9));
        QCOMPARE(changed.size(), 0);
        // The flush emits avsync before time-pos, by name order, and time-pos carries its last
        // value, 10.0.
        QTRY_COMPARE(changed.size(), 2);
        QCOMPARE(changed.at(0).at(0).toString(), QStringLiteral("avsync"));
        QCOMPARE(changed.at(0).at(2).value<uint64_t>(), uint64_t(9));
        QCOMPARE(changed.at(1).at(0).toString(), QStringLiteral("time-pos"));
        QCOMPARE(changed.at(1).at(1), QVariant(10.0));
        QTest::qWait(200);
        QCOMPARE(changed.size(), 2);
    }

    void unthrottledChangeIsEmittedWithinTheDispatch()
    {
        m_controller->observeProperties({}, {QStringLiteral("time-pos")});
        QStringList order;
        connect(m_controller.get(), &MpvController::mpvPropertyChanged, this,
                [&](const QString& name) { order.append(name); });
        connect(m_controller.get(), &MpvController::unhandledMpvEvent, this,
                [&](int id) { order.append(QString::number(id)); });
        double position = 1;
        int paused = 1;
        mpv_event_property timePos{"time-pos", MPV_FORMAT_DOUBLE, &position};
        mpv_event_property pause{"pause", MPV_FORMAT_FLAG, &paused};
        mpv_event_end_file endFile{};
        m_controller->dispatchEvent(event(MPV_EVENT_PROPERTY_CHANGE, &timePos));
        m_controller->dispatchEvent(event(MPV_EVENT_PROPERTY_CHANGE, &pause));
        m_controller->dispatchEvent(event(MPV_EVENT_END_FILE, &endFile));
        // pause is not throttled and is emitted during its dispatch; 7 is the END_FILE event id,
        // passed on in turn. time-pos, being throttled, only follows after the flush.
        QCOMPARE(order, (QStringList{"pause", "7"}));
        QTRY_COMPARE(order, (QStringList{"pause", "7", "time-pos"}));
    }

    void endFileIsPassedOnWhateverTheReason_data()
    {
        QTest::addColumn<int>("reason");
        QTest::newRow("end reached") << int(MPV_END_FILE_REASON_EOF);
        QTest::newRow("stopped") << int(MPV_END_FILE_REASON_STOP);
        QTest::newRow("quit") << int(MPV_END_FILE_REASON_QUIT);
        QTest::newRow("error") << int(MPV_END_FILE_REASON_ERROR);
        QTest::newRow("redirect") << int(MPV_END_FILE_REASON_REDIRECT);
    }

    void endFileIsPassedOnWhateverTheReason()
    {
        QFETCH(int, reason);
        mpv_event_end_file endFile{};
        endFile.reason = static_cast<mpv_end_file_reason>(reason);
        // Only the error reason is given a loading-failed code, like a real failure; every reason
        // must still yield exactly one signal.
        endFile.error = reason == MPV_END_FILE_REASON_ERROR ? MPV_ERROR_LOADING_FAILED : 0;
        QSignalSpy unhandled(m_controller.get(), &MpvController::unhandledMpvEvent);
        m_controller->dispatchEvent(event(MPV_EVENT_END_FILE, &endFile));
        QCOMPARE(unhandled.size(), 1);
        QCOMPARE(unhandled.first().at(0).toInt(), int(MPV_EVENT_END_FILE));
    }

    void otherEventsArePassedOn()
    {
        QSignalSpy unhandled(m_controller.get(), &MpvController::unhandledMpvEvent);
        for (mpv_event_id id : {MPV_EVENT_SHUTDOWN, MPV_EVENT_START_FILE, MPV_EVENT_FILE_LOADED,
                                MPV_EVENT_IDLE, MPV_EVENT_PLAYBACK_RESTART, MPV_EVENT_AUDIO_RECONFIG})
            m_controller->dispatchEvent(event(id));
        QCOMPARE(unhandled.size(), 6);
        // Events are passed on in dispatch order, so index 4 is the fifth of them.
        QCOMPARE(unhandled.at(4).at(0).toInt(), int(MPV_EVENT_PLAYBACK_RESTART));
    }

    void logAndClientMessages()
    {
        QSignalSpy log(m_controller.get(), &MpvController::logMessage);
        mpv_event_log_message line{"cplayer", "warn", "careful\n", MPV_LOG_LEVEL_WARN};
        m_controller->dispatchEvent(event(MPV_EVENT_LOG_MESSAGE, &line));
        QCOMPARE(log.size(), 1);
        QCOMPARE(log.first().at(0).toString(), QStringLiteral("[cplayer] warn: careful\n"));

        QSignalSpy messages(m_controller.get(), &MpvController::clientMessage);
        // Arguments arrive as UTF-8 C strings and must come back as a QStringList with "ö" intact.
        const char* args[] = {"hello", "wörld"};
        mpv_event_client_message message{2, args};
        m_controller->dispatchEvent(event(MPV_EVENT_CLIENT_MESSAGE, &message, 0));
        QCOMPARE(messages.size(), 1);
        QCOMPARE(messages.first().at(1).toStringList(), (QStringList{"hello", "wörld"}));

        createPlayer();
        // At level info, the player's message about the missing file below arrives as a log line
        // with a bracketed prefix.
        m_controller->setLogLevel(QStringLiteral("info"));
        m_controller->command(QStringList{"script-message", "from", "player"});
        QTRY_COMPARE(messages.size(), 2);
        QCOMPARE(messages.last().at(1).toStringList(), (QStringList{"from", "player"}));
        m_controller->command(QStringList{"loadfile", "/nonexistent/miravela.wav"});
        QTRY_VERIFY(!log.isEmpty() && log.last().at(0).toString().startsWith(QLatin1Char('[')));
    }

    void asynchronousReplies()
    {
        createPlayer();
        QVariant versionReply;
        QVariant setReply;
        QVariant commandReply;
        QVariant missingReply;
        QVariant refusedReply;
        bool deletedCalled = false;
        QPointer<MpvCallback> version = new MpvCallback([&](QVariant v) { versionReply = v; });
        m_controller->getPropertyVariantAsync(QStringLiteral("mpv-version"), version);
        m_controller->setPropertyVariantAsync(QStringLiteral("volume"), 55.0,
                                              new MpvCallback([&](QVariant v) { setReply = v; }));
        // Deleted before its reply arrives; the controller must not call it.
        auto* deleted = new MpvCallback([&](QVariant) { deletedCalled = true; });
        m_controller->commandAsync(QStringList{"expand-text", "x"}, deleted);
        delete deleted;
        // A null callback is accepted, and its reply is dropped.
        m_controller->commandAsync(QStringList{"expand-text", "x"}, nullptr);
        m_controller->commandAsync(QStringList{"expand-text", "x"},
                                   new MpvCallback([&](QVariant v) { commandReply = v; }));
        m_controller->getPropertyVariantAsync(QStringLiteral("no-such-property"),
                                              new MpvCallback([&](QVariant v) { missingReply = v; }));
        // An empty command is refused on the spot; its callback still hears back.
        m_controller->commandAsync(QVariant(), new MpvCallback([&](QVariant v) { refusedReply = v; }));

        QTRY_VERIFY(versionReply.isValid());
        QTRY_VERIFY(setReply.isValid());
        QTRY_VERIFY(commandReply.isValid());
        QTRY_VERIFY(missingReply.isValid());
        QTRY_VERIFY(refusedReply.isValid());
        QVERIFY(MpvErrorCode::codeOf(refusedReply) < 0);
        QVERIFY(versionReply.toString().startsWith(QStringLiteral("mpv")));
        // Set and command replies carry only a status code, 0 on success; the get reply carries
        // the value itself.
        QCOMPARE(setReply, MpvErrorCode::variant(0));
        QCOMPARE(commandReply, MpvErrorCode::variant(0));
        QVERIFY(MpvErrorCode::codeOf(missingReply) < 0);
        QCOMPARE(m_controller->getPropertyVariant(QStringLiteral("volume")), QVariant(55.0));
        QVERIFY(!deletedCalled);
        // Checked through QPointer, which turns null once the callback deletes itself after
        // answering.
        QTRY_VERIFY(!version); // answered callbacks delete themselves
    }

    void replyWithIdZeroOrUnknownIdReachesNoCallback()
    {
        createPlayer();
        QVariantList replies;
        // Reply ids are handed out from 1: this callback waits for id 1.
        m_controller->commandAsync(QStringList{"expand-text", "x"},
                                   new MpvCallback([&](QVariant v) { replies.append(v); }, this));
        char name[] = "volume";
        mpv_event_property property{name, MPV_FORMAT_NONE, nullptr};
        // Ids 0, 2 and an id never handed out all carry error -99, yet none of them may reach the
        // waiting callback.
        for (uint64_t id : {uint64_t(0), uint64_t(2), uint64_t(200211883)})
            m_controller->dispatchEvent(event(MPV_EVENT_GET_PROPERTY_REPLY, &property, id, -99));
        // Only the real reply to id 1 arrives, and it has code 0, not -99.
        QTRY_COMPARE(replies.size(), 1);
        QCOMPARE(replies.first(), MpvErrorCode::variant(0));
    }

    void unloadHookArrivesAsHookMessageAndContinues()
    {
        createPlayer();
        QSignalSpy messages(m_controller.get(), &MpvController::clientMessage);
        QSignalSpy unhandled(m_controller.get(), &MpvController::unhandledMpvEvent);
        connect(m_controller.get(), &MpvController::clientMessage, this,
                [this](uint64_t, const QStringList& args) {
                    // Each hook is answered at once, using the id in the third argument, so the
                    // second load can go on and FILE_LOADED can arrive again.
                    m_controller->continueHook(args.value(2).toULongLong());
                });
        m_controller->addHook(QString::fromLatin1(UnloadHookName), UnloadHookId);
        m_controller->command(QStringList{"loadfile", MediaFixtures::toneSource(5)});
        QVERIFY(waitForEvents(unhandled, MPV_EVENT_FILE_LOADED, 1));
        // Loading over the first file unloads it, and that is when the hook runs.
        m_controller->command(QStringList{"loadfile", MediaFixtures::toneSource(5)});
        QVERIFY(waitForEvents(unhandled, MPV_EVENT_FILE_LOADED, 2));
        QVERIFY(!messages.isEmpty());
        const QStringList args = messages.first().at(1).toStringList();
        // The message's first argument is the id the hook was registered with.
        QCOMPARE(messages.first().at(0).value<uint64_t>(), uint64_t(UnloadHookId));
        QCOMPARE(args.size(), 3);
        QCOMPARE(args.at(0), QStringLiteral("hook_run"));
        QCOMPARE(args.at(1), QStringLiteral("200211883"));
    }

    // The signal fires only when the size changes. The 640 x 360 video gives that size, and the
    // tone, having no picture, gives (-1, -1). A reconfiguration at an unchanged size emits
    // nothing, and going back to video emits again.
    void videoSizeFollowsTheVideo()
    {
        createPlayer();
        QSignalSpy sizes(m_controller.get(), &MpvController::videoSizeChanged);
        QSignalSpy unhandled(m_controller.get(), &MpvController::unhandledMpvEvent);
        m_controller->command(QStringList{"loadfile", MediaFixtures::videoSource(10)});
        QTRY_COMPARE(sizes.size(), 1);
        QCOMPARE(sizes.last().at(0).toSize(), QSize(640, 360));
        // A reconfiguration to the same size says nothing.
        m_controller->dispatchEvent(event(MPV_EVENT_VIDEO_RECONFIG));
        QCOMPARE(sizes.size(), 1);

        m_controller->command(QStringList{"loadfile", MediaFixtures::toneSource(10)});
        QTRY_COMPARE(sizes.size(), 2);
        QCOMPARE(sizes.last().at(0).toSize(), QSize(-1, -1));
        // Waiting for the second FILE_LOADED makes sure the tone has loaded before the
        // reconfiguration is injected.
        QVERIFY(waitForEvents(unhandled, MPV_EVENT_FILE_LOADED, 2));
        m_controller->dispatchEvent(event(MPV_EVENT_VIDEO_RECONFIG));
        QCOMPARE(sizes.size(), 2);

        m_controller->command(QStringList{"loadfile", MediaFixtures::videoSource(10)});
        QTRY_COMPARE(sizes.size(), 3);
        QCOMPARE(sizes.last().at(0).toSize(), QSize(640, 360));
    }
};

QTEST_GUILESS_MAIN(TestMpvController)
#include "tst_mpvcontroller.moc"
