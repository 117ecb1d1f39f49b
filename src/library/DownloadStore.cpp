/*
 * Writes finished replies below the data directory. Streamed archive and media files are committed
 * through their ReplyFileSink. Sentence JSON is enciphered and written atomically. Thumbnails are
 * size-checked, decoded and re-saved where LibraryStorage places them by URL. The article savers
 * first refuse ids that LibraryStorage rejects. replyBody reads from the sink when there is one
 * and otherwise peeks at page loads.
 */
#include "library/DownloadStore.h"

#include "library/ArticleFileCheck.h"
#include "library/LibraryStorage.h"
#include "library/ReplyFileSink.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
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

// Sizes past which a thumbnail is not decoded: an image header can ask for gigabytes.
constexpr int MaximumThumbnailSide = 4096;

// A JPEG, PNG or GIF cut short still decodes (with a warning), so their end markers are
// looked for; the decoders judge other formats.
bool endsLikeImage(const QByteArray& body)
{
    // A JPEG must end with FF D9. A PNG's last 12 bytes are the IEND chunk: a zero length, "IEND",
    // then 4 CRC bytes. A GIF ends with its ';' trailer.
    if (body.startsWith("\xFF\xD8"))
        return body.endsWith("\xFF\xD9");
    if (body.startsWith("\x89PNG"))
        return body.size() >= 12 && body.mid(body.size() - 12, 8) == QByteArray("\0\0\0\0IEND", 8);
    if (body.startsWith("GIF8"))
        return body.endsWith(';');
    return true;
}
} // namespace

void saveStreamedReply(QNetworkReply* reply, const QString& articleId, const char* what)
{
    if (!acceptId(articleId, what))
        return;
    ReplyFileSink* sink = ReplyFileSink::of(reply);
    // An empty sink path means the sink wrote no file, so there is nothing to commit.
    if (!sink || sink->path().isEmpty()) {
        qDebug("The %s of article \"%s\" was not streamed into a file: the stored one passed its check, "
               "or none could be written",
               what, qUtf8Printable(articleId));
        return;
    }
    sink->commit();
}

void saveSentenceReply(const QByteArray& body, const QString& articleId)
{
    if (!acceptId(articleId, "sentence data"))
        return;
    if (!ArticleFileCheck::isSentenceJson(body)) {
        qWarning("The sentence data of article \"%s\" is no sentence JSON (%d bytes); not saved",
                 qUtf8Printable(articleId), int(body.size()));
        return;
    }
    const QString path = LibraryStorage::sentencePath(articleId);
    // A valid stored file is kept; an invalid one is overwritten below.
    if (QFileInfo::exists(path) && ArticleFileCheck::isValidSentenceFile(path))
        return;
    FileCipher cipher = LibraryStorage::sentenceFileCipher();
    const QByteArray enciphered = cipher.encrypt(body);
    if (cipher.lastError() != FileCipher::ErrorNone)
        return;
    QDir().mkpath(QFileInfo(path).absolutePath());
    // QSaveFile replaces the target only on commit, so a failed write leaves the old file in
    // place.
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
    QBuffer buffer;
    buffer.setData(body);
    QImageReader reader(&buffer);
    // The size comes from the image header before decoding, so an oversized image is refused
    // without allocating its pixels.
    const QSize size = reader.size();
    if (!size.isValid() || size.width() > MaximumThumbnailSide || size.height() > MaximumThumbnailSide) {
        qWarning("Thumbnail %s has no usable size; not saved", qUtf8Printable(url));
        return;
    }
    QImage image;
    if (!endsLikeImage(body) || !reader.read(&image)) {
        qWarning("Thumbnail %s is not an image", qUtf8Printable(url));
        return;
    }
    QDir().mkpath(QFileInfo(target.path).absolutePath());
    if (!image.save(target.path))
        qWarning("Cannot write thumbnail %s", qUtf8Printable(target.path));
}

bool isPageLoad(const QNetworkReply* reply)
{
    // Requests built by get set no originating object, so only the engine's own loads pass this
    // test.
    return reply->request().originatingObject() != nullptr;
}

QByteArray replyBody(QNetworkReply* reply)
{
    if (const ReplyFileSink* sink = ReplyFileSink::of(reply))
        return sink->isWhole() ? sink->body() : QByteArray();
    // peek leaves the bytes in the reply for the engine and is capped at MaximumImageBytes; a sink
    // that is not whole yields empty rather than a cut-off body.
    if (isPageLoad(reply))
        return reply->peek(qMin<qint64>(reply->bytesAvailable(), ReplyFileSink::MaximumImageBytes));
    return QByteArray();
}

} // namespace DownloadStore
