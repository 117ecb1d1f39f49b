#pragma once

#include <QDialog>

#include <memory>

namespace Ui {
class KoUpdateDialog;
}

// "检查更新...": asks the service for a newer client, shows its notes, downloads the installer
// on request and, once the user agrees, starts it and ends the program. The dialog deletes
// itself when it closes, so callers create it with new and show it.
class KoUpdateDialog : public QDialog
{
    Q_OBJECT
public:
    explicit KoUpdateDialog(QWidget* parent = nullptr);
    ~KoUpdateDialog() override;

public slots:
    // Starts the installer download; the dialog stays open.
    void accept() override;
    // Stops a running download and closes the dialog.
    void reject() override;

private:
    void showCheckResult(bool ok, const QString& body);
    void showProgress(qint64 received, qint64 total);
    void downloadFinished(bool ok, const QString& path);

    std::unique_ptr<Ui::KoUpdateDialog> m_ui;
    QString m_downloadUrl;
};
