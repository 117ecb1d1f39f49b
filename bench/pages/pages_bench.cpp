// The program against the sample service on loopback, each run a fresh process with fresh data:
//   - process launch to the channel list, and the first article's click to its audio playing,
//     over several cold starts (min/median/max);
//   - a journey: one program opening articles one after another (the ten of the sample service
//     rotated, each reached by clicks: back, channel, article), timing click to audio playing
//     and reading the resident memory after each.
//
//   xvfb-run -a build/bin/pages_bench [--starts N] [--opens N]   (defaults: 5 starts, 50 opens)
// (`pages_bench --measure-play` is the program playing one article for bench/media_cpu.sh.)
// Goals: channel list under 1 s, audio under 1.5 s after the click, RSS under 250 MB after 100 opens.
#include "../common/Median.h"
#include "../common/ProcessStatus.h"
#include "app/LogHandler.h"
#include "app/MainWindow.h"
#include "app/QuitOnTerminationSignals.h"
#include "app/WebView.h"
#include "app/WidgetSurfaces.h"

#include <QApplication>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>
#include <QWebFrame>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <memory>
#include <unistd.h>

namespace {
// Sleeps in the event loop between looks, so waiting costs no core of its own.
bool waitFor(const std::function<bool()>& condition, int timeoutMs)
{
    if (condition())
        return true;
    QEventLoop loop;
    bool met = false;
    QTimer look;
    look.setInterval(10);
    QObject::connect(&look, &QTimer::timeout, &loop, [&] {
        if (condition()) {
            met = true;
            loop.quit();
        }
    });
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    look.start();
    loop.exec();
    return met;
}

// Milliseconds since this process was launched (the kernel's start time, 10 ms steps).
qint64 msSinceLaunch()
{
    QFile stat(QStringLiteral("/proc/self/stat"));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray text = stat.readAll();
    // Fields after the command name, which may hold spaces, start after its closing parenthesis.
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    const double startSeconds = fields.value(19).toDouble() / double(sysconf(_SC_CLK_TCK));
    timespec now{};
    clock_gettime(CLOCK_BOOTTIME, &now);
    return qint64((double(now.tv_sec) + double(now.tv_nsec) / 1e9 - startSeconds) * 1000.0);
}

void printSpread(const char* label, std::vector<double> values, const char* unit, const char* goal)
{
    if (values.empty()) {
        std::printf("%-34s no measurement\n", label);
        return;
    }
    std::sort(values.begin(), values.end());
    std::printf("%-34s %7.0f / %7.0f / %7.0f %s (min/median/max of %zu%s%s)\n", label, values.front(),
                median(values), values.back(), unit, values.size(), *goal ? "; " : "", goal);
}

// The measured program: built as main() builds it, driven by clicks in its page.
class Journey
{
public:
    Journey() : m_window(std::make_unique<MainWindow>())
    {
        m_frame = m_window->webView()->page()->mainFrame();
    }

    QVariant js(const QString& script) const { return m_frame->evaluateJavaScript(script); }

    bool waitForChannels()
    {
        return waitFor(
            [&] {
                return js(QStringLiteral("document.querySelectorAll('#channel-grid .card').length")).toInt() >
                       0;
            },
            30000);
    }

    int channelCount() const
    {
        return js(QStringLiteral("document.querySelectorAll('#channel-grid .card').length")).toInt();
    }

    bool showChannel(int channel)
    {
        js(QStringLiteral("document.getElementById('articles-back').click();"
                          "document.querySelectorAll('#channel-grid .card')[%1].click();")
               .arg(channel));
        return waitFor([&] { return articleCount() > 0; }, 10000);
    }

    int articleCount() const
    {
        return js(QStringLiteral("document.querySelectorAll('#article-list .article-open').length")).toInt();
    }

    // Click to the first position the player reports for the new article (the first progress
    // report after its media has loaded; the article before may still be reporting): its audio plays.
    qint64 openArticle(int article)
    {
        js(QStringLiteral(
               "if (!window.benchWrapped) { window.benchWrapped = true;"
               "  var loadingEnd = media.loadingEnd, setPlaying = media.setPlaying;"
               "  media.loadingEnd = function () { if (clickedAt) loadedAt = Date.now();"
               "    return loadingEnd.apply(media, arguments); };"
               "  media.setPlaying = function () { if (loadedAt && !playingAt) playingAt = Date.now();"
               "    return setPlaying.apply(media, arguments); }; }"
               "window.playingAt = 0; window.loadedAt = 0; window.clickedAt = Date.now();"
               "document.querySelectorAll('#article-list .article-open')[%1].click();")
               .arg(article));
        if (!waitFor([&] { return js(QStringLiteral("playingAt > 0")).toBool(); }, 30000))
            return -1;
        return js(QStringLiteral("playingAt - clickedAt")).toLongLong();
    }

private:
    std::unique_ptr<MainWindow> m_window;
    QWebFrame* m_frame = nullptr;
};

// One cold start: launch to channels, then the first article to its audio.
int measureStart()
{
    Journey journey;
    if (!journey.waitForChannels()) {
        std::fprintf(stderr, "no channel list\n");
        return 1;
    }
    const qint64 channelsMs = msSinceLaunch();
    if (!journey.showChannel(0)) {
        std::fprintf(stderr, "no article list\n");
        return 1;
    }
    const qint64 playingMs = journey.openArticle(0);
    std::printf("start %lld %lld %ld\n", channelsMs, playingMs, statusKilobytes("VmRSS"));
    return playingMs < 0 ? 1 : 0;
}

int measureJourney(int opens)
{
    Journey journey;
    if (!journey.waitForChannels()) {
        std::fprintf(stderr, "no channel list\n");
        return 1;
    }
    // Let the start page settle so the first figure is the program at rest, not mid-load.
    waitFor([] { return false; }, 2000);
    std::printf("rss-start %ld\n", statusKilobytes("VmRSS"));
    std::fflush(stdout);
    QList<QPair<int, int>> articles;
    for (int channel = 0; channel < journey.channelCount(); ++channel) {
        if (!journey.showChannel(channel))
            return 1;
        for (int article = 0; article < journey.articleCount(); ++article)
            articles.append({channel, article});
    }
    for (int open = 0; open < opens; ++open) {
        const auto [channel, article] = articles.at(open % articles.size());
        journey.js(QStringLiteral("document.getElementById('reader-back').click();"));
        if (!journey.showChannel(channel))
            return 1;
        const qint64 playingMs = journey.openArticle(article);
        // A learner listens a little before moving on.
        waitFor([] { return false; }, 1000);
        std::printf("open %d %lld %ld\n", open + 1, playingMs, statusKilobytes("VmRSS"));
        std::fflush(stdout);
        if (playingMs < 0)
            return 1;
    }
    std::printf("rss-peak %ld\n", statusKilobytes("VmHWM"));
    return 0;
}

// Starts the sample service on a free loopback port; environment gets what the program needs
// to reach it.
bool startService(QProcess& service, const QTemporaryDir& scratch, QProcessEnvironment& environment)
{
    const QString bin = QCoreApplication::applicationDirPath();
    service.start(bin + QStringLiteral("/miravela-service"),
                  {QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--quiet"),
                   QStringLiteral("--content"), bin + QStringLiteral("/service-content"),
                   QStringLiteral("--state"), scratch.filePath(QStringLiteral("state"))});
    QByteArray output;
    const QRegularExpression listening(QStringLiteral("listening on 127\\.0\\.0\\.1:(\\d+)"));
    if (!waitFor(
            [&] {
                output += service.readAllStandardOutput();
                return listening.match(QString::fromUtf8(output)).hasMatch();
            },
            30000)) {
        std::fprintf(stderr, "the sample service did not start\n");
        return false;
    }
    environment.insert(QStringLiteral("MIRAVELA_API_HOST"),
                       QStringLiteral("127.0.0.1:") + listening.match(QString::fromUtf8(output)).captured(1));
    environment.insert(QStringLiteral("MIRAVELA_CA_CERTIFICATES"),
                       scratch.filePath(QStringLiteral("state/ca.pem")));
    if (!environment.contains(QStringLiteral("MIRAVELA_MPV_OPTIONS")))
        environment.insert(QStringLiteral("MIRAVELA_MPV_OPTIONS"), QStringLiteral("ao=null"));
    return true;
}

// The program with its own service, playing the first article until a termination signal:
// bench/media_cpu.sh reads its CPU time once it has said "playing".
int playFirstArticle(int argc, char* argv[])
{
    QTemporaryDir scratch;
    QProcessEnvironment environment;
    environment.insert(QStringLiteral("XDG_DATA_HOME"), scratch.filePath(QStringLiteral("data")));
    environment.insert(QStringLiteral("MIRAVELA_LOG_FILE"), scratch.filePath(QStringLiteral("log.txt")));
    installLogging(QStringLiteral("pages_bench"));
    useRasterWidgetWindows();
    QApplication application(argc, argv);
    const QuitOnTerminationSignals quitOnTermination;
    QProcess service;
    if (!startService(service, scratch, environment))
        return 1;
    for (const QString& name : environment.keys())
        qputenv(name.toUtf8().constData(), environment.value(name).toUtf8());
    int result = 1;
    {
        Journey journey;
        if (journey.waitForChannels() && journey.showChannel(0) && journey.openArticle(0) >= 0) {
            std::printf("playing\n");
            std::fflush(stdout);
            result = application.exec();
        }
    }
    service.terminate();
    service.waitForFinished(5000);
    return result;
}

// What the measured processes printed, one line each.
QStringList runMeasured(const QStringList& arguments, const QProcessEnvironment& environment,
                        const QString& dataDir)
{
    QProcessEnvironment own = environment;
    own.insert(QStringLiteral("XDG_DATA_HOME"), dataDir);
    own.insert(QStringLiteral("MIRAVELA_LOG_FILE"), dataDir + QStringLiteral("/log.txt"));
    QProcess measured;
    measured.setProcessEnvironment(own);
    measured.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QStringList lines;
    QObject::connect(&measured, &QProcess::readyReadStandardOutput, [&] {
        while (measured.canReadLine()) {
            const QString line = QString::fromUtf8(measured.readLine()).trimmed();
            lines.append(line);
            if (line.startsWith(QStringLiteral("open ")))
                std::printf("  %s\n", qPrintable(line));
            std::fflush(stdout);
        }
    });
    measured.start(QCoreApplication::applicationFilePath(), arguments);
    measured.waitForFinished(-1);
    return lines;
}
} // namespace

int main(int argc, char* argv[])
{
    if (argc >= 2 && qstrcmp(argv[1], "--measure-play") == 0)
        return playFirstArticle(argc, argv);
    if (argc >= 2 &&
        (qstrcmp(argv[1], "--measure-start") == 0 || qstrcmp(argv[1], "--measure-journey") == 0)) {
        installLogging(QStringLiteral("pages_bench"));
        useRasterWidgetWindows();
        QApplication application(argc, argv);
        if (qstrcmp(argv[1], "--measure-start") == 0)
            return measureStart();
        return measureJourney(QString::fromLocal8Bit(argv[2]).toInt());
    }

    QCoreApplication application(argc, argv);
    int starts = 5;
    int opens = 50;
    const QStringList arguments = QCoreApplication::arguments();
    for (int i = 1; i + 1 < arguments.size(); ++i) {
        if (arguments.at(i) == QStringLiteral("--starts"))
            starts = arguments.at(i + 1).toInt();
        else if (arguments.at(i) == QStringLiteral("--opens"))
            opens = arguments.at(i + 1).toInt();
    }

    QTemporaryDir scratch;
    QProcess service;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    if (!startService(service, scratch, environment))
        return 1;

    std::vector<double> channels;
    std::vector<double> playing;
    std::vector<double> startRss;
    for (int run = 0; run < starts; ++run) {
        for (const QString& line : runMeasured({QStringLiteral("--measure-start")}, environment,
                                               scratch.filePath(QStringLiteral("start%1").arg(run)))) {
            const QStringList fields = line.split(QLatin1Char(' '));
            if (fields.value(0) == QStringLiteral("start") && fields.size() == 4) {
                channels.push_back(fields.at(1).toDouble());
                if (fields.at(2).toDouble() >= 0)
                    playing.push_back(fields.at(2).toDouble());
                startRss.push_back(fields.at(3).toDouble() / 1024);
            }
        }
    }

    std::vector<double> openMs;
    std::vector<double> openRss;
    double restingRss = 0;
    double peakRss = 0;
    if (opens > 0) {
        std::printf("journey of %d opens (open n, click to audio ms, RSS kB):\n", opens);
        for (const QString& line : runMeasured({QStringLiteral("--measure-journey"), QString::number(opens)},
                                               environment, scratch.filePath(QStringLiteral("journey")))) {
            const QStringList fields = line.split(QLatin1Char(' '));
            if (fields.value(0) == QStringLiteral("open") && fields.size() == 4) {
                openMs.push_back(fields.at(2).toDouble());
                openRss.push_back(fields.at(3).toDouble() / 1024);
            } else if (fields.value(0) == QStringLiteral("rss-start")) {
                restingRss = fields.value(1).toDouble() / 1024;
            } else if (fields.value(0) == QStringLiteral("rss-peak")) {
                peakRss = fields.value(1).toDouble() / 1024;
            }
        }
    }
    service.terminate();
    service.waitForFinished(5000);

    std::printf("\n");
    printSpread("launch to channel list", channels, "ms", "goal < 1000");
    printSpread("first article click to audio", playing, "ms", "goal < 1500");
    printSpread("RSS after the first article", startRss, "MB", "");
    if (!openMs.empty()) {
        printSpread("journey click to audio", openMs, "ms", "goal < 1500");
        std::printf("%-34s %7.0f MB\n", "journey RSS at rest before opening", restingRss);
        for (size_t mark : {size_t(1), size_t(10), size_t(50), size_t(100), size_t(200)}) {
            if (mark <= openRss.size())
                std::printf("%-34s %7.0f MB\n",
                            qPrintable(QStringLiteral("journey RSS after %1 opens").arg(mark)),
                            openRss.at(mark - 1));
        }
        std::printf("%-34s %7.0f MB (goal < 250 after 100 opens)\n", "journey peak RSS", peakRss);
    }
    return channels.size() == size_t(starts) && openMs.size() == size_t(opens) ? 0 : 1;
}
