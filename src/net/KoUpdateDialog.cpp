/*
 * Runs one update check per dialog: the constructor asks HttpManager for the answer,
 * showCheckResult passes it through the ReleaseVerifier and either shows the verified notes on
 * page 1, shows the homepage notice, or closes with a message. accept downloads the installer
 * against the signed size and hash, and downloadFinished asks the user before handing the file to
 * the install step and ending the program. m_offer carries the verified offer from the check to
 * the download. Every callback captures a QPointer, so answers that arrive after deleteLater are
 * dropped.
 */
#include "net/KoUpdateDialog.h"

#include "app/Configuration.h"
#include "net/HttpManager.h"
#include "net/Installer.h"
#include "net/SystemInstaller.h"
#include "resources/Resources.h"
#include "ui_KoUpdateDialog.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>

namespace {

const QString kProductName = QStringLiteral("Miravela");

} // namespace

// Delegates to the full constructor with the compiled-in release key, this build's version and the
// system's install step.
KoUpdateDialog::KoUpdateDialog(QWidget* parent)
    : KoUpdateDialog(parent, ReleaseVerifier::forThisProgram(), Installer::handToSystem)
{}

KoUpdateDialog::KoUpdateDialog(QWidget* parent, ReleaseVerifier verifier, Installer::InstallStep install)
    : QDialog(parent), m_ui(std::make_unique<Ui::KoUpdateDialog>()), m_verifier(std::move(verifier)),
      m_install(std::move(install))
{
    initialiseResources();
    m_ui->setupUi(this);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    // Every update check makes a new dialog; once closed, this one has no further use.
    connect(this, &QDialog::finished, this, &QObject::deleteLater);

    m_ui->labelAppName->setText(kProductName);
    m_ui->labelVersion->setText(tr("版本号：") + Configuration::version());

    QPushButton* openButton = m_ui->buttonBox->button(QDialogButtonBox::Open);
    openButton->setText(tr("更新"));
    m_ui->buttonBox->button(QDialogButtonBox::Cancel)->setText(tr("取消"));
    // The update button appears only once a newer, verified offer is shown, and the progress bar
    // only while downloading.
    openButton->hide();
    m_ui->progressDownload->hide();
    connect(m_ui->buttonBox, &QDialogButtonBox::accepted, this, &KoUpdateDialog::accept);
    connect(m_ui->buttonBox, &QDialogButtonBox::rejected, this, &KoUpdateDialog::reject);

    // The answer may come after the dialog is gone.
    const QPointer<KoUpdateDialog> self(this);
    HttpManager::instance()->checkUpdate([self](bool ok, const QString& body) {
        if (self)
            self->showCheckResult(ok, body);
    });
}

KoUpdateDialog::~KoUpdateDialog() = default;

void KoUpdateDialog::showCheckResult(bool ok, const QString& body)
{
    if (!ok) {
        showLatestVersion();
        return;
    }

    // Only the height changes, for the notes or notice page; a failed check never gets here.
    resize(width(), 300);
    // One of three verdicts: NotNewer is logged at info level and treated as no update, Unverified
    // is logged as a warning and replaces the offer with the homepage notice.
    const ReleaseVerifier::Result result = m_verifier.check(body.toUtf8());
    if (result.verdict == ReleaseVerifier::Verdict::NotNewer) {
        qInfo("Update offer ignored: %s", qUtf8Printable(result.reason));
        showLatestVersion();
        return;
    }
    if (result.verdict == ReleaseVerifier::Verdict::Unverified) {
        qWarning("Update offer refused, it cannot be verified: %s", qUtf8Printable(result.reason));
        showUnverifiable();
        return;
    }

    // Only an Offered verdict reaches this point; accept downloads exactly this offer.
    m_offer = result.offer;
    m_ui->buttonBox->button(QDialogButtonBox::Open)->show();
    const QString notes = kProductName + QLatin1Char(' ') + tr("版本号：") + m_offer->version +
                          QLatin1Char('\n') + tr("发布日期：") + m_offer->publishDate +
                          QStringLiteral("\n\n") + tr("更新内容：") + m_offer->notes;
    // The notes are unsigned, so setPlainText keeps them from being read as markup.
    m_ui->updateText->setPlainText(notes);
    m_ui->stackedWidget->setCurrentIndex(1);
}

void KoUpdateDialog::showLatestVersion()
{
    close();
    QMessageBox::information(this, kProductName, tr("您使用的是最新版本，无需更新。"), QMessageBox::Ok);
}

void KoUpdateDialog::showUnverifiable()
{
    // Clearing the offer makes any later accept return at once, even if the button were still
    // reachable.
    m_offer.reset();
    m_ui->buttonBox->button(QDialogButtonBox::Open)->hide();
    m_ui->progressDownload->hide();
    // Escaped because the same text fills both the link target and its visible text through %2.
    const QString homepage = Configuration::homepageUrl().toHtmlEscaped();
    m_ui->updateText->setOpenExternalLinks(true);
    m_ui->updateText->setHtml(QStringLiteral("<p>%1</p><p><a href=\"%2\">%2</a></p>")
                                  .arg(tr("无法验证更新，请从官方主页下载。").toHtmlEscaped(), homepage));
    m_ui->stackedWidget->setCurrentIndex(1);
}

void KoUpdateDialog::accept()
{
    // Only a verified offer can be downloaded.
    if (!m_offer)
        return;
    m_ui->progressDownload->show();
    // Disabled so a second click cannot start another download; only a failed transfer enables it
    // again.
    m_ui->buttonBox->button(QDialogButtonBox::Open)->setEnabled(false);

    const QPointer<KoUpdateDialog> self(this);
    // The DownloadCheck holds the signed size and SHA-256 that HttpManager checks the arriving
    // bytes against.
    HttpManager::instance()->downloadVerified(
        m_offer->url, Installer::path(), std::make_shared<DownloadCheck>(m_offer->size, m_offer->sha256),
        [self](qint64 received, qint64 total) {
            if (self)
                self->showProgress(received, total);
        },
        [self](bool ok, const QString& path) {
            if (self)
                self->downloadFinished(ok, path);
        });
}

void KoUpdateDialog::reject()
{
    // Cancelling first stops a running download before the dialog closes and deletes itself.
    HttpManager::instance()->cancel();
    QDialog::reject();
}

void KoUpdateDialog::showProgress(qint64 received, qint64 total)
{
    // An unknown size (total 0 or -1) leaves the bar as it is.
    if (total > 0)
        m_ui->progressDownload->setValue(static_cast<int>(received * 100 / total));
}

void KoUpdateDialog::downloadFinished(bool ok, const QString& path)
{
    // HttpManager signals a file that failed the DownloadCheck by passing fileCheckFailed() as the
    // path; that case gets the homepage notice, not a retry.
    if (!ok && path == HttpManager::fileCheckFailed()) {
        qWarning("The downloaded installer is not the signed release; it was removed");
        showUnverifiable();
        return;
    }
    if (!ok) {
        // Nothing usable arrived: let the user try again rather than offer a broken installer.
        qWarning("Installer download failed: %s", qUtf8Printable(path));
        // Progress is reset so a retry starts again from zero.
        m_ui->progressDownload->hide();
        m_ui->progressDownload->setValue(0);
        m_ui->buttonBox->button(QDialogButtonBox::Open)->setEnabled(true);
        QMessageBox::information(this, kProductName, tr("下载失败，请稍后重试。"), QMessageBox::Ok);
        return;
    }

    const auto answer = QMessageBox::question(this, kProductName, tr("下载完成，是否安装更新？"),
                                              QMessageBox::Yes | QMessageBox::No);
    // Any answer but Yes ends the dialog through reject, just as Cancel does.
    if (answer != QMessageBox::Yes) {
        reject();
        return;
    }
    // False means the system did not take the file over, so the program keeps running and the
    // dialog closes.
    if (!m_install(path)) {
        QMessageBox::information(this, kProductName, tr("无法启动安装程序。"), QMessageBox::Ok);
        reject();
        return;
    }
    // Ends the application's event loop with status 0 once the install step has taken the file.
    QCoreApplication::exit(0);
}
