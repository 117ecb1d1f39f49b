/*
 * Drives a real main window and its embedded page through the player, checking what the page
 * hears, where the video goes and which keys the program handles itself. initTestCase wraps
 * several of the page's media methods in JavaScript so each call from the native side is added to
 * window.calls. It also records the keydown codes and double clicks that reach the document in
 * window.keys. The tests send key and mouse events to the web view with QTest and compare those
 * records with the player's paused state, its speed and the video widget's geometry. All slots
 * share one window and run in declaration order, so later tests play on the media that earlier
 * ones opened.
 */
#include "app/LogHandler.h"
#include "app/MainWindow.h"
#include "app/WebView.h"
#include "bridge/WebApi.h"
#include "media/MpvWidget.h"
#include "media/PlayManager.h"
#include "support/TestEnvironment.h"

#include <QApplication>
#include <QMenuBar>
#include <QWebFrame>
#include <QtTest>

// The main page plays through the real player: what the page hears, where the video goes, and
// the program-wide player keys.
class PlaybackTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void audioReachesThePageInOrder();
    void arrowsMoveSentencesEvenInATextField();
    void focusedSliderTakesTheArrows();
    void shiftArrowsReachThePage();
    void escapeIgnoredForAudio();
    void videoIsPlacedWithJitter();
    void fullScreenShowsSubtitlesAndHidesMenu();
    void ctrlArrowsChangeSpeed();
    void doubleClickLeavesFullScreenAndStops();

private:
    // Runs a script in the page's main frame and returns its value; the tests use it both to set
    // up page state and to read back the records.
    QVariant js(const QString& script) { return m_frame->evaluateJavaScript(script); }
    QStringList calls()
    {
        // Each recorded call, such as highlight(2), holds no space, so splitting the joined text
        // gives one item per call; SkipEmptyParts turns an empty record into an empty list instead
        // of a list with one empty string.
        return js(QStringLiteral("calls.join(' ')")).toString().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    }
    KoDataBase::PlayManager* player() { return m_window->bridge()->playManager(); }

    // Owns the window for the whole run; cleanupTestCase destroys it while the QApplication in
    // main still exists.
    std::unique_ptr<MainWindow> m_window;
    // Borrowed from the window's web view and valid only while m_window lives.
    QWebFrame* m_frame = nullptr;
};

void PlaybackTest::initTestCase()
{
    m_window = std::make_unique<MainWindow>();
    m_frame = m_window->webView()->page()->mainFrame();
    // Waits for the page script to define media and for the document to finish loading; wrapping
    // media[name] any earlier would find nothing to wrap.
    QTRY_VERIFY(
        js(QStringLiteral("typeof media === 'object' && document.readyState === 'complete'")).toBool());
    // Record what the native side asks of the page, and the keys the page itself receives.
    js(QStringLiteral(
        "window.calls = []; window.keys = [];"
        "['loadingStart', 'loadingEnd', 'play', 'highlight', 'nextSentence', 'previousSentence'].forEach("
        "  function (name) { var original = media[name]; media[name] = function () {"
        "    calls.push(name + '(' + Array.prototype.join.call(arguments, ',') + ')');"
        "    return original.apply(media, arguments); }; });"
        "document.addEventListener('keydown', function (e) { keys.push(e.keyCode); }, true);"
        "document.addEventListener('dblclick', function () { keys.push('dblclick'); }, true);"));
}

void PlaybackTest::cleanupTestCase()
{
    // Destroys the window and its player before qExec returns.
    m_window.reset();
}

void PlaybackTest::audioReachesThePageInOrder()
{
    // Read mode makes the session highlight sentences as playback passes the start times 0, 1000
    // and 2000 ms, so highlight(2) arrives about two seconds into the 30-second tone.
    js(QStringLiteral(
        "WebApi.setState('mode', 'read');"
        "WebApi.initPlay('av://lavfi:sine=frequency=440:duration=30', 'local', [0, 1000, 2000], '1');"));
    // The long timeout leaves room for the player to open the source before any highlight can
    // come.
    QTRY_VERIFY_WITH_TIMEOUT(calls().contains(QStringLiteral("highlight(2)")), 15000);
    const QStringList heard = calls();
    const int loaded = heard.indexOf(QStringLiteral("loadingEnd()"));
    QVERIFY(loaded >= 0);
    // The three calls must follow loadingEnd directly and in this order; mid(loaded, 3) fails if
    // anything comes between them.
    QCOMPARE(heard.mid(loaded, 3), (QStringList{"loadingEnd()", "play(0)", "highlight(0)"}));
    QVERIFY(heard.indexOf(QStringLiteral("highlight(1)")) > loaded);
    // An audio medium keeps the video widget hidden.
    QVERIFY(!player()->widget()->isVisible());
}

void PlaybackTest::arrowsMoveSentencesEvenInATextField()
{
    // Clears both records and gives focus to a new text field, so the arrow keys arrive while the
    // page would normally treat them as caret movement.
    js(QStringLiteral("calls = []; keys = [];"
                      "var field = document.createElement('input'); field.id = 'field';"
                      "document.body.appendChild(field); field.focus();"));
    // The window is activated and the view focused so the keys reach the page's focused element.
    m_window->activateWindow();
    m_window->webView()->setFocus();
    QTest::keyClick(m_window->webView(), Qt::Key_Right);
    QTest::keyClick(m_window->webView(), Qt::Key_Left);
    // Only the first entry is compared, because highlight calls may follow nextSentence.
    QCOMPARE(calls().mid(0, 1), QStringList{"nextSentence()"});
    QVERIFY(calls().contains(QStringLiteral("previousSentence()")));
    // No keydown reached the document's capturing listener, so the arrows were taken before the
    // page saw them.
    QCOMPARE(js(QStringLiteral("keys.length")).toInt(), 0);

    // A space typed into the field is text, not the player's key.
    const bool paused = player()->isPaused();
    // With the field focused, Space has to go into the field and leave the paused state as it was.
    QTest::keyClick(m_window->webView(), Qt::Key_Space);
    // Gives a toggle that should not happen time to show up before the state is compared.
    QTest::qWait(300);
    QCOMPARE(player()->isPaused(), paused);
    QCOMPARE(js(QStringLiteral("field.value")).toString(), QStringLiteral(" "));
    // Without a focused field, Space belongs to the player: the first press flips the paused state
    // and the second press flips it back.
    js(QStringLiteral("field.blur(); document.body.removeChild(field);"));
    QTest::keyClick(m_window->webView(), Qt::Key_Space);
    QTRY_COMPARE(player()->isPaused(), !paused);
    QTest::keyClick(m_window->webView(), Qt::Key_Space);
    QTRY_COMPARE(player()->isPaused(), paused);
}

void PlaybackTest::focusedSliderTakesTheArrows()
{
    // A range from 0 to 99 starting at 50: Right, Right and Left leave it at 51 only if the slider
    // itself handled all three keys.
    js(QStringLiteral(
        "calls = []; keys = [];"
        "var slider = document.createElement('input'); slider.type = 'range'; slider.id = 'slider';"
        "slider.min = 0; slider.max = 99; slider.value = 50;"
        "document.body.appendChild(slider); slider.focus();"));
    m_window->activateWindow();
    m_window->webView()->setFocus();
    QTest::keyClick(m_window->webView(), Qt::Key_Right);
    QTest::keyClick(m_window->webView(), Qt::Key_Right);
    QTest::keyClick(m_window->webView(), Qt::Key_Left);
    // None of the three arrows reached the player's sentence methods.
    QCOMPARE(calls(), QStringList());
    QCOMPARE(js(QStringLiteral("Number(slider.value)")).toInt(), 51);
    js(QStringLiteral("slider.blur(); document.body.removeChild(slider);"));
    // Without the slider the arrows are the player's again.
    QTest::keyClick(m_window->webView(), Qt::Key_Right);
    // Removing the slider hands the arrows back to the player, so Right again gives nextSentence
    // first.
    QCOMPARE(calls().mid(0, 1), QStringList{"nextSentence()"});
}

void PlaybackTest::shiftArrowsReachThePage()
{
    // Shift+Left and Shift+Right switch articles in the page; they are not sentence steps.
    js(QStringLiteral("calls = []; keys = [];"));
    m_window->activateWindow();
    m_window->webView()->setFocus();
    QTest::keyClick(m_window->webView(), Qt::Key_Right, Qt::ShiftModifier);
    QTest::keyClick(m_window->webView(), Qt::Key_Left, Qt::ShiftModifier);
    QCOMPARE(calls(), QStringList());
    // In the DOM, key code 39 is Right and 37 is Left; both must arrive in the order they were
    // pressed.
    QCOMPARE(
        js(QStringLiteral("keys.filter(function (k) { return k === 37 || k === 39; }).join(' ')")).toString(),
        QStringLiteral("39 37"));
}

// The medium loaded so far is the audio tone, so Escape has to leave a maximized window alone.
void PlaybackTest::escapeIgnoredForAudio()
{
    m_window->showMaximized();
    QTRY_VERIFY(m_window->isMaximized());
    QTest::keyClick(m_window->webView(), Qt::Key_Escape);
    QVERIFY(m_window->isMaximized());
    // Restores the normal window so that later tests start from it.
    m_window->showNormal();
}

void PlaybackTest::videoIsPlacedWithJitter()
{
    // Media type '4' marks the source as video, so the video widget becomes visible without any
    // further call.
    js(QStringLiteral(
        "WebApi.initPlay('av://lavfi:testsrc=size=320x240:rate=25:duration=60', 'local', [], '4');"));
    QWidget* video = player()->widget();
    QVERIFY(video->isVisible());
    // Replaces the page's answer with a fixed rectangle, given as x,y,width,height, so the
    // placement can be checked exactly.
    js(QStringLiteral("media.showVideoFrame = function () { return '10,20,640,360'; };"));
    m_window->bridge()->showVideoFrame();
    const int first = video->geometry().left();
    m_window->bridge()->showVideoFrame();
    const int second = video->geometry().left();
    // Two placements of the same rectangle put the left edge one pixel to each side of x = 10, in
    // either order. The top and the size are not shifted.
    QVERIFY2((first == 11 && second == 9) || (first == 9 && second == 11),
             qPrintable(QStringLiteral("%1 %2").arg(first).arg(second)));
    QCOMPARE(video->geometry().topLeft().y(), 20);
    QCOMPARE(video->size(), QSize(640, 360));
    // An answer with only three fields changes nothing, so the widget keeps its last size.
    js(QStringLiteral("media.showVideoFrame = function () { return '1,2,3'; };"));
    m_window->bridge()->showVideoFrame();
    QCOMPARE(video->size(), QSize(640, 360));
}

void PlaybackTest::fullScreenShowsSubtitlesAndHidesMenu()
{
    // With an empty argument the window goes full screen with the video.
    m_window->bridge()->setVideoFullscreen(QString());
    QTRY_VERIFY(m_window->isFullScreen());
    QVERIFY(!m_window->menuBar()->isVisible());
    QVERIFY(player()->videoWidget()->subtitleLinesShown());
    // The video widget grows to fill the window once the resize has gone through, so the check
    // retries.
    QTRY_COMPARE(player()->widget()->size(), m_window->size());

    // With a video medium, Escape leaves full screen, unlike the audio case above.
    QTest::keyClick(m_window->webView(), Qt::Key_Escape);
    QTRY_VERIFY(!m_window->isFullScreen());
    QVERIFY(m_window->menuBar()->isVisible());
    QVERIFY(!player()->videoWidget()->subtitleLinesShown());
}

void PlaybackTest::ctrlArrowsChangeSpeed()
{
    // Speed starts at 1.0; Ctrl+Up raises it by 0.02. The check allows 1e-9 because a sum of
    // doubles need not equal the literal 1.02 exactly.
    QTRY_COMPARE(player()->speed(), 1.0);
    QTest::keyClick(m_window->webView(), Qt::Key_Up, Qt::ControlModifier);
    QTRY_VERIFY(qAbs(player()->speed() - 1.02) < 1e-9);
    QTest::keyClick(m_window->webView(), Qt::Key_Down, Qt::ControlModifier);
    QTRY_COMPARE(player()->speed(), 1.0);
}

void PlaybackTest::doubleClickLeavesFullScreenAndStops()
{
    m_window->bridge()->setVideoFullscreen(QString());
    QTRY_VERIFY(m_window->isFullScreen());
    js(QStringLiteral("keys = [];"));
    // A double click in full screen leaves it, and the page's dblclick listener never fires, so
    // the event is handled before the page gets it.
    QTest::mouseDClick(m_window->webView(), Qt::LeftButton);
    QTRY_VERIFY(!m_window->isFullScreen());
    QCOMPARE(js(QStringLiteral("keys.indexOf('dblclick')")).toInt(), -1);
}

int main(int argc, char* argv[])
{
    // Logging is installed before the QApplication exists.
    installLogging(QStringLiteral("tst_playback"));
    QApplication application(argc, argv);
    PlaybackTest test;
    // qExec runs the slots in declaration order against the one shared window.
    return QTest::qExec(&test, argc, argv);
}

#include "tst_playback.moc"
