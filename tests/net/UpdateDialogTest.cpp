#include "LoopbackServer.h"
#include "MessageBoxAnswerer.h"
#include "TestAuthority.h"
#include "support/TestEnvironment.h"

#include "net/Installer.h"
#include "net/KoUpdateDialog.h"

#include <QDialogButtonBox>
#include <QFile>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QSslSocket>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QtTest>

namespace {

const QByteArray kCheckVersion = "/api/v2/appsupport/CheckVersion";
const QString kLatestVersionText = QStringLiteral("您使用的是最新版本，无需更新。");

template <typename T> T* part(QWidget* dialog, const char* name)
{
    return dialog->findChild<T*>(QString::fromLatin1(name));
}

QPushButton* openButton(QWidget* dialog)
{
    return part<QDialogButtonBox>(dialog, "buttonBox")->button(QDialogButtonBox::Open);
}

QPushButton* cancelButton(QWidget* dialog)
{
    return part<QDialogButtonBox>(dialog, "buttonBox")->button(QDialogButtonBox::Cancel);
}

QByteArray fileContent(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class UpdateDialogTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void formWhileChecking();
    void showsNotesOfNewerClient();
    void latestVersionBox_data();
    void latestVersionBox();
    void unreadableAnswerStaysOnCheckingPage();
    void noKeepsDownloadedInstaller();
    void failedDownloadIsReported();
    void lateAnswerAfterCancelIsIgnored();
    void installerThatCannotStartIsReported();
    // Last: it ends the event loop the way the program quits.
    void yesStartsInstallerAndQuits();

private:
    // The service's answer naming an installer at the file server's target.
    QByteArray answerFor(const QString& installerTarget) const;
    KoUpdateDialog* openDialog();

    TestAuthority m_authority;
    LoopbackServer m_service;
    LoopbackServer m_files;
    QPointer<KoUpdateDialog> m_dialog;
    QWidget m_mainWindow;
};

void UpdateDialogTest::initTestCase()
{
    clearProxyEnvironment();
    QVERIFY2(QSslSocket::supportsSsl(), "Qt has no working TLS backend");
    QVERIFY2(m_authority.create(), qPrintable(m_authority.error()));
    m_service.useTls(m_authority.serverCertificate(), m_authority.serverKey());
    QVERIFY(m_service.start());
    QVERIFY(m_files.start());
    qputenv("MIRAVELA_API_HOST", m_service.hostAndPort().toUtf8());
    qputenv("MIRAVELA_CA_CERTIFICATES", m_authority.authorityPath().toUtf8());
    m_mainWindow.resize(900, 600);
    m_mainWindow.show();
}

void UpdateDialogTest::init()
{
    TestEnvironment::clearDataDirectory();
}

void UpdateDialogTest::cleanup()
{
    delete m_dialog;
}

QByteArray UpdateDialogTest::answerFor(const QString& installerTarget) const
{
    QFile fixture(TestEnvironment::dataPath(QStringLiteral("net/check-version.json")));
    if (!fixture.open(QIODevice::ReadOnly))
        return QByteArray();
    return fixture.readAll().trimmed().replace("@INSTALLER_URL@", m_files.url(installerTarget).toUtf8());
}

KoUpdateDialog* UpdateDialogTest::openDialog()
{
    m_dialog = new KoUpdateDialog(&m_mainWindow);
    m_dialog->show();
    return m_dialog;
}

void UpdateDialogTest::formWhileChecking()
{
    m_service.setResponse("GET", kCheckVersion, CannedResponse::text(200, answerFor(QStringLiteral("/x"))));
    // Nothing has been answered before the event loop runs.
    KoUpdateDialog* dialog = openDialog();

    QCOMPARE(dialog->windowTitle(), QStringLiteral("软件更新"));
    QCOMPARE(dialog->windowModality(), Qt::WindowModal);
    QVERIFY(!(dialog->windowFlags() & Qt::WindowContextHelpButtonHint));
    QVERIFY(!part<QLabel>(dialog, "updateIcon")->pixmap(Qt::ReturnByValue).isNull());
    QCOMPARE(part<QLabel>(dialog, "updateIcon")->alignment(), Qt::AlignLeft | Qt::AlignTop);
    QCOMPARE(part<QLabel>(dialog, "updateIcon")->margin(), 0);
    QCOMPARE(part<QLabel>(dialog, "labelAppName")->text(), QStringLiteral("Miravela"));
    QVERIFY(part<QLabel>(dialog, "labelAppName")->font().bold());
    QCOMPARE(part<QLabel>(dialog, "labelAppName")->font().pointSize(), 9);
    QCOMPARE(part<QLabel>(dialog, "labelVersion")->text(), QStringLiteral("版本号：3.5.0"));
    QVERIFY(part<QLabel>(dialog, "labelVersion")->wordWrap());
    QCOMPARE(part<QLabel>(dialog, "label")->text(), QStringLiteral("正在检查新版本..."));
    QCOMPARE(part<QProgressBar>(dialog, "progressBar")->maximum(), 0);
    QCOMPARE(part<QProgressBar>(dialog, "progressBar")->value(), 0);
    auto stack = part<QStackedWidget>(dialog, "stackedWidget");
    QCOMPARE(stack->currentIndex(), 0);
    QCOMPARE(stack->widget(0)->objectName(), QStringLiteral("page"));
    QCOMPARE(stack->widget(1)->objectName(), QStringLiteral("page_2"));
    QVERIFY(part<QTextBrowser>(stack->widget(1), "updateText"));
    QVERIFY(part<QProgressBar>(dialog, "progressDownload")->isHidden());
    QVERIFY(openButton(dialog)->isHidden());
    QCOMPARE(openButton(dialog)->text(), QStringLiteral("更新"));
    QCOMPARE(cancelButton(dialog)->text(), QStringLiteral("取消"));
    QVERIFY(!part<QDialogButtonBox>(dialog, "buttonBox")->centerButtons());
}

void UpdateDialogTest::showsNotesOfNewerClient()
{
    m_service.setResponse("GET", kCheckVersion, CannedResponse::text(200, answerFor(QStringLiteral("/x"))));
    KoUpdateDialog* dialog = openDialog();
    const QPoint position = dialog->pos();
    const int width = dialog->width();

    QTRY_COMPARE_WITH_TIMEOUT(part<QStackedWidget>(dialog, "stackedWidget")->currentIndex(), 1, 20000);

    const QStringList lines =
        part<QTextBrowser>(dialog, "updateText")->toPlainText().split(QLatin1Char('\n'));
    QCOMPARE(lines,
             (QStringList{QStringLiteral("Miravela 版本号：3.6.0"), QStringLiteral("发布日期：2019-01-01"),
                          QString(), QStringLiteral("更新内容：Fixes")}));
    QCOMPARE(dialog->height(), 300);
    QCOMPARE(dialog->width(), width);
    QCOMPARE(dialog->pos(), position);
    QVERIFY(openButton(dialog)->isVisible());
    QVERIFY(openButton(dialog)->isEnabled());
    QVERIFY(part<QProgressBar>(dialog, "progressDownload")->isHidden());
}

void UpdateDialogTest::latestVersionBox_data()
{
    QTest::addColumn<CannedResponse>("response");

    QTest::newRow("no update") << CannedResponse::text(200, QStringLiteral("\"暂无更新\"").toUtf8());
    QTest::newRow("server error") << CannedResponse::text(500, answerFor(QStringLiteral("/x")));
}

void UpdateDialogTest::latestVersionBox()
{
    QFETCH(CannedResponse, response);
    m_service.setResponse("GET", kCheckVersion, response);
    MessageBoxAnswerer answerer(QMessageBox::Ok);

    openDialog();

    QTRY_VERIFY_WITH_TIMEOUT(!answerer.texts().isEmpty(), 20000);
    QCOMPARE(answerer.texts(), QStringList{kLatestVersionText});
    QCOMPARE(answerer.titles(), QStringList{QStringLiteral("Miravela")});
    QCOMPARE(answerer.buttons().first(), QMessageBox::StandardButtons(QMessageBox::Ok));
    // Closed and gone.
    QTRY_VERIFY(m_dialog.isNull());
}

void UpdateDialogTest::unreadableAnswerStaysOnCheckingPage()
{
    m_service.setResponse("GET", kCheckVersion, CannedResponse::text(200, "<html>maintenance</html>"));
    KoUpdateDialog* dialog = openDialog();

    QTRY_VERIFY_WITH_TIMEOUT(openButton(dialog)->isVisible(), 20000);
    QCOMPARE(dialog->height(), 300);
    QCOMPARE(part<QStackedWidget>(dialog, "stackedWidget")->currentIndex(), 0);
    QVERIFY(part<QTextBrowser>(dialog, "updateText")->toPlainText().isEmpty());
}

void UpdateDialogTest::noKeepsDownloadedInstaller()
{
    CannedResponse installer;
    installer.generatedSize = 2 * 1024 * 1024;
    installer.pieceSize = 128 * 1024;
    m_files.setResponse("GET", "/installer", installer);
    m_service.setResponse("GET", kCheckVersion,
                          CannedResponse::text(200, answerFor(QStringLiteral("/installer"))));
    QFile earlier(Installer::path());
    KoUpdateDialog* dialog = openDialog();
    QTRY_VERIFY_WITH_TIMEOUT(openButton(dialog)->isVisible(), 20000);
    QSignalSpy progress(part<QProgressBar>(dialog, "progressDownload"), &QProgressBar::valueChanged);
    MessageBoxAnswerer answerer(QMessageBox::No);

    openButton(dialog)->click();

    QVERIFY(part<QProgressBar>(dialog, "progressDownload")->isVisible());
    QVERIFY(!openButton(dialog)->isEnabled());
    QTRY_VERIFY_WITH_TIMEOUT(!answerer.texts().isEmpty(), 20000);
    QCOMPARE(answerer.texts(), QStringList{QStringLiteral("下载完成，是否安装更新？")});
    QCOMPARE(answerer.titles(), QStringList{QStringLiteral("Miravela")});
    QCOMPARE(answerer.buttons().first(), QMessageBox::Yes | QMessageBox::No);
    QTRY_VERIFY(m_dialog.isNull());
    QVERIFY(!progress.isEmpty());
    QCOMPARE(progress.last().first().toInt(), 100);
    const QByteArray content = fileContent(Installer::path());
    QCOMPARE(content.size(), int(installer.generatedSize));
    QCOMPARE(content.at(12345), LoopbackServer::generatedByte(12345));
    QVERIFY(!QFile::exists(Installer::path() + QStringLiteral(".tmp")));
}

void UpdateDialogTest::failedDownloadIsReported()
{
    m_service.setResponse("GET", kCheckVersion,
                          CannedResponse::text(200, answerFor(QStringLiteral("/gone"))));
    KoUpdateDialog* dialog = openDialog();
    QTRY_VERIFY_WITH_TIMEOUT(openButton(dialog)->isVisible(), 20000);
    MessageBoxAnswerer answerer(QMessageBox::Ok);

    openButton(dialog)->click();

    QTRY_VERIFY_WITH_TIMEOUT(!answerer.texts().isEmpty(), 20000);
    QCOMPARE(answerer.texts(), QStringList{QStringLiteral("下载失败，请稍后重试。")});
    QVERIFY(!m_dialog.isNull());
    QVERIFY(openButton(dialog)->isEnabled());
    QVERIFY(part<QProgressBar>(dialog, "progressDownload")->isHidden());
    QVERIFY(!QFile::exists(Installer::path()));
    QVERIFY(!QFile::exists(Installer::path() + QStringLiteral(".tmp")));
}

void UpdateDialogTest::lateAnswerAfterCancelIsIgnored()
{
    CannedResponse silent;
    silent.silent = true;
    m_service.setResponse("GET", kCheckVersion, silent);
    const int before = m_service.requests().size();
    KoUpdateDialog* dialog = openDialog();
    QTRY_VERIFY_WITH_TIMEOUT(m_service.requests().size() > before, 20000);
    const int connection = m_service.requests().last().connection;
    MessageBoxAnswerer answerer(QMessageBox::Ok);

    cancelButton(dialog)->click();
    QTRY_VERIFY(m_dialog.isNull());

    // The unanswered check times out and ends with "no update", after the dialog has gone.
    QTRY_VERIFY_WITH_TIMEOUT(m_service.isClosed(connection), 20000);
    QCoreApplication::processEvents();
    QVERIFY(answerer.texts().isEmpty());
}

void UpdateDialogTest::installerThatCannotStartIsReported()
{
    m_files.setResponse("GET", "/broken", CannedResponse::text(200, QByteArray("\x7f\x01not a program", 16)));
    m_service.setResponse("GET", kCheckVersion,
                          CannedResponse::text(200, answerFor(QStringLiteral("/broken"))));
    KoUpdateDialog* dialog = openDialog();
    QTRY_VERIFY_WITH_TIMEOUT(openButton(dialog)->isVisible(), 20000);
    MessageBoxAnswerer answerer(QMessageBox::Yes);

    openButton(dialog)->click();

    QTRY_COMPARE_WITH_TIMEOUT(answerer.texts().size(), 2, 20000);
    QCOMPARE(answerer.texts(),
             (QStringList{QStringLiteral("下载完成，是否安装更新？"), QStringLiteral("无法启动安装程序。")}));
    QTRY_VERIFY(m_dialog.isNull());
}

void UpdateDialogTest::yesStartsInstallerAndQuits()
{
#ifdef Q_OS_WIN
    QSKIP("The test installer is a shell script");
#endif
    QTemporaryDir directory;
    const QString marker = directory.filePath(QStringLiteral("installer-ran"));
    m_files.setResponse("GET", "/script",
                        CannedResponse::text(200, "#!/bin/sh\necho started > '" + marker.toUtf8() + "'\n"));
    m_service.setResponse("GET", kCheckVersion,
                          CannedResponse::text(200, answerFor(QStringLiteral("/script"))));
    KoUpdateDialog* dialog = openDialog();
    QTRY_VERIFY_WITH_TIMEOUT(openButton(dialog)->isVisible(), 20000);
    MessageBoxAnswerer answerer(QMessageBox::Yes);

    openButton(dialog)->click();
    QEventLoop loop;
    QTimer::singleShot(20000, &loop, [&loop] { loop.exit(1); });
    const int exitCode = loop.exec();

    QCOMPARE(exitCode, 0);
    QCOMPARE(answerer.texts(), QStringList{QStringLiteral("下载完成，是否安装更新？")});
    QVERIFY(QFileInfo(Installer::path()).isExecutable());
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(marker), 20000);
    QTRY_COMPARE(fileContent(marker), QByteArray("started\n"));
}

QTEST_MAIN(UpdateDialogTest)
#include "UpdateDialogTest.moc"
