// Downloads one large file from a loopback server with HttpManager::downloadFile and with curl,
// alternating, and reports throughput and the helper's peak memory above its baseline.
//
//   bench_download [megabytes=200] [rounds=3]

#include "LoopbackServer.h"
#include "common/Median.h"

#include "net/HttpManager.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <future>
#include <vector>

namespace {

// Serves the file from a thread of its own, so that neither client shares its loop with it.
class ServerThread : public QThread
{
public:
    // The size is passed to the server built later in run(); a size of 0 serves an empty file.
    explicit ServerThread(qint64 size) : m_size(size) {}

    // Blocks until run() has started the server. Call it once, because a promise hands out its
    // future only once.
    QString url() { return m_url.get_future().get(); }

protected:
    void run() override
    {
        // The server lives on this thread's stack and serves for as long as exec() runs.
        LoopbackServer server;
        CannedResponse file;
        file.generatedSize = m_size;
        // Served in 256 KiB pieces, so no full copy of the file is held in memory.
        file.pieceSize = 256 * 1024;
        server.setResponse("HEAD", "/big.bin", file);
        server.setResponse("GET", "/big.bin", file);
        server.start();
        m_url.set_value(server.url(QStringLiteral("/big.bin")));
        // Runs until quit() from main; the server is destroyed only after that.
        exec();
    }

private:
    qint64 m_size;
    std::promise<QString> m_url;
};

// Returns the first number after the prefix: "VmRSS:\t  12345 kB" becomes "12345 kB" after
// trimming and then 12345. Returns -1 when no line matches.
qint64 statusKilobytes(const char* field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> lines = status.readAll().split('\n');
    for (const QByteArray& line : lines) {
        if (line.startsWith(field))
            return line.mid(int(qstrlen(field))).trimmed().split(' ').first().toLongLong();
    }
    return -1;
}

// Starts a new peak-memory measurement (Linux: "5" resets VmHWM to the current size).
bool resetPeakMemory()
{
    QFile clearRefs(QStringLiteral("/proc/self/clear_refs"));
    // The single byte written must be accepted; otherwise the peak is not reset.
    return clearRefs.open(QIODevice::WriteOnly) && clearRefs.write("5") == 1;
}

double seconds(const QElapsedTimer& timer)
{
    return double(timer.nsecsElapsed()) / 1e9;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication application(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    // A non-numeric argument gives 0; 200 MiB is 209,715,200 bytes.
    const qint64 megabytes = arguments.size() > 1 ? arguments[1].toLongLong() : 200;
    const int rounds = arguments.size() > 2 ? arguments[2].toInt() : 3;
    const qint64 size = megabytes * 1024 * 1024;
    // curl inherits this environment, so without a proxy variable it goes straight to the loopback
    // server.
    for (const char* name : {"http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY"})
        qunsetenv(name);

    ServerThread server(size);
    server.start();
    const QString url = server.url();
    QTemporaryDir directory;
    const QString helperTarget = directory.filePath(QStringLiteral("helper.bin"));
    const QString curlTarget = directory.filePath(QStringLiteral("curl.bin"));
    // Made before the first round, so the manager's construction stays out of the first timing.
    HttpManager::instance();

    std::vector<double> helperRates;
    std::vector<double> curlRates;
    qint64 worstPeakAboveBaseline = 0;
    for (int round = 0; round < rounds; ++round) {
        QFile::remove(helperTarget);
        // Reset before the baseline is read, so peak − baseline covers only this download.
        const bool peakReset = resetPeakMemory();
        const qint64 baseline = statusKilobytes("VmRSS:");
        bool ok = false;
        QEventLoop loop;
        QElapsedTimer timer;
        timer.start();
        HttpManager::instance()->downloadFile(
            url, helperTarget, [](qint64, qint64) {},
            [&](bool done, const QString&) {
                ok = done;
                loop.quit();
            });
        // Returns when the completion callback quits the loop, whether the download succeeded or
        // failed.
        loop.exec();
        const double helperSeconds = seconds(timer);
        const qint64 peak = statusKilobytes("VmHWM:");
        if (!ok || QFileInfo(helperTarget).size() != size) {
            std::fprintf(stderr, "helper download failed\n");
            return 1;
        }
        // Without a reset the peak can come from earlier use, so it is printed but left out of the
        // worst figure.
        if (peakReset)
            worstPeakAboveBaseline = std::max(worstPeakAboveBaseline, peak - baseline);

        QFile::remove(curlTarget);
        QProcess curl;
        timer.restart();
        curl.start(QStringLiteral("curl"), {QStringLiteral("-s"), QStringLiteral("-o"), curlTarget, url});
        // curl gets up to ten minutes, and must exit 0 with a file of the exact size.
        if (!curl.waitForFinished(600000) || curl.exitCode() != 0 || QFileInfo(curlTarget).size() != size) {
            std::fprintf(stderr, "curl download failed: %s\n", qPrintable(curl.errorString()));
            return 1;
        }
        const double curlSeconds = seconds(timer);

        const double mebibytes = double(size) / (1024.0 * 1024.0);
        // Rates are MiB per second: 200 MiB in 0.5 s gives 400.
        helperRates.push_back(mebibytes / helperSeconds);
        curlRates.push_back(mebibytes / curlSeconds);
        std::printf("round %d: downloadFile %.0f MiB/s, curl %.0f MiB/s, peak %lld KiB above baseline%s\n",
                    round + 1, helperRates.back(), curlRates.back(), peak - baseline,
                    peakReset ? "" : " (peak not resettable, figure includes earlier use)");
    }

    // Medians damp a single slow round; a ratio of 0.90 means the helper reached 90% of curl's
    // rate.
    const double helper = median(helperRates);
    const double reference = median(curlRates);
    std::printf("file %lld MiB, %d rounds (medians)\n", megabytes, rounds);
    std::printf("downloadFile: %.0f MiB/s\ncurl:         %.0f MiB/s\nratio:        %.2f (goal >= 0.90)\n",
                helper, reference, helper / reference);
    std::printf("peak memory above baseline: %.1f MiB (goal < 64)\n",
                double(worstPeakAboveBaseline) / 1024.0);

    // Ends the server thread's event loop and joins the thread before the ServerThread is
    // destroyed.
    server.quit();
    server.wait();
    return 0;
}
