#include "app/Directories.h"

#include <QCoreApplication>
#include <QDir>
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
    return QCoreApplication::applicationDirPath();
}

QString localPageUrl(const QString& relativePath)
{
    QString directory = applicationDirectory();
    while (directory.startsWith(QLatin1Char('/')))
        directory.remove(0, 1);
    return QStringLiteral("file:///") + directory + relativePath;
}
