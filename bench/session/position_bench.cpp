// The cost of one position report of the playback session into the real reader page (the
// start page as the program loads it, an article of 100, 2,000 and 5,000 sentences open), with
// positions that walk through every sentence in 250 ms steps: most reports only move the
// progress bar, one in sixteen moves the highlight to the next sentence. Each report is timed
// alone and counted by whether it moved the highlight; the reference is evaluating the
// progress-bar snippet alone in the same page. The page is shown and painted between reports,
// as in the program, but painting is not counted.
// Before the walk the article is opened a few times, each time after a one-sentence article,
// timed from handing the sentences to the page: until its layout holds the list with the first
// highlight, until the view has painted it, and until every sentence is in the list; while the
// list fills, the longest the page keeps the event loop in one pass (what a position report or a
// click may have to wait).
//
//   xvfb-run -a build/bin/position_bench [--program]
// Goals: under 1 ms per report at any size; open under 200 ms at 5,000 sentences.
#include "../common/Median.h"
#include "app/Directories.h"
#include "app/LogHandler.h"
#include "app/MainWindow.h"
#include "app/WebStorage.h"
#include "app/WebView.h"
#include "bridge/PlaybackSession.h"
#include "bridge/WebPageFrame.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>
#include <QWebFrame>
#include <QWebView>

#include <chrono>
#include <cstdio>
#include <memory>

namespace {
constexpr int kSentenceMs = 4000;
constexpr int kStepMs = 250;

void settle(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

void printSpread(const char* label, int sentences, std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    std::printf("%6d sentences  %-22s %8.1f / %8.1f / %8.1f  (min/median/max of %zu)\n", sentences, label,
                values.front(), median(values), values.back(), values.size());
}

struct OpenTimes
{
    std::vector<double> laidOut;
    std::vector<double> painted;
    std::vector<double> complete;
    std::vector<double> longestStep;
};

int listedSentences(QWebFrame* frame)
{
    return frame
        ->evaluateJavaScript(QStringLiteral("document.querySelectorAll('#sentences .sentence').length"))
        .toInt();
}

// Sentences of a common length, with a word list like the service's, opened as the page opens an
// article (without a source, so the page asks no player to start). The list is made before the
// clock starts; the layout is brought up to date by reading the pane's height.
bool openArticle(QWebView& view, int sentences, OpenTimes* times)
{
    QWebFrame* frame = view.page()->mainFrame();
    frame->evaluateJavaScript(
        QStringLiteral(
            "window.benchSentences = []; for (var i = 0; i < %1; i++) benchSentences.push({"
            "  start: i * %2, end: (i + 1) * %2,"
            "  es: 'Esta es la frase número ' + i + ' del artículo, con palabras de todos los días.',"
            "  zh: '这是文章的第 ' + i + ' 句，用的是日常词语。', words: [], fillwords: [] });"
            "MiravelaIndex.show('reader');")
            .arg(sentences)
            .arg(kSentenceMs));
    using Clock = std::chrono::steady_clock;
    using Ms = std::chrono::duration<double, std::milli>;
    const auto before = Clock::now();
    frame->evaluateJavaScript(
        QStringLiteral("MiravelaReader.open({ uuid: 'bench', title: 'Bench' }, benchSentences, '', 'online');"
                       "document.getElementById('sentence-pane').scrollHeight;"));
    const auto laidOut = Clock::now();
    view.repaint();
    const auto painted = Clock::now();
    QElapsedTimer patience;
    patience.start();
    double longestStep = 0;
    while (listedSentences(frame) < sentences && patience.elapsed() < 10000) {
        const auto step = Clock::now();
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        longestStep = std::max(longestStep, Ms(Clock::now() - step).count());
    }
    const auto complete = Clock::now();
    if (listedSentences(frame) != sentences) {
        std::fprintf(stderr, "the reader did not show %d sentences\n", sentences);
        return false;
    }
    if (times) {
        times->laidOut.push_back(Ms(laidOut - before).count());
        times->painted.push_back(Ms(painted - before).count());
        times->complete.push_back(Ms(complete - before).count());
        times->longestStep.push_back(longestStep);
    }
    return true;
}

bool measure(QWebView& view, int sentences)
{
    QWebFrame* frame = view.page()->mainFrame();
    OpenTimes opens;
    for (int run = 0; run < 7; ++run) {
        if (!openArticle(view, 1, nullptr) || !openArticle(view, sentences, &opens))
            return false;
        settle(50);
    }
    settle(200);

    WebPageFrame pageFrame(frame);
    PlaybackSession session;
    session.setFrame(&pageFrame);
    QList<int> starts;
    for (int i = 0; i < sentences; ++i)
        starts.append(i * kSentenceMs);
    session.initPlay(QString(), QString(), starts, QString());
    session.durationChanged(std::chrono::milliseconds(qint64(sentences) * kSentenceMs));
    session.setMode(PageState::Mode::Read);

    using Clock = std::chrono::steady_clock;
    std::vector<double> moves;
    std::vector<double> stays;
    std::vector<double> snippets;
    const qint64 end = qint64(sentences) * kSentenceMs;
    int lastSentence = -1;
    int sinceEvents = 0;
    for (qint64 position = 0; position < end; position += kStepMs) {
        const int sentence = int(position / kSentenceMs);
        const auto before = Clock::now();
        session.positionChanged(std::chrono::milliseconds(position));
        const double us = std::chrono::duration<double, std::micro>(Clock::now() - before).count();
        (sentence != lastSentence ? moves : stays).push_back(us);
        lastSentence = sentence;

        const QString snippet = QStringLiteral("media.setPlaying('%1');").arg(position * 100 / end);
        const auto beforeSnippet = Clock::now();
        frame->evaluateJavaScript(snippet);
        snippets.push_back(std::chrono::duration<double, std::micro>(Clock::now() - beforeSnippet).count());
        // The program paints between reports (about 11 a second); here every few reports, so a
        // run of 5,000 sentences stays within a minute.
        if (++sinceEvents == 16) {
            sinceEvents = 0;
            QCoreApplication::processEvents();
        }
    }
    if (frame->evaluateJavaScript(QStringLiteral("MiravelaReader.state.current")).toInt() != sentences - 1) {
        std::fprintf(stderr, "the highlight did not reach the last sentence\n");
        return false;
    }
    printSpread("open: laid out (ms)", sentences, opens.laidOut);
    printSpread("open: painted (ms)", sentences, opens.painted);
    printSpread("open: all listed (ms)", sentences, opens.complete);
    printSpread("open: longest step (ms)", sentences, opens.longestStep);
    printSpread("report, move (us)", sentences, moves);
    printSpread("report, no move (us)", sentences, stays);
    printSpread("snippet alone (us)", sentences, snippets);
    return true;
}
} // namespace

int main(int argc, char* argv[])
{
    QTemporaryDir scratch;
    qputenv("XDG_DATA_HOME", scratch.filePath(QStringLiteral("data")).toUtf8());
    // Nothing answers here: the channel list fails at once and leaves the reader alone.
    qputenv("MIRAVELA_API_HOST", "127.0.0.1:9");
    QApplication application(argc, argv);
    configureWebSettings();

    // --program: the reader inside the program's own window, with its bridge, data page and
    // desktop window, so what a report asks of the native side is counted as well.
    const bool program = application.arguments().contains(QStringLiteral("--program"));
    std::unique_ptr<MainWindow> window;
    std::unique_ptr<QWebView> plainView;
    QWebView* view = nullptr;
    if (program) {
        // Logged as the program logs, into the scratch folder.
        setLogFilePath(scratch.filePath(QStringLiteral("position_bench.log")));
        qInstallMessageHandler(logMessageHandler);
        window = std::make_unique<MainWindow>();
        window->resize(1280, 760);
        window->show();
        view = window->webView();
    } else {
        plainView = std::make_unique<QWebView>();
        plainView->resize(1280, 760);
        plainView->show();
        view = plainView.get();
        QEventLoop loaded;
        QObject::connect(view, &QWebView::loadFinished, &loaded, &QEventLoop::quit);
        view->load(QUrl(localPageUrl(QStringLiteral("/static/index.html?lang=es")), QUrl::TolerantMode));
        loaded.exec();
    }
    QElapsedTimer patience;
    patience.start();
    while (!view->page()
                ->mainFrame()
                ->evaluateJavaScript(QStringLiteral("typeof MiravelaReader === 'object' && "
                                                    "document.readyState === 'complete'"))
                .toBool() &&
           patience.elapsed() < 20000)
        settle(100);
    settle(500);
    if (!view->page()
             ->mainFrame()
             ->evaluateJavaScript(QStringLiteral("typeof MiravelaReader === 'object'"))
             .toBool()) {
        std::fprintf(stderr, "the reader page did not load\n");
        return 1;
    }
    for (const int sentences : {100, 2000, 5000}) {
        if (!measure(*view, sentences))
            return 1;
    }
    return 0;
}
