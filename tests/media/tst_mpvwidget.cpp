/*
 * Drives MpvWidget with a live player rendering into a software GL context. The tests cover the
 * order of playback signals and the logo across file changes, how time and length are reported,
 * playback with a sound device that cannot open, before the first show, after moving to a new
 * window and while minimised, the exact option and command openMedia emits, how property values
 * become signals and fallbacks, which player log lines reach the Qt log, and cursor hiding. Most
 * go through real playback; a few call ctrl_mpvPropertyChanged and ctrl_logMessage by name to feed
 * values directly. init builds a fresh widget and journal, cleanup destroys the widget.
 */
#include "MediaFixtures.h"

#include "media/MpvErrorCode.h"
#include "media/MpvWidget.h"

#include <QVBoxLayout>
#include <QtTest>

#include <memory>

namespace {
// Global because a Qt message handler is a plain function with nowhere else to keep state.
QStringList capturedLog;
void captureLog(QtMsgType, const QMessageLogContext&, const QString& message)
{
    // Keeps only the message text; its type and context are ignored.
    capturedLog.append(message);
}
} // namespace

// The video widget with a real player rendering through the render API into a software GL context.
class TestMpvWidget : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<MpvWidget> m_widget;
    // Cleared in init, and in the file-switching test between files.
    QStringList m_journal;

    // Records the playback signals in order, each with the logo state at that moment.
    void keepJournal()
    {
        const auto note = [this](const QString& what) {
            // Adds "+logo" when the logo is up as the signal arrives, so the journal shows when
            // the picture replaced it.
            m_journal.append(what + (m_widget->isLogoVisible() ? QStringLiteral("+logo") : QString()));
        };
        // The lambdas capture this and append to m_journal; the connections end when cleanup
        // destroys the widget.
        connect(m_widget.get(), &MpvWidget::playbackFinished, this,
                [=] { note(QStringLiteral("finished")); });
        connect(m_widget.get(), &MpvWidget::playbackLoading, this, [=] { note(QStringLiteral("loading")); });
        connect(m_widget.get(), &MpvWidget::playbackStarted, this, [=] { note(QStringLiteral("started")); });
        connect(m_widget.get(), &MpvWidget::rawMpvEvent, this, [=](int id) {
            // Only these raw event ids are journaled, as "raw <id>", to keep the sequence short.
            if (id == 1 || id == 6 || id == 7 || id == 8)
                note(QStringLiteral("raw %1").arg(id));
        });
    }

    void inject(const char* name, const QVariant& value)
    {
        // Called by name through the meta-object system; QVERIFY fails if the name or argument
        // types do not match.
        QVERIFY(QMetaObject::invokeMethod(m_widget.get(), "ctrl_mpvPropertyChanged",
                                          Q_ARG(QString, QString::fromLatin1(name)), Q_ARG(QVariant, value)));
    }

    // The player reports every observed property once right after start-up; wait for that.
    void waitForIdlePlayer() { QTRY_COMPARE(m_widget->mediaLength(), -1.0); }

private slots:
    void init()
    {
        m_journal.clear();
        // Resized but not shown: tests that need a GL context show it themselves.
        m_widget = std::make_unique<MpvWidget>(nullptr, QStringLiteral("mpv"));
        m_widget->resize(320, 180);
    }

    void cleanup() { m_widget.reset(); }

    void timeAndLengthStartAtZeroThenFollowThePlayer()
    {
        // Before the player reports anything, both read 0 and the logo is up.
        QCOMPARE(m_widget->currentTime(), 0.0);
        QCOMPARE(m_widget->mediaLength(), 0.0);
        QVERIFY(m_widget->isLogoVisible());
        QSignalSpy lengths(m_widget.get(), &MpvWidget::playLengthChanged);
        QSignalSpy times(m_widget.get(), &MpvWidget::playTimeChanged);
        // Nothing loaded: both properties are unavailable.
        QTRY_COMPARE(m_widget->mediaLength(), -1.0);
        QTRY_COMPARE(m_widget->currentTime(), -1.0);
        // The last emitted values are also -1, not just the getters.
        QCOMPARE(lengths.last().at(0).toDouble(), -1.0);
        QCOMPARE(times.last().at(0).toDouble(), -1.0);
    }

    void playsOnWhenTheSoundDeviceCannotOpen()
    {
        // A device that exists nowhere: the clock must still run, as with a working one.
        const QByteArray configured = qgetenv("MIRAVELA_MPV_OPTIONS");
        // The options are read when the widget is built, so the variable is set for that one
        // construction and restored straight after.
        qputenv("MIRAVELA_MPV_OPTIONS", "ao=alsa,audio-device=alsa/miravela-no-such-device");
        m_widget = std::make_unique<MpvWidget>(nullptr, QStringLiteral("mpv"));
        qputenv("MIRAVELA_MPV_OPTIONS", configured);
        waitForIdlePlayer();
        m_widget->openMedia(QStringLiteral("av://lavfi:sine=frequency=440:duration=20"));
        // Up to 10 seconds, since opening the missing device may hold the start back.
        QTRY_VERIFY_WITH_TIMEOUT(m_widget->currentTime() > 0.5, 10000);
    }

    void playsVideoAndSwitchesFiles()
    {
        m_widget->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_widget.get()));
        QSignalSpy swapped(m_widget.get(), &MpvWidget::frameSwapped);
        QSignalSpy sizes(m_widget.get(), &MpvWidget::videoSizeChanged);
        keepJournal();
        m_widget->openMedia(MediaFixtures::videoSource(30));
        QTRY_VERIFY(m_journal.contains(QStringLiteral("started")));
        // Loading and the first raw event come with the logo still up; from "started" on it is
        // gone.
        QCOMPARE(m_journal, (QStringList{"loading+logo", "raw 6+logo", "started", "raw 8"}));
        QTRY_VERIFY(m_widget->currentTime() > 0.3);
        QTRY_COMPARE(m_widget->currentVideoSize(), QSize(640, 360));
        QCOMPARE(sizes.last().at(0).toSize(), QSize(640, 360));
        // The frames went through the widget: mpv drew them and each swap was reported.
        QVERIFY(swapped.size() > 3);
        const QImage frame = m_widget->grabFramebuffer();
        // Either of two sample points may be non-black, so one dark spot in the picture does not
        // fail the test.
        QVERIFY(frame.pixelColor(frame.width() / 2, frame.height() / 2) != QColor(Qt::black) ||
                frame.pixelColor(frame.width() / 4, frame.height() / 4) != QColor(Qt::black));

        // A second file replaces the first: the unload hook is answered, so it starts and plays.
        m_journal.clear();
        m_widget->openMedia(MediaFixtures::videoSource(20));
        QTRY_VERIFY(m_journal.contains(QStringLiteral("started")));
        // The first file finishes before the second loads, and the logo stays up through the
        // change until the new start.
        QCOMPARE(m_journal, (QStringList{"finished+logo", "raw 7+logo", "loading+logo", "raw 6+logo",
                                         "started", "raw 8"}));
        QTRY_VERIFY(m_widget->currentTime() > 0.3);
        QVERIFY(!m_widget->isLogoVisible());

        m_widget->stopPlayback();
        QTRY_VERIFY(m_widget->isLogoVisible());
        // After stopping, length and time return to -1.
        QTRY_COMPARE(m_widget->mediaLength(), -1.0);
        QTRY_COMPARE(m_widget->currentTime(), -1.0);
    }

    // Before the widget is first shown there is no GL context and so no render context: a file
    // with a picture still plays (without it), and gets its picture once the widget shows.
    void fileWithPicturePlaysBeforeTheWidgetIsShown()
    {
        QSignalSpy started(m_widget.get(), &MpvWidget::playbackStarted);
        QSignalSpy finished(m_widget.get(), &MpvWidget::playbackFinished);
        // One source with a 320x240 video output and a sound output.
        m_widget->openMedia(QStringLiteral("av://lavfi:testsrc=size=320x240:rate=10:duration=30[out0];"
                                           "sine=duration=30[out1]"));
        QTRY_COMPARE(started.size(), 1);
        QTRY_VERIFY(m_widget->currentTime() > 0.5);
        QVERIFY(finished.isEmpty());
        // (-1, -1) while no picture is drawn, before any GL context exists.
        QCOMPARE(m_widget->currentVideoSize(), QSize(-1, -1));

        m_widget->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_widget.get()));
        // Once shown, the picture arrives without the file ending.
        QTRY_COMPARE(m_widget->currentVideoSize(), QSize(320, 240));
        QVERIFY(finished.isEmpty());
    }

    // Moving into another window gives the widget a new GL context; the render context follows.
    void keepsRenderingInANewWindow()
    {
        m_widget->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_widget.get()));
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        // Adding to the layout moves the widget into the new window, giving it a new GL context.
        layout->addWidget(m_widget.get());
        window.resize(400, 300);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QSignalSpy swapped(m_widget.get(), &MpvWidget::frameSwapped);
        m_widget->openMedia(MediaFixtures::videoSource(30));
        QTRY_COMPARE(m_widget->currentVideoSize(), QSize(640, 360));
        QTRY_VERIFY(swapped.size() > 3);
        const QImage frame = m_widget->grabFramebuffer();
        QVERIFY(frame.pixelColor(frame.width() / 2, frame.height() / 2) != QColor(Qt::black) ||
                frame.pixelColor(frame.width() / 4, frame.height() / 4) != QColor(Qt::black));
        // Destroyed here, before the window that now holds it, so it is not deleted twice.
        m_widget.reset();
    }

    void playlistIsReportedWhenAFileEndsBeforeTheNext()
    {
        QSignalSpy playlists(m_widget.get(), &MpvWidget::playlistChanged);
        QSignalSpy started(m_widget.get(), &MpvWidget::playbackStarted);
        // Emitted directly, not through openMedia; the second file is appended to the playlist.
        emit m_widget->ctrlCommand(QStringList{"loadfile", MediaFixtures::toneSource(0.3)});
        emit m_widget->ctrlCommand(QStringList{"loadfile", MediaFixtures::toneSource(0.3), "append"});
        QTRY_COMPARE(started.size(), 2);
        QVERIFY(!playlists.isEmpty());
        // The first playlist report already lists both files.
        QCOMPARE(playlists.first().at(0).toList().size(), 2);
    }

    void minimisedWindowKeepsPlaying()
    {
        m_widget->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_widget.get()));
        m_widget->showMinimized();
        QVERIFY(m_widget->isMinimized());
        QSignalSpy finished(m_widget.get(), &MpvWidget::playbackFinished);
        QSignalSpy started(m_widget.get(), &MpvWidget::playbackStarted);
        // A 1.5 s video: time must pass 1.0 and the file must finish within 10 seconds while
        // minimised.
        m_widget->openMedia(MediaFixtures::videoSource(1.5));
        QTRY_COMPARE(started.size(), 1);
        QTRY_VERIFY(m_widget->currentTime() >= 1.0);
        QTRY_VERIFY_WITH_TIMEOUT(!finished.isEmpty(), 10000);
    }

    void openMediaPassesItsTextUnchanged_data()
    {
        QTest::addColumn<QString>("source");
        // Escapes, a query and non-ASCII characters must reach loadfile as given, not decoded or
        // re-encoded.
        QTest::newRow("url") << "http://127.0.0.1:9/a%20b.mp3?x=1&y=2";
        QTest::newRow("local path") << "/nonexistent/ñ b.mp3";
    }

    void openMediaPassesItsTextUnchanged()
    {
        QFETCH(QString, source);
        QSignalSpy commands(m_widget.get(), &MpvWidget::ctrlCommand);
        QSignalSpy options(m_widget.get(), &MpvWidget::ctrlSetOptionVariant);
        m_widget->openMedia(source);
        // Exactly one option, an empty sub-files list, and one loadfile command per call.
        QCOMPARE(options.size(), 1);
        QCOMPARE(options.first().at(0).toString(), QStringLiteral("sub-files"));
        QCOMPARE(options.first().at(1), QVariant(QStringList()));
        QCOMPARE(commands.size(), 1);
        QCOMPARE(commands.first().at(0).toStringList(), (QStringList{"loadfile", source}));
    }

    void propertyValuesAndFallbacks()
    {
        waitForIdlePlayer();
        QSignalSpy paused(m_widget.get(), &MpvWidget::pausedChanged);
        QSignalSpy seekable(m_widget.get(), &MpvWidget::seekableChanged);
        QSignalSpy metadata(m_widget.get(), &MpvWidget::metaDataChanged);
        QSignalSpy sizes(m_widget.get(), &MpvWidget::fileSizeChanged);
        QSignalSpy devices(m_widget.get(), &MpvWidget::audioDeviceList);
        QSignalSpy titles(m_widget.get(), &MpvWidget::mediaTitleChanged);
        QSignalSpy drops(m_widget.get(), &MpvWidget::displayFramedropsChanged);
        QSignalSpy lengths(m_widget.get(), &MpvWidget::playLengthChanged);

        // Each property is fed as mpv would report it, several as error-code variants to check the
        // fallbacks.
        inject("pause", MpvErrorCode::variant(0));
        inject("pause", false);
        inject("seekable", MpvErrorCode::variant(0));
        inject("metadata", QVariantMap{{"Title", "A"}, {"title", "b"}});
        inject("file-size", QStringLiteral("1234"));
        inject("file-size", MpvErrorCode::variant(0));
        inject("audio-device-list",
               QVariantList{QVariantMap{{"name", "alsa/default"}, {"description", "D"}}});
        inject("media-title", MpvErrorCode::variant(0));
        inject("frame-drop-count", QVariant(qlonglong(3)));
        inject("duration", 12.5);
        inject("time-pos", 2.5);
        inject("paused-for-cache", true);
        inject("no-such-property", 1);

        // An unavailable pause reads as paused (true), then the real false follows, so both cause
        // a signal.
        QCOMPARE(paused.size(), 2);
        QCOMPARE(paused.at(0).at(0).toBool(), true);
        QCOMPARE(paused.at(1).at(0).toBool(), false);
        QCOMPARE(seekable.first().at(0).toBool(), false);
        // Keys differing only in case end as one lowercase "title", holding "b".
        QCOMPARE(metadata.first().at(0).toMap(), (QVariantMap{{"title", "b"}}));
        QCOMPARE(sizes.at(0).at(0).value<int64_t>(), int64_t(1234));
        // The string "1234" is read as 1234 and an unavailable size as 0.
        QCOMPARE(sizes.at(1).at(0).value<int64_t>(), int64_t(0));
        const auto deviceList = devices.first().at(0).value<QList<AudioDevice>>();
        QCOMPARE(deviceList.size(), 1);
        // The label puts the part before the slash in brackets ahead of the description.
        QCOMPARE(deviceList.first().label, QStringLiteral("[alsa] D"));
        // An unavailable title gives a null string, not an empty one.
        QVERIFY(titles.first().at(0).toString().isNull());
        QCOMPARE(drops.first().at(0).value<int64_t>(), int64_t(3));
        QCOMPARE(lengths.last().at(0).toDouble(), 12.5);
        QCOMPARE(m_widget->mediaLength(), 12.5);
        QCOMPARE(m_widget->currentTime(), 2.5);
    }

    void playerLogGoesToTheDebugLogFromInfoUp()
    {
        capturedLog.clear();
        const QtMessageHandler previous = qInstallMessageHandler(captureLog);
        // A debug, an info and an error line: only info and above pass, without their trailing
        // newline.
        for (const char* line :
             {"[cplayer] debug: chatty\n", "[cplayer] info: Playing: x\n", "[ffmpeg] error: broken\n"})
            QMetaObject::invokeMethod(m_widget.get(), "ctrl_logMessage",
                                      Q_ARG(QString, QString::fromLatin1(line)));
        // Restored before the comparison so its output is not captured.
        qInstallMessageHandler(previous);
        QCOMPARE(capturedLog, (QStringList{"[cplayer] info: Playing: x", "[ffmpeg] error: broken"}));
    }

    void cursorHidesOnlyWithADelay()
    {
        m_widget->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_widget.get()));
        QSignalSpy moves(m_widget.get(), &MpvWidget::mouseMoved);
        QSignalSpy presses(m_widget.get(), &MpvWidget::mousePress);
        const auto moveTo = [this](QPointF position) {
            // Sent straight to the widget with fractional positions to check the rounding.
            QMouseEvent move(QEvent::MouseMove, position, Qt::NoButton, Qt::NoButton, Qt::NoModifier);
            QApplication::sendEvent(m_widget.get(), &move);
        };

        m_widget->setCursorHideDelay(30);
        QTRY_COMPARE(m_widget->cursor().shape(), Qt::BlankCursor);
        moveTo(QPointF(10.4, 20.6));
        QCOMPARE(moves.size(), 1);
        // 10.4 and 20.6 round to 10 and 21.
        QCOMPARE(moves.last(), (QList<QVariant>{10, 21}));
        QCOMPARE(m_widget->cursor().shape(), Qt::ArrowCursor);
        QTRY_COMPARE(m_widget->cursor().shape(), Qt::BlankCursor);

        m_widget->setCursorHideDelay(0);
        QCOMPARE(m_widget->cursor().shape(), Qt::ArrowCursor);
        moveTo(QPointF(5, 6));
        // 100 ms is well past the old 30 ms delay, yet the arrow stays.
        QTest::qWait(100);
        QCOMPARE(m_widget->cursor().shape(), Qt::ArrowCursor);

        QMouseEvent press(QEvent::MouseButtonPress, QPointF(7.2, 8), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QApplication::sendEvent(m_widget.get(), &press);
        QCOMPARE(presses.size(), 1);
        // 7.2 rounds to 7.
        QCOMPARE(presses.last(), (QList<QVariant>{7, 8}));
    }
};

QTEST_MAIN(TestMpvWidget)
#include "tst_mpvwidget.moc"
