#include "MediaFixtures.h"

#include <QDataStream>
#include <QFile>
#include <QProcess>

#include <cmath>

namespace MediaFixtures {

QString videoSource(double seconds)
{
    return QStringLiteral("av://lavfi:testsrc=size=640x360:rate=30:duration=%1").arg(seconds);
}

QString toneSource(double seconds)
{
    return QStringLiteral("av://lavfi:sine=frequency=440:duration=%1").arg(seconds);
}

// The output is 8 kHz 16-bit mono PCM, so the byte rate is rate * 2 and the block align is 2. The
// RIFF size counts the 36 header bytes after that field plus the data. Example: 0.5 s gives 4000
// samples, 8000 data bytes and a RIFF size of 8036.
bool writeToneWav(const QString& path, double seconds)
{
    constexpr quint32 rate = 8000;
    const auto samples = static_cast<quint32>(seconds * rate);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QDataStream out(&file);
    out.setByteOrder(QDataStream::LittleEndian);
    const quint32 dataBytes = samples * 2;
    out.writeRawData("RIFF", 4);
    out << quint32(36 + dataBytes);
    out.writeRawData("WAVEfmt ", 8);
    out << quint32(16) << quint16(1) << quint16(1) << rate << quint32(rate * 2) << quint16(2) << quint16(16);
    out.writeRawData("data", 4);
    out << dataBytes;
    for (quint32 i = 0; i < samples; ++i)
        out << qint16(8000 * std::sin(2 * M_PI * 440 * i / rate));
    // QDataStream keeps its first write error, so one status check after all the writes catches a
    // failure at any point.
    return out.status() == QDataStream::Ok;
}

bool writeTestVideo(const QString& path, double seconds)
{
    const QString length = QString::number(seconds);
    QProcess ffmpeg;
    // Needs ffmpeg on the PATH. -y overwrites an existing file, and -shortest ends the output with
    // the shorter of the pattern and tone streams.
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 {QStringLiteral("-loglevel"), QStringLiteral("error"), QStringLiteral("-y"),
                  QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                  QStringLiteral("testsrc=size=320x240:rate=25:duration=") + length, QStringLiteral("-f"),
                  QStringLiteral("lavfi"), QStringLiteral("-i"),
                  QStringLiteral("sine=frequency=440:duration=") + length, QStringLiteral("-c:v"),
                  QStringLiteral("mpeg4"), QStringLiteral("-c:a"), QStringLiteral("aac"),
                  QStringLiteral("-shortest"), path});
    // Waits up to 60 s. A process that fails to start, a timeout, a crash, a non-zero exit or a
    // missing output file all give false.
    return ffmpeg.waitForFinished(60000) && ffmpeg.exitStatus() == QProcess::NormalExit &&
           ffmpeg.exitCode() == 0 && QFile::exists(path);
}

} // namespace MediaFixtures
