#pragma once

#include <QByteArray>
#include <QString>

class QNetworkReply;

// Puts finished downloads in their place below the data directory. Article files are
// named after the article id, which must be safe. A file is stored only after it passed its
// check (ArticleFileCheck); a stored file that passes is never replaced, one that fails is.
namespace DownloadStore {

// The archive or media file the reply's sink streamed (ReplyFileSink); what names it in
// log lines.
void saveStreamedReply(QNetworkReply* reply, const QString& articleId, const char* what);
// The sentence data, enciphered into id + ".bin" when it is sentence JSON.
void saveSentenceReply(const QByteArray& body, const QString& articleId);
// A thumbnail below the folder named after the URL's segment after "pool/".
void saveImageReply(QNetworkReply* reply);

// True for a reply of the web engine's own page loads: the engine owns and reads it.
bool isPageLoad(const QNetworkReply* reply);
// The body of a finished reply: what its sink kept, or for a page load (which nobody
// watches) a peek at what is left, so that the page still receives every byte.
QByteArray replyBody(QNetworkReply* reply);

} // namespace DownloadStore
