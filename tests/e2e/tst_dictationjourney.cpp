/*
 * Runs one dictation session end to end against the sample service, with the real web page, the
 * real player and real key presses. initTestCase starts the service, builds the main window and
 * waits until the first article plays. The three test slots then run in declaration order on that
 * same window and share its state. The first leaves dictation mode on with a checked answer. The
 * second expects the player at speed 1.0 and ends back in dictation. The third sets the padding
 * and leaves read mode on. Scripts run in the page's main frame through js(), and keys go to the
 * web view so they reach the focused field.
 */
#include "ServiceProcess.h"
#include "app/LogHandler.h"
#include "app/MainWindow.h"
#include "app/WebView.h"
#include "bridge/WebApi.h"
#include "media/PlayManager.h"
#include "support/TestEnvironment.h"

#include <QApplication>
#include <QWebFrame>
#include <QtTest>

// A learner's dictation in the real program on the sample service, with the real player and real
// keys: a wrong answer, three hints, the check, a slow replay and the sentence padding.
class DictationJourneyTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void wrongAnswerHintsAndCheck();
    void slowReplayThenNormal();
    void paddingReachesThePlayer();

private:
    // Evaluates the script in the page's main frame; the value of its last expression comes back
    // as a QVariant, so callers convert it with toInt, toString or toBool.
    QVariant js(const QString& script) { return frame()->evaluateJavaScript(script); }
    QWebFrame* frame() { return m_window->webView()->page()->mainFrame(); }
    QWidget* view() { return m_window->webView(); }
    // Reached through the bridge each time; initTestCase tests it for null before using it.
    KoDataBase::PlayManager* player() { return m_window->bridge()->playManager(); }
    QString hintText()
    {
        return js(QStringLiteral("document.getElementById('dictation-hint').textContent")).toString();
    }

    // Started in initTestCase and stopped in cleanupTestCase, after the window that talks to it is
    // gone.
    ServiceProcess m_service;
    std::unique_ptr<MainWindow> m_window;
};

void DictationJourneyTest::initTestCase()
{
    QString error;
    // start fills error on failure, and QVERIFY2 prints it.
    QVERIFY2(m_service.start(&error), qPrintable(error));
    // Done before the window is built, so the window is created with the program already pointed
    // at the service.
    m_service.pointProgramHere();
    m_window = std::make_unique<MainWindow>();
    m_window->resize(1100, 760);
    QTRY_VERIFY_WITH_TIMEOUT(
        js(QStringLiteral("document.querySelectorAll('#channel-grid .card').length")).toInt() >= 1, 15000);
    js(QStringLiteral("document.querySelector('#channel-grid .card').click();"));
    QTRY_VERIFY_WITH_TIMEOUT(
        js(QStringLiteral("document.querySelectorAll('#article-list .article').length")).toInt() > 0, 10000);
    js(QStringLiteral("document.querySelector('#article-list .article-open').click();"));
    // Playback must have begun, and there must be more than one sentence, before any test jumps
    // around in it.
    QTRY_VERIFY_WITH_TIMEOUT(
        js(QStringLiteral("MiravelaReader.state.playing && MiravelaReader.state.percent >= 0 && "
                          "MiravelaReader.state.sentences.length > 1"))
            .toBool(),
        20000);
    // The page's state alone is not enough: the native player itself must also have left pause.
    QTRY_VERIFY_WITH_TIMEOUT(player() && !player()->isPaused(), 20000);
}

void DictationJourneyTest::cleanupTestCase()
{
    // The window goes first so it no longer talks to the service while it stops.
    m_window.reset();
    m_service.stop();
}

void DictationJourneyTest::wrongAnswerHintsAndCheck()
{
    // Clears and focuses the answer field inside the page; the window and the view then take
    // keyboard focus so QTest's keys land in that field.
    js(QStringLiteral(
        "MiravelaReader.setMode('dictation'); MiravelaReader.jumpTo(0);"
        "var field = document.getElementById('dictation-input'); field.value = ''; field.focus();"));
    m_window->activateWindow();
    view()->setFocus();
    // The learner leaves out the sentence's second word and adds one of their own.
    const QString sentence = js(QStringLiteral("MiravelaReader.state.sentences[0].es")).toString();
    // At least three words, so removing the second still leaves words on both sides; for example
    // "a b c" becomes "a c zzzz", which is one missing word and one extra, two errors in all.
    QVERIFY2(sentence.split(QLatin1Char(' '), Qt::SkipEmptyParts).size() >= 3, qPrintable(sentence));
    // The sentence's own words are not all plain ASCII, which key clicks cannot send; the learner's
    // own addition is typed.
    js(QStringLiteral(
        "var words = MiravelaReader.state.sentences[0].es.split(' ').filter(Boolean);"
        "words.splice(1, 1); document.getElementById('dictation-input').value = words.join(' ');"));
    // The leading space keeps the typed word apart from the last sentence word; the keys go to the
    // view, which passes them to the focused field.
    QTest::keyClicks(view(), QStringLiteral(" zzzz"));
    QVERIFY(js(QStringLiteral("document.getElementById('dictation-input').value"))
                .toString()
                .endsWith(QStringLiteral("zzzz")));

    // The first Tab raises the hint level to 1, which only states how many errors there are (here
    // 1 missing plus 1 extra).
    QTest::keyClick(view(), Qt::Key_Tab);
    QCOMPARE(js(QStringLiteral("document.getElementById('dictation-hint').dataset.level")).toString(),
             QStringLiteral("1"));
    QVERIFY2(hintText().contains(QStringLiteral("2 个错误")), qPrintable(hintText()));
    // Tab stays in the answer field.
    QCOMPARE(js(QStringLiteral("document.activeElement.id")).toString(), QStringLiteral("dictation-input"));

    // The second Tab marks each of the two errors in the hint.
    QTest::keyClick(view(), Qt::Key_Tab);
    QCOMPARE(js(QStringLiteral("document.querySelectorAll('#dictation-hint .hint-error').length")).toInt(),
             2);
    QTest::keyClick(view(), Qt::Key_Tab);
    // Checking the sentence against an empty answer returns every word with its expected form, so
    // words[1] is the word the learner left out.
    const QString firstLetter =
        js(QStringLiteral(
               "MiravelaChecker.check(MiravelaReader.state.sentences[0].es, '').words[1].expected.charAt(0)"))
            .toString();
    QCOMPARE(
        js(QStringLiteral("document.querySelector('#dictation-hint .hint-letter').textContent")).toString(),
        firstLetter + QStringLiteral("…"));

    // Ctrl+Return checks the answer; after three hint levels the verdict must also carry the hint
    // deduction.
    QTest::keyClick(view(), Qt::Key_Return, Qt::ControlModifier);
    QCOMPARE(
        js(QStringLiteral("document.querySelectorAll('#dictation-result .check.missing').length")).toInt(),
        1);
    QCOMPARE(js(QStringLiteral("document.querySelectorAll('#dictation-result .check.extra').length")).toInt(),
             1);
    const QString verdict =
        js(QStringLiteral("document.querySelector('#dictation-result .verdict').textContent")).toString();
    QVERIFY2(verdict.startsWith(QStringLiteral("正确率")) && verdict.contains(QStringLiteral("提示扣 20 分")),
             qPrintable(verdict));
    QCOMPARE(js(QStringLiteral("document.querySelector('#dictation-result .check-summary').textContent"))
                 .toString(),
             QStringLiteral("2 个错误（漏词 1，多词 1）"));
    QVERIFY(!js(QStringLiteral("document.getElementById('check-legend').hidden")).toBool());
    // Saved to a fixed path outside the screenshot folder, and the result is not checked.
    m_window->grab().save(QStringLiteral("/tmp/i15-dictation.png"));
}

void DictationJourneyTest::slowReplayThenNormal()
{
    // Waits for normal speed first, so the change to 0.75 below is caused by the button.
    QTRY_COMPARE(player()->speed(), 1.0);
    // The button replays slowly; the sentence's end brings back the usual speed.
    js(QStringLiteral("document.getElementById('dictation-slow').click();"));
    QTRY_COMPARE(player()->speed(), 0.75);
    QTRY_VERIFY(!player()->isPaused());
    // Up to 30 s for the replayed sentence to reach its end and restore speed 1.0.
    QTRY_COMPARE_WITH_TIMEOUT(player()->speed(), 1.0, 30000);

    // The keys: Ctrl+Shift+R slow, Ctrl+R at the usual speed.
    QTest::keyClick(view(), Qt::Key_R, Qt::ControlModifier | Qt::ShiftModifier);
    // Ctrl+Shift+R gives 0.75; the plain Ctrl+R that follows must bring 1.0 back.
    QTRY_COMPARE(player()->speed(), 0.75);
    QTest::keyClick(view(), Qt::Key_R, Qt::ControlModifier);
    QTRY_COMPARE(player()->speed(), 1.0);

    // In fill-in-the-word the player bar has the button; the stop at the sentence's end brings
    // back the usual speed.
    js(QStringLiteral("MiravelaReader.setMode('fillword'); MiravelaReader.jumpTo(0);"));
    // The slow replay button in the player bar is visible in fill-in-the-word mode.
    QVERIFY(!js(QStringLiteral("document.getElementById('slow-replay-button').hidden")).toBool());
    js(QStringLiteral("document.getElementById('slow-replay-button').click();"));
    QTRY_COMPARE(player()->speed(), 0.75);
    // The gaps appear when the player stops at the sentence's end, and that stop must also restore
    // speed 1.0.
    QTRY_VERIFY_WITH_TIMEOUT(
        js(QStringLiteral("document.querySelectorAll('.sentence .gap').length")).toInt() > 0, 30000);
    QTRY_COMPARE(player()->speed(), 1.0);
    // Dictation mode is restored because the test began in it.
    js(QStringLiteral("MiravelaReader.setMode('dictation');"));
}

void DictationJourneyTest::paddingReachesThePlayer()
{
    // Setting value from a script fires no change event, so each field dispatches one itself to
    // reach the page's handlers.
    js(QStringLiteral("var before = document.getElementById('practice-padding-before'); before.value = '300';"
                      "before.dispatchEvent(new Event('change'));"
                      "var after = document.getElementById('practice-padding-after'); after.value = '500';"
                      "after.dispatchEvent(new Event('change'));"));
    // Compared at once, without QTRY, so the change handlers must reach the session before
    // evaluateJavaScript returns.
    QCOMPARE(m_window->bridge()->session().paddingBefore(), MediaTime(300));
    QCOMPARE(m_window->bridge()->session().paddingAfter(), MediaTime(500));
    js(QStringLiteral("MiravelaReader.setMode('read');"));
}

int main(int argc, char* argv[])
{
    // Logging is installed before QApplication exists.
    installLogging(QStringLiteral("tst_dictationjourney"));
    QApplication application(argc, argv);
    DictationJourneyTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_dictationjourney.moc"
