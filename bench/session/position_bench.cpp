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

#include <chrono>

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

// Both measured in turns within one loop, so that whatever else the machine does weighs on
// both alike; the ratio is reported as a counter.
void positionReportAgainstSnippet(benchmark::State& state)
{
    WebPageFrame frame(page()->mainFrame());
    PlaybackSession session;
    session.setFrame(&frame);
    QList<int> starts;
    for (int i = 0; i < kSentences; ++i)
        starts.append(i * 4000);
    session.initPlay(QString(), QString(), starts, QString());
    session.durationChanged(std::chrono::seconds(kDurationSeconds));
    session.setMode(PageState::Mode::Read);
    // Near the end, so a search that walked the list would walk almost all of it.
    const qint64 seconds = kDurationSeconds - 10;
    const MediaTime position = std::chrono::seconds(seconds);
    session.positionChanged(position);
    const QString snippet = QStringLiteral("media.setPlaying('%1');").arg(seconds * 100 / kDurationSeconds);

    using Clock = std::chrono::steady_clock;
    Clock::duration reports{};
    Clock::duration snippets{};
    for (auto _ : state) {
        const auto beforeReport = Clock::now();
        session.positionChanged(position);
        const auto afterReport = Clock::now();
        benchmark::DoNotOptimize(frame.evaluate(snippet));
        snippets += Clock::now() - afterReport;
        reports += afterReport - beforeReport;
    }
    const double iterations = double(state.iterations());
    state.counters["report_ns"] = std::chrono::duration<double, std::nano>(reports).count() / iterations;
    state.counters["snippet_ns"] = std::chrono::duration<double, std::nano>(snippets).count() / iterations;
    state.counters["ratio"] = double(reports.count()) / double(snippets.count());
}

BENCHMARK(positionReportAgainstSnippet)->MinTime(2.0);
} // namespace

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
