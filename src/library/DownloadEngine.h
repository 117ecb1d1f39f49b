#pragma once

#include <QString>

class QNetworkReply;

// Downloads articles for the offline library through the data page's network manager and
// reports progress and completion into the pages. An article is its archive (".zip"), its
// media (".rar") and its sentence data (".bin"), each request tagged with the raw header
// "articleId"; the engine keeps no state of its own, completion is read from the disk.
namespace DownloadEngine {

// Requests the three files of every article named in articleList (ids as property names).
void setDownloadingList(const QString& articleList);
// type "article": thumbnail, archive, media link and sentence data; type "channel": the
// thumbnail only.
void startDownload(const QString& type, const QString& data);
// Downloads when the library is ready, and records the item in the data page in any case.
void downloadArticle(const QString& articleData);
void downloadChannel(const QString& channelData);
// Tells the main page, then the data page, that an article is complete.
void downloadFinished(const QString& articleId);
// Pass a quoted row to the main page's download list.
void setDownloadChannel(const QString& data);
void setDownloadArticle(const QString& data, const QString& downloadState);
// Passes the whole stored list (JSON text) to the main page at once: the page takes it with
// takeDownloadBatch while the call lasts.
void setDownloadBatch(const QString& batch);
QString takeDownloadBatch();

// Routes every finished reply of the data page's network manager by its content type.
void downloadManager(QNetworkReply* reply);
// Sends one progress report of reply ("lrc", "mp3" or "archive") to the main page.
void reportProgress(QNetworkReply* reply, qint64 bytesReceived, qint64 bytesTotal, const QString& kind);
// Reports completion when all three files of the article exist.
void checkArticleComplete(const QString& articleId);

// How long a download may go without receiving a byte before it is aborted (and counts as
// failed). Tests shorten it.
constexpr int DefaultTransferTimeoutMs = 60000;
void setTransferTimeout(int milliseconds);

// The article id a reply's request was tagged with; empty when untagged.
QString articleIdOf(const QNetworkReply* reply);

} // namespace DownloadEngine
