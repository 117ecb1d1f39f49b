// The local library at a learner's scale: the time from opening it to its list laid out, and the
// memory it takes, with 10, 100 and 1,000 downloaded articles in the data page. Each measurement
// is a fresh program instance (a child of this one) on its own data folder; the records go in
// through the data page's own download steps, so they are stored as the program stores them.
// The list does not open the article files, so none are written.
//
//   xvfb-run -a build/bin/library_scale [--runs 5] [--sizes 10,100,1000]
// Goals at 1,000 articles: list under 300 ms, peak RSS under 300 MB.
#include "app/LogHandler.h"
#include "app/MainWindow.h"
#include "app/WebView.h"
#include "bridge/PageFrames.h"
#include "bridge/WebApi.h"
#include "common/Median.h"
#include "common/ProcessStatus.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QWebFrame>

#include <algorithm>
#include <cstdio>
#include <functional>

namespace {
const QString ArticlesArgument = QStringLiteral("--articles");

// Waits on the event loop, looking again every few milliseconds (no busy loop).
bool waitFor(const std::function<bool()>& condition, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    QEventLoop loop;
    QTimer tick;
    tick.setInterval(2);
    QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
        if (condition() || timer.elapsed() > timeoutMs)
            loop.quit();
    });
    tick.start();
    if (!condition())
        loop.exec();
    return condition();
}

// Sets the peak RSS back to the current one, so the peak measured belongs to the listing alone.
void resetPeakRss()
{
    QFile clearRefs(QStringLiteral("/proc/self/clear_refs"));
    if (clearRefs.open(QIODevice::WriteOnly))
        clearRefs.write("5");
}

// One instance: seed `count` articles, open the local library, print "list_ms rss_before_kb peak_kb".
int measure(int argc, char* argv[], int count)
{
    QTemporaryDir scratch;
    qputenv("XDG_DATA_HOME", scratch.filePath(QStringLiteral("data")).toUtf8());
    qputenv("MIRAVELA_LOG_FILE", scratch.filePath(QStringLiteral("log.txt")).toUtf8());
    qputenv("MIRAVELA_MPV_OPTIONS", "ao=null");
    // No service: the library works offline, and the start page gives up at once.
    qputenv("MIRAVELA_API_HOST", "127.0.0.1:9");
    installLogging(QStringLiteral("library_scale"));
    QApplication application(argc, argv);

    MainWindow window;
    window.resize(1100, 760);
    window.show();
    QWebFrame* frame = window.webView()->page()->mainFrame();
    const auto js = [frame](const QString& script) {
        return frame->evaluateJavaScript(script);
    };
    const auto data = [](const QString& script) {
        PageFrame* dataFrame = PageFrames::dataFrame();
        return dataFrame ? dataFrame->evaluate(script) : QVariant();
    };
    if (!waitFor([&] { return data(QStringLiteral("typeof ListenDb === 'object'")).toBool(); }, 30000) ||
        !waitFor([&] { return js(QStringLiteral("typeof MiravelaIndex === 'object'")).toBool(); }, 30000)) {
        std::fprintf(stderr, "the pages did not load\n");
        return 1;
    }

    // Five channels, and articles the size of real records (titles, summary, links).
    data(QStringLiteral(
             "(function (count) {"
             "  var put = function (record) { return Miravela.encodeBase64Utf8(JSON.stringify(record)); };"
             "  var summary = new Array(12).join('Una frase de resumen con acentos: información, "
             "canción. ');"
             "  for (var c = 0; c < 5; c++) {"
             "    ListenDb.insertChannelData(put({ uuid: 'channel-' + c, title: 'Canal ' + c, title_cn: "
             "'频道 ' + c }));"
             "  }"
             "  for (var i = 0; i < count; i++) {"
             "    var id = 'article-' + ('000' + i).slice(-4) + '-5f0c-4c1e-9a57-3b2d1e0f';"
             "    ListenDb.insertArticleData(put({ uuid: id, channel_uuid: 'channel-' + (i % 5),"
             "      title: 'Artículo número ' + i, title_cn: '第 ' + i + ' 篇文章', summary: summary,"
             "      image_url: 'https://example.org/images/' + id + '.jpg', media_type: 'audio',"
             "      mp3_url: 'https://example.org/media/' + id + '.mp3', duration: 180 + i % 300 }));"
             "    ListenDb.setDownloadState(id);"
             "  }"
             "})(%1);")
             .arg(count));
    if (data(QStringLiteral("ListenDb.articleIds().split(',').length")).toInt() != count) {
        std::fprintf(stderr, "the records were not stored\n");
        return 1;
    }
    waitFor([] { return false; }, 500);

    const long rssBefore = statusKilobytes("VmRSS");
    resetPeakRss();
    QElapsedTimer timer;
    timer.start();
    window.bridge()->gotoLocal(QString(), QString());
    const bool listed = waitFor(
        [&] {
            return frame->url().path().endsWith(QLatin1String("/local/local.html")) &&
                   js(QStringLiteral("document.querySelectorAll('#library .article').length")).toInt() ==
                       count &&
                   js(QStringLiteral("document.getElementById('library').offsetHeight > 0")).toBool();
        },
        120000);
    const qint64 listMs = timer.elapsed();
    if (!listed) {
        std::fprintf(stderr, "the list did not show %d articles\n", count);
        return 1;
    }
    // Whatever the page still does after the list shows belongs to opening it too.
    waitFor([] { return false; }, 1000);
    std::printf("%lld %ld %ld\n", listMs, rssBefore, statusKilobytes("VmHWM"));
    return 0;
}

QString spread(std::vector<double> values, const char* format)
{
    std::sort(values.begin(), values.end());
    return QString::asprintf(format, values.front(), median(values), values.back());
}
} // namespace

int main(int argc, char* argv[])
{
    QStringList arguments;
    for (int index = 1; index < argc; ++index)
        arguments << QString::fromLocal8Bit(argv[index]);
    const auto option = [&](const QString& name, const QString& fallback) {
        const int at = arguments.indexOf(name);
        return at >= 0 && at + 1 < arguments.size() ? arguments.at(at + 1) : fallback;
    };
    if (arguments.contains(ArticlesArgument))
        return measure(argc, argv, option(ArticlesArgument, QStringLiteral("0")).toInt());

    QCoreApplication application(argc, argv);
    const int runs = std::max(1, option(QStringLiteral("--runs"), QStringLiteral("3")).toInt());
    const QStringList sizes = option(QStringLiteral("--sizes"), QStringLiteral("10,100,1000")).split(',');
    std::printf("articles  list ms (min/median/max)   RSS before MB      peak RSS MB (min/median/max)\n");
    for (const QString& size : sizes) {
        std::vector<double> listMs, before, peak;
        for (int run = 0; run < runs; ++run) {
            QProcess child;
            child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            child.start(QCoreApplication::applicationFilePath(), {ArticlesArgument, size});
            child.waitForFinished(600000);
            const QStringList figures =
                QString::fromLatin1(child.readAllStandardOutput()).simplified().split(' ');
            if (child.exitCode() != 0 || figures.size() != 3) {
                std::fprintf(stderr, "run with %s articles failed\n", qPrintable(size));
                return 1;
            }
            listMs.push_back(figures.at(0).toDouble());
            before.push_back(figures.at(1).toDouble() / 1024);
            peak.push_back(figures.at(2).toDouble() / 1024);
        }
        std::printf("%8s  %-24s %-18s %s\n", qPrintable(size), qPrintable(spread(listMs, "%.0f/%.0f/%.0f")),
                    qPrintable(spread(before, "%.0f/%.0f/%.0f")), qPrintable(spread(peak, "%.0f/%.0f/%.0f")));
        std::fflush(stdout);
    }
    return 0;
}
