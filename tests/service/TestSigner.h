#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

// The client's request signing, written out here from the rules (not shared with the service
// code), so the tests check that both sides agree.
namespace TestSigner {

QByteArray urlSignature(const QByteArray& text);

// What the client signs: the URL as Qt prints it, minus "scheme://host".
QByteArray signedText(const QUrl& url);

// "QYN " + base64 of {"t":…,"token":…,"urlsign":…,"userid":…}.
QByteArray authorization(const QUrl& url, qint64 unixTime, const QByteArray& token = {},
                         const QByteArray& userid = {});

// The agent text of a client with the given address.
QByteArray agent(const QByteArray& address = QByteArrayLiteral("127.0.0.1"));

// The signed media URL: path + "?agent=…" signed, then "&token=QYN " with a literal blank.
QString mediaUrl(const QString& hostAndPort, const QString& articleId, qint64 unixTime);

qint64 now();

} // namespace TestSigner
