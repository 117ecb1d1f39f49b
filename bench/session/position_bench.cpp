// The cost of one position report of the playback session (highlight search over 5,000
// sentences plus its snippet into a real page), against evaluating the same snippet alone.
// The search should not matter: the goal is a ratio of at most 1.1.
//
//   xvfb-run -a build/bin/position_bench
#include "bridge/PlaybackSession.h"
#include "bridge/WebPageFrame.h"

#include <QApplication>
#include <QWebFrame>
#include <QWebPage>

#include <benchmark/benchmark.h>

namespace {
constexpr int kSentences = 5000;
constexpr qint64 kDurationSeconds = 5000 * 4;

QWebPage* page()
{
    static QWebPage* page = [] {
        auto created = new QWebPage();
        created->mainFrame()->setHtml(QStringLiteral(
            "<script>var media = {percent: 0, index: 0,"
            " setPlaying: function (p) { this.percent = p; }, highlight: function (i) { this.index = i; }};"
            "</script>"));
        return created;
    }();
    return page;
}

void positionReport(benchmark::State& state)
{
    WebPageFrame frame(page()->mainFrame());
    PlaybackSession session;
    session.setFrame(&frame);
    QList<int> starts;
    for (int i = 0; i < kSentences; ++i)
        starts.append(i * 4000);
    session.initPlay(QString(), QString(), starts, QString());
    session.durationChanged(kDurationSeconds);
    session.setState(QStringLiteral("mode"), QStringLiteral("read"));
    // Near the end, so the linear search walks almost the whole list every time.
    const qint64 position = kDurationSeconds - 10;
    session.positionChanged(position);
    for (auto _ : state)
        session.positionChanged(position);
}

void snippetAlone(benchmark::State& state)
{
    WebPageFrame frame(page()->mainFrame());
    const QString snippet =
        QStringLiteral("media.setPlaying('%1');").arg((kDurationSeconds - 10) * 100 / kDurationSeconds);
    for (auto _ : state)
        benchmark::DoNotOptimize(frame.evaluate(snippet));
}

BENCHMARK(snippetAlone)->MinTime(1.0);
BENCHMARK(positionReport)->MinTime(1.0);
} // namespace

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
