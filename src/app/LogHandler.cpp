#include "app/LogHandler.h"

#include "app/Configuration.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>

namespace {
// Guarded by the start-up order: written once in main() before any thread exists.
QString& logPathStorage()
{
    static QString path;
    return path;
}
} // namespace

void setLogFilePath(const QString& path)
{
    logPathStorage() = path;
    // Without its folder the first run could never log; failing here is harmless.
    QDir().mkpath(QFileInfo(path).absolutePath());
}

QString logFilePath()
{
    return logPathStorage();
}

void installLogging(const QString& applicationName)
{
    setLogFilePath(Configuration::logFilePath(applicationName));
    qInstallMessageHandler(logMessageHandler);
}

QString formatLogLine(QtMsgType type, const QString& message)
{
    switch (type) {
    case QtDebugMsg:
        return QStringLiteral("Debug: %1").arg(message);
    case QtWarningMsg:
        return QStringLiteral("Warning: %1").arg(message);
    case QtCriticalMsg:
        return QStringLiteral("Critical: %1").arg(message);
    case QtFatalMsg:
        return QStringLiteral("Fatal: %1").arg(message);
    default:
        return QString();
    }
}

void logMessageHandler(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    Q_UNUSED(context)
    // Opened per message so that lines from any thread reach the disk at once; a log that
    // cannot be opened loses the message and nothing else.
    QFile file(logPathStorage());
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
        return;
    QTextStream stream(&file);
    stream.setCodec("UTF-8");
    stream << formatLogLine(type, message) << '\n';
    stream.flush();
}
