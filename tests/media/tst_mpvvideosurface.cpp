/*
 * Shows an MpvWidget on screen and checks the native GL window it draws on. Frames and the logo
 * must reach the framebuffer, the render context goes while the widget is hidden for audio and
 * comes back with the next shown video, subtitle lines appear centred in the lower third, input on
 * the surface arrives at the widget, the cursor hides on a timer, and the surface follows the
 * widget's geometry and stacking. init builds a new widget for every test and cleanup destroys it;
 * showSurface has to succeed before the surface is used. The two helpers read pixels from grabbed
 * frames.
 */
#include "MediaFixtures.h"

#include "media/MpvVideoWindow.h"
#include "media/MpvWidget.h"

#include <QWheelEvent>
#include <QWindow>
#include <QtTest>

#include <memory>

namespace {

// Notes the types of the events that reach a widget.
class EventRecorder : public QObject
{
public:
    // Kept in arrival order, so tests can check the order of presses, menus and releases.
    QList<QEvent::Type> types;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        types.append(event->type());
        // Returning false lets every event go on to the widget, so recording does not change what
        // it handles.
        return false;
    }
};

// Pixels of image's band between rows top and bottom that are close to white.
int whitePixels(const QImage& image, int top, int bottom)
{
    // The band runs from top to bottom exclusive over the full width; for a 180-row image, 120 and
    // 180 take the lower third.
    int count = 0;
    for (int y = top; y < bottom; ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.red() > 200 && c.green() > 200 && c.blue() > 200)
                ++count;
        }
    return count;
}

bool allBlack(const QImage& image)
{
    // Samples every fourth pixel each way: a 320x180 frame is checked at 80x45 = 3600 points, each
    // of which must be exactly black.
    for (int y = 0; y < image.height(); y += 4)
        for (int x = 0; x < image.width(); x += 4)
            if (image.pixelColor(x, y) != QColor(Qt::black))
                return false;
    return true;
}

} // namespace

// The video is drawn on a native GL window inside the widget: mpv renders into it, the logo and
// the subtitle lines show on it, and what the learner does on it reaches the widget.
class TestMpvVideoSurface : public QObject
{
    Q_OBJECT
private:
    // Owned here so cleanup can destroy it; the stacking test takes it out.
    std::unique_ptr<MpvWidget> m_widget;

    // Returns nullptr if the widget or its native surface is not exposed in time; the surface is
    // waited for separately since it is mapped on its own.
    QWindow* showSurface()
    {
        m_widget->resize(320, 180);
        m_widget->show();
        if (!QTest::qWaitForWindowExposed(m_widget.get()))
            return nullptr;
        QWindow* surface = m_widget->videoSurface();
        if (!QTest::qWaitForWindowExposed(surface))
            return nullptr;
        return surface;
    }

private slots:
    // A new widget for every test, so no playback or settings carry over between tests.
    void init() { m_widget = std::make_unique<MpvWidget>(nullptr, QStringLiteral("mpv")); }
    void cleanup() { m_widget.reset(); }

    void videoFramesGoToTheNativeSurfaceAndTheLogoBetweenFiles()
    {
        m_widget->setLogoColor(Qt::red);
        QWindow* surface = showSurface();
        QVERIFY(surface);
        QCOMPARE(surface->size(), m_widget->size());
        // The framebuffer grab stays null until something has been drawn, hence the retry.
        QTRY_VERIFY(!m_widget->grabFramebuffer().isNull());
        // With the logo up, the corner shows the logo colour set above.
        QCOMPARE(m_widget->grabFramebuffer().pixelColor(2, 2), QColor(Qt::red));

        QSignalSpy swapped(m_widget.get(), &MpvWidget::frameSwapped);
        QSignalSpy started(m_widget.get(), &MpvWidget::playbackStarted);
        m_widget->openMedia(MediaFixtures::videoSource(30));
        QTRY_COMPARE(started.size(), 1);
        // More than ten swaps means frames are flowing, not just one drawn.
        QTRY_VERIFY(swapped.size() > 10);
        QVERIFY(!m_widget->isLogoVisible());
        const QImage frame = m_widget->grabFramebuffer();
        // The grab is in device pixels: 320x180 at a ratio of 2 gives 640x360.
        QCOMPARE(frame.size(), m_widget->size() * m_widget->devicePixelRatio());
        QVERIFY(!allBlack(frame));
        QVERIFY(frame.pixelColor(2, 2) != QColor(Qt::red));

        // A pause stops the frames; nothing is drawn while nothing changes.
        m_widget->setPause(true);
        // The first wait lets frames already under way finish before the count is taken.
        QTest::qWait(300);
        const int swapsWhenPaused = swapped.size();
        QTest::qWait(500);
        QCOMPARE(swapped.size(), swapsWhenPaused);

        m_widget->stopPlayback();
        // Stopping brings the logo back, in its red colour.
        QTRY_VERIFY(m_widget->isLogoVisible());
        QCOMPARE(m_widget->grabFramebuffer().pixelColor(2, 2), QColor(Qt::red));
    }

    // An audio article hides the video and lets its GL go; the next video makes it again.
    void audioWhileHiddenFreesTheVideoGlUntilAVideoShows()
    {
        m_widget->setLogoColor(Qt::red);
        QVERIFY(showSurface());
        // The cast reaches hasRenderContext on the surface, which QWindow does not offer.
        auto* surface = static_cast<MpvVideoWindow*>(m_widget->videoSurface());
        QSignalSpy swapped(m_widget.get(), &MpvWidget::frameSwapped);
        QSignalSpy started(m_widget.get(), &MpvWidget::playbackStarted);
        m_widget->openMedia(MediaFixtures::videoSource(30));
        QTRY_VERIFY(swapped.size() > 5);

        m_widget->hide();
        // The sine source has sound only, so there is no picture to draw.
        m_widget->openMedia(QStringLiteral("av://lavfi:sine=frequency=440:duration=30"));
        // Checked at once, not retried: the context is already gone when openMedia returns for a
        // hidden widget.
        QVERIFY(!surface->hasRenderContext());
        QTRY_COMPARE(started.size(), 2);
        // The clock moving shows the audio plays with no GL context.
        QTRY_VERIFY(m_widget->currentTime() > 0.2);

        m_widget->show();
        QVERIFY(QTest::qWaitForWindowExposed(surface));
        // Being exposed again is enough to make the render context again, before any video is
        // opened.
        QVERIFY(surface->hasRenderContext());
        // Cleared so only the new video's swaps are counted.
        swapped.clear();
        m_widget->openMedia(MediaFixtures::videoSource(30));
        QTRY_COMPARE(started.size(), 3);
        QTRY_VERIFY(swapped.size() > 10);
        const QImage frame = m_widget->grabFramebuffer();
        QVERIFY(!allBlack(frame));
        QVERIFY(frame.pixelColor(2, 2) != QColor(Qt::red));
    }

    // The page shows the video area and opens the file at once, before the native window is
    // mapped: the file keeps its video track from the start (without it, a file whose sound
    // cannot be played has nothing left and ends).
    void videoOpenedRightAfterShowingPlaysWithItsPicture()
    {
        QSignalSpy finished(m_widget.get(), &MpvWidget::playbackFinished);
        // Each spy entry holds the arguments of one property set; none of them may turn the video
        // track off.
        QSignalSpy properties(m_widget.get(), &MpvWidget::ctrlSetPropertyVariant);
        m_widget->resize(320, 180);
        m_widget->show();
        m_widget->openMedia(MediaFixtures::videoSource(30));
        for (const auto& property : properties)
            QVERIFY(property != (QList<QVariant>{QStringLiteral("vid"), QStringLiteral("no")}));
        QTRY_VERIFY(m_widget->currentTime() > 0.5);
        // The picture was kept: the video's size is known and the file did not end.
        QCOMPARE(m_widget->currentVideoSize(), QSize(640, 360));
        QVERIFY(finished.isEmpty());
    }

    void subtitleLinesAreDrawnNearTheBottom()
    {
        // A plain black logo, so that only the lines can be white.
        QTemporaryDir dir;
        // A tiny black image stands in for the logo, so any white must come from the lines.
        QImage black(4, 4, QImage::Format_RGB32);
        black.fill(Qt::black);
        const QString logo = dir.filePath(QStringLiteral("black.png"));
        QVERIFY(black.save(logo));
        m_widget->replaceLogo(logo);
        QWindow* surface = showSurface();
        QVERIFY(surface);
        QTRY_VERIFY(!m_widget->grabFramebuffer().isNull());
        m_widget->setSentenceLine(QStringLiteral("Hola, ¿qué tal?"));
        m_widget->setTranslationLine(QStringLiteral("你好，怎么样？"));
        // Height in device pixels: 180 rows at a ratio of 2 gives 360, making the lower third rows
        // 240 to 359.
        const int ratio = m_widget->devicePixelRatio();
        const int height = m_widget->height() * ratio;
        const auto bottomThird = [&] {
            const QImage image = m_widget->grabFramebuffer();
            return whitePixels(image, height * 2 / 3, height);
        };
        // The lines are set but not yet shown, so nothing white is drawn.
        QCOMPARE(bottomThird(), 0);

        m_widget->setSubtitleLinesShown(true);
        // More than 50 near-white pixels in the lower third counts as the lines being drawn.
        QVERIFY(bottomThird() > 50);
        const QImage shown = m_widget->grabFramebuffer();
        // The upper third stays free of text.
        QCOMPARE(whitePixels(shown, 0, height / 3), 0);
        // Centred: as much white on the left half as on the right, give or take the glyphs.
        const QImage left = shown.copy(0, 0, shown.width() / 2, height);
        // The right half takes the odd column when the width is odd.
        const QImage right = shown.copy(shown.width() / 2, 0, shown.width() - shown.width() / 2, height);
        const int leftWhite = whitePixels(left, 0, height);
        const int rightWhite = whitePixels(right, 0, height);
        // The difference must stay under a third of the total: 300 against 240 differs by 60,
        // under 180, and passes.
        QVERIFY2(qAbs(leftWhite - rightWhite) < (leftWhite + rightWhite) / 3,
                 qPrintable(QStringLiteral("%1 vs %2").arg(leftWhite).arg(rightWhite)));

        // Over the video as over the logo.
        QSignalSpy swapped(m_widget.get(), &MpvWidget::frameSwapped);
        // A black video, so the white can only come from the lines drawn over it.
        m_widget->openMedia(QStringLiteral("av://lavfi:color=c=black:size=320x180:rate=25:duration=30"));
        QTRY_VERIFY(!m_widget->isLogoVisible());
        QTRY_VERIFY(swapped.size() > 3);
        QVERIFY(bottomThird() > 50);

        m_widget->setSubtitleLinesShown(false);
        // Hiding the lines clears the lower third again.
        QCOMPARE(bottomThird(), 0);
    }

    void inputOnTheSurfaceReachesTheWidget_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QList<QEvent::Type>>("expected");
        using L = QList<QEvent::Type>;
        // Each row lists the event types, in order, the widget must see for its action.
        QTest::newRow("move") << "move" << L{QEvent::MouseMove};
        QTest::newRow("left press") << "left" << L{QEvent::MouseButtonPress, QEvent::MouseButtonRelease};
        QTest::newRow("right press") << "right"
                                     << L{QEvent::MouseButtonPress, QEvent::ContextMenu,
                                          QEvent::MouseButtonRelease};
        QTest::newRow("double-click") << "double" << L{QEvent::MouseButtonDblClick};
        QTest::newRow("wheel") << "wheel" << L{QEvent::Wheel};
        QTest::newRow("key") << "key" << L{QEvent::KeyPress, QEvent::KeyRelease};
    }

    void inputOnTheSurfaceReachesTheWidget()
    {
        QFETCH(QString, action);
        QFETCH(QList<QEvent::Type>, expected);
        QWindow* surface = showSurface();
        QVERIFY(surface);
        QSignalSpy moves(m_widget.get(), &MpvWidget::mouseMoved);
        QSignalSpy presses(m_widget.get(), &MpvWidget::mousePress);
        QSignalSpy menus(m_widget.get(), &QWidget::customContextMenuRequested);
        EventRecorder recorder;
        m_widget->installEventFilter(&recorder);
        const QPoint at(30, 40);
        if (action == QLatin1String("move")) {
            QTest::mouseMove(surface, at);
        } else if (action == QLatin1String("left")) {
            QTest::mouseClick(surface, Qt::LeftButton, Qt::NoModifier, at);
        } else if (action == QLatin1String("right")) {
            QTest::mouseClick(surface, Qt::RightButton, Qt::NoModifier, at);
        } else if (action == QLatin1String("double")) {
            QTest::mouseDClick(surface, Qt::LeftButton, Qt::NoModifier, at);
        } else if (action == QLatin1String("wheel")) {
            // Built by hand with an angle delta of 120, one wheel notch, and sent straight to the
            // surface.
            QWheelEvent wheel(at, surface->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton,
                              Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(surface, &wheel);
        } else {
            QTest::keyClick(surface, Qt::Key_A);
        }
        QList<QEvent::Type> seen;
        // Only the expected types are kept, so other events the widget also gets do not matter.
        for (QEvent::Type type : recorder.types)
            if (expected.contains(type))
                seen.append(type);
        // For a move or a double-click the first expected type only has to appear somewhere, since
        // these can come with extra events of the listed kinds.
        if (action == QLatin1String("move") || action == QLatin1String("double"))
            QVERIFY(seen.contains(expected.first()));
        else
            QCOMPARE(seen, expected);
        // The signals carry the point in integer coordinates, the same on the surface as on the
        // widget, which it fills.
        if (action == QLatin1String("move"))
            QCOMPARE(moves.value(0), (QList<QVariant>{at.x(), at.y()}));
        if (action == QLatin1String("left") || action == QLatin1String("right"))
            QCOMPARE(presses.value(0), (QList<QVariant>{at.x(), at.y()}));
        // Only the right press asks for a context menu.
        QCOMPARE(menus.size(), action == QLatin1String("right") ? 1 : 0);
        // Removed before the recorder goes out of scope.
        m_widget->removeEventFilter(&recorder);
    }

    void cursorHidesOnTheSurfaceAndComesBackWithAMove()
    {
        QWindow* surface = showSurface();
        QVERIFY(surface);
        // A 30 ms delay, short enough for the retries below.
        m_widget->setCursorHideDelay(30);
        QTRY_COMPARE(surface->cursor().shape(), Qt::BlankCursor);
        QTest::mouseMove(surface, QPoint(10, 10));
        // A move brings the arrow back at once; it hides again after the delay.
        QCOMPARE(surface->cursor().shape(), Qt::ArrowCursor);
        QTRY_COMPARE(surface->cursor().shape(), Qt::BlankCursor);
        // A delay of 0 turns hiding off and shows the cursor.
        m_widget->setCursorHideDelay(0);
        QCOMPARE(surface->cursor().shape(), Qt::ArrowCursor);
    }

    // A native window would show through any widget; while the video is lowered under a sibling
    // the surface steps aside.
    void surfaceHidesWhileASiblingIsRaisedOverIt()
    {
        QWidget parent;
        parent.resize(400, 300);
        // The page is added first and fills the parent, so the video added after it stacks above
        // it.
        auto* page = new QWidget(&parent);
        page->setGeometry(parent.rect());
        // Taken out of the unique_ptr so cleanup does not delete it a second time; it is deleted
        // at the end.
        MpvWidget* video = m_widget.release();
        video->setParent(&parent);
        video->setGeometry(10, 10, 320, 180);
        parent.show();
        QVERIFY(QTest::qWaitForWindowExposed(&parent));
        QTRY_VERIFY(video->videoSurface()->isExposed());
        // The surface's geometry is in the parent's coordinates, matching the widget's.
        QCOMPARE(video->videoSurface()->geometry(), QRect(10, 10, 320, 180));
        // Placed elsewhere, as the page places the video: the surface goes along.
        video->setGeometry(30, 40, 200, 100);
        QTRY_COMPARE(video->videoSurface()->geometry(), QRect(30, 40, 200, 100));

        video->lower();
        // Under the page, the surface is hidden rather than drawn over it.
        QTRY_VERIFY(!video->videoSurface()->isVisible());
        video->raise();
        QTRY_VERIFY(video->videoSurface()->isExposed());
        // Deleted here while the parent still exists, since the unique_ptr no longer owns it.
        delete video;
    }
};

// A full QApplication, since the tests show widgets and send input.
QTEST_MAIN(TestMpvVideoSurface)
#include "tst_mpvvideosurface.moc"
