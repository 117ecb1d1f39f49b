/*
 * Computes the client's folders. The per-user data and documents folders come from QStandardPaths.
 * The page folder is found by checking the build tree and then the installed layout for
 * static/index.html, and localPageUrl turns that folder into a file URL.
 */
#include "app/Directories.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

QString dataDirectory()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) +
           QDir::toNativeSeparators(QStringLiteral("/Torvanelle/lumo_es/"));
}

QString documentsDirectory()
{
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
}

QString applicationDirectory()
{
    // In the build tree the pages lie beside the executable; an installed program (bin/) finds
    // them in its prefix's share/miravela.
    const QString executableFolder = QCoreApplication::applicationDirPath();
    if (QFileInfo::exists(executableFolder + QStringLiteral("/static/index.html")))
        return executableFolder;
    const QString installedData = QDir::cleanPath(executableFolder + QStringLiteral("/../share/miravela"));
    if (QFileInfo::exists(installedData + QStringLiteral("/static/index.html")))
        return installedData;
    // When neither place has the pages, the executable's folder is returned anyway.
    return executableFolder;
}

QString localPageUrl(const QString& relativePath)
{
    QString directory = applicationDirectory();
    while (directory.startsWith(QLatin1Char('/')))
        directory.remove(0, 1);
    return QStringLiteral("file:///") + directory + relativePath;
}
