/*
 * Drives the reader page inside a real MainWindow and checks it the way the native side sees it:
 * scripts run through the main frame, and keys go through the web view widget. One window serves
 * the whole run. QtTest calls init before each case, and init reopens a fixed three-sentence
 * article in read mode. Cases read the DOM, computed styles and the reader's state, and those that
 * resize the window restore the old size. Some page state carries over from case to case, such as
 * the download of article 42, so the order of the cases matters.
 */
#include "app/LogHandler.h"
#include "app/MainWindow.h"
#include "app/WebView.h"
#include "bridge/WebApi.h"
#include "support/TestEnvironment.h"

#include <QApplication>
#include <QSignalSpy>
#include <QWebElement>
#include <QWebFrame>
#include <QtTest>

#include <cstdlib>

// The start page's reader in the real web engine, driven the way the native side drives it.
class PagesTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void highlightMarksTheSentence();
    void longArticleFollowsTheHighlight_data();
    void longArticleFollowsTheHighlight();
    void preferencesApplyLive();
    void dictationMarksDifferences();
    void fillwordSolvedAdvances();
    void downloadsListShowsProgress();
    void videoAreaAnswersItsRectangle();
    void changingLabelsKeepTheirPlace();
    void readerWorksByKeyboard();
    void focusedSliderKeepsItsArrows();
    void letterKeysSwitchModeAndRepeat();
    void fillwordSlowReplayMovesNothing();
    void historyAndRecoveryAreStyled();
    void videoDictationKeepsReadableColumns_data();
    void videoDictationKeepsReadableColumns();
    void dictationPlaceholderShowsWhole_data();
    void dictationPlaceholderShowsWhole();
    void progressMinutesAgree_data();
    void progressMinutesAgree();

private:
    // Scripts run synchronously in the main frame; the last expression's value comes back
    // converted to a QVariant.
    QVariant js(const QString& script) { return m_frame->evaluateJavaScript(script); }
    // Gives an empty string when the focused element has no id.
    QString focused() { return js(QStringLiteral("document.activeElement.id")).toString(); }
    // Clicks go to the widget, so the engine handles them as real key events rather than events
    // made up in script.
    void press(Qt::Key key) { QTest::keyClick(m_window->webView(), key); }
    // Resizes the window and waits until the page is laid out at the new width (give or take a
    // scroll bar).
    bool resizeWindow(const QSize& size)
    {
        // Layout catches up with the resize later, so the wait polls innerWidth until it is within
        // 20 px of the target: a 1000 px window accepts 980 to 1020. It returns false on
        // qWaitFor's timeout, and callers wrap it in QVERIFY.
        m_window->resize(size);
        return QTest::qWaitFor(
            [&] { return std::abs(js(QStringLiteral("window.innerWidth")).toInt() - size.width()) <= 20; });
    }
    // Released in cleanupTestCase while the application is still running.
    std::unique_ptr<MainWindow> m_window;
    // Points into the window's page and is valid only while m_window exists.
    QWebFrame* m_frame = nullptr;
};

void PagesTest::initTestCase()
{
    // The page loads asynchronously, so the window is ready to script only after the wait below.
    m_window = std::make_unique<MainWindow>();
    m_frame = m_window->webView()->page()->mainFrame();
    // Polls until the reader object exists and the document has loaded; a script run earlier would
    // hit undefined objects.
    QTRY_VERIFY(js(QStringLiteral("typeof MiravelaReader === 'object' && document.readyState === 'complete'"))
                    .toBool());
}

void PagesTest::cleanupTestCase()
{
    m_window.reset();
}

// Sentences start at 0, 4200 and 9100 ms in a 12-second article, and only the first has a glossed
// word, mercado. Every case starts from this state.
void PagesTest::init()
{
    // An article opened without media: the reader shows it, nothing plays.
    js(QStringLiteral(
        "MiravelaIndex.show('reader');"
        "MiravelaReader.setMode('read');"
        "MiravelaReader.open({uuid: '42', title: 'El mercado', title_cn: '市场', duration: 12},"
        "  MiravelaText.parseSentences({sentences: ["
        "    {start: 0, es: '¿Dónde está el mercado?', zh: '市场在哪里？',"
        "     words: [{word: 'mercado', level: 'primary', explain: '市场'}]},"
        "    {start: 4200, es: 'Está cerca de la estación.', zh: '在车站附近。'},"
        "    {start: 9100, es: 'Vamos mañana por la mañana.', zh: '我们明天早上去。'}]}), '', 'online');"));
}

void PagesTest::highlightMarksTheSentence()
{
    QCOMPARE(js(QStringLiteral("document.querySelectorAll('#sentences .sentence').length")).toInt(), 3);
    // Arguments are strings, as the native side passes them. The expected 00:06 is 50 percent of
    // the 12-second duration.
    js(QStringLiteral("media.highlight('1'); media.setPlaying('50');"));
    QCOMPARE(js(QStringLiteral("document.querySelector('.sentence.current').dataset.index")).toString(),
             QStringLiteral("1"));
    QCOMPARE(js(QStringLiteral("document.getElementById('elapsed').textContent")).toString(),
             QStringLiteral("00:06"));
    QCOMPARE(js(QStringLiteral("document.getElementById('reader-title').textContent")).toString(),
             QStringLiteral("El mercado"));
}

void PagesTest::longArticleFollowsTheHighlight_data()
{
    // Indices in a 1000-sentence article: near the start, far down, and the very last one.
    QTest::addColumn<int>("moveTo");
    QTest::newRow("among the first sentences") << 40;
    QTest::newRow("beyond the first sentences") << 700;
    QTest::newRow("the last sentence") << 999;
}

// A long article: the highlight moves at once, wherever it goes, and the pane brings the current
// sentence into view; a click anywhere in a sentence plays it.
void PagesTest::longArticleFollowsTheHighlight()
{
    QFETCH(int, moveTo);
    // Each sentence lasts 3000 ms. The highlight is set in the same script as the open, before the
    // list has had any chance to render.
    js(QStringLiteral(
           "(function () { var list = [];"
           "  for (var i = 0; i < 1000; i++) list.push({ start: i * 3000, end: (i + 1) * 3000,"
           "    es: 'Frase número ' + i + ' del artículo.', zh: '第 ' + i + ' 句。' });"
           "  MiravelaReader.open({ uuid: 'long', title: 'Largo', duration: 3000 }, list, '', 'online');"
           "  media.highlight('%1'); })();")
           .arg(moveTo));
    // The reader's state must follow the highlight at once, even while the list is still being
    // built.
    QCOMPARE(js(QStringLiteral("MiravelaReader.state.current")).toInt(), moveTo);
    // Polled, because the list may reach all 1000 items only after the call returns.
    QTRY_COMPARE(js(QStringLiteral("document.querySelectorAll('#sentences .sentence').length")).toInt(),
                 1000);
    QCOMPARE(js(QStringLiteral("document.querySelectorAll('#sentences .current').length")).toInt(), 1);
    QCOMPARE(js(QStringLiteral("document.querySelector('.sentence.current').dataset.index")).toInt(), moveTo);
    // The height check rejects a collapsed pane, in which the position test would mean nothing.
    const QString inView =
        QStringLiteral("var pane = document.getElementById('sentence-pane').getBoundingClientRect();"
                       "var item = document.querySelector('.sentence.current').getBoundingClientRect();"
                       "pane.height > 100 && item.top >= pane.top && item.bottom <= pane.bottom");
    // Scrolling may settle later, so the check is polled.
    QTRY_VERIFY(js(inView).toBool());
    // The click lands on the translation, not the sentence's own text, and still selects sentence
    // 600.
    js(QStringLiteral("document.querySelector('#sentences .sentence[data-index=\"600\"] .zh').click();"));
    QCOMPARE(js(QStringLiteral("MiravelaReader.state.current")).toInt(), 600);
    QCOMPARE(js(QStringLiteral("document.querySelector('.sentence.current').dataset.index")).toInt(), 600);
    QTRY_VERIFY(js(inView).toBool());
    init();
}

void PagesTest::preferencesApplyLive()
{
    // Eight preference strings in order: font, theme, alignment, typeface, word level, gloss,
    // translation and the last value.
    m_window->bridge()->setSet(QStringLiteral("Largest"), QStringLiteral("Night"), QStringLiteral("left"),
                               QStringLiteral("Verdana"), QStringLiteral("primary"),
                               QStringLiteral("explain"), QStringLiteral("off"), QStringLiteral("3"));
    const QString classes = js(QStringLiteral("document.body.className")).toString();
    for (const char* name : {"font-Largest", "theme-Night", "align-left", "translation-off"})
        QVERIFY2(classes.contains(QLatin1String(name)), qPrintable(classes));
    // With word level primary and gloss on, the marked word mercado shows its explanation.
    QCOMPARE(js(QStringLiteral("document.querySelector('.gloss').textContent")).toString(),
             QStringLiteral("市场"));
    QCOMPARE(
        js(QStringLiteral("getComputedStyle(document.querySelector('.sentence .zh')).display")).toString(),
        QStringLiteral("none"));
    // With the defaults restored, no words are marked at all.
    m_window->bridge()->setSet(Preferences::defaults());
    QVERIFY(!js(QStringLiteral("!!document.querySelector('.word')")).toBool());
}

void PagesTest::dictationMarksDifferences()
{
    // The play count shown is the second argument, 2.
    js(QStringLiteral("MiravelaReader.setMode('dictation'); article.setPlayTimes('1', '2');"));
    QVERIFY(!js(QStringLiteral("document.getElementById('dictation').hidden")).toBool());
    QCOMPARE(js(QStringLiteral("document.getElementById('dictation-times').textContent")).toString(),
             QStringLiteral("已播放 2 遍"));
    js(QStringLiteral("document.getElementById('dictation-input').value = 'esta cerca de estación';"
                      "document.getElementById('dictation-check').click();"));
    // The marks follow the words of "Está cerca de la estación.": esta lacks its accent, and la
    // was left out, so it is marked missing.
    QCOMPARE(
        js(QStringLiteral("Array.prototype.map.call(document.querySelectorAll('#dictation-result .check'),"
                          " function (e) { return e.className; }).join(',')"))
            .toString(),
        QStringLiteral("check accent,check ok,check ok,check missing,check ok"));

    // At the narrowest panel the legend of the marks wraps inside it instead of running out sideways.
    const QSize originalSize = m_window->size();
    // 1000 px is the narrowest width at which this panel is shown.
    QVERIFY(resizeWindow(QSize(1000, 700)));
    QVERIFY(!js(QStringLiteral("document.getElementById('check-legend').hidden")).toBool());
    // scrollWidth no larger than clientWidth means nothing overflows sideways; on failure the
    // message prints both.
    QVERIFY2(js(QStringLiteral("(function (p) { return p.scrollWidth <= p.clientWidth; })"
                               "(document.getElementById('dictation'))"))
                 .toBool(),
             qPrintable(js(QStringLiteral("document.getElementById('dictation').scrollWidth + ' > ' +"
                                          " document.getElementById('dictation').clientWidth"))
                            .toString()));
    QVERIFY(resizeWindow(originalSize));
}

void PagesTest::fillwordSolvedAdvances()
{
    // Setting value from script fires no input event, so one is dispatched for the page to react
    // to the typing.
    const auto type = [this](const QString& text) {
        js(QStringLiteral("var gap = document.querySelector('.gap'); gap.value = '%1';"
                          "gap.dispatchEvent(new Event('input'));")
               .arg(text));
    };
    const auto gapHas = [this](const char* name) {
        return js(QStringLiteral("document.querySelector('.gap').classList.contains('%1')")
                      .arg(QLatin1String(name)))
            .toBool();
    };
    const QString lastSentence =
        QStringLiteral("document.querySelector('.sentence[data-index=\"2\"] .es').textContent");
    // In fillword mode only the first mañana of the sentence becomes the gap; the second stays in
    // the text.
    js(QStringLiteral("MiravelaReader.setMode('fillword');"));
    // The word to find is not there to read before its gap opens.
    QCOMPARE(js(lastSentence).toString(), QStringLiteral("Vamos ____ por la mañana."));

    // The gap opens on the current sentence, which the highlight has just made sentence 2.
    js(QStringLiteral("media.highlight('2'); media.setFillwordState(true);"));
    QCOMPARE(js(QStringLiteral("document.querySelectorAll('.sentence.current .gap').length")).toInt(), 1);
    QCOMPARE(js(QStringLiteral("document.querySelector('.gap').dataset.answer")).toString(),
             QStringLiteral("mañana"));

    // The desktop window, opened while the gap is open, does not give the word away.
    QSignalSpy desktopText(m_window->bridge(), &WebApi::sentenceTextChanged);
    js(QStringLiteral("media.desktopControl(); media.desktopControl();"));
    QVERIFY(!desktopText.isEmpty());
    // Every text sent must hide the word; at least one text must have been sent.
    for (const QList<QVariant>& text : desktopText)
        QVERIFY2(!text.value(0).toString().contains(QStringLiteral("Vamos mañana")),
                 qPrintable(text.value(0).toString()));

    const QString gapColour =
        QStringLiteral("getComputedStyle(document.querySelector('.gap')).borderBottomColor");
    // The colour of the open gap is kept for the comparison after the wrong answer.
    const QString openGapColour = js(gapColour).toString();
    // Nearly right while typing; Enter marks a wrong word as wrong, in sight.
    type(QStringLiteral("manana"));
    QVERIFY(gapHas("nearly"));
    type(QStringLiteral("ayer"));
    // A wrong word is not marked while typing; only Enter marks it.
    QVERIFY(!gapHas("wrong"));
    QTest::keyClick(m_window->webView(), Qt::Key_Return);
    QVERIFY(gapHas("wrong"));
    QVERIFY(js(gapColour).toString() != openGapColour);

    // A hint gives the first letter, the next one the answer.
    js(QStringLiteral("document.querySelector('.gap-hint').click();"));
    QCOMPARE(js(QStringLiteral("document.querySelector('.gap').placeholder")).toString(),
             QStringLiteral("m…"));
    QCOMPARE(js(QStringLiteral("document.querySelector('.gap-hint').textContent")).toString(),
             QStringLiteral("显示答案"));

    // What is typed survives ▶, the stop that follows, and a preference change.
    type(QStringLiteral("Maña"));
    js(QStringLiteral(
        "document.getElementById('play-button').click(); media.pause(); media.setFillwordState(true);"));
    m_window->bridge()->setSet(Preferences::defaults());
    QCOMPARE(js(QStringLiteral("document.querySelector('.gap').value")).toString(), QStringLiteral("Maña"));

    // The right word shows its success, then the gap closes and the article is finished.
    type(QStringLiteral("Mañana"));
    QVERIFY(gapHas("right"));
    // Solved shows while the gap is still there; the gap is removed later, hence the polling.
    QVERIFY(js(QStringLiteral("!!document.querySelector('.sentence.solved .gap')")).toBool());
    QTRY_VERIFY(!js(QStringLiteral("!!document.querySelector('.gap')")).toBool());
    QCOMPARE(js(lastSentence).toString(), QStringLiteral("Vamos mañana por la mañana."));
    // Sentence 2 is the last one, so solving its gap finishes the article.
    QCOMPARE(js(QStringLiteral("document.getElementById('article-finished').textContent")).toString(),
             QStringLiteral("本篇完成"));
}

void PagesTest::downloadsListShowsProgress()
{
    // The page takes the record as base64-encoded JSON.
    const QString record = QString::fromLatin1(
        QByteArray(R"({"uuid":"42","title":"El mercado","thumbnail_url":""})").toBase64());
    js(QStringLiteral("downloadData.appendData('articleData', '%1', 'downloading');"
                      "downloadData.downloadProgress('2000', '2000', 'archive', '42');"
                      "downloadData.downloadProgress('50', '100', 'mp3', '42');"
                      "MiravelaIndex.show('downloads');")
           .arg(record));
    // The whole agrees with the bars beside it, whatever the sizes of the parts.
    QCOMPARE(js(QStringLiteral("Array.prototype.map.call(document.querySelectorAll('.download progress'),"
                               " function (p) { return p.value; }).join(',')"))
                 .toString(),
             QStringLiteral("100,50,0"));
    QCOMPARE(js(QStringLiteral("document.querySelector('.download .status').textContent")).toString(),
             QStringLiteral("下载中 50%"));
    // Finishing the download replaces the percentage with the finished label.
    js(QStringLiteral("downloadData.downloadFinished('42');"));
    QCOMPARE(js(QStringLiteral("document.querySelector('.download .status').textContent")).toString(),
             QStringLiteral("已下载"));
    js(QStringLiteral("MiravelaIndex.show('reader');"));
}

void PagesTest::videoAreaAnswersItsRectangle()
{
    // The call gives an empty string while no video is open.
    QCOMPARE(js(QStringLiteral("media.showVideoFrame()")).toString(), QString());
    js(QStringLiteral(
        "MiravelaReader.open({uuid: '7', title: 'Vídeo', media_type: 'mp4'}, [], '', 'online');"));
    // The answer is "left,top,width,height", rounded to whole pixels.
    const QStringList parts = js(QStringLiteral("media.showVideoFrame()")).toString().split(QLatin1Char(','));
    QCOMPARE(parts.size(), 4);
    // The rectangle of the reserved area itself, wherever the window size puts it.
    QCOMPARE(parts.join(QLatin1Char(',')),
             js(QStringLiteral("var box = document.getElementById('video-area').getBoundingClientRect();"
                               "[box.left, box.top, box.width, box.height].map(Math.round).join(',')"))
                 .toString());
    QVERIFY(parts[2].toInt() > 100);
    QVERIFY(parts[3].toInt() > 100);
    // Only a video offers full screen.
    const QString fullScreenShown =
        QStringLiteral("getComputedStyle(document.getElementById('fullscreen-button')).display !== 'none'");
    QVERIFY(js(fullScreenShown).toBool());
    // Hiding the frame empties the answer again.
    js(QStringLiteral("media.hideVideoFrame();"));
    QCOMPARE(js(QStringLiteral("media.showVideoFrame()")).toString(), QString());
    // init reopens the article without media, and the full-screen button must hide again.
    init();
    QVERIFY(!js(fullScreenShown).toBool());
}

void PagesTest::changingLabelsKeepTheirPlace()
{
    // Cycling the translation and repeat buttons changes their labels but moves nothing.
    const QString places =
        QStringLiteral("['translation-button', 'repeat-button', 'mode-read', 'mode-dictation', "
                       "'mode-fillword', 'desktop-button']"
                       ".map(function (id) { var box = document.getElementById(id).getBoundingClientRect();"
                       "  return [id, box.left, box.width].join(' '); }).join(', ')");
    const QString before = js(places).toString();
    QStringList labels;
    // Both controls cycle on each press; positions are checked after every press, and the
    // translation labels are collected in order.
    for (int press = 0; press < 3; ++press) {
        js(QStringLiteral("media.translateControl(); media.repeatControl();"));
        labels << js(QStringLiteral("document.getElementById('translation-button').textContent")).toString();
        QCOMPARE(js(places).toString(), before);
    }
    QCOMPARE(labels, (QStringList{QStringLiteral("译文：点击显示"), QStringLiteral("译文：关闭"),
                                  QStringLiteral("译文：显示")}));
}

void PagesTest::readerWorksByKeyboard()
{
    const QSize originalSize = m_window->size();
    // A narrow window, so the reader folds some of its options into the more menu.
    QVERIFY(resizeWindow(QSize(760, 480)));
    // The page draws focus only while its window is the active one.
    QApplication::setActiveWindow(m_window.get());
    m_window->webView()->setFocus();
    QTRY_VERIFY(m_window->webView()->hasFocus());

    // Tab reaches every control of the reader, each showing where the focus is; the options
    // folded into "更多" wait until it opens.
    js(QStringLiteral("document.getElementById('reader-back').focus();"));
    QStringList reached;
    // Thirty Tabs are recorded. Elements without an id are recorded by class, so the current
    // sentence appears as "sentence current". Every stop must show an outline.
    for (int step = 0; step < 30; ++step) {
        press(Qt::Key_Tab);
        const QString name =
            js(QStringLiteral("document.activeElement.id || document.activeElement.className")).toString();
        reached << name;
        QVERIFY2(js(QStringLiteral("getComputedStyle(document.activeElement).outlineStyle")).toString() !=
                     QLatin1String("none"),
                 qPrintable(name + QStringLiteral(" shows no focus")));
    }
    // (The download button is disabled here: an earlier case downloaded this article.)
    for (const char* name :
         {"print-button", "sentence current", "previous-button", "play-button", "next-button", "progress",
          "volume", "mode-read", "mode-dictation", "mode-fillword", "more-button"})
        QVERIFY2(reached.contains(QLatin1String(name)), qPrintable(reached.join(QLatin1Char(','))));
    // The repeat button is folded into the closed menu, so Tab must skip it.
    QVERIFY2(!reached.contains(QStringLiteral("repeat-button")), qPrintable(reached.join(QLatin1Char(','))));

    // "更多" opens with Enter onto its first option and closes with Escape.
    js(QStringLiteral("document.getElementById('more-button').focus();"));
    // Enter opens the menu and moves focus to its first option; the next Enter presses it and sets
    // repeat to repeated.
    press(Qt::Key_Return);
    QVERIFY(
        js(QStringLiteral("document.querySelector('.player').classList.contains('options-open')")).toBool());
    QCOMPARE(focused(), QStringLiteral("repeat-button"));
    press(Qt::Key_Return);
    QCOMPARE(js(QStringLiteral("MiravelaReader.state.repeat")).toString(), QStringLiteral("repeated"));
    // Escape closes the menu and gives focus back to its button.
    press(Qt::Key_Escape);
    QVERIFY(
        !js(QStringLiteral("document.querySelector('.player').classList.contains('options-open')")).toBool());
    QCOMPARE(focused(), QStringLiteral("more-button"));
    // Tabbing past the last option closes the menu as well.
    press(Qt::Key_Return);
    // Three Tabs leave the last option, and the menu closes after a moment, hence the polling.
    for (int step = 0; step < 3; ++step)
        press(Qt::Key_Tab);
    QTRY_VERIFY(
        !js(QStringLiteral("document.querySelector('.player').classList.contains('options-open')")).toBool());
    // Sets repeat back so later cases start from a known value.
    js(QStringLiteral("MiravelaReader.setRepeat('repeat');"));

    // Space belongs to play and pause: it does not press the focused button as well.
    js(QStringLiteral("document.getElementById('mode-dictation').focus();"));
    // With a mode button focused, Space must leave the mode at read.
    press(Qt::Key_Space);
    QCOMPARE(js(QStringLiteral("MiravelaReader.state.mode")).toString(), QStringLiteral("read"));

    // In the sentence list Down moves the focus and Enter plays the focused sentence.
    js(QStringLiteral("document.querySelector('.sentence.current').focus();"));
    // Down moves focus from the current sentence, index 0, to index 1, and Enter makes that
    // sentence current.
    press(Qt::Key_Down);
    QCOMPARE(js(QStringLiteral("document.activeElement.dataset.index")).toString(), QStringLiteral("1"));
    press(Qt::Key_Return);
    QCOMPARE(js(QStringLiteral("MiravelaReader.state.current")).toInt(), 1);
    // The expectation is that the current sentence carries tabIndex 0.
    QCOMPARE(js(QStringLiteral("document.querySelector('.sentence.current').tabIndex")).toInt(), 0);

    QVERIFY(resizeWindow(originalSize));
}

void PagesTest::focusedSliderKeepsItsArrows()
{
    QApplication::setActiveWindow(m_window.get());
    m_window->webView()->setFocus();
    QTRY_VERIFY(m_window->webView()->hasFocus());
    // A focused slider moves by the arrows; the sentence stays where it is.
    for (const char* slider : {"progress", "volume"}) {
        js(QStringLiteral(
               "media.highlight('1'); var s = document.getElementById('%1'); s.value = 50; s.focus();")
               .arg(QLatin1String(slider)));
        QCOMPARE(focused(), QLatin1String(slider));
        press(Qt::Key_Right);
        press(Qt::Key_Right);
        press(Qt::Key_Left);
        QCOMPARE(js(QStringLiteral("MiravelaReader.state.current")).toInt(), 1);
        QCOMPARE(js(QStringLiteral("Number(document.getElementById('%1').value)").arg(QLatin1String(slider)))
                     .toInt(),
                 51);
    }
}

void PagesTest::letterKeysSwitchModeAndRepeat()
{
    // The web engine leaves the key name of letters unset; the page goes by the key code then.
    QApplication::setActiveWindow(m_window.get());
    m_window->webView()->setFocus();
    QTRY_VERIFY(m_window->webView()->hasFocus());
    // Blurring leaves no control to take the letter key, so it reaches the page's shortcuts.
    js(QStringLiteral("document.activeElement.blur(); MiravelaReader.setRepeat('order');"));
    // M steps the mode onward from read, first to dictation and then to fillword.
    press(Qt::Key_M);
    QCOMPARE(js(QStringLiteral("MiravelaReader.state.mode")).toString(), QStringLiteral("dictation"));
    press(Qt::Key_M);
    QCOMPARE(js(QStringLiteral("MiravelaReader.state.mode")).toString(), QStringLiteral("fillword"));
    js(QStringLiteral("MiravelaReader.setMode('read'); document.activeElement.blur();"));
    // R must move repeat away from order; the value it moves to is not checked.
    press(Qt::Key_R);
    QVERIFY(js(QStringLiteral("MiravelaReader.state.repeat")).toString() != QStringLiteral("order"));
}

void PagesTest::fillwordSlowReplayMovesNothing()
{
    // Entries hold id, left and top, so any move of a control changes the string.
    const QString places = QStringLiteral("['mode-read', 'mode-dictation', 'mode-fillword', 'more-button', "
                                          "'repeat-button', 'translation-button',"
                                          " 'desktop-button'].map(function (id) { var box = "
                                          "document.getElementById(id).getBoundingClientRect();"
                                          "  return [id, box.left, box.top].join(' '); }).join(', ')");
    const QSize originalSize = m_window->size();
    // Wide, the options in a row on the right; narrower, the timeline above; narrow, folded into "更多".
    for (const int width : {1300, 1000, 760}) {
        QVERIFY(resizeWindow(QSize(width, 700)));
        js(QStringLiteral("MiravelaReader.setMode('read');"));
        const QString before = js(places).toString();
        js(QStringLiteral("MiravelaReader.setMode('fillword');"));
        QVERIFY(js(QStringLiteral("document.getElementById('slow-replay-button').offsetWidth > 0")).toBool());
        QCOMPARE(js(places).toString(), before);
    }
    js(QStringLiteral("MiravelaReader.setMode('read');"));
    QVERIFY(resizeWindow(originalSize));
}

void PagesTest::historyAndRecoveryAreStyled()
{
    // The history's headings and entries match the rest of the page, not the engine's defaults.
    js(QStringLiteral(
        "MiravelaDownloads.store.studied = MiravelaDownloads.store.studied || [];"
        "MiravelaDownloads.store.studied.push({uuid: '42', title: 'El mercado', title_cn: '市场',"
        "  mode: 'read', reached: 1, time: Date.now()});"
        "MiravelaIndex.show('history');"));
    // Gives "missing" when nothing matches the selector, so a missing element fails with a
    // readable value.
    const auto style = [this](const QString& selector, const QString& property) {
        return js(QStringLiteral("(function () { var e = document.querySelector('%1');"
                                 " return e ? getComputedStyle(e)['%2'] : 'missing'; })()")
                      .arg(selector, property))
            .toString();
    };
    QCOMPARE(style(QStringLiteral(".article.studied .article-body h4"), QStringLiteral("fontSize")),
             QStringLiteral("16px"));
    QCOMPARE(style(QStringLiteral(".article.studied .article-body h4"), QStringLiteral("marginTop")),
             QStringLiteral("0px"));
    QCOMPARE(style(QStringLiteral(".history-section h2"), QStringLiteral("fontSize")),
             QStringLiteral("17px"));
    QCOMPARE(style(QStringLiteral(".history-day h3"), QStringLiteral("fontSize")), QStringLiteral("14px"));

    // The recovery offer floats over the view instead of taking a column of the row beside it.
    const int viewWidth = js(QStringLiteral("document.getElementById('view-history').offsetWidth")).toInt();
    // The page takes the offer as base64-encoded JSON with one recoverable article.
    const QByteArray offer = QByteArrayLiteral(
        R"({"recoverable":[{"uuid":"7","title":"La playa","title_cn":"海滩"}],"unreadable":[]})");
    js(QStringLiteral("MiravelaRecovery.offer('%1');").arg(QString::fromLatin1(offer.toBase64())));
    QVERIFY(js(QStringLiteral("!!document.getElementById('recovery')")).toBool());
    QCOMPARE(style(QStringLiteral("#recovery"), QStringLiteral("position")), QStringLiteral("fixed"));
    QCOMPARE(js(QStringLiteral("document.getElementById('view-history').offsetWidth")).toInt(), viewWidth);
    // The list in the offer must use the same colour as the page's .meta text.
    QCOMPARE(style(QStringLiteral("#recovery ul"), QStringLiteral("color")),
             style(QStringLiteral(".meta"), QStringLiteral("color")));
    js(QStringLiteral("document.getElementById('recovery-close').click();"));

    // A library row deleted in this visit lines up with the rows that can still be opened.
    js(QStringLiteral("var gone = document.createElement('li'); gone.className = 'article deleted';"
                      "gone.innerHTML = '<div class=\"article-body\"><h3>La playa</h3><p>已删除</p></div>';"
                      "document.getElementById('history-list').appendChild(gone);"));
    // Its body padding must match the opening area of an openable row, on the left and at the top.
    QCOMPARE(style(QStringLiteral(".article.deleted .article-body"), QStringLiteral("paddingLeft")),
             style(QStringLiteral(".article.studied .article-open"), QStringLiteral("paddingLeft")));
    QCOMPARE(style(QStringLiteral(".article.deleted .article-body"), QStringLiteral("paddingTop")),
             style(QStringLiteral(".article.studied .article-open"), QStringLiteral("paddingTop")));
    js(QStringLiteral("MiravelaIndex.show('reader');"));
    // After the switch back to the reader, no recovery offer may remain.
    QVERIFY(!js(QStringLiteral("!!document.getElementById('recovery')")).toBool());
}

int main(int argc, char* argv[])
{
    // Logging is installed before the application exists.
    installLogging(QStringLiteral("tst_pages"));
    // A widget application is needed for the window and the web view.
    QApplication application(argc, argv);
    PagesTest test;
    // QtTest runs the private slots in the order they are declared, and the cases rely on that
    // order for shared page state.
    return QTest::qExec(&test, argc, argv);
}

void PagesTest::videoDictationKeepsReadableColumns_data()
{
    // Four window sizes, from the default window down to a narrow one.
    QTest::addColumn<QSize>("size");
    QTest::newRow("default window") << QSize(920, 675);
    QTest::newRow("wide and low") << QSize(1180, 700);
    QTest::newRow("wide screen") << QSize(1366, 760);
    QTest::newRow("narrow") << QSize(760, 480);
}

// A video in dictation leaves the sentences and the answer field each a readable width.
void PagesTest::videoDictationKeepsReadableColumns()
{
    QFETCH(QSize, size);
    const QSize originalSize = m_window->size();
    QVERIFY(resizeWindow(size));
    // One long sentence in a video article, so the video, the sentences and the answer field all
    // compete for space.
    js(QStringLiteral(
        "MiravelaReader.open({uuid: '7', title: 'Vídeo', media_type: 'mp4'},"
        "  MiravelaText.parseSentences({sentences: [{start: 0, es: 'Hoy vamos a preparar una "
        "tortilla de patatas, un plato muy típico de España.', zh: '今天做土豆饼。'}]}), '', 'online');"
        "MiravelaReader.setMode('dictation');"));
    const auto width = [this](const char* id) {
        return js(QStringLiteral("document.getElementById('%1').getBoundingClientRect().width")
                      .arg(QLatin1String(id)))
            .toInt();
    };
    // The lower limits are 300 px for the sentence pane and 250 px for the answer field, each
    // printed on failure.
    QVERIFY2(width("sentence-pane") >= 300, qPrintable(QString::number(width("sentence-pane"))));
    QVERIFY2(width("dictation-input") >= 250, qPrintable(QString::number(width("dictation-input"))));
    // Above the sentences, the panel still leaves a few lines of them in sight.
    const int paneHeight =
        js(QStringLiteral("document.getElementById('sentence-pane').getBoundingClientRect().height")).toInt();
    // The pane must keep at least 60 px of height below the panel.
    QVERIFY2(paneHeight >= 60, qPrintable(QString::number(paneHeight)));
    js(QStringLiteral("MiravelaReader.setMode('read');"));
    QVERIFY(resizeWindow(originalSize));
    init();
}

void PagesTest::dictationPlaceholderShowsWhole_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<bool>("video");
    QTest::newRow("default window") << QSize(920, 675) << false;
    QTest::newRow("default window, video") << QSize(920, 675) << true;
    QTest::newRow("wide") << QSize(1366, 760) << false;
    QTest::newRow("narrow") << QSize(760, 480) << false;
}

// The empty answer field shows its whole prompt, with no scroll bar of its own.
void PagesTest::dictationPlaceholderShowsWhole()
{
    QFETCH(QSize, size);
    QFETCH(bool, video);
    const QSize originalSize = m_window->size();
    QVERIFY(resizeWindow(size));
    // Only one row opens a video, and only at the default size.
    if (video)
        js(QStringLiteral(
            "MiravelaReader.open({uuid: '7', title: 'Vídeo', media_type: 'mp4'},"
            "  MiravelaText.parseSentences({sentences: [{start: 0, es: 'Hola.', zh: '你好。'}]}),"
            "  '', 'online');"));
    // The field is emptied so that the placeholder shows.
    js(QStringLiteral(
        "MiravelaReader.setMode('dictation'); document.getElementById('dictation-input').value = '';"));
    const QVariantList box =
        js(QStringLiteral("(function () { var input = document.getElementById('dictation-input');"
                          "  return [input.scrollHeight, input.clientHeight]; })()"))
            .toList();
    QCOMPARE(box.size(), 2);
    // A scrollHeight no larger than clientHeight means the prompt fits without a scroll bar of its
    // own.
    QVERIFY2(box[0].toInt() <= box[1].toInt(),
             qPrintable(QStringLiteral("%1 > %2").arg(box[0].toInt()).arg(box[1].toInt())));
    js(QStringLiteral("MiravelaReader.setMode('read');"));
    QVERIFY(resizeWindow(originalSize));
    init();
}

void PagesTest::progressMinutesAgree_data()
{
    // Minutes per day as a JavaScript array literal, last entry today. The expected month value is
    // their sum, formatted like the day's: 0.1 + 0.2 + 1.4 is 1.7000000000000002 in floating point
    // and must show as 1.7, and [12, 0, 30] gives 30 and 42.
    QTest::addColumn<QString>("minutesPerDay");
    QTest::addColumn<QString>("today");
    QTest::addColumn<QString>("month");
    QTest::newRow("only today") << QStringLiteral("[3.2]") << QStringLiteral("3.2") << QStringLiteral("3.2");
    QTest::newRow("tenths that add up unevenly")
        << QStringLiteral("[0.1, 0.2, 1.4]") << QStringLiteral("1.4") << QStringLiteral("1.7");
    QTest::newRow("whole minutes") << QStringLiteral("[12, 0, 30]") << QStringLiteral("30")
                                   << QStringLiteral("42");
    QTest::newRow("nothing yet") << QStringLiteral("[]") << QStringLiteral("0") << QStringLiteral("0");
}

// The day's minutes and the month's are given alike, so the month never shows less than the day.
void PagesTest::progressMinutesAgree()
{
    QFETCH(QString, minutesPerDay);
    QFETCH(QString, today);
    QFETCH(QString, month);
    // Progress is replaced with the given days only for this render, and the finally restores it
    // even if rendering throws. The page is drawn into a detached element, and the day's and
    // month's figures are read back from it.
    const QVariant shown = js(
        QStringLiteral("(function () { var record = MiravelaLearning.record, original = record.progress;"
                       "  record.progress = function () { return { streak: 1, days: %1.map(function (m, i) {"
                       "    return { day: '2026-12-' + (10 + i), minutes: m, passed: 0 }; }) }; };"
                       "  var box = document.createElement('div');"
                       "  try { MiravelaProgress.render(box); } finally { record.progress = original; }"
                       "  return [box.querySelector('#progress-today b').textContent,"
                       "          box.querySelector('#progress-minutes b').textContent]; })()")
            .arg(minutesPerDay));
    QCOMPARE(shown.toStringList(), (QStringList{today, month}));
}

#include "tst_pages.moc"
