// The cost of one position report of the playback session into the real reader page (the
// start page as the program loads it, an article of 100, 2,000 and 5,000 sentences open), with
// positions that walk through every sentence in 250 ms steps: most reports only move the
// progress bar, one in sixteen moves the highlight to the next sentence. Each report is timed
// alone and counted by whether it moved the highlight; the reference is evaluating the
// progress-bar snippet alone in the same page. The page is shown and painted between reports,
// as in the program, but painting is not counted.
//
//   xvfb-run -a build/bin/position_bench
// Goal: under 1 ms per report at any size.
#include "../common/Median.h"
#include "app/Directories.h"
#include "app/WebStorage.h"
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
    std::printf("%6d sentences  %-22s %8.1f / %8.1f / %8.1f us  (min/median/max of %zu)\n", sentences, label,
                values.front(), median(values), values.back(), values.size());
}

bool measure(QWebView& view, int sentences)
{
    QWebFrame* frame = view.page()->mainFrame();
    // Sentences of a common length, with a word list like the service's, opened as the page
    // opens an article (without a source, so the page asks no player to start).
    frame->evaluateJavaScript(
        QStringLiteral(
            "(function () { var list = [];"
            "  for (var i = 0; i < %1; i++) list.push({ start: i * %2, end: (i + 1) * %2,"
            "    es: 'Esta es la frase número ' + i + ' del artículo, con palabras de todos los días.',"
            "    zh: '这是文章的第 ' + i + ' 句，用的是日常词语。', words: [], fillwords: [] });"
            "  MiravelaIndex.show('reader');"
            "  MiravelaReader.open({ uuid: 'bench', title: 'Bench' }, list, '', 'online'); })();")
            .arg(sentences)
            .arg(kSentenceMs));
    if (frame->evaluateJavaScript(QStringLiteral("document.querySelectorAll('#sentences .sentence').length"))
            .toInt() != sentences) {
        std::fprintf(stderr, "the reader did not show %d sentences\n", sentences);
        return false;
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
    printSpread("report, highlight move", sentences, moves);
    printSpread("report, no move", sentences, stays);
    printSpread("snippet alone", sentences, snippets);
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

    QWebView view;
    view.resize(1280, 760);
    view.show();
    QEventLoop loaded;
    QObject::connect(&view, &QWebView::loadFinished, &loaded, &QEventLoop::quit);
    view.load(QUrl(localPageUrl(QStringLiteral("/static/index.html?lang=es")), QUrl::TolerantMode));
    loaded.exec();
    settle(500);
    if (!view.page()
             ->mainFrame()
             ->evaluateJavaScript(QStringLiteral("typeof MiravelaReader === 'object'"))
             .toBool()) {
        std::fprintf(stderr, "the reader page did not load\n");
        return 1;
    }
    for (const int sentences : {100, 2000, 5000}) {
        if (!measure(view, sentences))
            return 1;
    }
    return 0;
}
