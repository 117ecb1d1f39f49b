/*
 * Sends one request at a time and blocks in a local event loop until the reply finishes or 30 s
 * pass, then copies status, error, body and headers into a ProbeReply. Each request gets a TLS
 * configuration whose only trusted authorities are those read from m_caPath, with peer
 * verification on.
 */
#include "HttpProbe.h"

#include <QBuffer>
#include <QEventLoop>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTimer>

QByteArray ProbeReply::header(const QByteArray& name) const
{
    // Header names are compared without case. The first match wins, and a missing header gives an
    // empty array.
    for (const auto& pair : headers) {
        if (pair.first.compare(name, Qt::CaseInsensitive) == 0)
            return pair.second;
    }
    return {};
}

HttpProbe::HttpProbe(const QString& caPath) : m_caPath(caPath)
{
    // Plain Qt 5 default: redirects are reported, not followed.
    m_manager.setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
}

ProbeReply HttpProbe::get(const QUrl& url, const Headers& headers)
{
    return send("GET", url, {}, headers);
}

ProbeReply HttpProbe::head(const QUrl& url, const Headers& headers)
{
    return send("HEAD", url, {}, headers);
}

ProbeReply HttpProbe::post(const QUrl& url, const QByteArray& body, const Headers& headers)
{
    return send("POST", url, body, headers);
}

ProbeReply HttpProbe::send(const QByteArray& verb, const QUrl& url, const QByteArray& body,
                           const Headers& headers)
{
    QNetworkRequest request(url);
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setCaCertificates(QSslCertificate::fromPath(m_caPath));
    tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
    request.setSslConfiguration(tls);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    // Only non-empty bodies get a JSON content type. Caller headers are set afterwards and can
    // replace it.
    if (!body.isEmpty())
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    for (const auto& header : headers)
        request.setRawHeader(header.first, header.second);

    // The buffer supplies the body only for custom verbs. It lives on the stack, so the wait and
    // the abort below keep the request from outliving it.
    QBuffer upload;
    upload.setData(body);
    QNetworkReply* reply = nullptr;
    if (verb == "GET")
        reply = m_manager.get(request);
    else if (verb == "HEAD")
        reply = m_manager.head(request);
    else if (verb == "POST")
        reply = m_manager.post(request, body);
    else
        reply = m_manager.sendCustomRequest(request, verb, &upload);

    QEventLoop loop;
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QObject::connect(&guard, &QTimer::timeout, &loop, &QEventLoop::quit);
    guard.start(30000); // a hung request fails the test instead of hanging it
    loop.exec();

    ProbeReply result;
    // When the timer ended the loop, the reply is aborted, giving finished false and an error code
    // instead of a hang.
    result.finished = reply->isFinished();
    if (!result.finished)
        reply->abort();
    result.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    result.error = reply->error();
    result.body = reply->readAll();
    result.headers = reply->rawHeaderPairs();
    reply->deleteLater();
    return result;
}
