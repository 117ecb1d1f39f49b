#pragma once

#include <QByteArray>
#include <QList>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPair>
#include <QString>
#include <QUrl>

struct ProbeReply
{
    int status = 0;
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    QByteArray body;
    QList<QNetworkReply::RawHeaderPair> headers;
    bool finished = false;

    QByteArray header(const QByteArray& name) const;
    QByteArray contentType() const { return header("Content-Type"); }
};

// A real Qt HTTP client that trusts only the service's own certificate authority and
// verifies the peer. Requests are synchronous for the tests.
class HttpProbe
{
public:
    using Headers = QList<QPair<QByteArray, QByteArray>>;

    explicit HttpProbe(const QString& caPath);

    ProbeReply get(const QUrl& url, const Headers& headers = {});
    ProbeReply head(const QUrl& url, const Headers& headers = {});
    ProbeReply post(const QUrl& url, const QByteArray& body, const Headers& headers = {});
    ProbeReply send(const QByteArray& verb, const QUrl& url, const QByteArray& body, const Headers& headers);

    QNetworkAccessManager& manager() { return m_manager; }

private:
    QNetworkAccessManager m_manager;
    QString m_caPath;
};
