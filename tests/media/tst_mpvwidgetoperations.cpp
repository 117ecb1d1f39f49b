/*
 * Exercises MpvWidget against a real player, with a fresh widget built in init and destroyed in
 * cleanup. Most tests attach a QSignalSpy to one of the ctrl* signals, call an operation and
 * compare what was emitted. commandsOf turns a spy into a list, so a whole sequence is checked
 * with one QCOMPARE. The stats overlay page is widget state that several tests drive: it picks the
 * script bindings sent, holds back OSD text and switches frame-rate reports on. Tests that need
 * real pixels or frames call showWidget before playVideo.
 */
#include "MediaFixtures.h"

#include "media/MpvErrorCode.h"
#include "media/MpvWidget.h"

#include <QtTest>

#include <memory>

// The widget's further operations. Most only send something to the player: the widget's ctrl*
// signals are the seam recorded here; where the player's answer matters it is asked for real.
class TestMpvWidgetOperations : public QObject
{
    Q_OBJECT
private:
    // Rebuilt for every test function, so the overlay page and the option cache start empty in
    // each data row.
    std::unique_ptr<MpvWidget> m_widget;
    // One directory for the whole test object; screenshot and logo files are written here and
    // removed with it.
    QTemporaryDir m_dir;

    // Each spy entry is the argument list of one emission, and only its first argument is kept.
    // Two ctrlCommand emissions therefore become a two-element list that can be compared with a
    // literal.
    static QVariantList commandsOf(const QSignalSpy& spy)
    {
        QVariantList commands;
        for (const auto& arguments : spy)
            commands.append(arguments.at(0));
        return commands;
    }

    // For example, binding("display-page-1") gives {"script-binding", "stats/display-page-1"}.
    static QVariant binding(const QString& name)
    {
        return QStringList{"script-binding", QStringLiteral("stats/") + name};
    }

    void showWidget()
    {
        // The screenshot test expects a window image of exactly this size times the device pixel
        // ratio.
        m_widget->resize(320, 180);
        m_widget->show();
        // The framebuffer cannot be grabbed before the window is exposed.
        QVERIFY(QTest::qWaitForWindowExposed(m_widget.get()));
        // The video surface is a window of its own, shown a moment after the widget's.
        QTRY_VERIFY(!m_widget->grabFramebuffer().isNull());
    }

    void playVideo()
    {
        // The spy is attached before openMedia so a start that fires quickly is still counted.
        QSignalSpy started(m_widget.get(), &MpvWidget::playbackStarted);
        m_widget->openMedia(MediaFixtures::videoSource(30));
        QTRY_COMPARE(started.size(), 1);
        // Passing 0.2 s shows that frames are advancing, not merely loaded. The statistics test
        // expects a rate near 30 from this source.
        QTRY_VERIFY(m_widget->currentTime() > 0.2);
    }

private slots:
    void init() { m_widget = std::make_unique<MpvWidget>(nullptr, QStringLiteral("mpv")); }
    void cleanup() { m_widget.reset(); }

    // Page 0 means the overlay is off. Turning it on sends the toggle and then the page, moving
    // between pages sends only the page, and turning it off sends only the toggle. A request for
    // the current page or for the unknown page 3 sends nothing.
    void statsOverlayPages_data()
    {
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        QTest::addColumn<QVariantList>("sent");
        const QVariant toggle = binding("display-stats-toggle");
        QTest::newRow("0 to 1") << 0 << 1 << QVariantList{toggle, binding("display-page-1")};
        QTest::newRow("0 to 2") << 0 << 2 << QVariantList{toggle, binding("display-page-2")};
        QTest::newRow("1 to 2") << 1 << 2 << QVariantList{binding("display-page-2")};
        QTest::newRow("2 to 1") << 2 << 1 << QVariantList{binding("display-page-1")};
        QTest::newRow("2 to 0") << 2 << 0 << QVariantList{toggle};
        QTest::newRow("1 to 0") << 1 << 0 << QVariantList{toggle};
        QTest::newRow("0 to 0") << 0 << 0 << QVariantList{};
        QTest::newRow("0 to 3") << 0 << 3 << QVariantList{};
    }

    void statsOverlayPages()
    {
        QFETCH(int, from);
        QFETCH(int, to);
        QFETCH(QVariantList, sent);
        // The starting page is set before the spy exists, so only the transition under test is
        // recorded.
        m_widget->setStatsOverlayPage(from);
        QSignalSpy commands(m_widget.get(), &MpvWidget::ctrlCommand);
        m_widget->setStatsOverlayPage(to);
        QCOMPARE(commandsOf(commands), sent);
        QCOMPARE(m_widget->statsOverlayPage(), to);
    }

    void nextStatsOverlayPageCycles()
    {
        QSignalSpy commands(m_widget.get(), &MpvWidget::ctrlCommand);
        QList<int> pages;
        for (int i = 0; i < 4; ++i) {
            m_widget->nextStatsOverlayPage();
            pages.append(m_widget->statsOverlayPage());
        }
        // Four calls walk 0→1→2→0→1. The six commands are the table's transitions joined in order:
        // toggle+page1, page2, toggle, toggle+page1.
        QCOMPARE(pages, (QList<int>{1, 2, 0, 1}));
        QCOMPARE(commandsOf(commands),
                 (QVariantList{binding("display-stats-toggle"), binding("display-page-1"),
                               binding("display-page-2"), binding("display-stats-toggle"),
                               binding("display-stats-toggle"), binding("display-page-1")}));
    }

    // runCommandBlocking waits for the player's answer. Only the binding on the unknown script
    // "nosuch" comes back holding an error code, which shows the check can tell a missing script
    // apart.
    void statsBindingsReachOurScript()
    {
        QVERIFY(!MpvErrorCode::isHeldBy(m_widget->runCommandBlocking(binding("display-page-2"))));
        QVERIFY(!MpvErrorCode::isHeldBy(m_widget->runCommandBlocking(binding("display-stats-toggle"))));
        QVERIFY(
            MpvErrorCode::isHeldBy(m_widget->runCommandBlocking(QStringList{"script-binding", "nosuch/x"})));
    }

    void osdTextIsSuppressedUnderTheOverlay()
    {
        QSignalSpy commands(m_widget.get(), &MpvWidget::ctrlCommand);
        m_widget->showOsdText(QStringLiteral("hola"));
        // The third argument, 1000, is the display duration in milliseconds that mpv's show_text
        // takes.
        QCOMPARE(commandsOf(commands), (QVariantList{QStringList{"show_text", "hola", "1000"}}));
        // While either overlay page is up, text is dropped without any command being sent.
        for (int page : {1, 2}) {
            m_widget->setStatsOverlayPage(page);
            commands.clear();
            m_widget->showOsdText(QStringLiteral("hola"));
            QVERIFY(commands.isEmpty());
        }
        // Back at page 0 the next text is sent again.
        m_widget->setStatsOverlayPage(0);
        commands.clear();
        m_widget->showOsdText(QStringLiteral("adiós"));
        QCOMPARE(commands.size(), 1);
    }

    // The frame statistics change with every frame; nobody pays for them unless the overlay shows.
    void statisticsAreObservedOnlyUnderTheOverlay()
    {
        showWidget();
        QSignalSpy rates(m_widget.get(), &MpvWidget::fpsChanged);
        playVideo();
        // Playback runs for 300 ms with the overlay off, and no rate may arrive.
        QTest::qWait(300);
        QCOMPARE(rates.size(), 0);

        m_widget->setStatsOverlayPage(1);
        QTRY_VERIFY(!rates.isEmpty());
        // Once the overlay is on, the reported rate must lie within 1 frame per second of the
        // source's 30.
        QVERIFY(qAbs(rates.last().at(0).toDouble() - 30.0) < 1.0);

        m_widget->setStatsOverlayPage(0);
        QTest::qWait(200); // a value already on its way may still arrive
        // Only a quiet 300 ms after the clear shows that observation has stopped.
        rates.clear();
        QTest::qWait(300);
        QCOMPARE(rates.size(), 0);
    }

    void simpleCommands()
    {
        QSignalSpy commands(m_widget.get(), &MpvWidget::ctrlCommand);
        m_widget->stopPlayback();
        m_widget->stepFrame();
        m_widget->stepFrameBack();
        m_widget->seekRelative(5, false);
        m_widget->seekRelative(-2.5, true);
        m_widget->addSubtitleFile(QStringLiteral("/tmp/a b.srt"));
        // Plain commands are bare strings. A relative seek is a list whose seconds are always a
        // double (5 becomes 5.0), and the precise seek adds "exact". A path with spaces is passed
        // as its own list element, unquoted.
        QCOMPARE(commandsOf(commands),
                 (QVariantList{"stop", "frame_step", "frame_back_step", QVariantList{"seek", 5.0},
                               QVariantList{"seek", -2.5, "exact"}, QStringList{"sub-add", "/tmp/a b.srt"}}));
    }

    void propertiesSent()
    {
        QSignalSpy properties(m_widget.get(), &MpvWidget::ctrlSetPropertyVariant);
        m_widget->setAbLoop(-1, 10);
        m_widget->setAbLoop(2, -0.5);
        m_widget->setMuted(true);
        m_widget->selectAudioTrack(2);
        m_widget->selectSubtitleTrack(0);
        m_widget->selectVideoTrack(1);
        QList<QVariantList> sent;
        for (const auto& arguments : properties)
            sent.append(arguments);
        // Each setAbLoop call sends point a and then point b. A negative value, even -0.5, becomes
        // "no" for that point. Track ids go out as qlonglong, and sid 0 is sent as it is.
        QCOMPARE(sent, (QList<QVariantList>{{"ab-loop-a", "no"},
                                            {"ab-loop-b", 10.0},
                                            {"ab-loop-a", 2.0},
                                            {"ab-loop-b", "no"},
                                            {"mute", true},
                                            {"aid", qlonglong(2)},
                                            {"sid", qlonglong(0)},
                                            {"vid", qlonglong(1)}}));
    }

    void optionSentOnlyWhenChanged()
    {
        QSignalSpy options(m_widget.get(), &MpvWidget::ctrlSetOptionVariant);
        m_widget->setOptionIfChanged(QStringLiteral("hwdec"), QStringLiteral("no"));
        m_widget->setOptionIfChanged(QStringLiteral("hwdec"), QStringLiteral("no"));
        // The repeated hwdec "no" is cached and skipped.
        QCOMPARE(options.size(), 1);
        m_widget->setOptionIfChanged(QStringLiteral("hwdec"), QStringLiteral("auto"));
        m_widget->setOptionIfChanged(QStringLiteral("deinterlace"), QStringLiteral("no"));
        m_widget->setOptionIfChanged(QStringLiteral("hwdec"), QStringLiteral("auto"));
        // hwdec "auto" is a change and deinterlace is a new name, so both are sent. The repeated
        // "auto" is skipped, which gives 3 in all.
        QCOMPARE(options.size(), 3);
        QCOMPARE(options.at(1), (QVariantList{"hwdec", "auto"}));
    }

    void discFolders_data()
    {
        QTest::addColumn<QStringList>("entries");
        QTest::addColumn<QString>("opened"); // %1 stands for the folder
        QTest::newRow("dvd") << QStringList{"VIDEO_TS"} << "%1/VIDEO_TS/VIDEO_TS.IFO";
        QTest::newRow("audio dvd") << QStringList{"AUDIO_TS"} << "%1/VIDEO_TS/VIDEO_TS.IFO";
        QTest::newRow("dvd and blu-ray") << QStringList{"BDMV", "VIDEO_TS"} << "%1/VIDEO_TS/VIDEO_TS.IFO";
        QTest::newRow("blu-ray") << QStringList{"BDMV"} << "bluray://%1";
        QTest::newRow("aacs") << QStringList{"AACS", "CERTIFICATE"} << "bluray://%1";
        QTest::newRow("lower case") << QStringList{"video_ts", "bdmv"} << "";
        QTest::newRow("empty") << QStringList{} << "";
    }

    void discFolders()
    {
        QFETCH(QStringList, entries);
        QFETCH(QString, opened);
        QTemporaryDir disc;
        // Each row gets a fresh folder holding only its listed subfolders.
        for (const QString& entry : entries)
            QVERIFY(QDir(disc.path()).mkdir(entry));
        QSignalSpy commands(m_widget.get(), &MpvWidget::ctrlCommand);
        m_widget->openDiscFolder(disc.path());
        if (opened.isEmpty()) {
            // A folder that is not recognised is refused silently: no loadfile is sent.
            QVERIFY(commands.isEmpty());
        } else {
            QCOMPARE(commands.size(), 1);
            QCOMPARE(commands.first().at(0).toStringList(),
                     (QStringList{"loadfile", opened.arg(disc.path())}));
        }
    }

    void screenshots()
    {
        showWidget();
        QSignalSpy commands(m_widget.get(), &MpvWidget::ctrlCommand);
        const QString window = m_dir.filePath(QStringLiteral("window.png"));
        // Mode 2 saves the widget's own framebuffer locally and sends no player command.
        m_widget->saveScreenshot(window, 2);
        QVERIFY(commands.isEmpty());
        QCOMPARE(QImage(window).size(), QSize(320, 180) * m_widget->devicePixelRatio());

        // Other modes go to the player's screenshot-to-file. Mode 1 asks for "subtitles", and mode
        // 7 is expected to fall back to "video".
        for (int mode : {7, 1}) {
            m_widget->saveScreenshot(QStringLiteral("/x.png"), mode);
            QCOMPARE(commands.last().at(0).toStringList(),
                     (QStringList{"screenshot-to-file", "/x.png", mode == 1 ? "subtitles" : "video"}));
        }

        playVideo();
        const QString video = m_dir.filePath(QStringLiteral("video.png"));
        m_widget->saveScreenshot(video, 0);
        // Mode 0 after playback saves the frame at the source's 640x360, not at the window size.
        // The file is written asynchronously, hence QTRY.
        QTRY_COMPARE(QImage(video).size(), QSize(640, 360));
    }

    void blockingReadsAndAbsoluteSeek()
    {
        // These reads block on the player and run first with nothing loaded: no end of file, a
        // chapter jump fails and the current chapter is -1.
        QVERIFY(m_widget->libraryVersion().startsWith(QStringLiteral("mpv")));
        QVERIFY(!m_widget->atEndOfFile());
        QVERIFY(!m_widget->jumpToChapter(1));
        QCOMPARE(m_widget->currentChapter(), int64_t(-1));
        const QList<AudioDevice> devices = m_widget->listAudioDevices();
        QVERIFY(!devices.isEmpty());
        // The device list is non-empty even with nothing loaded, and its first entry is "auto".
        QCOMPARE(devices.first().mpvName, QStringLiteral("auto"));

        showWidget();
        playVideo();
        QVERIFY(m_widget->currentMediaTitle().contains(QStringLiteral("testsrc")));
        m_widget->seekAbsolute(12);
        // An absolute seek to 12 s is done once currentTime, which keeps advancing, reaches 12.
        QTRY_VERIFY(m_widget->currentTime() >= 12);
    }

    void logoColourAndPicture()
    {
        // The colour is set before showWidget creates the GL surface; the red corner pixel later
        // shows it was kept and used.
        m_widget->setLogoColor(Qt::red); // before GL exists: kept for the painter
        QSignalSpy logoSizes(m_widget.get(), &MpvWidget::logoSizeChanged);
        showWidget();
        QImage frame = m_widget->grabFramebuffer();
        QCOMPARE(frame.pixelColor(2, 2), QColor(Qt::red));

        QImage picture(100, 50, QImage::Format_RGB32);
        picture.fill(Qt::green);
        const QString path = m_dir.filePath(QStringLiteral("logo.png"));
        QVERIFY(picture.save(path));
        m_widget->replaceLogo(path);
        // logoSizeChanged has already fired when replaceLogo returns, carrying the picture's own
        // 100x50 size.
        QCOMPARE(logoSizes.last().at(0).toSize(), QSize(100, 50));
        frame = m_widget->grabFramebuffer();
        const int ratio = m_widget->devicePixelRatio();
        // The centre of the 320x180 window, scaled by the pixel ratio, is green, so the picture
        // sits centred. The corner stays the logo colour.
        QCOMPARE(frame.pixelColor(160 * ratio, 90 * ratio), QColor(Qt::green));
        QCOMPARE(frame.pixelColor(2, 2), QColor(Qt::red));

        m_widget->setLogoVisible(false);
        QVERIFY(!m_widget->isLogoVisible());
        m_widget->setLogoVisible(true);
        QVERIFY(m_widget->isLogoVisible());

        QSignalSpy levels(m_widget.get(), &MpvWidget::ctrlSetLogLevel);
        m_widget->setMpvLogLevel(QStringLiteral("warn"));
        // The level string is passed through unchanged on ctrlSetLogLevel.
        QCOMPARE(levels.first().at(0).toString(), QStringLiteral("warn"));
    }
};

QTEST_MAIN(TestMpvWidgetOperations)
#include "tst_mpvwidgetoperations.moc"
