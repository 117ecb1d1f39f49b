#include "net/KoUpdateDialog.h"

#include "app/Configuration.h"
#include "net/HttpManager.h"
#include "net/Installer.h"
#include "resources/Resources.h"
#include "ui_KoUpdateDialog.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>

namespace {

const QString kProductName = QStringLiteral("Miravela");

// Members of the service's answer are read as text whatever their JSON type; missing ones are
// empty.
QString memberText(const QJsonObject& answer, const QString& key)
{
    return answer.value(key).toVariant().toString();
}

} // namespace

KoUpdateDialog::KoUpdateDialog(QWidget* parent)
    : QDialog(parent), m_ui(std::make_unique<Ui::KoUpdateDialog>())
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
        close();
        QMessageBox::information(this, kProductName, tr("您使用的是最新版本，无需更新。"), QMessageBox::Ok);
        return;
    }

    resize(width(), 300);
    m_ui->buttonBox->button(QDialogButtonBox::Open)->show();

    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(body.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError) {
        qWarning("Unreadable update answer: %s", qUtf8Printable(error.errorString()));
        return;
    }
    const QJsonObject answer = document.object();
    const QString notes =
        kProductName + QLatin1Char(' ') + tr("版本号：") + memberText(answer, QStringLiteral("version")) +
        QLatin1Char('\n') + tr("发布日期：") + memberText(answer, QStringLiteral("publish_date")) +
        QStringLiteral("\n\n") + tr("更新内容：") + memberText(answer, QStringLiteral("info"));
    m_ui->updateText->setPlainText(notes);
    m_downloadUrl = memberText(answer, QStringLiteral("url"));
    m_ui->stackedWidget->setCurrentIndex(1);
}

void KoUpdateDialog::accept()
{
    m_ui->progressDownload->show();
    m_ui->buttonBox->button(QDialogButtonBox::Open)->setEnabled(false);

    const QPointer<KoUpdateDialog> self(this);
    HttpManager::instance()->downloadFile(
        m_downloadUrl, Installer::path(),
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
    if (!ok) {
        // Nothing usable arrived: let the user try again rather than offer a broken installer.
        qWarning("Installer download failed: %s", qUtf8Printable(path));
        m_ui->progressDownload->hide();
        m_ui->progressDownload->setValue(0);
        m_ui->buttonBox->button(QDialogButtonBox::Open)->setEnabled(true);
        QMessageBox::information(this, kProductName, tr("下载失败，请稍后重试。"), QMessageBox::Ok);
        return;
    }

    const auto answer = QMessageBox::question(this, kProductName, tr("下载完成，是否安装更新？"),
                                              QMessageBox::Yes | QMessageBox::No);
    if (answer != QMessageBox::Yes) {
        reject();
        return;
    }
    if (!Installer::start(path)) {
        QMessageBox::information(this, kProductName, tr("无法启动安装程序。"), QMessageBox::Ok);
        reject();
        return;
    }
    QCoreApplication::exit(0);
}
