/*
 * Rebuilds the client's request signing for tests: an HMAC-SHA1 keyed with a fixed salt over the
 * URL text, base64-encoded, then packed with a stamped time, token and user id into a JSON object.
 * authorization puts that JSON, base64-encoded, behind "QYN ", and mediaUrl appends the same kind
 * of token to a query string.
 */
#include "TestSigner.h"

#include <QDateTime>
#include <QMessageAuthenticationCode>

namespace TestSigner {

namespace {
const QByteArray salt = QByteArrayLiteral("%8Rkotv5Mbq41x");

QByteArray stamp(qint64 unixTime)
{
    // The time gets a fixed offset and its decimal text is base64-encoded.
    return QByteArray::number(unixTime + 19820711).toBase64();
}
} // namespace

qint64 now()
{
    return QDateTime::currentSecsSinceEpoch();
}

QByteArray urlSignature(const QByteArray& text)
{
    return QMessageAuthenticationCode::hash(text, salt, QCryptographicHash::Sha1).toBase64();
}

QByteArray signedText(const QUrl& url)
{
    QString text = url.toString();
    text.remove(url.scheme() + QStringLiteral("://") + url.host(QUrl::FullyDecoded));
    return text.toUtf8();
}

QByteArray authorization(const QUrl& url, qint64 unixTime, const QByteArray& token, const QByteArray& userid)
{
    const QByteArray json = "{\"t\":\"" + stamp(unixTime) + "\",\"token\":\"" + token + "\",\"urlsign\":\"" +
                            urlSignature(signedText(url)) + "\",\"userid\":\"" + userid + "\"}";
    return "QYN " + json.toBase64();
}

QByteArray agent(const QByteArray& address)
{
    return "/kelmar_lumo_es_desktop/3.5.0/" + address + "/";
}

QString mediaUrl(const QString& hostAndPort, const QString& articleId, qint64 unixTime)
{
    // Only the path and its agent query are signed; the host and the token appended later are not.
    const QString path = QStringLiteral("/api/v3/media/mp3/") + articleId + QStringLiteral("?agent=") +
                         QString::fromUtf8(agent());
    const QByteArray json = "{\"t\":\"" + stamp(unixTime) + "\",\"token\":\"\",\"urlsign\":\"" +
                            urlSignature(path.toUtf8()) + "\",\"userid\":\" \"}";
    // The token follows the signed part unencoded, with a literal blank after QYN.
    return QStringLiteral("http://") + hostAndPort + path + QStringLiteral("&token=QYN ") +
           QString::fromLatin1(json.toBase64());
}

} // namespace TestSigner
