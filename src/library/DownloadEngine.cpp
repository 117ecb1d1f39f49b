/*
 * Starts article and thumbnail downloads on the data page's network manager and handles each
 * finished reply. Every request gets a ReplyFileSink that watches its body, and article requests
 * carry the article id in a raw header. downloadManager reads that header back, stores the reply
 * through DownloadStore according to DownloadRoute's tests, and sends new requests for media links
 * and redirects under the same id. After each article file it checks the disk and tells both pages
 * when the article is complete. The only shared state is the transfer timeout and the pending
 * batch string, which setDownloadBatch and takeDownloadBatch pass between them during a single
 * snippet.
 */
#include "library/DownloadEngine.h"

#include "app/Configuration.h"
#include "bridge/PageFrames.h"
#include "bridge/Snippet.h"
#include "library/DownloadRoute.h"
#include "library/DownloadStore.h"
#include "library/LibraryStorage.h"
#include "library/PageRecord.h"
#include "library/ReplyFileSink.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

namespace DownloadEngine {

namespace {
// Raw header name under which each article request carries its id; articleIdOf reads it back from
// the finished reply, and follow-up requests pass the id on so that they keep it.
const QByteArray ArticleTag = QByteArrayLiteral("articleId");
// How many redirects one request has followed, so a location that points back at itself
// cannot keep the engine fetching for ever.
const auto RedirectCountAttribute = QNetworkRequest::Attribute(QNetworkRequest::User + 61);
// A chain of eight followed redirects is allowed: the first redirect is sent with count 1, the
// eighth with 8, and the ninth (9 > 8) is refused.
constexpr int MaxRedirects = 8;
// Read each time a request is built, so a change through setTransferTimeout applies only to
// requests made after it.
int transferTimeoutMs = DefaultTransferTimeoutMs;
using Expected = ReplyFileSink::Expected;

// Which progress kind a request reports to the main page; with None, get connects no progress
// signal at all.
enum class Progress
{
    None,
    Lrc,
    Mp3,
    Archive,
};

// None maps to an empty string, but get only calls this for the other kinds.
QString progressKind(Progress progress)
{
    switch (progress) {
    case Progress::Lrc:
        return QStringLiteral("lrc");
    case Progress::Mp3:
        return QStringLiteral("mp3");
    case Progress::Archive:
        return QStringLiteral("archive");
    case Progress::None:
        break;
    }
    return QString();
}

// The UTF-8 bytes are base64-encoded, so the text placed inside the snippet's quotes contains only
// base64 characters, whatever the page data holds.
QString base64Of(const QString& text)
{
    return QString::fromLatin1(text.toUtf8().toBase64());
}

// The id is percent-encoded, so a '/', '?' or '#' in it cannot change the path or start a query,
// while query is appended raw. For example, path "/api/v3/media/Mp3/" with id "a b" gives that
// path on the configured API host followed by "a%20b".
QUrl serviceUrl(const QString& scheme, const QString& path, const QString& articleId,
                const QString& query = {})
{
    const QString id = QString::fromLatin1(QUrl::toPercentEncoding(articleId));
    return QUrl(scheme + QStringLiteral("://") + Configuration::apiHost() + path + id + query,
                QUrl::TolerantMode);
}

// Returns null only when there is no data network manager. Otherwise the sink is attached as soon
// as the reply exists, and progress is forwarded to reportProgress with the kind fixed here.
QNetworkReply* get(const QUrl& url, const QString& articleId, Progress progress, Expected expected,
                   int redirects = 0)
{
    QNetworkAccessManager* manager = PageFrames::dataNetworkManager();
    if (!manager) {
        qWarning("No network manager for downloads; %s not requested", qUtf8Printable(url.toString()));
        return nullptr;
    }
    QNetworkRequest request(url);
    // Redirects are the routing's business: it follows archive and media locations itself.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    // The count travels on the request, so followRedirect can read it back from reply->request()
    // and add one.
    request.setAttribute(RedirectCountAttribute, redirects);
    // A server that stops sending must not hold a download (and its temporary file) for ever.
    request.setTransferTimeout(transferTimeoutMs);
    // Thumbnail requests pass an empty id and stay untagged, so articleIdOf yields an empty string
    // for their replies.
    if (!articleId.isEmpty())
        request.setRawHeader(ArticleTag, articleId.toUtf8());

    QNetworkReply* reply = manager->get(request);
    ReplyFileSink::watch(reply, articleId, expected);
    if (progress != Progress::None) {
        const QString kind = progressKind(progress);
        // The reply is also the context object, so the connection ends when the reply is deleted.
        QObject::connect(
            reply, &QNetworkReply::downloadProgress, reply,
            [reply, kind](qint64 received, qint64 total) { reportProgress(reply, received, total, kind); });
    }
    return reply;
}

// The three files of one article; the sentence data comes over https or http.
void requestArticleFiles(const QString& articleId, const QString& sentenceScheme)
{
    // The check runs before anything is requested, so no reply is tagged with an id the store
    // would refuse.
    if (!LibraryStorage::isSafeArticleId(articleId)) {
        qWarning("Refusing to download article id \"%s\": it does not name a file in the data directory",
                 qUtf8Printable(articleId));
        return;
    }
    // The archive and media requests always use plain http. Only the sentence request uses
    // sentenceScheme, which is https from setDownloadingList and http from startDownload.
    const QString http = QStringLiteral("http");
    get(serviceUrl(http, QStringLiteral("/api/v4/lumo/archive/"), articleId, QStringLiteral("?type=0")),
        articleId, Progress::None, Expected::Archive);
    get(serviceUrl(http, QStringLiteral("/api/v3/media/Mp3/"), articleId), articleId, Progress::None,
        Expected::Other);
    get(serviceUrl(sentenceScheme, QStringLiteral("/api/v4/lumo/sentence/"), articleId), articleId,
        Progress::Lrc, Expected::Other);
}

void requestThumbnail(const QString& thumbnail)
{
    if (!thumbnail.isEmpty())
        get(QUrl(thumbnail, QUrl::TolerantMode), QString(), Progress::None, Expected::Image);
}

// A reply with no HTTP status attribute counts as success; otherwise only 200 to 299 does. So a
// 302 carrying a Location is followed, never stored as a file.
bool isSuccess(const QNetworkReply* reply)
{
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    return !status.isValid() || (status.toInt() >= 200 && status.toInt() < 300);
}

void followMediaLink(const QByteArray& body, const QString& articleId)
{
    // The body is expected to be a quoted URL; removing every double quote and trimming whitespace
    // leaves the bare URL.
    QString link = QString::fromUtf8(body.constData()); // up to the first zero byte
    link.remove(QLatin1Char('"'));
    link = link.trimmed();
    // The id is checked again here because the media reply will be saved under it.
    if (link.isEmpty() || !LibraryStorage::isSafeArticleId(articleId)) {
        qWarning("Media link \"%s\" for article \"%s\" not followed", qUtf8Printable(link),
                 qUtf8Printable(articleId));
        return;
    }
    get(QUrl(link, QUrl::TolerantMode), articleId, Progress::Mp3, Expected::Media);
}

// Only locations that mention ".zip" or ".mp3" are followed; any other Location ends here without
// a request.
void followRedirect(QNetworkReply* reply, const QString& location, const QString& articleId)
{
    const DownloadRoute::Redirect kind = DownloadRoute::redirectKind(location);
    if (kind == DownloadRoute::Redirect::None)
        return;
    // A reply reached through 3 redirects carries 3, so its follow-up is sent with 4.
    const int redirects = reply->request().attribute(RedirectCountAttribute).toInt() + 1;
    if (redirects > MaxRedirects) {
        qWarning("Too many redirects; %s not followed", qUtf8Printable(location));
        return;
    }
    // A relative Location is resolved against the URL that answered, so a path-only location stays
    // on that reply's host.
    const QUrl target = reply->url().resolved(QUrl(location, QUrl::TolerantMode));
    // Archive redirects report "archive" progress and expect an archive body; media redirects
    // report "mp3" and expect media.
    const bool archive = kind == DownloadRoute::Redirect::Archive;
    get(target, articleId, archive ? Progress::Archive : Progress::Mp3,
        archive ? Expected::Archive : Expected::Media, redirects);
}
} // namespace

void setTransferTimeout(int milliseconds)
{
    transferTimeoutMs = milliseconds;
}

// Reads the header from the reply's request, so it still works after the reply has finished; the
// text ends at the first zero byte.
QString articleIdOf(const QNetworkReply* reply)
{
    return QString::fromUtf8(reply->request().rawHeader(ArticleTag).constData());
}

void setDownloadingList(const QString& articleList)
{
    const QStringList ids = PageRecord::propertyNames(articleList);
    // libraryReady is checked before each id, so once it turns false the remaining ids are
    // skipped, not queued.
    for (const QString& id : ids) {
        if (!PageFrames::libraryReady())
            break;
        requestArticleFiles(id, QStringLiteral("https"));
    }
}

// Any type other than "article" or "channel" does nothing. An unsafe article id still lets the
// thumbnail load, because requestArticleFiles refuses only its own three requests.
void startDownload(const QString& type, const QString& data)
{
    if (type == QLatin1String("article")) {
        const PageRecord record = PageRecord::read(data);
        requestThumbnail(record.thumbnail);
        requestArticleFiles(record.id, QStringLiteral("http"));
    } else if (type == QLatin1String("channel")) {
        requestThumbnail(PageRecord::read(data).thumbnail);
    }
}

void downloadArticle(const QString& articleData)
{
    if (PageFrames::libraryReady())
        startDownload(QStringLiteral("article"), articleData);
    // The download requests go out before the data page's insert runs; the data is passed as
    // base64 so quotes in it cannot end the snippet's string literal.
    evaluateIn(PageFrames::dataFrame(),
               Snippet::build(QStringLiteral("ListenDb.insertArticleData('%1');"), base64Of(articleData)));
}

void downloadChannel(const QString& channelData)
{
    if (PageFrames::libraryReady())
        startDownload(QStringLiteral("channel"), channelData);
    evaluateIn(PageFrames::dataFrame(),
               Snippet::build(QStringLiteral("ListenDb.insertChannelData('%1');"), base64Of(channelData)));
}

// The main-page call is guarded by window.downloadData and does nothing when that page has no
// download view; the data-page call is not guarded.
void downloadFinished(const QString& articleId)
{
    evaluateIn(PageFrames::mainFrame(),
               Snippet::build(QStringLiteral("if(window.downloadData){downloadData.downloadFinished('%1');}"),
                              articleId));
    evaluateIn(PageFrames::dataFrame(),
               Snippet::build(QStringLiteral("ListenDb.setDownloadState('%1');"), articleId));
}

namespace {
// The page passes its rows as quoted strings.
QString unquoted(const QString& data)
{
    // Drops the first and last characters whatever they are: "\"abc\"" becomes "abc", and any text
    // shorter than two characters becomes empty.
    return data.size() >= 2 ? data.mid(1, data.size() - 2) : QString();
}
} // namespace

void setDownloadChannel(const QString& data)
{
    evaluateIn(PageFrames::mainFrame(),
               Snippet::build(
                   QStringLiteral("if(window.downloadData){downloadData.appendData('channelData', '%1');}"),
                   unquoted(data)));
}

void setDownloadArticle(const QString& data, const QString& downloadState)
{
    // downloadState is inserted as given, without being unquoted.
    evaluateIn(
        PageFrames::mainFrame(),
        Snippet::build(
            QStringLiteral("if(window.downloadData){downloadData.appendData('articleData', '%1', '%2');}"),
            unquoted(data), downloadState));
}

namespace {
// A function-local static created on first use; setDownloadBatch fills it and takeDownloadBatch
// empties it.
QString& pendingBatch()
{
    static QString batch;
    return batch;
}
} // namespace

void setDownloadBatch(const QString& batch)
{
    // The main page takes the text through the bridge while the snippet runs: a long text is
    // passed over as a string, where written into a snippet the engine would parse it as a
    // script (most of a second and tens of megabytes at a thousand articles).
    pendingBatch() = batch;
    // When the page has no downloadData.takeBatch, nothing takes the text and the clear below
    // drops it.
    evaluateIn(
        PageFrames::mainFrame(),
        QStringLiteral("if(window.downloadData && downloadData.takeBatch){downloadData.takeBatch();}"));
    // Cleared after the snippet so that an untaken batch does not linger; if the page took it, the
    // swap has already left it empty.
    pendingBatch().clear();
}

// The swap hands the text over without copying and leaves the shared string empty, so a second
// take within the same call returns an empty string.
QString takeDownloadBatch()
{
    QString batch;
    batch.swap(pendingBatch());
    return batch;
}

// Sizes are sent as decimal strings; a bytesTotal of -1, which Qt reports when the length is
// unknown, is passed on as "-1".
void reportProgress(QNetworkReply* reply, qint64 bytesReceived, qint64 bytesTotal, const QString& kind)
{
    if (!reply)
        return;
    evaluateIn(PageFrames::mainFrame(),
               Snippet::build(QStringLiteral("if(window.downloadData && downloadData.downloadProgress)"
                                             "{downloadData.downloadProgress('%1', '%2', '%3', '%4');}"),
                              QString::number(bytesReceived), QString::number(bytesTotal), kind,
                              articleIdOf(reply)));
}

void checkArticleComplete(const QString& articleId)
{
    if (LibraryStorage::isArticleComplete(articleId))
        downloadFinished(articleId);
}

void downloadManager(QNetworkReply* reply)
{
    if (!reply)
        return;
    // The web engine deletes the replies of the page's own loads itself; every other reply
    // of this manager ends here.
    if (!DownloadStore::isPageLoad(reply))
        reply->deleteLater();

    const QString url = reply->url().toString();
    ReplyFileSink* sink = ReplyFileSink::of(reply);
    // On a network error the sink's temporary file is dropped and nothing is followed, not even a
    // Location.
    if (reply->error() != QNetworkReply::NoError) {
        if (!url.isEmpty())
            qDebug().noquote() << "Error in" << url << ":" << reply->errorString();
        if (sink)
            sink->discard();
        return;
    }

    const QString id = articleIdOf(reply);
    const QString type = reply->header(QNetworkRequest::ContentTypeHeader).toString();
    const QString location = QString::fromUtf8(reply->rawHeader("Location"));

    // A redirect or other non-success answer only ever leads on; its body is no file.
    if (isSuccess(reply)) {
        const bool mediaLink = DownloadRoute::isMediaLink(type, url);
        const bool sentenceData = DownloadRoute::isSentenceData(type, url);
        // The body is read only for the two JSON kinds; when a URL matches both "mp3" and
        // "sentence", the same bytes feed both.
        const QByteArray body = mediaLink || sentenceData ? DownloadStore::replyBody(reply) : QByteArray();
        if (mediaLink)
            followMediaLink(body, id);
        if (sentenceData)
            DownloadStore::saveSentenceReply(body, id);
        // Audio, video and zip bodies, and unexpected types on the archive and media
        // requests, were streamed into a temporary file by the sink.
        const bool streamed = sink && !sink->path().isEmpty();
        if (DownloadRoute::isMedia(type) || DownloadRoute::isArchive(type) || streamed) {
            // When the sink wrote a file, its path decides the kind: a path ending in ".rar" is
            // stored as media and any other as the archive. Without a sink file, the content type
            // decides.
            const bool media =
                streamed ? sink->path().endsWith(QLatin1String(".rar")) : DownloadRoute::isMedia(type);
            DownloadStore::saveStreamedReply(reply, id, media ? "media" : "archive");
        }
        if (DownloadRoute::isImage(type))
            DownloadStore::saveImageReply(reply);
        // Completion is read from disk after every article-file reply, so whichever reply
        // completes the set of three triggers downloadFinished, in any arrival order. Thumbnails
        // and media links check nothing.
        if (sentenceData || DownloadRoute::isMedia(type) || DownloadRoute::isArchive(type) || streamed)
            checkArticleComplete(id);
    } else if (sink) {
        sink->discard();
    }
    // Checked after either branch: a 3xx answer whose Location names a .zip or .mp3 leads to a new
    // request under the same article id.
    if (!location.isEmpty())
        followRedirect(reply, location, id);
}

} // namespace DownloadEngine
