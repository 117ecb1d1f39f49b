/*
 * Tests the log handler on a real file: main points the log at a temporary file and logs once
 * before the application object exists, and the other tests call logMessageHandler directly and
 * read the file back. Tests that redirect the log restore the previous path, since later tests
 * compare against the shared file.
 */
#include "app/LogHandler.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {
// Opens logFilePath() afresh on each call, so it follows setLogFilePath; a file that cannot be
// opened reads as an empty string.
QString readLog()
{
    QFile file(logFilePath());
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}
} // namespace

class LoggingTest : public QObject
{
    Q_OBJECT
private slots:
    void messageBeforeApplicationObjectIsLogged();
    void linesFollowTheTemplates_data();
    void linesFollowTheTemplates();
    void appendsWithoutTruncating();
    void unwritablePathLosesMessagesOnly();
};

void LoggingTest::messageBeforeApplicationObjectIsLogged()
{
    // main() below logged this before QCoreApplication existed.
    QVERIFY(readLog().startsWith(QStringLiteral("Debug: before the application object\n")));
}

void LoggingTest::linesFollowTheTemplates_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("line");
    QTest::newRow("debug") << int(QtDebugMsg) << QStringLiteral("Debug: ñandú 学习\n");
    QTest::newRow("warning") << int(QtWarningMsg) << QStringLiteral("Warning: ñandú 学习\n");
    QTest::newRow("critical") << int(QtCriticalMsg) << QStringLiteral("Critical: ñandú 学习\n");
    // Information messages are expected to leave just a newline, with neither prefix nor text.
    QTest::newRow("information") << int(QtInfoMsg) << QStringLiteral("\n");
}

void LoggingTest::linesFollowTheTemplates()
{
    QFETCH(int, type);
    QFETCH(QString, line);
    // Comparing with the earlier contents checks that exactly one line is appended and nothing
    // before it changes.
    const QString before = readLog();
    logMessageHandler(QtMsgType(type), QMessageLogContext(), QStringLiteral("ñandú 学习"));
    QCOMPARE(readLog(), before + line);
}

void LoggingTest::appendsWithoutTruncating()
{
    QTemporaryDir directory;
    const QString previous = logFilePath();
    setLogFilePath(directory.filePath(QStringLiteral("log.txt")));
    // QtTest routes qWarning to its own handler while it runs, so the handler is called directly.
    logMessageHandler(QtWarningMsg, QMessageLogContext(), QStringLiteral("first run"));
    // Setting the same path again acts as a second run; the first line must survive, so the file
    // is opened for appending, not truncated.
    setLogFilePath(directory.filePath(QStringLiteral("log.txt")));
    logMessageHandler(QtWarningMsg, QMessageLogContext(), QStringLiteral("second run"));
    QCOMPARE(readLog(), QStringLiteral("Warning: first run\nWarning: second run\n"));
    setLogFilePath(previous);
}

void LoggingTest::unwritablePathLosesMessagesOnly()
{
    QTemporaryDir directory;
    const QString previous = logFilePath();
    // A directory in place of the file cannot be opened for appending.
    setLogFilePath(directory.path());
    logMessageHandler(QtWarningMsg, QMessageLogContext(), QStringLiteral("goes nowhere"));
    logMessageHandler(QtCriticalMsg, QMessageLogContext(), QStringLiteral("goes nowhere either"));
    setLogFilePath(previous);
    // After the failed writes the handler logs again once a writable path is back.
    logMessageHandler(QtDebugMsg, QMessageLogContext(), QStringLiteral("still logging"));
    QVERIFY(readLog().endsWith(QStringLiteral("Debug: still logging\n")));
}

int main(int argc, char* argv[])
{
    QTemporaryDir logDirectory;
    qputenv("MIRAVELA_LOG_FILE", logDirectory.filePath(QStringLiteral("miravela.log")).toUtf8());
    installLogging(QStringLiteral("tst_logging"));
    qDebug("before the application object");

    QCoreApplication application(argc, argv);
    LoggingTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_logging.moc"
