/*
 * Finds article files in a folder whose id has no library record and sorts each such id into
 * recoverable or unreadable. scan groups the ".zip", ".rar" and ".bin" files by id, deciphers the
 * ".bin" with the sentence cipher and rebuilds a finished record from its JSON. An id counts as
 * recoverable only with all three files and such a record. No file is written or deleted.
 */
#include "library/OrphanedArticles.h"

#include "library/FileCipher.h"
#include "library/LibraryStorage.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QMap>

namespace {
const QStringList ArticleSuffixes{QStringLiteral("zip"), QStringLiteral("rar"), QStringLiteral("bin")};

QByteArray decipheredSentenceFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    FileCipher cipher = LibraryStorage::sentenceFileCipher();
    const QByteArray plain = cipher.decrypt(file.readAll());
    // Any failure gives an empty array, which parses to no object and so leads to an empty record.
    return cipher.lastError() == FileCipher::ErrorNone ? plain : QByteArray();
}
} // namespace

QJsonObject OrphanedArticles::recordFromSentenceData(const QByteArray& plain, const QString& articleId)
{
    const QJsonObject data = QJsonDocument::fromJson(plain).object();
    const QString title = data.value(QStringLiteral("title")).toString();
    // The file must name the same article and carry a title, so a sentence file copied under
    // another id is refused.
    if (data.value(QStringLiteral("uuid")).toString() != articleId || title.isEmpty())
        return {};
    QJsonObject record;
    record.insert(QStringLiteral("uuid"), articleId);
    // Only these keys are copied, and only when present; every other field of the sentence data is
    // left out.
    for (const char* key : {"title", "title_cn", "channel_uuid", "level", "media_type", "duration_ms",
                            "summary", "summary_cn", "publish_date"}) {
        const QString name = QString::fromLatin1(key);
        if (data.contains(name))
            record.insert(name, data.value(name));
    }
    record.insert(QStringLiteral("downloadState"), QStringLiteral("finished"));
    return record;
}

OrphanedArticles OrphanedArticles::scan(const QString& folder, const QSet<QString>& knownIds)
{
    // id → its article files, in name order so the result does not depend on the file system.
    QMap<QString, QStringList> filesById;
    const QFileInfoList entries =
        QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo& entry : entries) {
        // completeBaseName keeps every dot but the last: "a.b.zip" gives id "a.b" with suffix
        // "zip". Suffixes are compared case-sensitively, so "a.ZIP" is skipped.
        const QString id = entry.completeBaseName();
        if (!ArticleSuffixes.contains(entry.suffix()) || knownIds.contains(id) ||
            !LibraryStorage::isSafeArticleId(id))
            continue;
        filesById[id].append(entry.absoluteFilePath());
    }

    OrphanedArticles result;
    for (auto it = filesById.cbegin(); it != filesById.cend(); ++it) {
        const QString& id = it.key();
        const QString base = QDir(folder).filePath(id);
        // An id can have at most one file per suffix, so three files means the zip, rar and bin
        // files are all there.
        const bool complete = it.value().size() == ArticleSuffixes.size();
        // Deciphered even for an incomplete id, because its record decides the reason below.
        const QJsonObject record =
            recordFromSentenceData(decipheredSentenceFile(base + QStringLiteral(".bin")), id);
        if (complete && !record.isEmpty()) {
            result.m_recoverable.append({id, record});
            continue;
        }
        QString reason;
        // Reasons are chosen in this order: no ".bin" file, then a ".bin" that gives no record,
        // then a missing ".zip" or ".rar".
        if (!QFile::exists(base + QStringLiteral(".bin")))
            reason = QStringLiteral("没有句子文件，无法恢复");
        else if (record.isEmpty())
            reason = QStringLiteral("句子文件无法读取");
        else
            reason = QStringLiteral("文件不完整，无法播放");
        result.m_unreadable.append({id, it.value(), reason});
    }
    return result;
}
