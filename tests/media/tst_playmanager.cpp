/*
 * Exercises PlayManager, which supplies its own MpvWidget through widget(); a new manager is built
 * for each test. report() drives the widget's property slot synchronously, so spies can be checked
 * right after each call. waitForIdlePlayer must come before any report(); otherwise the player's
 * start-up reports could land after the hand-made ones and undo them. The tests cover text
 * clean-up, clamped seeks that drop a stale position, ending one second early and resetting per
 * medium.
 */
#include "MediaFixtures.h"

#include "media/MpvWidget.h"
#include "media/PlayManager.h"

#include <QtTest>

#include <memory>

using KoDataBase::PlayManager;

// The play manager over a real player. Position and length reports are also fed to the widget's
// property slot by hand (as the controller would deliver them) for the exact values the rules are
// about; what the manager asks of the player is read from the widget's ctrl* signals.
class TestPlayManager : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<PlayManager> m_manager;
    // Non-owning: it points at the manager's widget and is only valid while m_manager lives, so
    // cleanup just clears it.
    MpvWidget* m_widget = nullptr;
    QTemporaryDir m_dir;

    void report(const char* name, const QVariant& value)
    {
        // The slot is called by name through the meta-object, and the QVERIFY fails if the name or
        // signature no longer match. Sender and receiver share a thread, so the call runs at once.
        QVERIFY(QMetaObject::invokeMethod(m_widget, "ctrl_mpvPropertyChanged",
                                          Q_ARG(QString, QString::fromLatin1(name)), Q_ARG(QVariant, value)));
    }

    // The player reports every observed property once after start-up (nothing loaded, so the
    // length is unknown); the hand-made reports come after that.
    void waitForIdlePlayer()
    {
        QTRY_COMPARE(m_widget->mediaLength(), -1.0);
        QTRY_COMPARE(m_widget->currentTime(), -1.0);
    }

    static QList<QVariantList> propertiesSent(const QSignalSpy& spy)
    {
        // Keeps every emission's full argument list (name and value) so property name and value
        // are compared together.
        QList<QVariantList> sent;
        for (const auto& arguments : spy)
            sent.append(arguments);
        return sent;
    }

private slots:
    void init()
    {
        m_manager = std::make_unique<PlayManager>();
        m_widget = qobject_cast<MpvWidget*>(m_manager->widget());
        QVERIFY(m_widget);
    }

    void cleanup()
    {
        m_manager.reset();
        m_widget = nullptr;
    }

    void widgetIsCreatedOnceWithHiddenSubtitleLines()
    {
        QCOMPARE(m_manager->widget(), static_cast<QWidget*>(m_widget));
        QCOMPARE(m_manager->videoWidget(), m_widget);
        QCOMPARE(m_widget->sizePolicy(), QSizePolicy(QSizePolicy::Maximum, QSizePolicy::Maximum));
        QVERIFY(!m_widget->subtitleLinesShown());

        m_manager->setSentenceText(QStringLiteral("<b>Es ======mío======, dijo ;;;;;;Ana;;;;;;</b>"));
        m_manager->setTranslationText(QStringLiteral(R"({"chinese":"<i>是我的</i>"})"));
        // ====== around a word becomes single quotes, ;;;;;; becomes double quotes, and HTML tags
        // are stripped.
        QCOMPARE(m_widget->sentenceLine(), QStringLiteral("Es 'mío', dijo \"Ana\""));
        // The "chinese" field of the JSON translation is taken, with its tags stripped.
        QCOMPARE(m_widget->translationLine(), QStringLiteral("是我的"));
        m_manager->setSubtitlesVisible(true);
        // Both subtitle lines stay hidden until setSubtitlesVisible(true).
        QVERIFY(m_widget->subtitleLinesShown());
        m_manager->setSubtitlesVisible(false);
        QVERIFY(!m_widget->subtitleLinesShown());
    }

    void playsAFileToItsEarlyEnd()
    {
        const QString path = m_dir.filePath(QStringLiteral("tone 3s.wav"));
        QVERIFY(MediaFixtures::writeToneWav(path, 3));
        QSignalSpy statuses(m_manager.get(), &PlayManager::mediaStatusChanged);
        QSignalSpy durations(m_manager.get(), &PlayManager::durationChanged);
        QSignalSpy positions(m_manager.get(), &PlayManager::positionChanged);
        QSignalSpy commands(m_widget, &MpvWidget::ctrlCommand);

        m_manager->open(QUrl::fromLocalFile(path).toString());
        QCOMPARE(m_manager->source(), QUrl::fromLocalFile(path).toString());
        // A file URL reaches the player as a plain local path, space included.
        QCOMPARE(commands.first().at(0).toStringList(), (QStringList{"loadfile", path}));

        QTRY_VERIFY_WITH_TIMEOUT(statuses.contains({QVariant::fromValue(PlayManager::EndOfMedia)}), 10000);
        QCOMPARE(statuses.at(0).at(0).value<PlayManager::MediaStatus>(), PlayManager::LoadingMedia);
        QCOMPARE(statuses.at(1).at(0).value<PlayManager::MediaStatus>(), PlayManager::LoadedMedia);
        // Length and position signals carry whole seconds: duration 3, with the last position 2.
        QCOMPARE(durations.last().at(0).toLongLong(), 3);
        QCOMPARE(m_manager->duration(), 3.0);
        QCOMPARE(positions.last().at(0).toLongLong(), 2);
        // Play ends about one second before the 3-second end, so the final position lies in [2,
        // 2.5) and the player is then paused.
        QVERIFY(m_manager->position() >= 2.0 && m_manager->position() < 2.5);
        QTRY_VERIFY(m_manager->isPaused());

        // From here the session plays on from where it wants; a seek past the end stays inside.
        m_manager->seek(1);
        m_manager->play();
        QTRY_VERIFY(!m_manager->isPaused());
        // A second EndOfMedia shows the end check is armed again after the seek.
        QTRY_VERIFY(statuses.count({QVariant::fromValue(PlayManager::EndOfMedia)}) >= 2);
    }

    void volumeAndSpeedRoundTrip()
    {
        m_manager->setVolume(40);
        // Each setter goes to the player, and the getters reflect the player's later report, hence
        // QTRY.
        QTRY_COMPARE(m_manager->volume(), 40);
        m_manager->setSpeed(1.25);
        QTRY_COMPARE(m_manager->speed(), 1.25);
        m_manager->pause();
        QTRY_VERIFY(m_manager->isPaused());
        m_manager->setPaused(false);
        QTRY_VERIFY(!m_manager->isPaused());
    }

    void openPassesOtherSourcesUnchanged()
    {
        QSignalSpy commands(m_widget, &MpvWidget::ctrlCommand);
        const QString url = QStringLiteral("http://127.0.0.1:9/media/a.mp3?sig=x%2By");
        m_manager->open(url);
        // Sources that are not file URLs, escapes and query included, go out verbatim. Only the
        // command is checked, not whether anything loads.
        QCOMPARE(commands.first().at(0).toStringList(), (QStringList{"loadfile", url}));
    }

    void staleReportAfterSeekIsDropped()
    {
        waitForIdlePlayer();
        // A known length of 60 s lets the seek be checked without clamping.
        report("duration", 60.0);
        QSignalSpy positions(m_manager.get(), &PlayManager::positionChanged);
        QSignalSpy properties(m_widget, &MpvWidget::ctrlSetPropertyVariant);
        m_manager->seek(12.5);
        QCOMPARE(propertiesSent(properties), (QList<QVariantList>{{"time-pos", 12.5}}));
        // 11.0 is the first report after the seek and is dropped; the next one, 12.6, passes and
        // is truncated to 12.
        report("time-pos", 11.0);
        QVERIFY(positions.isEmpty());
        report("time-pos", 12.6);
        QCOMPARE(positions.size(), 1);
        QCOMPARE(positions.first().at(0).toLongLong(), 12);
    }

    void seeksAreClamped_data()
    {
        QTest::addColumn<double>("length");
        QTest::addColumn<double>("target");
        QTest::addColumn<QVariantList>("sent");
        // With length 60 a target past the end is sent as 59, one second before the end. A
        // negative target sends nothing. With the length unknown (-1) the target is not clamped.
        QTest::newRow("past the end") << 60.0 << 70.0 << QVariantList{59.0};
        QTest::newRow("inside") << 60.0 << 30.0 << QVariantList{30.0};
        QTest::newRow("negative") << 60.0 << -3.0 << QVariantList{};
        QTest::newRow("length unknown") << -1.0 << 70.0 << QVariantList{70.0};
    }

    void seeksAreClamped()
    {
        QFETCH(double, length);
        QFETCH(double, target);
        QFETCH(QVariantList, sent);
        waitForIdlePlayer();
        report("duration", length);
        QSignalSpy properties(m_widget, &MpvWidget::ctrlSetPropertyVariant);
        QSignalSpy positions(m_manager.get(), &PlayManager::positionChanged);
        m_manager->seek(target);
        QVariantList targets;
        for (const auto& arguments : properties) {
            QCOMPARE(arguments.at(0).toString(), QStringLiteral("time-pos"));
            targets.append(arguments.at(1));
        }
        QCOMPARE(targets, sent);
        // Only a seek that happened swallows the next report.
        report("time-pos", 5.0);
        // When no seek was sent, the 5.0 report passes normally and gives exactly one position.
        QCOMPARE(positions.size(), sent.isEmpty() ? 1 : 0);
    }

    void pausesAndEndsOneSecondBeforeTheEnd()
    {
        waitForIdlePlayer();
        QSignalSpy durations(m_manager.get(), &PlayManager::durationChanged);
        // An unknown length (-1) emits nothing.
        report("duration", -1.0);
        QVERIFY(durations.isEmpty());
        report("duration", 60.0);
        QCOMPARE(durations.size(), 1);
        QCOMPARE(durations.first().at(0).toLongLong(), 60);

        QStringList journal;
        connect(m_manager.get(), &PlayManager::positionChanged, this,
                [&](qint64 position) { journal.append(QStringLiteral("position %1").arg(position)); });
        connect(m_manager.get(), &PlayManager::percentChanged, this,
                [&](qint64 percent) { journal.append(QStringLiteral("percent %1").arg(percent)); });
        connect(m_manager.get(), &PlayManager::mediaStatusChanged, this,
                [&](PlayManager::MediaStatus status) {
                    journal.append(QStringLiteral("status %1").arg(status));
                });
        connect(m_widget, &MpvWidget::ctrlSetPropertyVariant, this,
                [&](const QString& name, const QVariant& value) {
                    journal.append(QStringLiteral("set %1 %2").arg(name, value.toString()));
                });
        report("time-pos", 58.9);
        // Percent comes from the whole-second position: 58 * 100 / 60 = 96.
        QCOMPARE(journal, (QStringList{"position 58", "percent 96"}));
        journal.clear();
        report("time-pos", 59.2);
        // 59.2 crosses 59, one second before the 60 s length. The pause is sent before the status
        // change, both after position and percent (59 * 100 / 60 = 98).
        QCOMPARE(journal, (QStringList{"position 59", "percent 98", "set pause true", "status 4"}));

        // Reports still under way in the last second end nothing again; leaving it arms the end.
        journal.clear();
        report("time-pos", 59.28);
        QCOMPARE(journal, (QStringList{"position 59", "percent 98"}));
        report("time-pos", 30.0);
        journal.clear();
        report("time-pos", 59.5);
        QCOMPARE(journal, (QStringList{"position 59", "percent 98", "set pause true", "status 4"}));
    }

    void eachMediumStartsWithoutPositionLengthOrEnd()
    {
        waitForIdlePlayer();
        report("duration", 60.0);
        report("time-pos", 59.5);
        // MediaTime counts milliseconds, so 60 s becomes 60000.
        QCOMPARE(m_manager->length(), std::optional<MediaTime>(MediaTime(60000)));
        QSignalSpy statuses(m_manager.get(), &PlayManager::mediaStatusChanged);
        QSignalSpy times(m_manager.get(), &PlayManager::timeChanged);
        QSignalSpy positions(m_manager.get(), &PlayManager::positionChanged);

        m_manager->open(QStringLiteral("av://lavfi:sine=duration=30"));
        // Opening another medium clears length and time at once, before any report from it.
        QVERIFY(!m_manager->length() && !m_manager->time());
        // An unknown position (-1) is never passed on, and without a length nothing ends.
        report("time-pos", -1.0);
        QVERIFY(times.isEmpty() && positions.isEmpty());
        report("time-pos", 0.25);
        QCOMPARE(times.size(), 1);
        // 0.25 s becomes MediaTime(250). No EndOfMedia follows, because the new medium has no
        // length yet.
        QCOMPARE(times.first().at(0).value<MediaTime>(), MediaTime(250));
        QVERIFY(!statuses.contains({QVariant::fromValue(PlayManager::EndOfMedia)}));
    }
};

QTEST_MAIN(TestPlayManager)
#include "tst_playmanager.moc"
