/*
 * Runs the update check end to end against a separate service process rather than canned answers,
 * with the verifier built into the program instead of a test key. startService launches that
 * process and points the program at it. Each test then opens a dialog whose install callback only
 * records the call and waits on the dialog's widgets. One test expects a full download ending in
 * the program's quit; the other expects an offer signed with a foreign key to be refused before
 * any download.
 */
#include "LoopbackServer.h"
#include "MessageBoxAnswerer.h"
#include "ReleaseSigner.h"
#include "ServiceProcess.h"
#include "support/TestEnvironment.h"

#include "net/Installer.h"
#include "net/KoUpdateDialog.h"
#include "net/ReleaseVerifier.h"

#include <QDialogButtonBox>
#include <QFile>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QtTest>

#include <memory>

namespace {

QPushButton* openButton(QWidget* dialog)
{
    return dialog->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"))->button(QDialogButtonBox::Open);
}

QTextBrowser* notes(QWidget* dialog)
{
    return dialog->findChild<QTextBrowser*>(QStringLiteral("updateText"));
}

QByteArray fileContent(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// The update check as the program runs it, with its compiled-in release key, against the sample
// service offering a newer client signed with the key the build made for it.
class UpdateJourneyTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void verifiedUpdateReachesTheInstallStep();
    void offerSignedByAnotherKeyIsRefused();

private:
    bool startService(ServiceProcess& service);

    QWidget m_mainWindow;
    QPointer<KoUpdateDialog> m_dialog;
};

void UpdateJourneyTest::initTestCase()
{
    clearProxyEnvironment();
    m_mainWindow.resize(900, 600);
    m_mainWindow.show();
}

void UpdateJourneyTest::init()
{
    TestEnvironment::clearDataDirectory();
}

// The start error is printed as a warning so that a failed QVERIFY shows the reason. The program
// is pointed at the service only after the process has started.
bool UpdateJourneyTest::startService(ServiceProcess& service)
{
    QString error;
    if (!service.start(&error)) {
        qWarning("%s", qUtf8Printable(error));
        return false;
    }
    service.pointProgramHere();
    return true;
}

void UpdateJourneyTest::verifiedUpdateReachesTheInstallStep()
{
    // The service arguments set the offered version, date and notes; the first line of the notes
    // is checked against the version.
    ServiceProcess service({QStringLiteral("--offer-update"), QStringLiteral("9.9.9"),
                            QStringLiteral("--update-date"), QStringLiteral("2026-01-01"),
                            QStringLiteral("--update-info"), QStringLiteral("修复")});
    QVERIFY(startService(service));
    QStringList installed;
    m_dialog = new KoUpdateDialog(&m_mainWindow, ReleaseVerifier::forThisProgram(),
                                  [&installed](const QString& path) {
                                      installed.append(path);
                                      return true;
                                  });
    m_dialog->show();

    QTRY_VERIFY_WITH_TIMEOUT(openButton(m_dialog)->isVisible(), 20000);
    QCOMPARE(notes(m_dialog)->toPlainText().section(QLatin1Char('\n'), 0, 0),
             QStringLiteral("Miravela 版本号：9.9.9"));
    MessageBoxAnswerer answerer(QMessageBox::Yes);
    openButton(m_dialog)->click();
    // The nested loop returns 0 only when the program's quit ends it; the timer makes it return 1
    // after 30 s.
    QEventLoop loop;
    QTimer::singleShot(30000, &loop, [&loop] { loop.exit(1); });
    const int exitCode = loop.exec();

    // Installed, then the program ends as it does for the installer to replace it.
    QCOMPARE(exitCode, 0);
    QCOMPARE(answerer.texts(), QStringList{QStringLiteral("下载完成，是否安装更新？")});
    QCOMPARE(installed, QStringList{Installer::path()});
    const QByteArray package = fileContent(Installer::path());
    QVERIFY(package.size() >= 256 * 1024);
    // The leading text shows the service generated the installer for the offered 9.9.9, and its
    // size is at least 256 KiB.
    QVERIFY(package.startsWith("Miravela update placeholder 9.9.9\n"));
    QVERIFY(!QFile::exists(Installer::path() + QStringLiteral(".tmp")));
    delete m_dialog;
}

void UpdateJourneyTest::offerSignedByAnotherKeyIsRefused()
{
    // A freshly made key, unknown to the program's built-in verifier; its private half is written
    // to a file for the service to sign with.
    ReleaseSigner stranger;
    QTemporaryDir directory;
    const QString strangerKey = directory.filePath(QStringLiteral("stranger.pem"));
    QFile keyFile(strangerKey);
    QVERIFY(keyFile.open(QIODevice::WriteOnly));
    QVERIFY(keyFile.write(stranger.privateKeyPem()) > 0);
    keyFile.close();
    ServiceProcess service({QStringLiteral("--offer-update"), QStringLiteral("9.9.9"),
                            QStringLiteral("--release-key"), strangerKey});
    QVERIFY(startService(service));
    bool installCalled = false;
    m_dialog = new KoUpdateDialog(&m_mainWindow, ReleaseVerifier::forThisProgram(),
                                  [&installCalled](const QString&) {
                                      installCalled = true;
                                      return true;
                                  });
    m_dialog->show();

    // findChild without a name takes the first stacked widget. Page 1 also carries the refusal
    // text, so reaching it does not mean the offer was accepted.
    QTRY_COMPARE_WITH_TIMEOUT(m_dialog->findChild<QStackedWidget*>()->currentIndex(), 1, 20000);
    QCOMPARE(notes(m_dialog)->toPlainText().section(QLatin1Char('\n'), 0, 0),
             QStringLiteral("无法验证更新，请从官方主页下载。"));
    QVERIFY(openButton(m_dialog)->isHidden());
    QVERIFY(!installCalled);
    // init cleared the data directory, so a missing installer file shows that nothing was
    // downloaded.
    QVERIFY(!QFile::exists(Installer::path()));
    delete m_dialog;
}

QTEST_MAIN(UpdateJourneyTest)
#include "UpdateJourneyTest.moc"
