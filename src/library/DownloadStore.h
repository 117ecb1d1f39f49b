#pragma once

#include <QByteArray>
#include <QString>

class QNetworkReply;

// Puts finished downloads in their place below the data directory. Article files are
// named after the article id, which must be safe; an existing file is never replaced.
namespace DownloadStore {

// The article archive, id + ".zip", streamed by the reply's file sink.
void saveArchiveReply(QNetworkReply* reply, const QString& articleId);
// The audio or video, id + ".rar".
void saveMediaReply(QNetworkReply* reply, const QString& articleId);
// The sentence data, enciphered into id + ".bin".
void saveSentenceReply(const QByteArray& body, const QString& articleId);
// A thumbnail below the folder named after the URL's segment after "pool/".
void saveImageReply(QNetworkReply* reply);

// True for a reply of the web engine's own page loads: the engine owns and reads it.
bool isPageLoad(const QNetworkReply* reply);
// The unread body of a finished reply. A page load's body is only peeked at, so that the
// page still receives every byte.
QByteArray replyBody(QNetworkReply* reply);

} // namespace DownloadStore
