#include "MediaFixtures.h"
#include "app/LogHandler.h"
#include "app/MainWindow.h"
#include "app/WebView.h"
#include "bridge/Paragraph.h"
#include "bridge/WebApi.h"
#include "media/MpvWidget.h"
#include "media/PlayManager.h"
#include "support/TestEnvironment.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QWebFrame>
#include <QWebView>
#include <QtTest>

#include <cmath>

using KoDataBase::PlayManager;

// What a learner does with one article after another, on the real main page with the real
// player: a ten-second tone whose five sentences start every two seconds. After each journey the
// player's own position, the page's highlight and counters and the desktop window are compared
// with what the learner expects; every stop and seek is measured against its sentence start.
class LearnerJourneysTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void stopsAndSeeksLandOnSentences();
    void modeSwitchesKeepThePlace();
    void dictationToTheEndThenTheNextArticle();
    void keysOnAudioAndVideo_data();
    void keysOnAudioAndVideo();
    void desktopWindowFollowsAndDrives();
    void fullScreenSubtitlesFollowAtOnce();
    void reopenedAfterLeavingPlaysAgain();
    void lastSentenceLoops();

private:
    QVariant js(const QString& script)
    {
        return m_window->webView()->page()->mainFrame()->evaluateJavaScript(script);
    }
    QVariant desktop(const QString& script)
    {
        return m_window->paragraphWindow()->view()->page()->mainFrame()->evaluateJavaScript(script);
    }
    PlayManager* player() { return m_window->bridge()->playManager(); }
    // Where the player stands right now, in milliseconds (asked of mpv, not of its reports).
    qint64 playerTime()
    {
        return std::llround(player()->videoWidget()->readProperty(QStringLiteral("time-pos")).toDouble() *
                            1000);
    }
    void openArticle(const QString& id, const QString& mode, const QString& source, bool video = false);
    // Waits until the player has stopped by itself and returns where.
    qint64 stopPosition();
    // Where a seek the page asks for lands, measured after playback went on for a moment.
    qint64 seekPosition(const QString& pageAction);
    void expectStop(const char* what, qint64 position, qint64 sentenceEnd);
    void expectSeek(const char* what, qint64 position, qint64 target);
    QString current() { return js(QStringLiteral("String(MiravelaReader.state.current)")).toString(); }

    std::unique_ptr<MainWindow> m_window;
    QTemporaryDir m_dir;
    QString m_tonePath;
    QString m_videoPath;
};

namespace {
// Stops and seeks aim at 50 ms of their sentence start and usually land there; the bound leaves
// room for a busy machine while every whole-second fault (a stop up to a second late, a seek to the
// second below or to 0:00) still fails.
constexpr qint64 kStopBound = 200;
// A seek is measured after playback went on for a moment from where it landed.
constexpr qint64 kPlayAfterSeek = 300;
const QList<int> kStarts{0, 2000, 4000, 6000, 8000};
} // namespace

void LearnerJourneysTest::initTestCase()
{
    m_tonePath = m_dir.filePath(QStringLiteral("tone ten.wav"));
    QVERIFY(MediaFixtures::writeToneWav(m_tonePath, 10));
    m_videoPath = m_dir.filePath(QStringLiteral("clip.mp4"));
    QVERIFY(MediaFixtures::writeTestVideo(m_videoPath, 10));
    m_window = std::make_unique<MainWindow>();
    m_window->resize(1100, 760);
    QTRY_VERIFY(js(QStringLiteral("typeof MiravelaReader === 'object' && document.readyState === 'complete'"))
                    .toBool());
    QTRY_VERIFY(desktop(QStringLiteral("typeof paragraph === 'object'")).toBool());
    js(QStringLiteral("document.getElementById('view-reader').hidden = false;"
                      "window.opened = [];"
                      "MiravelaReader.hooks.onOpen = function (a) { opened.push(a.uuid); };"
                      "MiravelaReader.hooks.nextArticle = function () { opened.push('next'); };"));
}

void LearnerJourneysTest::cleanupTestCase()
{
    m_window.reset();
}

void LearnerJourneysTest::init()
{
    js(QStringLiteral("opened = []; MiravelaReader.setRepeat('repeat');"));
}

void LearnerJourneysTest::openArticle(const QString& id, const QString& mode, const QString& source,
                                      bool video)
{
    const bool wasLoaded = player() != nullptr;
    js(QStringLiteral("MiravelaReader.setMode('%1');"
                      "var sentences = [0, 2000, 4000, 6000, 8000].map(function (start, i) {"
                      "  return { start: start, end: start + 2000, es: 'Frase ' + (i + 1) + ' de %2.',"
                      "           zh: '%2 的第 ' + (i + 1) + ' 句' }; });"
                      "MiravelaReader.open({ uuid: '%2', title: '%2', duration_ms: 10000,"
                      "  media_kind: '%4' }, sentences, '%3', 'local');")
           .arg(mode, id, source, video ? QStringLiteral("video") : QStringLiteral("audio")));
    QVERIFY(player());
    Q_UNUSED(wasLoaded)
    QTRY_VERIFY_WITH_TIMEOUT(!js(QStringLiteral("MiravelaReader.state.loading")).toBool(), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(player()->length().has_value() && !player()->isPaused(), 10000);
}

qint64 LearnerJourneysTest::stopPosition()
{
    [&] {
        QTRY_VERIFY_WITH_TIMEOUT(player()->isPaused(), 15000);
    }();
    QTest::qWait(100);
    return playerTime();
}

qint64 LearnerJourneysTest::seekPosition(const QString& pageAction)
{
    QElapsedTimer clock;
    clock.start();
    js(pageAction);
    // A seek in audio finishes while playing; the player is stopped a moment later and asked, and
    // the moment is taken off again.
    QTest::qWait(int(kPlayAfterSeek));
    const qint64 played = clock.elapsed();
    player()->pause();
    [&] {
        QTRY_VERIFY(player()->isPaused());
    }();
    QTest::qWait(100);
    return playerTime() - played;
}

void LearnerJourneysTest::expectStop(const char* what, qint64 position, qint64 sentenceEnd)
{
    const qint64 late = position - sentenceEnd;
    qInfo("%s: stopped %lld ms after the sentence end", what, late);
    QVERIFY2(late >= 0 && late <= kStopBound, qPrintable(QStringLiteral("%1: %2 ms").arg(what).arg(late)));
}

void LearnerJourneysTest::expectSeek(const char* what, qint64 position, qint64 target)
{
    const qint64 off = position - target;
    qInfo("%s: landed %lld ms from the target", what, off);
    QVERIFY2(std::abs(off) <= kStopBound, qPrintable(QStringLiteral("%1: %2 ms").arg(what).arg(off)));
}

// Fill-in-the-word stops, a sentence click, the progress bar after a sentence click and after an
// arrow key: each lands on its sentence, not a second off and not at 0:00.
void LearnerJourneysTest::stopsAndSeeksLandOnSentences()
{
    // The form the pages send: "file:///" followed by the absolute path.
    openArticle(QStringLiteral("a"), QStringLiteral("fillword"), QStringLiteral("file:///") + m_tonePath);
    expectStop("first fill-word stop", stopPosition(), 2000);
    QTRY_VERIFY(js(QStringLiteral("document.querySelectorAll('.sentence .gap').length")).toInt() > 0);
    QCOMPARE(current(), QStringLiteral("0"));

    js(QStringLiteral("article.paragraphFillwordSuccess();"));
    QTRY_VERIFY(!player()->isPaused());
    expectStop("second fill-word stop", stopPosition(), 4000);
    QCOMPARE(current(), QStringLiteral("1"));

    const struct
    {
        const char* what;
        const char* action;
        qint64 target;
        const char* index;
    } seeks[] = {
        {"sentence click", "MiravelaReader.setMode('read'); MiravelaReader.jumpTo(3);", 6000, "3"},
        {"progress bar after a sentence click",
         "var bar = document.getElementById('progress'); bar.value = '50';"
         "bar.dispatchEvent(new Event('change'));",
         5000, "2"},
        {"next sentence", "media.nextSentence();", 6000, "3"},
        {"progress bar after a key",
         "var bar = document.getElementById('progress'); bar.value = '25';"
         "bar.dispatchEvent(new Event('change'));",
         2500, "1"},
    };
    for (const auto& seek : seeks) {
        expectSeek(seek.what, seekPosition(QString::fromUtf8(seek.action)), seek.target);
        QCOMPARE(current(), QString::fromLatin1(seek.index));
        QVERIFY(js(QStringLiteral("opened.indexOf('next') < 0")).toBool());
    }
}

// Reading, dictation and fill-in-the-word swapped while paused and while playing: the learner
// stays in the sentence they were in; nothing jumps to the end or to the next article.
void LearnerJourneysTest::modeSwitchesKeepThePlace()
{
    openArticle(QStringLiteral("b"), QStringLiteral("dictation"), QUrl::fromLocalFile(m_tonePath).toString());
    // The first dictation stop, during the pause before the sentence plays again.
    expectStop("dictation stop", stopPosition(), 2000);
    js(QStringLiteral("document.getElementById('mode-read').click();"));
    QTRY_VERIFY(!player()->isPaused());
    QVERIFY(playerTime() < 1000);
    // Reading goes on into the next sentence, and the pending dictation replay stays away.
    QTRY_COMPARE_WITH_TIMEOUT(current(), QStringLiteral("1"), 4000);
    QTest::qWait(1200);
    QVERIFY(playerTime() > 2500);
    QCOMPARE(current(), QStringLiteral("1"));

    // While playing: fill-in-the-word stops at the end of the sentence under way.
    js(QStringLiteral("MiravelaReader.setMode('fillword');"));
    expectStop("fill-word after reading", stopPosition(), 4000);
    // While paused: dictation changes nothing, reading resumes the sentence from its start.
    js(QStringLiteral("MiravelaReader.setMode('dictation');"));
    QTest::qWait(300);
    QVERIFY(player()->isPaused());
    expectSeek("reading resumed", seekPosition(QStringLiteral("MiravelaReader.setMode('read');")), 2000);
    // The play button shows the player going again.
    QVERIFY(js(QStringLiteral("MiravelaReader.state.playing")).toBool());
    QVERIFY(js(QStringLiteral("document.getElementById('play-button').getAttribute('aria-label') === '暂停'"))
                .toBool());
    QCOMPARE(js(QStringLiteral("opened.join(',')")).toString(), QStringLiteral("b"));
}

// A dictation with a typed answer, played to the end of its repetitions; the article played to
// its end; the next one opened in dictation starts clean.
void LearnerJourneysTest::dictationToTheEndThenTheNextArticle()
{
    QSignalSpy statuses(player(), &PlayManager::mediaStatusChanged);
    openArticle(QStringLiteral("c"), QStringLiteral("dictation"), QUrl::fromLocalFile(m_tonePath).toString());
    js(QStringLiteral("document.getElementById('desktop-button').click();"));
    QCOMPARE(desktop(QStringLiteral("document.getElementById('sentence').textContent")).toString(),
             QStringLiteral("第 1 句"));
    QCOMPARE(desktop(QStringLiteral("document.getElementById('translation').textContent")).toString(),
             QString());
    js(QStringLiteral("document.getElementById('dictation-input').value = 'frase uno';"
                      "document.getElementById('dictation-check').click();"));
    QCOMPARE(desktop(QStringLiteral("document.getElementById('sentence').textContent")).toString(),
             QStringLiteral("Frase 1 de c."));

    // Three plays, then the sentence is done and says so.
    QTRY_VERIFY_WITH_TIMEOUT(js(QStringLiteral("document.getElementById('dictation-times').textContent"))
                                 .toString()
                                 .contains(QStringLiteral("已播放 3 遍")),
                             20000);
    QTRY_VERIFY(player()->isPaused());
    QCOMPARE(current(), QStringLiteral("0"));

    // Read the last sentence to the end: one end of media, then the next article.
    js(QStringLiteral("MiravelaReader.hooks.nextArticle = function () { opened.push('next');"
                      "  MiravelaReader.setMode('dictation'); MiravelaReader.open({ uuid: 'd', title: 'd',"
                      "  duration_ms: 10000 }, sentences, '%1', 'local'); };"
                      "MiravelaReader.setMode('read'); MiravelaReader.jumpTo(4);")
           .arg(QUrl::fromLocalFile(m_tonePath).toString()));
    QTRY_VERIFY_WITH_TIMEOUT(js(QStringLiteral("opened.indexOf('d') >= 0")).toBool(), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(!player()->isPaused() && player()->time().has_value(), 10000);
    QTest::qWait(500);
    QCOMPARE(statuses.count({QVariant::fromValue(PlayManager::EndOfMedia)}), 1);
    QVERIFY2(playerTime() < 2000, qPrintable(QString::number(playerTime())));
    QCOMPARE(current(), QStringLiteral("0"));
    QCOMPARE(js(QStringLiteral("document.getElementById('dictation-input').value")).toString(), QString());
    QCOMPARE(js(QStringLiteral("document.getElementById('dictation-result').textContent")).toString(),
             QString());
    QCOMPARE(js(QStringLiteral("document.getElementById('dictation-times').textContent")).toString(),
             QStringLiteral("已播放 0 遍"));
    // The new article's first sentence is repeated from its own start.
    expectStop("new article's first stop", stopPosition(), 2000);
    QTRY_COMPARE_WITH_TIMEOUT(
        js(QStringLiteral("document.getElementById('dictation-times').textContent")).toString(),
        QStringLiteral("已播放 1 遍"), 4000);
    QCOMPARE(statuses.count({QVariant::fromValue(PlayManager::EndOfMedia)}), 1);
    js(QStringLiteral("MiravelaReader.hooks.nextArticle = function () { opened.push('next'); };"
                      "document.getElementById('desktop-button').click();"));
}

void LearnerJourneysTest::keysOnAudioAndVideo_data()
{
    QTest::addColumn<bool>("video");
    QTest::newRow("audio") << false;
    QTest::newRow("video") << true;
}

// Space, ↑/↓ and Ctrl+↑/↓ act through the session: the page's button, volume slider and speed
// indicator follow, and the desktop window's button too.
void LearnerJourneysTest::keysOnAudioAndVideo()
{
    QFETCH(bool, video);
    const QString source = QUrl::fromLocalFile(video ? m_videoPath : m_tonePath).toString();
    openArticle(video ? QStringLiteral("v") : QStringLiteral("e"), QStringLiteral("read"), source, video);
    QWidget* view = m_window->webView();
    m_window->activateWindow();
    view->setFocus();
    js(QStringLiteral("document.activeElement && document.activeElement.blur();"));

    QTest::keyClick(view, Qt::Key_Space);
    QTRY_VERIFY(player()->isPaused());
    QVERIFY(!js(QStringLiteral("MiravelaReader.state.playing")).toBool());
    QCOMPARE(desktop(QStringLiteral("paragraph.state.playState")).toString(), QStringLiteral("play"));
    QTest::keyClick(view, Qt::Key_Space);
    QTRY_VERIFY(!player()->isPaused());
    QVERIFY(js(QStringLiteral("MiravelaReader.state.playing")).toBool());
    QCOMPARE(desktop(QStringLiteral("paragraph.state.playState")).toString(), QStringLiteral("pause"));

    js(QStringLiteral("window.pageArrows = 0;"
                      "if (!window.arrowsCounted) { window.arrowsCounted = true;"
                      "  document.addEventListener('keydown', function (e) {"
                      "    if (e.keyCode === 38 || e.keyCode === 40) { pageArrows += 1; } }, true); }"));
    js(QStringLiteral("MiravelaReader.setVolume(50);"));
    QTest::keyClick(view, Qt::Key_Up);
    QTRY_COMPARE(player()->volume(), 55);
    QCOMPARE(js(QStringLiteral("document.getElementById('volume').value")).toString(), QStringLiteral("55"));
    QTest::keyClick(view, Qt::Key_Down);
    QTest::keyClick(view, Qt::Key_Down);
    QTRY_COMPARE(player()->volume(), 45);
    QCOMPARE(js(QStringLiteral("document.getElementById('volume').value")).toString(), QStringLiteral("45"));
    // The volume keys are the player's alone: the page does not scroll or move its focus as well.
    QCOMPARE(js(QStringLiteral("pageArrows")).toInt(), 0);

    QTest::keyClick(view, Qt::Key_Up, Qt::ControlModifier);
    QTRY_VERIFY(std::abs(player()->speed() - 1.02) < 1e-9);
    QCOMPARE(js(QStringLiteral("document.getElementById('speed-button').textContent")).toString(),
             QStringLiteral("1.02×"));
    QVERIFY(player()->videoWidget()->readProperty(QStringLiteral("audio-pitch-correction")).toBool());
    js(QStringLiteral("document.getElementById('speed-button').click();"));
    QTRY_COMPARE(player()->speed(), 1.0);
    QCOMPARE(js(QStringLiteral("document.getElementById('speed-button').textContent")).toString(),
             QStringLiteral("1.00×"));
}

// The desktop window's buttons play and pause the page's player, its × turns the page's 桌面
// button off, and it shows the end of the medium as the page does.
void LearnerJourneysTest::desktopWindowFollowsAndDrives()
{
    openArticle(QStringLiteral("f"), QStringLiteral("read"), QUrl::fromLocalFile(m_tonePath).toString());
    js(QStringLiteral("document.getElementById('desktop-button').click();"));
    QTRY_VERIFY(m_window->paragraphWindow()->isVisible());
    QCOMPARE(desktop(QStringLiteral("document.getElementById('sentence').textContent")).toString(),
             QStringLiteral("Frase 1 de f."));

    desktop(QStringLiteral("document.getElementById('play').click();"));
    QTRY_VERIFY(player()->isPaused());
    QVERIFY(!js(QStringLiteral("MiravelaReader.state.playing")).toBool());
    desktop(QStringLiteral("document.getElementById('play').click();"));
    QTRY_VERIFY(!player()->isPaused());
    QVERIFY(js(QStringLiteral("MiravelaReader.state.playing")).toBool());

    // Played to its end, both show the play button again.
    js(QStringLiteral("MiravelaReader.jumpTo(4);"));
    QTRY_VERIFY_WITH_TIMEOUT(js(QStringLiteral("opened.indexOf('next') >= 0")).toBool(), 10000);
    QCOMPARE(desktop(QStringLiteral("paragraph.state.playState")).toString(), QStringLiteral("play"));
    QVERIFY(!js(QStringLiteral("MiravelaReader.state.playing")).toBool());

    desktop(QStringLiteral("document.querySelector('[data-type=desktopState]').click();"));
    QTRY_VERIFY(!m_window->paragraphWindow()->isVisible());
    QVERIFY(!js(QStringLiteral("document.getElementById('desktop-button').classList.contains('active')"))
                 .toBool());
}

// In full screen the subtitle lines change with the highlight, not one sentence later.
void LearnerJourneysTest::fullScreenSubtitlesFollowAtOnce()
{
    openArticle(QStringLiteral("g"), QStringLiteral("read"), QUrl::fromLocalFile(m_videoPath).toString(),
                true);
    m_window->bridge()->setVideoFullscreen(QStringLiteral("on"));
    QTRY_VERIFY(m_window->isFullScreen());
    MpvWidget* video = player()->videoWidget();
    QVERIFY(video->subtitleLinesShown());
    for (const QString& index : {QStringLiteral("1"), QStringLiteral("2")}) {
        QTRY_COMPARE_WITH_TIMEOUT(current(), index, 4000);
        const QString expected = QStringLiteral("Frase %1 de g.").arg(index.toInt() + 1);
        QVERIFY(video->sentenceLine() == expected || video->translationLine() == expected);
    }
    m_window->bridge()->exitVideoFullscreen();
    QTRY_VERIFY(!m_window->isFullScreen());
}

// Leaving the reader stops the player; the same article opened again loads, plays and moves on.
void LearnerJourneysTest::reopenedAfterLeavingPlaysAgain()
{
    for (const bool video : {false, true}) {
        const QString path = QUrl::fromLocalFile(video ? m_videoPath : m_tonePath).toString();
        openArticle(QStringLiteral("h"), QStringLiteral("read"), path, video);
        QTRY_VERIFY_WITH_TIMEOUT(js(QStringLiteral("MiravelaReader.state.percent")).toInt() > 0, 5000);
        js(QStringLiteral("MiravelaIndex.show('channels');"));
        QTRY_VERIFY(player()->isPaused());
        js(QStringLiteral("MiravelaIndex.show('reader');"));
        openArticle(QStringLiteral("h"), QStringLiteral("read"), path, video);
        QVERIFY(!js(QStringLiteral("document.body.classList.contains('loading')")).toBool());
        QTRY_VERIFY_WITH_TIMEOUT(js(QStringLiteral("MiravelaReader.state.percent")).toInt() > 0, 5000);
        QTRY_COMPARE_WITH_TIMEOUT(current(), QStringLiteral("1"), 4000);
        QVERIFY(!js(QStringLiteral("document.body.classList.contains('loading')")).toBool());
    }
}

// The sentence loop holds for the last sentence too, which ends with the medium.
void LearnerJourneysTest::lastSentenceLoops()
{
    openArticle(QStringLiteral("l"), QStringLiteral("read"), QUrl::fromLocalFile(m_tonePath).toString());
    js(QStringLiteral("MiravelaReader.setRepeat('repeatSen'); MiravelaReader.jumpTo(4);"));
    QTRY_VERIFY_WITH_TIMEOUT(playerTime() > 8500, 4000);
    // Past the end report (a second before the end) the sentence plays again from its start.
    QTRY_VERIFY_WITH_TIMEOUT(playerTime() < 8500 && !player()->isPaused(), 4000);
    QVERIFY(playerTime() >= 7800);
    QCOMPARE(current(), QStringLiteral("4"));
    QVERIFY(js(QStringLiteral("MiravelaReader.state.playing")).toBool());
    QCOMPARE(js(QStringLiteral("opened.join(',')")).toString(), QStringLiteral("l"));
}

int main(int argc, char* argv[])
{
    installLogging(QStringLiteral("tst_learnerjourneys"));
    QApplication application(argc, argv);
    LearnerJourneysTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_learnerjourneys.moc"
