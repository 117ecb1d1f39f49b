/*
 * Drives the update dialog through each outcome of an update check against two loopback servers:
 * m_service speaks TLS and answers the version check, and m_files serves installers. initTestCase
 * builds a test authority and exports the service address and the authority file, so every dialog
 * opened later talks to m_service. Each test registers canned answers and opens a fresh dialog
 * whose install callback only records the path. It then waits on widgets found by object name and
 * on message boxes caught by MessageBoxAnswerer. The guarded m_dialog pointer turns null when a
 * dialog deletes itself, which is how the tests see that it closed.
 */
#include "LoopbackServer.h"
#include "MessageBoxAnswerer.h"
#include "ReleaseSigner.h"
#include "TestAuthority.h"
#include "support/TestEnvironment.h"

#include "app/Configuration.h"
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
const QString kUnverifiableText = QStringLiteral("无法验证更新，请从官方主页下载。");
// 17 bytes repeated 64 times gives 1,088 bytes. This is the default content of every offer, small
// enough to arrive in one piece.
const QByteArray kSmallInstaller = QByteArray("Miravela package\n").repeated(64);

// Looks up a child by object name and type and gives null when there is none, so these tests also
// fix the dialog's object names.
template <typename T> T* part(QWidget* dialog, const char* name)
{
    return dialog->findChild<T*>(QString::fromLatin1(name));
}

QPushButton* openButton(QWidget* dialog)
{
    // The update button is the button box's Open role button.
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

// What the file server sends for a CannedResponse with generatedSize.
QByteArray generatedContent(qint64 size)
{
    // Recomputes every byte from LoopbackServer::generatedByte, so the signed offer covers exactly
    // what m_files streams. Because size is cast to int, it has to stay below 2 GiB.
    QByteArray content(int(size), Qt::Uninitialized);
    for (int i = 0; i < content.size(); ++i)
        content[i] = LoopbackServer::generatedByte(i);
    return content;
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
    void unverifiableAnswerSendsToHomepage_data();
    void unverifiableAnswerSendsToHomepage();
    void noKeepsDownloadedInstaller();
    void failedDownloadIsReported();
    void alteredDownloadIsRemoved_data();
    void alteredDownloadIsRemoved();
    void lateAnswerAfterCancelIsIgnored();
    void installerThatCannotStartIsReported();
    // Last: it ends the event loop the way the program quits.
    void yesHandsVerifiedInstallerToSystemAndQuits();

private:
    // The service's answer offering version, signed by the tests' release key, for an installer
    // of this content at the file server's target.
    QByteArray answerFor(const QString& installerTarget, const QByteArray& content = kSmallInstaller,
                         const QString& version = QStringLiteral("3.6.0")) const;
    KoUpdateDialog* openDialog();

    // m_signer's public key is the one the dialog's verifier trusts. m_stranger holds a different
    // key, used for offers that must fail verification.
    ReleaseSigner m_signer;
    ReleaseSigner m_stranger;
    // Paths handed to the install callback, in call order; init empties it before each test.
    QStringList m_installed;
    // What the install callback returns; init sets it back to true and
    // installerThatCannotStartIsReported turns it off.
    bool m_installSucceeds = true;
    TestAuthority m_authority;
    LoopbackServer m_service;
    LoopbackServer m_files;
    QPointer<KoUpdateDialog> m_dialog;
    // Parent of every dialog, shown so that the window-modal dialog has a visible owner.
    QWidget m_mainWindow;
};

void UpdateDialogTest::initTestCase()
{
    clearProxyEnvironment();
    QVERIFY(m_signer.isValid());
    QVERIFY(m_stranger.isValid());
    QVERIFY2(QSslSocket::supportsSsl(), "Qt has no working TLS backend");
    // On failure, QVERIFY2 prints openssl's output taken from error().
    QVERIFY2(m_authority.create(), qPrintable(m_authority.error()));
    // Only the service is given the test certificate; m_files is started without useTls and serves
    // the URLs that offers point to.
    m_service.useTls(m_authority.serverCertificate(), m_authority.serverKey());
    QVERIFY(m_service.start());
    QVERIFY(m_files.start());
    // Set once here, these variables apply to every dialog opened later in this run.
    qputenv("MIRAVELA_API_HOST", m_service.hostAndPort().toUtf8());
    qputenv("MIRAVELA_CA_CERTIFICATES", m_authority.authorityPath().toUtf8());
    m_mainWindow.resize(900, 600);
    m_mainWindow.show();
}

void UpdateDialogTest::init()
{
    TestEnvironment::clearDataDirectory();
    m_installed.clear();
    m_installSucceeds = true;
}

void UpdateDialogTest::cleanup()
{
    delete m_dialog;
}

QByteArray UpdateDialogTest::answerFor(const QString& installerTarget, const QByteArray& content,
                                       const QString& version) const
{
    // The offer ties the installer URL on m_files to a version and a content. A download whose
    // bytes differ from that content is refused, as alteredDownloadIsRemoved shows.
    return ReleaseSigner::answerText(m_signer.offer(version, content, m_files.url(installerTarget)));
}

KoUpdateDialog* UpdateDialogTest::openDialog()
{
    // The verifier gets m_signer's public key and 3.5.0 as the running version, so a signed offer
    // of 3.5.0 or older counts as no update. The callback replaces launching an installer: it
    // records the path and returns m_installSucceeds.
    m_dialog =
        new KoUpdateDialog(&m_mainWindow, ReleaseVerifier(m_signer.publicKeyPem(), QStringLiteral("3.5.0")),
                           [this](const QString& path) {
                               m_installed.append(path);
                               return m_installSucceeds;
                           });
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
    // A maximum of 0 puts the bar in busy mode while the check runs.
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

    // Stack page 1 holds the notes. It appears only once an accepted answer has arrived, so a
    // waiting time of up to 20 s is allowed.
    QTRY_COMPARE_WITH_TIMEOUT(part<QStackedWidget>(dialog, "stackedWidget")->currentIndex(), 1, 20000);

    const QStringList lines =
        part<QTextBrowser>(dialog, "updateText")->toPlainText().split(QLatin1Char('\n'));
    // Version 3.6.0 is answerFor's default; the release date and notes text come from the signer's
    // offer, not from this test.
    QCOMPARE(lines,
             (QStringList{QStringLiteral("Miravela 版本号：3.6.0"), QStringLiteral("发布日期：2019-01-01"),
                          QString(), QStringLiteral("更新内容：Fixes")}));
    // Showing the notes changes only the height; width and position must stay as they were when
    // the dialog opened.
    QCOMPARE(dialog->height(), 300);
    QCOMPARE(dialog->width(), width);
    QCOMPARE(dialog->pos(), position);
    QVERIFY(openButton(dialog)->isVisible());
    QVERIFY(openButton(dialog)->isEnabled());
    QVERIFY(part<QProgressBar>(dialog, "progressDownload")->isHidden());
}

void UpdateDialogTest::latestVersionBox_data()
{
    // Every row must end in the same latest-version box: the service's own no-update text, a 500
    // status whose body is an otherwise valid signed offer, and signed offers that are not newer
    // than 3.5.0.
    QTest::addColumn<CannedResponse>("response");

    QTest::newRow("no update") << CannedResponse::text(200, QStringLiteral("\"暂无更新\"").toUtf8());
    QTest::newRow("server error") << CannedResponse::text(500, answerFor(QStringLiteral("/x")));
    QTest::newRow("signed, same version") << CannedResponse::text(
        200, answerFor(QStringLiteral("/x"), kSmallInstaller, QStringLiteral("3.5.0")));
    QTest::newRow("signed, older version") << CannedResponse::text(
        200, answerFor(QStringLiteral("/x"), kSmallInstaller, QStringLiteral("3.4.10")));
}

void UpdateDialogTest::latestVersionBox()
{
    QFETCH(CannedResponse, response);
    m_service.setResponse("GET", kCheckVersion, response);
    // Answers the box with Ok; the recorded texts, titles and buttons are compared below.
    MessageBoxAnswerer answerer(QMessageBox::Ok);

    openDialog();

    QTRY_VERIFY_WITH_TIMEOUT(!answerer.texts().isEmpty(), 20000);
    QCOMPARE(answerer.texts(), QStringList{kLatestVersionText});
    QCOMPARE(answerer.titles(), QStringList{QStringLiteral("Miravela")});
    QCOMPARE(answerer.buttons().first(), QMessageBox::StandardButtons(QMessageBox::Ok));
    // Closed and gone.
    QTRY_VERIFY(m_dialog.isNull());
}

void UpdateDialogTest::unverifiableAnswerSendsToHomepage_data()
{
    QTest::addColumn<QByteArray>("answer");

    // Every row starts from one valid offer for the same URL and adds a single defect, so only
    // that defect can explain the refusal.
    const ReleaseOffer offer =
        m_signer.offer(QStringLiteral("3.6.0"), kSmallInstaller, m_files.url("/unverified"));
    // The trailing underscore is there because unsigned is a C++ keyword.
    ReleaseOffer unsigned_ = offer;
    unsigned_.signature.clear();
    ReleaseOffer otherKey =
        m_stranger.offer(QStringLiteral("3.6.0"), kSmallInstaller, m_files.url("/unverified"));
    ReleaseOffer otherVersion = offer;
    otherVersion.version = QStringLiteral("3.7.0");
    QTest::newRow("not JSON") << QByteArray("<html>maintenance</html>");
    QTest::newRow("no signature") << ReleaseSigner::answerText(unsigned_);
    QTest::newRow("signed by another key") << ReleaseSigner::answerText(otherKey);
    QTest::newRow("version changed after signing") << ReleaseSigner::answerText(otherVersion);
}

void UpdateDialogTest::unverifiableAnswerSendsToHomepage()
{
    QFETCH(QByteArray, answer);
    // m_files could serve this URL, so an unchanged request count shows the dialog chose not to
    // ask for it.
    m_files.setResponse("GET", "/unverified", CannedResponse::text(200, kSmallInstaller));
    m_service.setResponse("GET", kCheckVersion, CannedResponse::text(200, answer));
    // Counted before the dialog opens, so only this dialog's requests are compared.
    const int fileRequests = m_files.requests().size();
    KoUpdateDialog* dialog = openDialog();

    QTRY_COMPARE_WITH_TIMEOUT(part<QStackedWidget>(dialog, "stackedWidget")->currentIndex(), 1, 20000);
    auto text = part<QTextBrowser>(dialog, "updateText");
    QCOMPARE(text->toPlainText(), kUnverifiableText + QLatin1Char('\n') + Configuration::homepageUrl());
    QVERIFY(
        text->toHtml().contains(QStringLiteral("href=\"") + Configuration::homepageUrl() + QLatin1Char('"')));
    QVERIFY(text->openExternalLinks());
    QVERIFY(openButton(dialog)->isHidden());
    QCOMPARE(dialog->height(), 300);

    // Even asked directly, the dialog downloads nothing it could not verify.
    dialog->accept();
    // A fixed wait gives any download time to start, so the absence of file requests afterwards
    // means something.
    QTest::qWait(200);
    QCOMPARE(m_files.requests().size(), fileRequests);
    QVERIFY(part<QProgressBar>(dialog, "progressDownload")->isHidden());
    QVERIFY(m_installed.isEmpty());
}

void UpdateDialogTest::noKeepsDownloadedInstaller()
{
    // 2 MiB sent in 128 KiB pieces is 16 pieces, so the bar sees several valueChanged signals
    // before it reaches 100.
    CannedResponse installer;
    installer.generatedSize = 2 * 1024 * 1024;
    installer.pieceSize = 128 * 1024;
    m_files.setResponse("GET", "/installer", installer);
    m_service.setResponse("GET", kCheckVersion,
                          CannedResponse::text(200, answerFor(QStringLiteral("/installer"),
                                                              generatedContent(installer.generatedSize))));
    QFile earlier(Installer::path());
    KoUpdateDialog* dialog = openDialog();
    QTRY_VERIFY_WITH_TIMEOUT(openButton(dialog)->isVisible(), 20000);
    // Attached after the offer is shown and before the click, so it records download progress
    // only.
    QSignalSpy progress(part<QProgressBar>(dialog, "progressDownload"), &QProgressBar::valueChanged);
    MessageBoxAnswerer answerer(QMessageBox::No);

    openButton(dialog)->click();

    QVERIFY(part<QProgressBar>(dialog, "progressDownload")->isVisible());
    QVERIFY(!openButton(dialog)->isEnabled());
    QTRY_VERIFY_WITH_TIMEOUT(!answerer.texts().isEmpty(), 20000);
    QCOMPARE(answerer.texts(), QStringList{QStringLiteral("下载完成，是否安装更新？")});
    QCOMPARE(answerer.titles(), QStringList{QStringLiteral("Miravela")});
    QCOMPARE(answerer.buttons().first(), QMessageBox::Yes | QMessageBox::No);
    // Answering No closes the dialog but keeps the downloaded file, and never calls the install
    // callback.
    QTRY_VERIFY(m_dialog.isNull());
    QVERIFY(!progress.isEmpty());
    QCOMPARE(progress.last().first().toInt(), 100);
    const QByteArray content = fileContent(Installer::path());
    QCOMPARE(content.size(), int(installer.generatedSize));
    // One sampled byte checks the content's position as well as its length.
    QCOMPARE(content.at(12345), LoopbackServer::generatedByte(12345));
    // The download's .tmp file must be gone once the download has completed.
    QVERIFY(!QFile::exists(Installer::path() + QStringLiteral(".tmp")));
    QVERIFY(m_installed.isEmpty());
}

void UpdateDialogTest::failedDownloadIsReported()
{
    // Nothing is registered for /gone on m_files, so this download cannot succeed.
    m_service.setResponse("GET", kCheckVersion,
                          CannedResponse::text(200, answerFor(QStringLiteral("/gone"))));
    KoUpdateDialog* dialog = openDialog();
    QTRY_VERIFY_WITH_TIMEOUT(openButton(dialog)->isVisible(), 20000);
    MessageBoxAnswerer answerer(QMessageBox::Ok);

    openButton(dialog)->click();

    QTRY_VERIFY_WITH_TIMEOUT(!answerer.texts().isEmpty(), 20000);
    QCOMPARE(answerer.texts(), QStringList{QStringLiteral("下载失败，请稍后重试。")});
    // After a failure the dialog stays open with the button enabled for a retry, and no file,
    // final or temporary, remains.
    QVERIFY(!m_dialog.isNull());
    QVERIFY(openButton(dialog)->isEnabled());
    QVERIFY(part<QProgressBar>(dialog, "progressDownload")->isHidden());
    QVERIFY(!QFile::exists(Installer::path()));
    QVERIFY(!QFile::exists(Installer::path() + QStringLiteral(".tmp")));
}

void UpdateDialogTest::alteredDownloadIsRemoved_data()
{
    QTest::addColumn<QByteArray>("served");

    QByteArray changed = kSmallInstaller;
    // Flipping the lowest bit of byte 100 keeps the length at 1,088. The other two rows change
    // only the length, to 1,087 and 2,176 bytes.
    changed[100] = char(changed[100] ^ 1);
    QTest::newRow("one byte changed") << changed;
    QTest::newRow("shorter") << kSmallInstaller.chopped(1);
    QTest::newRow("longer") << kSmallInstaller + kSmallInstaller;
}

void UpdateDialogTest::alteredDownloadIsRemoved()
{
    QFETCH(QByteArray, served);
    m_files.setResponse("GET", "/altered", CannedResponse::text(200, served));
    m_service.setResponse("GET", kCheckVersion,
                          CannedResponse::text(200, answerFor(QStringLiteral("/altered"))));
    KoUpdateDialog* dialog = openDialog();
    QTRY_VERIFY_WITH_TIMEOUT(openButton(dialog)->isVisible(), 20000);
    // Yes is ready in case an install question appears; the checks at the end show that none did.
    MessageBoxAnswerer answerer(QMessageBox::Yes);

    openButton(dialog)->click();

    QTRY_VERIFY_WITH_TIMEOUT(
        part<QTextBrowser>(dialog, "updateText")->toPlainText().startsWith(kUnverifiableText), 20000);
    QVERIFY(openButton(dialog)->isHidden());
    QVERIFY(part<QProgressBar>(dialog, "progressDownload")->isHidden());
    QVERIFY(!QFile::exists(Installer::path()));
    QVERIFY(!QFile::exists(Installer::path() + QStringLiteral(".tmp")));
    // Lets any queued message box come up before the check that none appeared.
    QCoreApplication::processEvents();
    QVERIFY(answerer.texts().isEmpty());
    QVERIFY(m_installed.isEmpty());
}

void UpdateDialogTest::lateAnswerAfterCancelIsIgnored()
{
    // A silent response never answers, so the check is still pending when Cancel is pressed.
    CannedResponse silent;
    silent.silent = true;
    m_service.setResponse("GET", kCheckVersion, silent);
    const int before = m_service.requests().size();
    KoUpdateDialog* dialog = openDialog();
    QTRY_VERIFY_WITH_TIMEOUT(m_service.requests().size() > before, 20000);
    // The connection of this dialog's check, so the wait below follows exactly that request.
    const int connection = m_service.requests().last().connection;
    MessageBoxAnswerer answerer(QMessageBox::Ok);

    cancelButton(dialog)->click();
    QTRY_VERIFY(m_dialog.isNull());

    // The unanswered check times out and ends with "no update", after the dialog has gone.
    QTRY_VERIFY_WITH_TIMEOUT(m_service.isClosed(connection), 20000);
    // Delivers whatever the closed connection queued, so a box raised late would be recorded
    // before the check.
    QCoreApplication::processEvents();
    QVERIFY(answerer.texts().isEmpty());
}

void UpdateDialogTest::installerThatCannotStartIsReported()
{
    // The callback reports failure, which has to produce a second box after the install question.
    m_installSucceeds = false;
    m_files.setResponse("GET", "/refused", CannedResponse::text(200, kSmallInstaller));
    m_service.setResponse("GET", kCheckVersion,
                          CannedResponse::text(200, answerFor(QStringLiteral("/refused"))));
    KoUpdateDialog* dialog = openDialog();
    QTRY_VERIFY_WITH_TIMEOUT(openButton(dialog)->isVisible(), 20000);
    MessageBoxAnswerer answerer(QMessageBox::Yes);

    openButton(dialog)->click();

    // Two boxes in order: the install question answered Yes, then the failure notice. The callback
    // has been called exactly once, with the installer path.
    QTRY_COMPARE_WITH_TIMEOUT(answerer.texts().size(), 2, 20000);
    QCOMPARE(answerer.texts(),
             (QStringList{QStringLiteral("下载完成，是否安装更新？"), QStringLiteral("无法启动安装程序。")}));
    QCOMPARE(m_installed, QStringList{Installer::path()});
    QTRY_VERIFY(m_dialog.isNull());
}

void UpdateDialogTest::yesHandsVerifiedInstallerToSystemAndQuits()
{
    m_files.setResponse("GET", "/package", CannedResponse::text(200, kSmallInstaller));
    m_service.setResponse("GET", kCheckVersion,
                          CannedResponse::text(200, answerFor(QStringLiteral("/package"))));
    KoUpdateDialog* dialog = openDialog();
    QTRY_VERIFY_WITH_TIMEOUT(openButton(dialog)->isVisible(), 20000);
    MessageBoxAnswerer answerer(QMessageBox::Yes);

    openButton(dialog)->click();
    // A nested loop catches the program's quit: exit code 0 means the quit arrived, and 1 means
    // the 20 s timer fired first.
    QEventLoop loop;
    QTimer::singleShot(20000, &loop, [&loop] { loop.exit(1); });
    const int exitCode = loop.exec();

    QCOMPARE(exitCode, 0);
    QCOMPARE(answerer.texts(), QStringList{QStringLiteral("下载完成，是否安装更新？")});
    QCOMPARE(m_installed, QStringList{Installer::path()});
    // The installer on disk is byte for byte the served content.
    QCOMPARE(fileContent(Installer::path()), kSmallInstaller);
#ifndef Q_OS_WIN
    // Handed over as data: nothing made it executable.
    QVERIFY(!QFileInfo(Installer::path()).isExecutable());
#endif
}

QTEST_MAIN(UpdateDialogTest)
#include "UpdateDialogTest.moc"
