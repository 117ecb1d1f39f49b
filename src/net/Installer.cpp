#include "net/Installer.h"

#include "app/Directories.h"

#include <QFile>
#include <QProcess>
#include <QStringList>

namespace Installer {

QString path()
{
#ifdef Q_OS_WIN
    const QString name = QStringLiteral("lumo_update.exe");
#else
    const QString name = QStringLiteral("lumo_update");
#endif
    QString path = dataDirectory() + name;
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return path;
}

bool start(const QString& path)
{
#ifndef Q_OS_WIN
    const QFile::Permissions executable = QFile::ExeOwner | QFile::ExeUser;
    if (!QFile::setPermissions(path, QFile::permissions(path) | executable)) {
        qWarning("Cannot make %s executable", qUtf8Printable(path));
        return false;
    }
#endif
    // Detached: a process owned by the application object would be killed when that object is
    // destroyed, right after the event loop ends.
    if (!QProcess::startDetached(path, QStringList())) {
        qWarning("Cannot start the installer %s", qUtf8Printable(path));
        return false;
    }
    return true;
}

} // namespace Installer
