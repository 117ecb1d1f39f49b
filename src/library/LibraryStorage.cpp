/*
 * Builds the paths of an article's files directly under dataDirectory() and checks ids and
 * thumbnail path segments before they become file names. It also hands out the fixed archive
 * password and sentence key. A sentence cipher from here always compresses, writes a SHA-1 block
 * and refuses any text without one.
 */
#include "library/LibraryStorage.h"

#include "app/Directories.h"
#include "library/ArticleFileCheck.h"

#include <QFileInfo>
#include <QStringList>

namespace LibraryStorage {

namespace {
// The two halves of the sentence file key. They are part of the file format.
constexpr quint32 SentenceKeyLow = 0x6D1FA3C5u;
constexpr quint32 SentenceKeyHigh = 0x2B8E49D7u;

// A single path segment that stays where it is put.
bool isSafeSegment(const QString& segment)
{
    // "." and ".." would name the data directory itself or its parent.
    if (segment.isEmpty() || segment == QLatin1String(".") || segment == QLatin1String(".."))
        return false;
    for (const QChar character : segment) {
        // Separators and a colon (a drive prefix on Windows) could lead out of the directory;
        // control characters below 0x20 and 0x7F are refused too.
        if (character == QLatin1Char('/') || character == QLatin1Char('\\') ||
            character == QLatin1Char(':') || character.unicode() < 0x20 || character.unicode() == 0x7F)
            return false;
    }
    return true;
}
} // namespace

QString archivePassword()
{
    return QStringLiteral("PRAVneatTQW_#lomvad481");
}

quint64 sentenceFileKey()
{
    // The high half goes into the upper 32 bits and the low half into the lower 32.
    return (quint64(SentenceKeyHigh) << 32) | quint64(SentenceKeyLow);
}

FileCipher sentenceFileCipher()
{
    FileCipher cipher(sentenceFileKey());
    cipher.setCompressionMode(FileCipher::CompressAlways);
    cipher.setIntegrityMode(FileCipher::IntegrityHash);
    cipher.setRequireHash(true);
    return cipher;
}

bool isSafeArticleId(const QString& id)
{
    return isSafeSegment(id);
}

QString archivePath(const QString& articleId)
{
    return dataDirectory() + articleId + QStringLiteral(".zip");
}

QString mediaPath(const QString& articleId)
{
    return dataDirectory() + articleId + QStringLiteral(".rar");
}

QString sentencePath(const QString& articleId)
{
    return dataDirectory() + articleId + QStringLiteral(".bin");
}

QString articleContentFolder()
{
    return dataDirectory() + QStringLiteral("articleContent");
}

QString articlePagePath()
{
    return articleContentFolder() + QStringLiteral("//index.html");
}

bool isArticleComplete(const QString& articleId)
{
    // The checks short-circuit: an unsafe id checks no file, and checking stops at the first file
    // that fails.
    return isSafeArticleId(articleId) && ArticleFileCheck::isValidMediaFile(mediaPath(articleId)) &&
           ArticleFileCheck::isValidSentenceFile(sentencePath(articleId)) &&
           ArticleFileCheck::isValidArchive(archivePath(articleId));
}

ThumbnailTarget thumbnailTarget(const QString& url)
{
    // Lower-casing first makes "Pool/" and "POOL/" match, and it leaves both the folder and the
    // file in lower case.
    const QString lower = url.toLower();
    const QLatin1String pool("pool/");
    const int poolAt = lower.indexOf(pool);
    if (poolAt < 0)
        return {};
    const QString rest = lower.mid(poolAt + pool.size());
    const int slash = rest.indexOf(QLatin1Char('/'));
    if (slash < 0)
        return {};
    const QString folder = rest.left(slash);
    QString file = rest.mid(slash + 1);
    const int query = file.indexOf(QLatin1Char('?'));
    if (query >= 0)
        file.truncate(query);

    if (!isSafeSegment(folder))
        return {};
    // An empty file part (a url ending in "pool/ab/") splits into one empty segment and is
    // refused, as is any ".." segment.
    for (const QString& segment : file.split(QLatin1Char('/'))) {
        if (!isSafeSegment(segment))
            return {};
    }
    return {dataDirectory() + folder, dataDirectory() + folder + QStringLiteral("//") + file};
}

} // namespace LibraryStorage
