#include "library/DownloadStore.h"

#include "library/LibraryStorage.h"
#include "library/ReplyFileSink.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QNetworkReply>
#include <QSaveFile>

namespace DownloadStore {

namespace {
bool acceptId(const QString& articleId, const char* what)
{
    if (LibraryStorage::isSafeArticleId(articleId))
        return true;
    qWarning("Refusing to save the %s of article id \"%s\": it does not name a file in the data directory",
             what, qUtf8Printable(articleId));
    return false;
}

void saveStreamed(QNetworkReply* reply, const QString& path)
{
    if (QFileInfo::exists(path))
        return;
    if (ReplyFileSink* sink = ReplyFileSink::forPath(reply, path))
        sink->commit();
    else
        qWarning("%s: the reply is already stored elsewhere", qUtf8Printable(path));
}
} // namespace

void saveArchiveReply(QNetworkReply* reply, const QString& articleId)
{
    if (acceptId(articleId, "archive"))
        saveStreamed(reply, LibraryStorage::archivePath(articleId));
}

void saveMediaReply(QNetworkReply* reply, const QString& articleId)
{
    if (acceptId(articleId, "media"))
        saveStreamed(reply, LibraryStorage::mediaPath(articleId));
}

void saveSentenceReply(const QByteArray& body, const QString& articleId)
{
    if (!acceptId(articleId, "sentence data"))
        return;
    const QString path = LibraryStorage::sentencePath(articleId);
    if (QFileInfo::exists(path))
        return;
    FileCipher cipher = LibraryStorage::sentenceFileCipher();
    const QByteArray enciphered = cipher.encrypt(body);
    if (cipher.lastError() != FileCipher::ErrorNone)
        return;
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(enciphered) != enciphered.size() || !file.commit())
        qWarning("Cannot write %s: %s", qUtf8Printable(path), qUtf8Printable(file.errorString()));
}

void saveImageReply(QNetworkReply* reply)
{
    const QString url = reply->url().toString();
    const LibraryStorage::ThumbnailTarget target = LibraryStorage::thumbnailTarget(url);
    if (!target.isValid()) {
        qDebug("No thumbnail place for %s; not saved", qUtf8Printable(url));
        return;
    }
    const QByteArray body = replyBody(reply);
    if (body.isEmpty()) {
        // The web engine reads its own image loads as they arrive; nothing is left then.
        qDebug("Thumbnail %s: no body left to save", qUtf8Printable(url));
        return;
    }
    QImage image;
    if (!image.loadFromData(body)) {
        qWarning("Thumbnail %s is not an image", qUtf8Printable(url));
        return;
    }
    QDir().mkpath(QFileInfo(target.path).absolutePath());
    if (!image.save(target.path))
        qWarning("Cannot write thumbnail %s", qUtf8Printable(target.path));
}

bool isPageLoad(const QNetworkReply* reply)
{
    return reply->request().originatingObject() != nullptr;
}

QByteArray replyBody(QNetworkReply* reply)
{
    return isPageLoad(reply) ? reply->peek(reply->bytesAvailable()) : reply->readAll();
}

} // namespace DownloadStore
