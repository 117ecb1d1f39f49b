/*
 * Wraps one QNetworkAccessManager for the client's own HTTP work. get attaches a single-shot timer
 * that always ends the request with a ReplyTimeout call and then deletes the reply. head resolves
 * one redirect. downloadVerified chains head into transfer, which streams the body through an
 * optional DownloadCheck into target + ".tmp". The file is renamed to target only after every
 * check passes. Reply handlers use the reply as their connection context, so they go away with it.
 * The m_cancelled flag is shared by all downloads and is cleared whenever one starts.
 */
#include "net/HttpManager.h"

#include "net/CertificateTrust.h"
#include "net/ReleaseVerifier.h"
#include "net/ServiceHost.h"
#include "net/Signing.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkProxyFactory>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>

#include <memory>

namespace {

// Caps the reply's read buffer at 4 * 1024 * 1024 = 4,194,304 bytes.
constexpr qint64 kReadBufferSize = 4 * 1024 * 1024;

// Reason texts passed as done's text argument when a download fails.
const QString kCannotWriteFile = QStringLiteral("Cannot Write File");
const QString kFileCheckFailed = QStringLiteral("File Check Failed");

// The service's whole answer when there is no newer client: a JSON string.
const QString kNoUpdateAnswer = QStringLiteral("\"暂无更新\"");

int httpStatus(const QNetworkReply* reply)
{
    // Gives 0 when the reply carries no status, as after a network error before any headers
    // arrive.
    return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
}

// Empty when the transfer delivered what was asked for, else why it did not.
QString transferFailure(const QNetworkReply* reply)
{
    if (reply->error() != QNetworkReply::NoError)
        return reply->errorString();
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // A missing status is not a failure here; a 404 answer gives "HTTP status 404".
    if (status.isValid() && (status.toInt() < 200 || status.toInt() > 299))
        return QStringLiteral("HTTP status %1").arg(status.toInt());
    return QString();
}

QNetworkRequest plainRequest(const QString& url)
{
    // No agent headers are set: media and download URLs get only the certificate configuration.
    QNetworkRequest request{QUrl(url)};
    CertificateTrust::apply(request);
    return request;
}

} // namespace

HttpManager* HttpManager::instance()
{
    // A function-local static, built on the first call and never deleted, so callbacks that
    // capture this stay valid.
    static HttpManager* const helper = new HttpManager();
    return helper;
}

HttpManager::HttpManager() : m_manager(new QNetworkAccessManager())
{
    // Only the first system proxy for a default query is used; when none is found, the manager
    // keeps its default proxy setting.
    const QList<QNetworkProxy> proxies = QNetworkProxyFactory::systemProxyForQuery(QNetworkProxyQuery());
    if (!proxies.isEmpty())
        m_manager->setProxy(proxies.first());
}

void HttpManager::setupRequest(const QString& path, QNetworkRequest& request) const
{
    // The same agent bytes go into the standard User-Agent header and into a second, custom
    // header.
    const QByteArray agent = userAgentString();
    request.setUrl(ServiceHost::apiUrl(path));
    request.setHeader(QNetworkRequest::UserAgentHeader, QString::fromUtf8(agent));
    request.setRawHeader(QByteArrayLiteral("DravoUserAgent"), agent);
    // Applied after the URL is set, so the verifying configuration is built from the request's own
    // configuration.
    CertificateTrust::apply(request);
}

void HttpManager::get(const QString& path, RequestCallback callback)
{
    QNetworkRequest request;
    setupRequest(path, request);
    QNetworkReply* reply = m_manager->get(request);

    // The time-out always fires, also after a reply that finished in time; the reply lives until
    // then so that every callback can still read it.
    QTimer::singleShot(kTimeoutMs, [reply = QPointer<QNetworkReply>(reply), callback] {
        // The QPointer is null once the reply has been deleted, and then nothing is reported.
        if (!reply)
            return;
        if (!reply->isFinished())
            reply->abort();
        callback(reply, ReplyTimeout);
        reply->deleteLater();
    });
    // Both handlers use the reply as their context, so they are disconnected when it is deleted.
    QObject::connect(reply, &QNetworkReply::finished, reply,
                     [reply, callback] { callback(reply, ReplyFinished); });
    QObject::connect(reply, &QNetworkReply::errorOccurred, reply,
                     [reply, callback] { callback(reply, ReplyError); });
}

void HttpManager::head(const QString& url, ResultCallback callback)
{
    QNetworkReply* reply = m_manager->head(plainRequest(url));
    QObject::connect(reply, &QNetworkReply::finished, reply, [reply, url, callback] {
        // Deferred deletion, so the reply can still be read for the rest of this handler.
        reply->deleteLater();
        const int status = httpStatus(reply);
        if (status == 301 || status == 302) {
            QString location = QString::fromUtf8(reply->rawHeader(QByteArrayLiteral("Location")));
            // Only these two escapes are lowered: ".../a%2Fb%3D1" becomes ".../a%2fb%3d1", and
            // other percent escapes stay as they are.
            location.replace(QStringLiteral("%2F"), QStringLiteral("%2f"));
            location.replace(QStringLiteral("%3D"), QStringLiteral("%3d"));
            if (!location.isEmpty()) {
                callback(true, location);
                return;
            }
            qWarning("Redirect without a location for %s", qUtf8Printable(url));
        }
        // Non-redirects, errors and redirects without a location all end here, with the original
        // url.
        callback(false, url);
    });
}

void HttpManager::checkUpdate(ResultCallback callback)
{
    get(QStringLiteral("/api/v2/appsupport/CheckVersion"),
        [callback](QNetworkReply* reply, NetwordReplyType type) {
            // A failed or timed-out request still finishes, so this is the one outcome to act on.
            if (type != ReplyFinished)
                return;
            // An aborted reply is closed and has nothing to read.
            const QString body = reply->isOpen() ? QString::fromUtf8(reply->readAll()) : QString();
            // Only a 200 answer whose body is not exactly kNoUpdateAnswer counts as an update; the
            // raw body is passed on.
            if (httpStatus(reply) == 200 && body != kNoUpdateAnswer)
                callback(true, body);
            else
                callback(false, QString());
        });
}

void HttpManager::downloadFile(const QString& url, const QString& target, ProgressCallback progress,
                               ResultCallback done)
{
    // With no check, the bytes are only written as they arrive.
    downloadVerified(url, target, nullptr, std::move(progress), std::move(done));
}

void HttpManager::downloadVerified(const QString& url, const QString& target,
                                   std::shared_ptr<DownloadCheck> check, ProgressCallback progress,
                                   ResultCallback done)
{
    // Clears any earlier cancel(), including for transfers that are still running.
    m_cancelled = false;
    // The ok flag is ignored: a HEAD that fails still leads to a download from the original url.
    head(url, [this, target, check, progress, done](bool, const QString& finalUrl) {
        transfer(finalUrl, target, check, progress, done);
    });
}

QString HttpManager::fileCheckFailed()
{
    return kFileCheckFailed;
}

void HttpManager::transfer(const QString& url, const QString& target,
                           const std::shared_ptr<DownloadCheck>& check, const ProgressCallback& progress,
                           const ResultCallback& done)
{
    // A leftover temporary file from earlier is removed first; if it cannot be removed, the
    // download ends here.
    const QString temporary = target + QStringLiteral(".tmp");
    if (QFile::exists(temporary) && !QFile::remove(temporary)) {
        qWarning("Cannot remove %s", qUtf8Printable(temporary));
        done(false, kCannotWriteFile);
        return;
    }
    // A directory that cannot be created shows up as the open failure below.
    QDir().mkpath(QFileInfo(target).absolutePath());
    auto file = std::make_unique<QFile>(temporary);
    if (!file->open(QIODevice::WriteOnly)) {
        qWarning("Cannot open %s: %s", qUtf8Printable(temporary), qUtf8Printable(file->errorString()));
        done(false, kCannotWriteFile);
        return;
    }

    QNetworkReply* reply = m_manager->get(plainRequest(url));
    // Without a limit the network thread reads ahead of the disk without bound; with one, the
    // download streams through a few megabytes of memory whatever the file's size.
    reply->setReadBufferSize(kReadBufferSize);
    // From here the reply owns the file, so the file is closed and deleted together with the
    // reply.
    QFile* output = file.release();
    output->setParent(reply);
    // Why the bytes received so far cannot become the target: the disk refused them, or they are
    // not the release the check expects. The reply is aborted and the download fails.
    auto failure = std::make_shared<QString>();
    // The readyRead and finished handlers share this, and after the first failure later bytes are
    // dropped. The check sees each chunk before it is written, so rejected bytes never reach the
    // disk.
    auto consume = [output, check, failure](const QByteArray& data) {
        if (!failure->isEmpty())
            return;
        if (check && !check->add(data)) {
            *failure = kFileCheckFailed;
            return;
        }
        // A short write, such as 4096 of 8192 bytes accepted, fails the download.
        if (output->write(data) != data.size()) {
            qWarning("Cannot write %s: %s", qUtf8Printable(output->fileName()),
                     qUtf8Printable(output->errorString()));
            *failure = kCannotWriteFile;
        }
    };

    QObject::connect(reply, &QNetworkReply::readyRead, reply, [reply, consume, failure] {
        consume(reply->readAll());
        // Aborting ends the transfer; finished then reports the stored failure rather than the
        // abort's own error.
        if (!failure->isEmpty())
            reply->abort();
    });
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply,
                     [this, reply, output, progress](qint64 received, qint64 total) {
                         // Progress is reported first, even on the step that cancels.
                         progress(received, total);
                         if (!m_cancelled)
                             return;
                         // Dropped without a result: nothing of this reply may reach the caller.
                         QObject::disconnect(reply, nullptr, reply, nullptr);
                         reply->abort();
                         reply->deleteLater();
                         output->close();
                         // The reply still owns output, so this only deletes the partial file.
                         output->remove();
                     });
    QObject::connect(reply, &QNetworkReply::finished, reply,
                     [reply, output, check, consume, failure, target, done] {
                         reply->deleteLater();
                         // Bytes that arrive together with finished, without a readyRead of their
                         // own, are consumed here.
                         if (reply->bytesAvailable() > 0)
                             consume(reply->readAll());
                         // A check or write failure already stored takes precedence over the
                         // reply's network or HTTP error.
                         if (failure->isEmpty())
                             *failure = transferFailure(reply);
                         if (failure->isEmpty() && check) {
                             // mismatch() compares the complete size and hash, which also catches
                             // a file that is shorter than the release.
                             const QString mismatch = check->mismatch();
                             if (!mismatch.isEmpty()) {
                                 qWarning("Download of %s is not the release: %s",
                                          qUtf8Printable(reply->url().toString()), qUtf8Printable(mismatch));
                                 *failure = kFileCheckFailed;
                             }
                         }
                         if (!failure->isEmpty()) {
                             qWarning("Download of %s failed: %s", qUtf8Printable(reply->url().toString()),
                                      qUtf8Printable(*failure));
                             // Only the temporary file is removed; the target is not touched on
                             // this path.
                             output->remove();
                             done(false, *failure);
                             return;
                         }
                         // Data still buffered that cannot be written fails the download here.
                         if (!output->flush()) {
                             output->remove();
                             done(false, kCannotWriteFile);
                             return;
                         }
                         output->close();
                         // QFile::rename does not overwrite an existing file, so an existing
                         // target is removed before the rename.
                         if ((QFile::exists(target) && !QFile::remove(target)) || !output->rename(target)) {
                             qWarning("Cannot replace %s: %s", qUtf8Printable(target),
                                      qUtf8Printable(output->errorString()));
                             output->remove();
                             done(false, kCannotWriteFile);
                             return;
                         }
                         // Success reports the final path, not the temporary one.
                         done(true, target);
                     });
}

void HttpManager::cancel()
{
    // Only sets a flag: each running transfer checks it at its next downloadProgress step, and the
    // next download to start clears it.
    m_cancelled = true;
}
