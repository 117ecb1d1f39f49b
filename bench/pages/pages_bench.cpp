// From start to the channel list, and from opening an article to its first highlight, against
// the sample service on loopback; then the peak memory after playing the article for a while.
//
//   xvfb-run -a build/bin/pages_bench
// Goals: channel list under 1 s, first highlight under 1.5 s after the click, peak RSS under 250 MB.
#include "app/LogHandler.h"
#include "app/MainWindow.h"
#include "app/WebView.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QWebFrame>

#include <cstdio>
#include <functional>

namespace {
bool waitFor(const std::function<bool()>& condition, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

long peakRssKilobytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QRegularExpression peak(QStringLiteral("VmHWM:\\s+(\\d+) kB"));
    return peak.match(QString::fromLatin1(status.readAll())).captured(1).toLong();
}
} // namespace

int main(int argc, char* argv[])
{
    QTemporaryDir scratch;
    qputenv("XDG_DATA_HOME", scratch.filePath(QStringLiteral("data")).toUtf8());
    qputenv("MIRAVELA_LOG_FILE", scratch.filePath(QStringLiteral("log.txt")).toUtf8());
    if (qEnvironmentVariableIsEmpty("MIRAVELA_MPV_OPTIONS"))
        qputenv("MIRAVELA_MPV_OPTIONS", "ao=null");
    installLogging(QStringLiteral("pages_bench"));
    QApplication application(argc, argv);

    const QString bin = QCoreApplication::applicationDirPath();
    QProcess service;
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
        return 1;
    }
    qputenv("MIRAVELA_API_HOST",
            "127.0.0.1:" + listening.match(QString::fromUtf8(output)).captured(1).toUtf8());
    qputenv("MIRAVELA_CA_CERTIFICATES", scratch.filePath(QStringLiteral("state/ca.pem")).toUtf8());

    QElapsedTimer timer;
    timer.start();
    MainWindow window;
    QWebFrame* frame = window.webView()->page()->mainFrame();
    const auto js = [frame](const QString& script) {
        return frame->evaluateJavaScript(script);
    };
    if (!waitFor(
            [&] {
                return js(QStringLiteral("document.querySelectorAll('#channel-grid .card').length")).toInt() >
                       0;
            },
            30000)) {
        std::fprintf(stderr, "no channel list\n");
        return 1;
    }
    const qint64 channelsMs = timer.elapsed();

    js(QStringLiteral("document.querySelector('#channel-grid .card').click();"));
    waitFor(
        [&] {
            return js(QStringLiteral("document.querySelectorAll('#article-list .article-open').length"))
                       .toInt() > 0;
        },
        10000);
    js(QStringLiteral(
        "window.firstHighlight = 0; var original = media.highlight;"
        "media.highlight = function () { if (!firstHighlight) firstHighlight = Date.now();"
        "  return original.apply(media, arguments); };"
        "window.clickedAt = Date.now(); document.querySelector('#article-list .article-open').click();"));
    if (!waitFor([&] { return js(QStringLiteral("firstHighlight > 0")).toBool(); }, 30000)) {
        std::fprintf(stderr, "no highlight\n");
        return 1;
    }
    const qint64 highlightMs = js(QStringLiteral("firstHighlight - clickedAt")).toLongLong();
    waitFor([] { return false; }, 5000);

    std::printf("start to channel list        %5lld ms (goal < 1000)\n", channelsMs);
    std::printf("article click to highlight   %5lld ms (goal < 1500)\n", highlightMs);
    std::printf("peak RSS after playing       %5ld MB (goal < 250)\n", peakRssKilobytes() / 1024);
    service.terminate();
    service.waitForFinished(5000);
    return 0;
}
