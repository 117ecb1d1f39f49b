// The real program under the test's X server, stopped from outside: a termination signal takes
// the same way out as Ctrl+Q (exit status 0, window geometry saved); a kill saves nothing.
#include "app/Settings.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QRect>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>

class TerminationTest : public QObject
{
    Q_OBJECT
private slots:
    void stopFromOutside_data();
    void stopFromOutside();
};

void TerminationTest::stopFromOutside_data()
{
    QTest::addColumn<int>("signalNumber");
    QTest::addColumn<bool>("cleanExit");

    // Signals the program can catch are expected to end it like a normal quit.
    QTest::newRow("SIGTERM") << SIGTERM << true;
    QTest::newRow("SIGINT") << SIGINT << true;
    QTest::newRow("SIGHUP") << SIGHUP << true;
    // SIGKILL cannot be caught, so the exit counts as a crash and nothing is saved.
    QTest::newRow("SIGKILL") << SIGKILL << false;
}

void TerminationTest::stopFromOutside()
{
    QFETCH(int, signalNumber);
    QFETCH(bool, cleanExit);

    QTemporaryDir scratch;
    QVERIFY(scratch.isValid());
    const QString log = scratch.filePath(QStringLiteral("miravela.log"));
    // XDG_DATA_HOME points into the scratch folder below, so each run starts without this file.
    const QString settingsPath =
        scratch.filePath(QStringLiteral("data/miravela/Torvanelle/lumo_es/settings.ini"));

    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_DATA_HOME"), scratch.filePath(QStringLiteral("data")));
    environment.insert(QStringLiteral("MIRAVELA_LOG_FILE"), log);
    // Nothing listens there: the start page loads from disk and its requests fail at once.
    environment.insert(QStringLiteral("MIRAVELA_API_HOST"), QStringLiteral("127.0.0.1:9"));
    program.setProcessEnvironment(environment);
    // Forwarding standard error puts the program's diagnostics into the test output.
    program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // The program is expected next to the test executable.
    program.start(QCoreApplication::applicationDirPath() + QStringLiteral("/miravela"), QStringList());
    QVERIFY2(program.waitForStarted(), qPrintable(program.errorString()));

    const auto logText = [&log] {
        QFile file(log);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    // Signals are sent only once the log shows the start page loaded, so the program is fully
    // running.
    QTRY_VERIFY_WITH_TIMEOUT(logText().contains("Debug: Page loaded: index"), 60000);
    QVERIFY(QFile::exists(settingsPath));
    // No rectangle is stored yet, so one found afterwards was written on the way out.
    QVERIFY(!QSettings(settingsPath, QSettings::IniFormat).contains(SettingsKeys::MainWindowRect));

    // POSIX kill sends the signal straight to the child's process id and returns 0 when it was
    // sent.
    QCOMPARE(::kill(static_cast<pid_t>(program.processId()), signalNumber), 0);
    QVERIFY(program.waitForFinished(30000));

    QSettings settings(settingsPath, QSettings::IniFormat);
    if (cleanExit) {
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);
        const QRect stored = settings.value(SettingsKeys::MainWindowRect).toRect();
        // On failure the program's log becomes the message, showing how far its exit got.
        QVERIFY2(stored.isValid() && !stored.isEmpty(), qPrintable(logText()));
        // The window was never maximized, so the stored flag must be false.
        QCOMPARE(settings.value(SettingsKeys::MainWindowIsMax).toBool(), false);
    } else {
        QCOMPARE(program.exitStatus(), QProcess::CrashExit);
        QVERIFY(!settings.contains(SettingsKeys::MainWindowRect));
    }
}

QTEST_GUILESS_MAIN(TerminationTest)
#include "tst_termination.moc"
