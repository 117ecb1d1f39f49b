#include "library/ArchiveExtraction.h"

#include "library/ArticleFileCheck.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryFile>

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <quazip/quazipfileinfo.h>

namespace {
constexpr qint64 ChunkSize = 64 * 1024;

enum class Copy
{
    Done,
    WriteFailed,
    OverLimit,
};

// Reads the open entry to its end (or to a read error, which the entry then reports) and
// writes it into target, counting every byte against budget: an entry may inflate to more
// than it declares.
Copy copyEntry(QuaZipFile& entry, QFile& target, qint64& budget)
{
    char buffer[ChunkSize];
    for (;;) {
        const qint64 count = entry.read(buffer, ChunkSize);
        if (count <= 0)
            return Copy::Done;
        budget -= count;
        if (budget < 0)
            return Copy::OverLimit;
        if (target.write(buffer, count) != count)
            return Copy::WriteFailed;
    }
}

// The sum of the sizes the selected entries declare; -1 when the entry list cannot be read.
qint64 declaredSize(QuaZip& zip, const QString& filter)
{
    qint64 total = 0;
    QuaZipFileInfo64 info;
    for (bool more = zip.goToFirstFile(); more; more = zip.goToNextFile()) {
        if (!zip.getCurrentFileInfo(&info))
            return -1;
        if (filter.isEmpty() || info.name.contains(filter))
            total += qint64(qMin<quint64>(info.uncompressedSize, quint64(1) << 62));
        if (total > (qint64(1) << 62))
            break;
    }
    return total;
}

// Gives the finished temporary file the entry's name, replacing an earlier file.
bool replaceWith(QTemporaryFile& temporary, const QString& path)
{
    if (!temporary.flush())
        return false;
    temporary.close();
    if (QFileInfo::exists(path) && !QFile::remove(path))
        return false;
    if (!temporary.rename(path))
        return false;
    temporary.setAutoRemove(false);
    return true;
}

bool isInside(const QString& path, const QString& folder)
{
    const QString cleanFolder = QDir::cleanPath(QDir(folder).absolutePath());
    const QString cleanPath = QDir::cleanPath(QDir(folder).absoluteFilePath(path));
    return cleanPath.startsWith(cleanFolder + QLatin1Char('/'));
}
} // namespace

bool isSafeEntryName(const QString& name)
{
    if (name.isEmpty() || name.startsWith(QLatin1Char('/')) || name.startsWith(QLatin1Char('\\')))
        return false;
    // A colon is a drive prefix ("C:") or an alternate data stream on Windows.
    if (name.contains(QLatin1Char(':')))
        return false;
    static const QRegularExpression separators(QStringLiteral("[/\\\\]"));
    for (const QString& segment : name.split(separators)) {
        if (segment == QLatin1String(".."))
            return false;
    }
    return true;
}

bool extractArchive(const QString& zipPath, const QString& destination, const QString& password,
                    const QString& filter)
{
    QuaZip zip(zipPath);
    if (!zip.open(QuaZip::mdUnzip)) {
        qWarning("extractArchive: cannot open %s: %d", qUtf8Printable(zipPath), zip.getZipError());
        return false;
    }
    const qint64 limit = ArticleFileCheck::extractionLimit(QFileInfo(zipPath).size());
    const int entries = zip.getEntriesCount();
    if (entries > ArticleFileCheck::MaximumArchiveEntries) {
        qWarning("extractArchive: %s holds %d entries, more than %d; refused", qUtf8Printable(zipPath),
                 entries, ArticleFileCheck::MaximumArchiveEntries);
        return false;
    }
    const qint64 declared = declaredSize(zip, filter);
    if (declared > limit) {
        qWarning("extractArchive: %s declares %lld bytes, more than %lld; refused", qUtf8Printable(zipPath),
                 declared, limit);
        return false;
    }
    qint64 budget = limit;

    const QByteArray passwordBytes = password.toUtf8();
    const char* passwordText = password.isEmpty() ? nullptr : passwordBytes.constData();

    bool refused = false;
    QuaZipFile entry(&zip);
    for (bool more = zip.goToFirstFile(); more; more = zip.goToNextFile()) {
        QuaZipFileInfo64 info;
        if (!zip.getCurrentFileInfo(&info)) {
            qWarning("testRead(): getCurrentFileInfo(): %d\n", zip.getZipError());
            return false;
        }
        if (!filter.isEmpty() && !info.name.contains(filter))
            continue;
        // The zip library would decipher a plain entry too, so only enciphered ones get it.
        const bool enciphered = info.flags & 0x1;
        if (!entry.open(QIODevice::ReadOnly, enciphered ? passwordText : nullptr)) {
            qWarning("testRead(): file.open(): %d", entry.getZipError());
            return false;
        }
        if (!QDir().mkpath(destination))
            qWarning("extractArchive: cannot create %s", qUtf8Printable(destination));

        const QString name = entry.getActualFileName();
        if (!isSafeEntryName(name) || !isInside(name, destination)) {
            qWarning("extractArchive: refusing entry \"%s\" outside the destination", qUtf8Printable(name));
            refused = true;
            entry.close();
            continue;
        }
        const QString targetPath = QStringLiteral("%1/%2").arg(destination, name);
        if (name.endsWith(QLatin1Char('/')) || name.endsWith(QLatin1Char('\\'))) {
            QDir().mkpath(targetPath);
            entry.close();
            continue;
        }
        const QString parent = QFileInfo(targetPath).absolutePath();
        if (!QDir().mkpath(parent))
            qWarning("extractArchive: cannot create %s", qUtf8Printable(parent));
        if (entry.getZipError() != UNZ_OK) {
            qWarning("testRead(): file.getFileName(): %d", entry.getZipError());
            return false;
        }

        // The entry goes to a temporary file first, so a wrong password or a damaged entry
        // never replaces a good file with garbage. (Not a QSaveFile: the folder is a cache
        // rebuilt at every opening, not worth a sync to disk per entry.)
        QTemporaryFile target(parent + QStringLiteral("/.extract-XXXXXX"));
        target.open(); // a failure shows in the copy below
        const Copy copied = copyEntry(entry, target, budget);
        if (copied == Copy::OverLimit) {
            qWarning("extractArchive: %s inflates to more than %lld bytes; refused", qUtf8Printable(zipPath),
                     limit);
            return false;
        }
        if (entry.getZipError() != UNZ_OK) {
            qWarning("testRead(): file.getFileName(): %d", entry.getZipError());
            return false;
        }
        if (!entry.atEnd()) {
            qWarning("testRead(): read all but not EOF");
            return false;
        }
        entry.close();
        if (entry.getZipError() != UNZ_OK) {
            qWarning("testRead(): file.close(): %d", entry.getZipError());
            return false;
        }
        if (copied != Copy::Done || !replaceWith(target, targetPath)) {
            qWarning("extractArchive: cannot write %s: %s", qUtf8Printable(targetPath),
                     qUtf8Printable(target.errorString()));
            return false;
        }
    }
    zip.close();
    return zip.getZipError() == UNZ_OK && !refused;
}
