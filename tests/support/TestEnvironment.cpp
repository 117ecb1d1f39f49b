/*
 * Resolves fixture paths under the folder fixed at build time, and wipes the application's data
 * directory so a case starts like a first run.
 */
#include "support/TestEnvironment.h"

#include "app/Directories.h"

#include <QDir>

namespace TestEnvironment {

QString dataPath(const QString& relativePath)
{
    return QStringLiteral(MIRAVELA_TEST_DATA_DIR "/") + relativePath;
}

void clearDataDirectory()
{
    QDir(dataDirectory()).removeRecursively();
}

} // namespace TestEnvironment
