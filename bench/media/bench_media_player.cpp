// Plays one file through the media engine (controller thread, video widget, render API) from start
// to end and prints what it cost: "cpu=<user+system seconds> wall=<seconds> drops=<display>
// decoder-drops=<decoder>". With --video the widget is shown at 854x480, as the main window would
// show it; without, it stays hidden, as for an audio article. With --playing it prints "playing"
// once playback has started.
#include "media/MpvWidget.h"
#include "media/PlayerValue.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <sys/resource.h>

#include <cstdio>
#include <memory>

namespace {

double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) {
        return double(t.tv_sec) + double(t.tv_usec) / 1e6;
    };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

void quiet(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    if (type != QtDebugMsg || qEnvironmentVariableIsSet("BENCH_VERBOSE"))
        std::fprintf(stderr, "%s\n", qPrintable(message));
}

} // namespace

int main(int argc, char* argv[])
{
    // The program's log handler writes to a file; the terminal would cost more than that.
    qInstallMessageHandler(quiet);
    QApplication application(argc, argv);
    const QStringList arguments = QApplication::arguments();
    if (arguments.size() < 2) {
        std::fprintf(stderr, "usage: bench_media_player <file> [--video] [--playing]\n");
        return 2;
    }
    const bool video = arguments.contains(QStringLiteral("--video"));

    MpvWidget widget(nullptr, QStringLiteral("mpv"));
    widget.setCursorHideDelay(0);
    if (video) {
        widget.resize(854, 480);
        widget.show();
    }

    // The drop counters are observed only while the statistics overlay shows; read them once a
    // second instead, as cheaply as the command-line player's own end-of-file summary.
    int64_t displayDrops = 0;
    int64_t decoderDrops = 0;
    QTimer dropReader;
    QObject::connect(&dropReader, &QTimer::timeout, [&] {
        displayDrops = qMax(displayDrops,
                            PlayerValue::toInt64(widget.readProperty(QStringLiteral("frame-drop-count")), 0));
        decoderDrops =
            qMax(decoderDrops,
                 PlayerValue::toInt64(widget.readProperty(QStringLiteral("decoder-frame-drop-count")), 0));
    });
    dropReader.start(1000);
    int swaps = 0;
    QObject::connect(&widget, &MpvWidget::frameSwapped, [&] { ++swaps; });
    bool started = false;
    // For a caller that measures from the start of playback (bench/media_cpu.sh).
    const bool tellPlaying = arguments.contains(QStringLiteral("--playing"));
    QObject::connect(&widget, &MpvWidget::playbackStarted, [&] {
        started = true;
        if (tellPlaying) {
            std::printf("playing\n");
            std::fflush(stdout);
        }
    });
    QObject::connect(&widget, &MpvWidget::playbackFinished, [&] {
        if (started)
            application.quit();
    });

    QElapsedTimer wall;
    wall.start();
    if (video) {
        // mpv needs the render context, made with the GL context, before a file can carry video:
        // open once the first (logo) frame is on screen.
        auto opener = std::make_shared<QMetaObject::Connection>();
        *opener = QObject::connect(&widget, &MpvWidget::frameSwapped, [&, opener] {
            QObject::disconnect(*opener);
            widget.openMedia(arguments.at(1));
        });
    } else {
        QTimer::singleShot(0, &widget, [&] { widget.openMedia(arguments.at(1)); });
    }
    const int result = application.exec();
    std::printf("cpu=%.3f wall=%.3f drops=%lld decoder-drops=%lld swaps=%d\n", cpuSeconds(),
                wall.elapsed() / 1000.0, static_cast<long long>(displayDrops),
                static_cast<long long>(decoderDrops), swaps);
    return result;
}
