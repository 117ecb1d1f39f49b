/*
 * Walks through what a learner does in the real program against the sample service: browse,
 * listen, practise, download and use the local library. The test slots run in declaration order
 * and depend on each other. browseOpenPlayHighlight opens the first article and stores its uuid in
 * m_articleId, which later tests use to find rows and files on disk.
 * fillwordThroughTheLastSentence moves on to the next article and then reopens the first one, so
 * the download test acts on the same article. screenshot saves window grabs as PNGs under
 * MIRAVELA_SCREENSHOT_DIR along the way.
 */
#include "ServiceProcess.h"
#include "app/Directories.h"
#include "app/LogHandler.h"
#include "app/MainWindow.h"
#include "app/WebView.h"
#include "app/WidgetSurfaces.h"
#include "bridge/WebApi.h"
#include "library/SaveFileDialog.h"
#include "support/TestEnvironment.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QWebFrame>
#include <QtTest>

// What a learner does, in the real program on the sample service: browse, listen, practise,
// download, and use the local library.
class JourneysTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void browseOpenPlayHighlight();
    void dictationWithTypedAnswer();
    void fillwordSolved();
    void fillwordThroughTheLastSentence();
    void downloadReadOfflineExportDelete();

private:
    // Evaluates the script in the page's main frame and returns its last expression's value.
    QVariant js(const QString& script) { return frame()->evaluateJavaScript(script); }
    QWebFrame* frame() { return m_window->webView()->page()->mainFrame(); }
    // Saves a grab of the whole window as name.png in the screenshot folder.
    void screenshot(const QString& name);
    // Opens the first article of the first channel and stores its uuid in m_articleId.
    void openFirstArticle();

    ServiceProcess m_service;
    std::unique_ptr<MainWindow> m_window;
    // Empty until openFirstArticle runs, and set again each time it runs.
    QString m_articleId;
};

void JourneysTest::initTestCase()
{
    QString error;
    QVERIFY2(m_service.start(&error), qPrintable(error));
    m_service.pointProgramHere();
    // Creates the folder that every screenshot below writes into.
    QDir().mkpath(QStringLiteral(MIRAVELA_SCREENSHOT_DIR));
    m_window = std::make_unique<MainWindow>();
    m_window->resize(1100, 760);
    // The start page must list at least three channel cards within 15 s before any journey begins.
    QTRY_VERIFY_WITH_TIMEOUT(
        js(QStringLiteral("document.querySelectorAll('#channel-grid .card').length")).toInt() >= 3, 15000);
    screenshot(QStringLiteral("channels"));
}

void JourneysTest::cleanupTestCase()
{
    m_window.reset();
    m_service.stop();
}

void JourneysTest::screenshot(const QString& name)
{
    // Pending events are handled first, so the grab shows the page's latest changes.
    QCoreApplication::processEvents();
    // The macro is joined with "/" by string literal concatenation, so it must expand to a string
    // literal.
    m_window->grab().save(QStringLiteral(MIRAVELA_SCREENSHOT_DIR "/") + name + QStringLiteral(".png"));
}

void JourneysTest::openFirstArticle()
{
    js(QStringLiteral("document.querySelector('#channel-grid .card').click();"));
    QTRY_VERIFY_WITH_TIMEOUT(
        js(QStringLiteral("document.querySelectorAll('#article-list .article').length")).toInt() > 0, 10000);
    screenshot(QStringLiteral("articles"));
    js(QStringLiteral("document.querySelector('#article-list .article-open').click();"));
    // More than two sentence rows must exist, enough for the highlight and fill-word journeys to
    // move past sentence 0.
    QTRY_VERIFY_WITH_TIMEOUT(
        js(QStringLiteral("document.querySelectorAll('#sentences .sentence').length")).toInt() > 2, 10000);
    // The uuid names the downloaded files and marks the rows in the library and the history.
    m_articleId = js(QStringLiteral("MiravelaReader.state.article.uuid")).toString();
    QVERIFY(!m_articleId.isEmpty());
}

void JourneysTest::browseOpenPlayHighlight()
{
    openFirstArticle();
    // The audio loads, plays and the highlight follows it into the second sentence.
    QTRY_VERIFY_WITH_TIMEOUT(js(QStringLiteral("MiravelaReader.state.current")).toInt() >= 1, 20000);
    QVERIFY(js(QStringLiteral("MiravelaReader.state.playing")).toBool());
    QVERIFY(js(QStringLiteral("MiravelaReader.state.percent")).toInt() > 0);
    // The highlighted row's data-index must equal the reader's current sentence.
    QCOMPARE(js(QStringLiteral("document.querySelector('.sentence.current').dataset.index")).toInt(),
             js(QStringLiteral("MiravelaReader.state.current")).toInt());
    screenshot(QStringLiteral("reader"));
}

void JourneysTest::dictationWithTypedAnswer()
{
    js(QStringLiteral("MiravelaReader.setMode('dictation'); MiravelaReader.jumpTo(0);"));
    // Dictation mode shows the dictation panel.
    QVERIFY(!js(QStringLiteral("document.getElementById('dictation').hidden")).toBool());
    // The learner types the sentence without accents and punctuation: nearly right, marked.
    js(QStringLiteral("var s = MiravelaReader.state.sentences[0].es;"
                      "document.getElementById('dictation-input').value ="
                      "  MiravelaDictation.withoutAccents(s.toLowerCase()).replace(/[.,¿?¡!]/g, '');"
                      "document.getElementById('dictation-check').click();"));
    // Either verdict passes, because the gap depends on the sentence: one with no accents,
    // capitals or listed punctuation comes through the stripping unchanged.
    const QString verdict =
        js(QStringLiteral("document.querySelector('#dictation-result .verdict').textContent")).toString();
    QVERIFY2(verdict == QStringLiteral("完全正确！") || verdict.startsWith(QStringLiteral("正确率")),
             qPrintable(verdict));
    // The exact sentence must always earn the full verdict.
    js(QStringLiteral(
        "document.getElementById('dictation-input').value = MiravelaReader.state.sentences[0].es;"
        "document.getElementById('dictation-check').click();"));
    QCOMPARE(
        js(QStringLiteral("document.querySelector('#dictation-result .verdict').textContent")).toString(),
        QStringLiteral("完全正确！"));
    screenshot(QStringLiteral("dictation"));
}

void JourneysTest::fillwordSolved()
{
    js(QStringLiteral("MiravelaReader.setMode('fillword'); MiravelaReader.jumpTo(0);"));
    // The player stops at the end of the sentence and the gaps appear.
    QTRY_VERIFY_WITH_TIMEOUT(
        js(QStringLiteral("document.querySelectorAll('.sentence .gap').length")).toInt() > 0, 20000);
    // The player stops at the end of sentence 0 instead of moving on, so current is still 0 when
    // the gaps show.
    QCOMPARE(js(QStringLiteral("MiravelaReader.state.current")).toInt(), 0);
    screenshot(QStringLiteral("fillword"));
    // Each gap gets its own data-answer, and an input event is dispatched because a script's
    // assignment fires none.
    js(QStringLiteral(
        "Array.prototype.forEach.call(document.querySelectorAll('.sentence .gap'), function (gap) {"
        "  gap.value = gap.dataset.answer; gap.dispatchEvent(new Event('input')); });"));
    // Solving every gap moves on to sentence 1 and removes the gaps.
    QTRY_COMPARE(js(QStringLiteral("MiravelaReader.state.current")).toInt(), 1);
    QCOMPARE(js(QStringLiteral("document.querySelectorAll('.sentence .gap').length")).toInt(), 0);
    js(QStringLiteral("MiravelaReader.setMode('read');"));
}

void JourneysTest::fillwordThroughTheLastSentence()
{
    // A script fragment, not a value: it yields null while the current sentence has no gap, which
    // is why checks prefix it with "!!".
    const QString gap = QStringLiteral("document.querySelector('.sentence.current .gap')");
    // The text is put between single quotes as is, so it must hold no quote or backslash.
    const auto type = [&](const QString& text) {
        js(QStringLiteral("var g = %1; g.value = '%2'; g.dispatchEvent(new Event('input'));").arg(gap, text));
    };
    // Repeat, mode and the jump to the last sentence are all set in one script, before the wait
    // below.
    js(QStringLiteral("MiravelaReader.setRepeat('repeat'); MiravelaReader.setMode('fillword');"
                      "MiravelaReader.jumpTo(MiravelaReader.state.sentences.length - 1);"));
    const int last = js(QStringLiteral("MiravelaReader.state.sentences.length - 1")).toInt();
    // The last sentence has no next one to stop at: its gap opens at the end of the media.
    QTRY_VERIFY_WITH_TIMEOUT(js(QStringLiteral("!!") + gap).toBool(), 30000);
    QCOMPARE(js(QStringLiteral("MiravelaReader.state.current")).toInt(), last);
    // The gap's expected word, read from its data-answer.
    const QString answer = js(gap + QStringLiteral(".dataset.answer")).toString();

    // A wrong word, checked with Enter, is marked.
    type(QStringLiteral("zzz"));
    // Focusing the gap makes the Return pressed on the web view reach it.
    js(gap + QStringLiteral(".focus();"));
    QTest::keyClick(m_window->webView(), Qt::Key_Return);
    QVERIFY(js(gap + QStringLiteral(".classList.contains('wrong')")).toBool());
    // A hint: the first letter.
    js(QStringLiteral("document.querySelector('.sentence.current .gap-hint').click();"));
    // The hint shows the first letter and an ellipsis as the placeholder; an answer of "casa"
    // would give "c…".
    QCOMPARE(js(gap + QStringLiteral(".placeholder")).toString(), answer.left(1) + QStringLiteral("…"));
    screenshot(QStringLiteral("fillword-hint"));

    // ▶ in between: the end comes again, the typed word stays.
    type(answer.left(2));
    // Play replays the sentence; the wait needs both the stop and the gap to be back.
    js(QStringLiteral("document.getElementById('play-button').click();"));
    QTRY_VERIFY_WITH_TIMEOUT(!js(QStringLiteral("MiravelaReader.state.playing")).toBool() &&
                                 js(QStringLiteral("!!") + gap).toBool(),
                             20000);
    // The two letters typed before play are still in the gap, for example "ca" for "casa".
    QCOMPARE(js(gap + QStringLiteral(".value")).toString(), answer.left(2));

    // Solved: the article is finished, and in sequence the next article opens.
    type(answer);
    // "|| {}" keeps the script from throwing while the finished marker does not exist yet.
    QTRY_COMPARE(
        js(QStringLiteral("(document.getElementById('article-finished') || {}).textContent")).toString(),
        QStringLiteral("本篇完成"));
    screenshot(QStringLiteral("fillword-finished"));
    // String() makes the uuid compare as text; the wait ends when a different article is open.
    QTRY_VERIFY_WITH_TIMEOUT(
        js(QStringLiteral("String(MiravelaReader.state.article.uuid)")).toString() != m_articleId, 15000);
    // Back to the first article for the journeys that follow.
    js(QStringLiteral("MiravelaReader.setMode('read'); MiravelaIndex.show('channels');"
                      "Miravela.clear(document.getElementById('sentences'));"));
    // The sentence rows were cleared just above, so openFirstArticle's wait for more than two rows
    // waits for this article's own rows.
    openFirstArticle();
}

void JourneysTest::downloadReadOfflineExportDelete()
{
    // The three downloaded files share this path and differ only in the extensions .zip, .rar and
    // .bin.
    const QString base = dataDirectory() + m_articleId;
    js(QStringLiteral("document.getElementById('download-button').click();"));
    // The download counts as done only when all three files exist.
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(base + QStringLiteral(".zip")) &&
                                 QFile::exists(base + QStringLiteral(".rar")) &&
                                 QFile::exists(base + QStringLiteral(".bin")),
                             20000);
    js(QStringLiteral("MiravelaIndex.show('downloads');"));
    // The downloads view shows the row for this uuid with its downloaded status.
    QTRY_COMPARE(js(QStringLiteral("document.querySelector('.download[data-id=\"%1\"] .status').textContent")
                        .arg(m_articleId))
                     .toString(),
                 QStringLiteral("已下载"));
    screenshot(QStringLiteral("downloads"));

    // The reader knows it is downloaded now.
    js(QStringLiteral("MiravelaIndex.show('reader');"));
    // Read at once: the reader's download button must already show the same status when the reader
    // is shown.
    QCOMPARE(js(QStringLiteral("document.getElementById('download-button').textContent")).toString(),
             QStringLiteral("已下载"));

    // The local library opens on its list; the article opens from disk and plays.
    js(QStringLiteral("document.getElementById('goto-local').click();"));
    // The local library is a separate page, so the frame's URL changes.
    QTRY_VERIFY_WITH_TIMEOUT(frame()->url().path().endsWith(QLatin1String("/local/local.html")), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(
        js(QStringLiteral("!!document.querySelector('.article[data-id=\"%1\"] .article-open')")
               .arg(m_articleId))
            .toBool(),
        10000);
    QVERIFY(!js(QStringLiteral("document.getElementById('view-library').hidden")).toBool());
    js(QStringLiteral("document.querySelector('.article[data-id=\"%1\"] .article-open').click();")
           .arg(m_articleId));
    QTRY_VERIFY_WITH_TIMEOUT(
        js(QStringLiteral("document.querySelectorAll('#sentences .sentence').length")).toInt() > 2, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(
        js(QStringLiteral("MiravelaReader.state.playing && MiravelaReader.state.percent > 0")).toBool(),
        20000);
    // Playback comes from this article's .rar file in the data folder.
    QVERIFY(m_window->bridge()->playManager()->source().endsWith(m_articleId + QStringLiteral(".rar")));
    screenshot(QStringLiteral("local-reader"));

    // Export the audio to a folder the learner picks.
    QTemporaryDir exportFolder;
    // The folder is removed, with the exported file in it, when exportFolder goes out of scope.
    const QString target = exportFolder.filePath(QStringLiteral("leccion.mp3"));
    // The next save dialog returns this path without asking.
    SaveFileDialog::setNextAnswer(target);
    js(QStringLiteral("document.getElementById('reader-back').click();"
                      "document.querySelector('.article[data-id=\"%1\"] .export').click();")
           .arg(m_articleId));
    // Compared at once: the export must be complete when the click script returns, and the copy
    // must match the .rar file's size.
    QCOMPARE(QFileInfo(target).size(), QFileInfo(base + QStringLiteral(".rar")).size());
    screenshot(QStringLiteral("local-library"));

    // Delete it, confirmed by a second click: its files go, the row stays in place marked as
    // deleted, and the history lists it once back online.
    js(QStringLiteral("document.querySelector('.article[data-id=\"%1\"] .delete').click();")
           .arg(m_articleId));
    // The first click only asks for confirmation, so the files are still there.
    QVERIFY(QFile::exists(base + QStringLiteral(".zip")));
    // The library's records arriving meanwhile rebuild the list; the button still waits.
    js(QStringLiteral("downloadData.getDataFinished('articleData');"));
    // After the records rebuild the list, the delete button must still be waiting for its
    // confirming click.
    QCOMPARE(js(QStringLiteral("document.querySelector('.article[data-id=\"%1\"] .delete').textContent")
                    .arg(m_articleId))
                 .toString(),
             QStringLiteral("确认删除"));
    js(QStringLiteral("document.querySelector('.article[data-id=\"%1\"] .delete').click();")
           .arg(m_articleId));
    // The row stays in the list, now marked as deleted.
    QVERIFY(
        js(QStringLiteral("!!document.querySelector('.article.deleted[data-id=\"%1\"]')").arg(m_articleId))
            .toBool());
    QVERIFY(!QFile::exists(base + QStringLiteral(".zip")));
    QVERIFY(!QFile::exists(base + QStringLiteral(".rar")));
    QVERIFY(!QFile::exists(base + QStringLiteral(".bin")));
    js(QStringLiteral("document.getElementById('goto-online').click();"));
    // Going online loads the start page again, with a new URL.
    QTRY_VERIFY_WITH_TIMEOUT(frame()->url().path().endsWith(QLatin1String("/static/index.html")), 10000);
    // The new page's script must have defined MiravelaIndex before show is called.
    QTRY_VERIFY(js(QStringLiteral("typeof MiravelaIndex === 'object'")).toBool());
    js(QStringLiteral("MiravelaIndex.show('history');"));
    QTRY_VERIFY_WITH_TIMEOUT(
        js(QStringLiteral("!!document.querySelector('#history-list .article[data-id=\"%1\"] h3')")
               .arg(m_articleId))
            .toBool(),
        10000);
    // The history of study names what was studied today by title, with the mode and how far
    // (through the last sentence in the fill-word journey; read offline last).
    QTRY_VERIFY(js(QStringLiteral("!!document.querySelector('#history-list .studied[data-id=\"%1\"]')")
                       .arg(m_articleId))
                    .toBool());
    // The first day heading in the history is today's.
    QCOMPARE(
        js(QStringLiteral("document.querySelector('#history-list .history-day h3').textContent")).toString(),
        QStringLiteral("今天"));
    const QString studied =
        js(QStringLiteral("document.querySelector('#history-list .studied[data-id=\"%1\"]').textContent")
               .arg(m_articleId))
            .toString();
    // The entry names the article by title, not by uuid, and carries both the finished mark and
    // the local mark.
    QVERIFY2(!studied.contains(m_articleId) && studied.contains(QStringLiteral("已学完")) &&
                 studied.contains(QStringLiteral("本地")),
             qPrintable(studied));
    screenshot(QStringLiteral("history"));
}

int main(int argc, char* argv[])
{
    // Logging is installed before QApplication exists.
    installLogging(QStringLiteral("tst_journeys"));
    // As the program starts: widget windows without GL.
    useRasterWidgetWindows();
    QApplication application(argc, argv);
    JourneysTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_journeys.moc"
