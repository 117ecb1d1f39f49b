#include "library/ReplyFileSink.h"

#include "app/Directories.h"
#include "library/DeviceCopy.h"
#include "library/DownloadRoute.h"
#include "library/LibraryStorage.h"

#include <QDir>
#include <QFileInfo>
#include <QNetworkReply>

namespace {
bool isSuccess(const QNetworkReply* reply)
{
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    return !status.isValid() || (status.toInt() >= 200 && status.toInt() < 300);
}

QString targetFor(const QNetworkReply* reply, const QString& articleId)
{
    const QString contentType = reply->header(QNetworkRequest::ContentTypeHeader).toString();
    if (DownloadRoute::isMedia(contentType))
        return LibraryStorage::mediaPath(articleId);
    if (DownloadRoute::isArchive(contentType))
        return LibraryStorage::archivePath(articleId);
    return QString();
}
} // namespace

ReplyFileSink::ReplyFileSink(QNetworkReply* reply, const QString& path)
    : QObject(reply), m_reply(reply), m_path(path)
{}

void ReplyFileSink::watch(QNetworkReply* reply, const QString& articleId)
{
    connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, articleId] {
        if (reply->findChild<ReplyFileSink*>(QString(), Qt::FindDirectChildrenOnly) || !isSuccess(reply) ||
            !LibraryStorage::isSafeArticleId(articleId))
            return;
        const QString path = targetFor(reply, articleId);
        if (path.isEmpty() || QFileInfo::exists(path))
            return;
        auto sink = new ReplyFileSink(reply, path);
        sink->start();
        connect(reply, &QNetworkReply::readyRead, sink, &ReplyFileSink::take);
    });
}

ReplyFileSink* ReplyFileSink::forPath(QNetworkReply* reply, const QString& path)
{
    if (auto sink = reply->findChild<ReplyFileSink*>(QString(), Qt::FindDirectChildrenOnly))
        return sink->path() == path ? sink : nullptr;
    auto sink = new ReplyFileSink(reply, path);
    sink->start();
    return sink;
}

void ReplyFileSink::start()
{
    const QString folder = QFileInfo(m_path).absolutePath();
    if (!QDir().mkpath(folder))
        qWarning("Cannot create %s", qUtf8Printable(folder));
    m_file = std::make_unique<QSaveFile>(m_path);
    if (!m_file->open(QIODevice::WriteOnly)) {
        qWarning("Cannot write %s: %s", qUtf8Printable(m_path), qUtf8Printable(m_file->errorString()));
        m_file.reset();
    }
}

void ReplyFileSink::take()
{
    if (!m_file || !m_reply)
        return;
    // Flushed at once, so no more than one network chunk is ever held in memory.
    if (!copyDevice(m_reply, m_file.get()) || !m_file->flush()) {
        qWarning("Cannot write %s", qUtf8Printable(m_path));
        discard();
    }
}

bool ReplyFileSink::commit()
{
    take();
    if (!m_file)
        return false;
    if ((m_reply && m_reply->error() != QNetworkReply::NoError) || QFileInfo::exists(m_path)) {
        discard();
        return false;
    }
    const bool committed = m_file->commit();
    if (!committed)
        qWarning("Cannot write %s: %s", qUtf8Printable(m_path), qUtf8Printable(m_file->errorString()));
    m_file.reset();
    return committed;
}

void ReplyFileSink::discard()
{
    // A save file that goes without commit removes its temporary file.
    m_file.reset();
}
