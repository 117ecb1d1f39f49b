#pragma once

#include "net/Installer.h"
#include "net/ReleaseVerifier.h"

#include <QDialog>

#include <memory>
#include <optional>

namespace Ui {
class KoUpdateDialog;
}

// "检查更新...": asks the service for a newer client, shows its notes, downloads the installer
// on request and, once the user agrees, hands it to the system and ends the program. Only an
// offer signed by the release key and newer than this build is shown, and only a download that
// matches the signed size and SHA-256 is installed. The dialog deletes itself when it closes,
// so callers create it with new and show it.
class KoUpdateDialog : public QDialog
{
    Q_OBJECT
public:
    explicit KoUpdateDialog(QWidget* parent = nullptr);
    // With another release key, running version or install step than the program's own.
    KoUpdateDialog(QWidget* parent, ReleaseVerifier verifier, Installer::InstallStep install);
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
    void showLatestVersion();
    // Nothing is offered; the user is sent to the homepage instead.
    void showUnverifiable();

    std::unique_ptr<Ui::KoUpdateDialog> m_ui;
    ReleaseVerifier m_verifier;
    Installer::InstallStep m_install;
    std::optional<ReleaseOffer> m_offer;
};
