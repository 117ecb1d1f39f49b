/*
 * Watches one network reply through a sink parented to it: the first metadata fixes how the body
 * is handled, and each readyRead drains the reply into memory, a temporary file or nowhere. fail()
 * stops all storing and aborts the reply. For a streamed file to reach its final path, the caller
 * finds the sink through of() and calls commit() after the reply ends.
 */
#include "library/ReplyFileSink.h"

#include "library/ArticleFileCheck.h"
#include "library/DownloadRoute.h"
#include "library/LibraryStorage.h"

#include <QDir>
#include <QFileInfo>
#include <QNetworkReply>

namespace {
bool isSuccess(const QNetworkReply* reply)
{
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // A reply with no HTTP status attribute counts as success; otherwise only codes 200 to 299 do,
    // so a 404 or 301 body is dropped.
    return !status.isValid() || (status.toInt() >= 200 && status.toInt() < 300);
}

bool isJson(const QString& contentType)
{
    return contentType.contains(QLatin1String("application/json"));
}

bool passesCheck(const QString& path, ReplyFileSink::Expected kind)
{
    return kind == ReplyFileSink::Expected::Archive ? ArticleFileCheck::isValidArchive(path)
                                                    : ArticleFileCheck::isValidMediaFile(path);
}
} // namespace

ReplyFileSink::ReplyFileSink(QNetworkReply* reply, const QString& articleId, Expected expected)
    : QObject(reply), m_reply(reply), m_articleId(articleId), m_expected(expected)
{}

void ReplyFileSink::watch(QNetworkReply* reply, const QString& articleId, Expected expected)
{
    auto sink = new ReplyFileSink(reply, articleId, expected);
    // The network layer buffers at most ReadBufferBytes, so the download only goes on while take()
    // keeps reading.
    reply->setReadBufferSize(ReadBufferBytes);
    connect(reply, &QNetworkReply::metaDataChanged, sink, &ReplyFileSink::decide);
    connect(reply, &QNetworkReply::readyRead, sink, &ReplyFileSink::take);
}

ReplyFileSink* ReplyFileSink::of(const QNetworkReply* reply)
{
    // Only direct children are searched, because the constructor makes the sink a child of its
    // reply.
    return reply->findChild<ReplyFileSink*>(QString(), Qt::FindDirectChildrenOnly);
}

void ReplyFileSink::decide()
{
    if (m_mode != Mode::Waiting || !m_reply)
        return;
    // Drop is set before any check, so an error status or a type that matches no branch leaves the
    // body dropped, and the Waiting guard keeps this choice final.
    m_mode = Mode::Drop;
    if (!isSuccess(m_reply))
        return;
    const QString type = m_reply->header(QNetworkRequest::ContentTypeHeader).toString();
    const bool safeId = LibraryStorage::isSafeArticleId(m_articleId);
    // JSON is tested first and images after the file types. The expected kind only decides for
    // types no test knows, and every file branch needs an id that passes isSafeArticleId.
    if (isJson(type)) {
        m_mode = Mode::Keep;
        m_cap = MaximumJsonBytes;
    } else if (DownloadRoute::isMedia(type) && safeId) {
        stream(LibraryStorage::mediaPath(m_articleId), Expected::Media);
    } else if (DownloadRoute::isArchive(type) && safeId) {
        stream(LibraryStorage::archivePath(m_articleId), Expected::Archive);
    } else if (DownloadRoute::isImage(type)) {
        m_mode = Mode::Keep;
        m_cap = MaximumImageBytes;
    } else if (m_expected == Expected::Media && safeId) {
        stream(LibraryStorage::mediaPath(m_articleId), Expected::Media);
    } else if (m_expected == Expected::Archive && safeId) {
        stream(LibraryStorage::archivePath(m_articleId), Expected::Archive);
    }
}

// On success this switches to Stream. When a valid stored file exists or the temporary file cannot
// open, the mode stays Drop from decide().
void ReplyFileSink::stream(const QString& path, Expected kind)
{
    // A stored file that passes its check stays; the body is not needed then.
    if (QFileInfo::exists(path) && passesCheck(path, kind))
        return;
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder))
        qWarning("Cannot create %s", qUtf8Printable(folder));
    // The temporary file sits in the target's folder, so commit() can rename it into place.
    auto file = std::make_unique<QTemporaryFile>(path + QStringLiteral(".XXXXXX"));
    if (!file->open()) {
        qWarning("Cannot write %s: %s", qUtf8Printable(path), qUtf8Printable(file->errorString()));
        return;
    }
    m_file = std::move(file);
    m_path = path;
    m_kind = kind;
    m_mode = Mode::Stream;
    m_cap = kind == Expected::Archive ? MaximumArchiveBytes : -1;
}

void ReplyFileSink::take()
{
    if (!m_reply)
        return;
    if (m_mode == Mode::Waiting)
        decide();
    char buffer[64 * 1024];
    // Reads until nothing is buffered. Dropped and failed bytes are still read and counted, so the
    // buffer empties and the logged total stays right.
    for (qint64 count; (count = m_reply->read(buffer, sizeof buffer)) > 0;) {
        m_received += count;
        if (m_failed || m_mode == Mode::Drop)
            continue;
        // With the JSON cap of 4194304 bytes, a body of exactly that size is kept and one more
        // byte fails; media has cap -1 and never fails here.
        if (m_cap >= 0 && m_received > m_cap) {
            fail("is longer than its limit");
            continue;
        }
        if (m_mode == Mode::Keep) {
            m_body.append(buffer, int(count));
        } else if (m_file && m_file->write(buffer, count) != count) {
            fail("cannot be written");
        }
    }
}

void ReplyFileSink::fail(const char* reason)
{
    // Logs, then drops whatever was stored so far; m_failed makes every later chunk skip storing.
    qWarning("Download %s %s (%lld bytes so far); dropped", qUtf8Printable(m_reply->url().toString()), reason,
             m_received);
    m_failed = true;
    m_body.clear();
    discard();
    // The rest is not wanted; aborting also stops the server from filling the disk or memory.
    QMetaObject::invokeMethod(m_reply, "abort", Qt::QueuedConnection);
}

bool ReplyFileSink::isWhole() const
{
    if (m_failed || !m_reply || m_reply->error() != QNetworkReply::NoError)
        return false;
    const QVariant announced = m_reply->header(QNetworkRequest::ContentLengthHeader);
    // A compressed transfer is counted after decompression, so only a plain one is compared.
    const bool plain = m_reply->rawHeader("Content-Encoding").isEmpty();
    // Example: a plain body announcing 1000 bytes that ended at 600 is not whole; with
    // Content-Encoding set, no count is compared.
    if (plain && announced.isValid() && m_received < announced.toLongLong()) {
        qWarning("Download %s ended after %lld of %lld bytes; dropped",
                 qUtf8Printable(m_reply->url().toString()), m_received, announced.toLongLong());
        return false;
    }
    return true;
}

bool ReplyFileSink::commit()
{
    // Reads any bytes still buffered before the body is judged.
    take();
    if (!m_file)
        return false;
    if (!isWhole() || !m_file->flush()) {
        discard();
        return false;
    }
    if (!passesCheck(m_file->fileName(), m_kind)) {
        qWarning("Download %s is no valid %s; dropped", qUtf8Printable(m_reply->url().toString()),
                 m_kind == Expected::Archive ? "article archive" : "media file");
        discard();
        return false;
    }
    // A stored file that passes its check wins and the new body is discarded, so false here does
    // not mean the article lacks a file.
    if (QFileInfo::exists(m_path)) {
        if (passesCheck(m_path, m_kind)) {
            discard();
            return false;
        }
        qWarning("Replacing %s, which fails its check", qUtf8Printable(m_path));
        if (!QFile::remove(m_path)) {
            qWarning("Cannot remove %s", qUtf8Printable(m_path));
            discard();
            return false;
        }
    }
    m_file->close();
    if (!m_file->rename(m_path)) {
        qWarning("Cannot write %s: %s", qUtf8Printable(m_path), qUtf8Printable(m_file->errorString()));
        discard();
        return false;
    }
    // Keeps the renamed file when the object is destroyed on the next line.
    m_file->setAutoRemove(false);
    m_file.reset();
    return true;
}

void ReplyFileSink::discard()
{
    // A temporary file that goes without being renamed removes itself.
    m_file.reset();
}
