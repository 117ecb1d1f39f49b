// Cold start to the start page's first pageLoaded call: miravela against a minimal QtWebKit
// program loading the same page. Runs both alternately and prints the medians and their ratio.
//
//   startup_bench [runs]      (needs a display; run it under xvfb-run)
#include "common/Median.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {
// Milliseconds from launch until the log names the first loaded page, or -1.
double timeToPageLoaded(const QString& program)
{
    QTemporaryDir scratch;
    const QString log = scratch.filePath(QStringLiteral("log.txt"));
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("MIRAVELA_LOG_FILE"), log);
    environment.insert(QStringLiteral("XDG_DATA_HOME"), scratch.filePath(QStringLiteral("data")));
    process.setProcessEnvironment(environment);
    process.setProgram(program);

    QElapsedTimer timer;
    timer.start();
    process.start();
    double elapsed = -1;
    while (timer.elapsed() < 30000) {
        QFile file(log);
        if (file.open(QIODevice::ReadOnly) && file.readAll().contains("Debug: Page loaded: ")) {
            elapsed = timer.nsecsElapsed() / 1e6;
            break;
        }
        QThread::usleep(500);
    }
    process.kill();
    process.waitForFinished();
    return elapsed;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication application(argc, argv);
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 7;
    const QString directory = QCoreApplication::applicationDirPath();
    const QString app = directory + QStringLiteral("/miravela");
    const QString reference = directory + QStringLiteral("/minimal_webkit");

    // One warm-up each, so both find the libraries in the page cache.
    timeToPageLoaded(app);
    timeToPageLoaded(reference);
    std::vector<double> appTimes;
    std::vector<double> referenceTimes;
    for (int i = 0; i < runs; ++i) {
        appTimes.push_back(timeToPageLoaded(app));
        referenceTimes.push_back(timeToPageLoaded(reference));
    }
    if (std::count(appTimes.begin(), appTimes.end(), -1) ||
        std::count(referenceTimes.begin(), referenceTimes.end(), -1)) {
        std::fprintf(stderr, "a run never reached pageLoaded\n");
        return 1;
    }
    const double appMedian = median(appTimes);
    const double referenceMedian = median(referenceTimes);
    std::printf("miravela        median %.1f ms over %d runs\n", appMedian, runs);
    std::printf("minimal QtWebKit median %.1f ms over %d runs\n", referenceMedian, runs);
    std::printf("ratio %.2f (goal: at most 1.30)\n", appMedian / referenceMedian);
    return 0;
}
