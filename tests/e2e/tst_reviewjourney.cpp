/*
 * Drives one program window through a review journey. A badly answered dictation and a sentence
 * marked unclear enter review. Review plays the sentence first from the service and later from the
 * downloaded file, and a correct answer pushes the card further out. The history and the offline
 * local library then reflect the results. A ManualClock supplies the program's time, so the test
 * moves days forward by setting it to a card's due time and back. Checks read both the page
 * through JavaScript and the learning record behind the bridge, and screenshots of key states go
 * to the screenshot directory.
 */
#include "ServiceProcess.h"
#include "app/Directories.h"
#include "app/LogHandler.h"
#include "app/MainWindow.h"
#include "app/WebView.h"
#include "bridge/WebApi.h"
#include "learning/LearningApi.h"
#include "support/ManualClock.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QWebFrame>
#include <QtTest>

// A sentence the learner gets wrong comes back in review when it is due, plays from the local
// library, and a good answer sends it further away; the history shows the day's progress.
class ReviewJourneyTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void aFailedSentenceComesBackAndAGoodAnswerSendsItFurther();

private:
    QVariant js(const QString& script) { return frame()->evaluateJavaScript(script); }
    QWebFrame* frame() { return m_window->webView()->page()->mainFrame(); }
    void screenshot(const QString& name);

    ServiceProcess m_service;
    // Created before the window and destroyed after it; the record's due times are compared
    // against its seconds.
    std::unique_ptr<ManualClock> m_clock;
    std::unique_ptr<MainWindow> m_window;
};

void ReviewJourneyTest::initTestCase()
{
    QString error;
    QVERIFY2(m_service.start(&error), qPrintable(error));
    m_service.pointProgramHere();
    QDir().mkpath(QStringLiteral(MIRAVELA_SCREENSHOT_DIR));
    // The program's clock: real time while it talks to the service (which checks request times).
    m_clock = std::make_unique<ManualClock>(QDateTime::currentSecsSinceEpoch());
    m_window = std::make_unique<MainWindow>();
    m_window->resize(1100, 760);
    // Waits up to 15 seconds for at least three channel cards, so the test starts from a loaded
    // start page.
    QTRY_VERIFY_WITH_TIMEOUT(
        js(QStringLiteral("document.querySelectorAll('#channel-grid .card').length")).toInt() >= 3, 15000);
}

void ReviewJourneyTest::cleanupTestCase()
{
    // The window is destroyed first, then the clock, and the service is stopped last.
    m_window.reset();
    m_clock.reset();
    m_service.stop();
}

void ReviewJourneyTest::screenshot(const QString& name)
{
    // Processes pending events so the grab shows the latest page changes.
    QCoreApplication::processEvents();
    m_window->grab().save(QStringLiteral(MIRAVELA_SCREENSHOT_DIR "/") + name + QStringLiteral(".png"));
}

void ReviewJourneyTest::aFailedSentenceComesBackAndAGoodAnswerSendsItFurther()
{
    js(QStringLiteral("document.querySelector('#channel-grid .card').click();"));
    QTRY_VERIFY_WITH_TIMEOUT(
        js(QStringLiteral("document.querySelectorAll('#article-list .article').length")).toInt() > 0, 10000);
    js(QStringLiteral("document.querySelector('#article-list .article-open').click();"));
    QTRY_VERIFY_WITH_TIMEOUT(
        js(QStringLiteral("document.querySelectorAll('#sentences .sentence').length")).toInt() > 2, 10000);
    const QString articleId = js(QStringLiteral("String(MiravelaReader.state.article.uuid)")).toString();
    // Text of the sentence at index 1, kept to compare against the record.
    const QString sentence = js(QStringLiteral("MiravelaReader.state.sentences[1].es")).toString();

    // A poor dictation of the second sentence.
    js(QStringLiteral("MiravelaReader.setMode('dictation'); MiravelaReader.jumpTo(1);"
                      "document.getElementById('dictation-input').value = 'no lo sé';"
                      "document.getElementById('dictation-check').click();"));
    // The record is read directly after each click, without waiting.
    LearningRecord& record = m_window->bridge()->learningApi()->record();
    const auto failed = record.sentence(articleId, 1);
    QVERIFY(failed);
    QVERIFY(failed->inReview);
    QCOMPARE(failed->sentence.text, sentence);
    QCOMPARE(failed->lastAnswer, QStringLiteral("no lo sé"));
    // A failed answer makes the card due exactly one day (86400 seconds) after the current clock
    // time.
    QCOMPARE(failed->card.due, m_clock->secondsSinceEpoch() + 86400);
    // The third sentence the learner could not catch, without looking at it.
    js(QStringLiteral("MiravelaReader.jumpTo(2); document.getElementById('dictation-unclear').click();"));
    const auto unclear = record.sentence(articleId, 2);
    QVERIFY(unclear && unclear->unclear && unclear->inReview);
    // Marking a sentence unclear without an answer leaves its attempt count at 0.
    QCOMPARE(unclear->attemptCount, 0);
    js(QStringLiteral("MiravelaReader.setMode('read');"));

    // A day later, before the article is downloaded, review plays the sentence through the service.
    const qint64 today = m_clock->secondsSinceEpoch();
    // Moving the clock to the due time makes sentence 1 the review card.
    m_clock->set(failed->card.due);
    js(QStringLiteral("MiravelaIndex.show('review');"));
    QCOMPARE(js(QStringLiteral("document.getElementById('review-card').dataset.index")).toString(),
             QStringLiteral("1"));
    QTRY_VERIFY_WITH_TIMEOUT(js(QStringLiteral("MiravelaReview.view.loaded")).toBool(), 20000);
    // The article is not downloaded yet, so the play source is a URL from the service.
    QVERIFY(m_window->bridge()->playManager()->source().startsWith(QStringLiteral("http")));
    js(QStringLiteral("MiravelaIndex.show('channels');"));
    // The clock is set back so the next steps start before the due time.
    m_clock->set(today);

    // Downloaded, so that review plays it from the local library.
    const QString base = dataDirectory() + articleId;
    js(QStringLiteral("document.getElementById('download-button').click();"));
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(base + QStringLiteral(".zip")) &&
                                 QFile::exists(base + QStringLiteral(".rar")) &&
                                 QFile::exists(base + QStringLiteral(".bin")),
                             20000);
    // Waits until the page's download store marks the article finished, not just until the files
    // exist.
    QTRY_COMPARE(
        js(QStringLiteral("(MiravelaDownloads.store.articles['%1'] || {}).state").arg(articleId)).toString(),
        QStringLiteral("finished"));

    // Not due yet: the review is empty and the tab has no badge.
    js(QStringLiteral("MiravelaIndex.show('review');"));
    QVERIFY(js(QStringLiteral("!!document.getElementById('review-empty')")).toBool());
    QVERIFY(js(QStringLiteral("document.getElementById('review-badge').hidden")).toBool());

    // A day later it is due.
    m_clock->set(failed->card.due);
    // Switching away and back shows the review again at the new clock time; both sentences are now
    // due, so there are two items and a badge of 2.
    js(QStringLiteral("MiravelaIndex.show('channels'); MiravelaIndex.show('review');"));
    QCOMPARE(js(QStringLiteral("MiravelaReview.view.items.length")).toInt(), 2);
    QCOMPARE(js(QStringLiteral("document.getElementById('review-badge').textContent")).toString(),
             QStringLiteral("2"));
    QCOMPARE(js(QStringLiteral("document.getElementById('review-card').dataset.articleId")).toString(),
             articleId);
    QCOMPARE(js(QStringLiteral("document.getElementById('review-card').dataset.index")).toString(),
             QStringLiteral("1"));
    QTRY_VERIFY_WITH_TIMEOUT(js(QStringLiteral("MiravelaReview.view.loaded")).toBool(), 20000);
    // Now that it is downloaded, playback comes from the local .rar file.
    QVERIFY(m_window->bridge()->playManager()->source().endsWith(articleId + QStringLiteral(".rar")));
    // Playing the card counts as hearing the sentence at least once.
    QTRY_VERIFY_WITH_TIMEOUT(record.sentence(articleId, 1)->heardCount > 0, 10000);
    screenshot(QStringLiteral("review"));

    // A good answer: the next review is days away.
    // Typed, then Enter checks it, as the field's placeholder says.
    js(QStringLiteral("var answer = document.getElementById('review-input');"
                      "answer.value = MiravelaReview.view.items[0].text; answer.focus();"));
    m_window->activateWindow();
    m_window->webView()->setFocus();
    // The window and the view are focused first so the key event reaches the answer field.
    QTest::keyClick(m_window->webView(), Qt::Key_Return);
    const auto reviewed = record.sentence(articleId, 1);
    // Due more than a day past the first due time; reviews is 2, counting the failed dictation and
    // this answer.
    QVERIFY(reviewed->card.due > failed->card.due + 86400);
    QCOMPARE(reviewed->card.reviews, 2);
    QVERIFY2(js(QStringLiteral("document.getElementById('review-due').textContent"))
                 .toString()
                 .startsWith(QStringLiteral("下次复习：")),
             qPrintable(js(QStringLiteral("document.getElementById('review-due').textContent")).toString()));
    // Only the unclear sentence is still due at this clock time.
    QCOMPARE(record.dueCount(m_clock->secondsSinceEpoch()), 1);
    QCOMPARE(js(QStringLiteral("document.getElementById('review-badge').textContent")).toString(),
             QStringLiteral("1"));
    screenshot(QStringLiteral("review-answered"));

    // The history shows today's passed sentence and a streak.
    js(QStringLiteral("MiravelaIndex.show('history');"));
    QCOMPARE(js(QStringLiteral("document.querySelector('#progress-passed-today b').textContent")).toString(),
             QStringLiteral("1"));
    // The streak is expected to be 2, the dictation day and the day the clock now shows.
    QCOMPARE(js(QStringLiteral("document.querySelector('#progress-streak b').textContent")).toString(),
             QStringLiteral("2"));
    // The chart is expected to draw 30 day groups.
    QCOMPARE(js(QStringLiteral("document.querySelectorAll('#progress-chart g.day').length")).toInt(), 30);
    screenshot(QStringLiteral("progress"));

    // Offline, the local library's review plays the other sentence from disk.
    m_service.stop();
    js(QStringLiteral("document.getElementById('goto-local').click();"));
    QTRY_VERIFY_WITH_TIMEOUT(frame()->url().path().endsWith(QLatin1String("/local/local.html")), 10000);
    QTRY_VERIFY(js(QStringLiteral("typeof MiravelaLocal === 'object'")).toBool());
    QCOMPARE(js(QStringLiteral("document.getElementById('review-badge').textContent")).toString(),
             QStringLiteral("1"));
    js(QStringLiteral("MiravelaLocal.show('review');"));
    // Only the unclear sentence is due, so it is the card shown.
    QCOMPARE(js(QStringLiteral("document.getElementById('review-card').dataset.index")).toString(),
             QStringLiteral("2"));
    QTRY_VERIFY_WITH_TIMEOUT(js(QStringLiteral("MiravelaReview.view.loaded")).toBool(), 20000);
    QVERIFY(m_window->bridge()->playManager()->source().endsWith(articleId + QStringLiteral(".rar")));
    // Still not caught: it comes back tomorrow.
    js(QStringLiteral("document.getElementById('review-unclear').click();"));
    // Compares only the first seven characters of the due text.
    QCOMPARE(js(QStringLiteral("document.getElementById('review-due').textContent")).toString().left(7),
             QStringLiteral("下次复习：明天"));
    // With the unclear sentence sent to a later day, nothing is due at this clock time.
    QCOMPARE(record.dueCount(m_clock->secondsSinceEpoch()), 0);
    js(QStringLiteral("document.getElementById('review-next').click();"));
    QVERIFY(js(QStringLiteral("!!document.getElementById('review-empty')")).toBool());
    screenshot(QStringLiteral("review-offline"));
}

int main(int argc, char* argv[])
{
    // Logging is installed before the QApplication is created.
    installLogging(QStringLiteral("tst_reviewjourney"));
    QApplication application(argc, argv);
    ReviewJourneyTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_reviewjourney.moc"
