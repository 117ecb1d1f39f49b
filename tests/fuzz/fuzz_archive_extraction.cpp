// Archive extraction into an emptied folder, with the article password. Nothing may land
// outside the folder, no link may be made, and the limits on entries and bytes hold.
#include "FuzzSupport.h"

#include "library/ArchiveExtraction.h"
#include "library/ArticleFileCheck.h"
#include "library/LibraryStorage.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    silenceLogs();
    static QTemporaryDir scratch;
    FUZZ_ASSERT(scratch.isValid());
    const QString archive = scratch.filePath(QStringLiteral("input.zip"));
    const QString destination = scratch.filePath(QStringLiteral("out/articleContent"));
    {
        QFile file(archive);
        FUZZ_ASSERT(file.open(QIODevice::WriteOnly));
        file.write(reinterpret_cast<const char*>(data), qint64(size));
    }
    QDir(scratch.filePath(QStringLiteral("out"))).removeRecursively();
    FUZZ_ASSERT(QDir().mkpath(destination));

    extractArchive(archive, destination, LibraryStorage::archivePassword(), QString());
    ArticleFileCheck::isValidArchive(archive);

    // Everything below out/ must be inside the destination.
    const QString root = QFileInfo(destination).canonicalFilePath() + QLatin1Char('/');
    qint64 bytes = 0;
    int files = 0;
    QDirIterator walk(scratch.filePath(QStringLiteral("out")),
                      QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                      QDirIterator::Subdirectories);
    while (walk.hasNext()) {
        const QFileInfo entry(walk.next());
        FUZZ_ASSERT(!entry.isSymLink());
        FUZZ_ASSERT(entry.absoluteFilePath().startsWith(root) || entry.absoluteFilePath() + '/' == root);
        if (entry.isFile()) {
            bytes += entry.size();
            ++files;
        }
    }
    FUZZ_ASSERT(files <= ArticleFileCheck::MaximumArchiveEntries);
    FUZZ_ASSERT(bytes <= ArticleFileCheck::extractionLimit(qint64(size)));
    // And nothing beside the scratch folder's two entries.
    FUZZ_ASSERT(
        QDir(scratch.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).size() == 2);
    return 0;
}
