/*
 * Builds the installer's fixed download path from the data directory and a per-platform file name,
 * then turns every backslash into a forward slash.
 */
#include "net/Installer.h"

#include "app/Directories.h"

namespace Installer {

QString path()
{
#ifdef Q_OS_WIN
    const QString name = QStringLiteral("lumo_update.exe");
#else
    const QString name = QStringLiteral("lumo_update.deb");
#endif
    QString path = dataDirectory() + name;
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return path;
}

} // namespace Installer
