#include "net/SystemInstaller.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>
#include <QUrl>

namespace Installer {

bool handToSystem(const QString& verifiedPath)
{
#ifdef Q_OS_WIN
    // Detached: a process owned by the application object would be killed when that object is
    // destroyed, right after the event loop ends.
    if (!QProcess::startDetached(verifiedPath, QStringList())) {
        qWarning("Cannot start the installer %s", qUtf8Printable(verifiedPath));
        return false;
    }
    return true;
#else
    const QString pkexec = QStandardPaths::findExecutable(QStringLiteral("pkexec"));
    const QString aptGet = QStandardPaths::findExecutable(QStringLiteral("apt-get"));
    if (!pkexec.isEmpty() && !aptGet.isEmpty()) {
        // An absolute path, because pkexec starts the command in root's home, and one with a
        // slash, so that apt-get takes it for a package file rather than a package name.
        const QString package = QFileInfo(verifiedPath).absoluteFilePath();
        if (QProcess::startDetached(pkexec, {aptGet, QStringLiteral("install"), package}))
            return true;
        qWarning("Cannot start %s for %s", qUtf8Printable(pkexec), qUtf8Printable(package));
    }
    if (QDesktopServices::openUrl(QUrl::fromLocalFile(verifiedPath)))
        return true;
    qWarning("No program took the update package %s", qUtf8Printable(verifiedPath));
    return false;
#endif
}

} // namespace Installer
