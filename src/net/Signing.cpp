/*
 * Turns a request's URL, the jar's token and userid cookies and the current time into the
 * service's Authorization header and two agent headers. signRequest combines timestampText,
 * signedPathText, urlSignature and authorizationHeader. The functions outside the namespace are
 * also used by the media URL builder.
 */
#include "net/Signing.h"

#include "app/Configuration.h"
#include "net/Clock.h"

#include <QCryptographicHash>
#include <QHostAddress>
#include <QMessageAuthenticationCode>
#include <QNetworkCookie>
#include <QNetworkInterface>
#include <QNetworkRequest>
#include <QUrl>

namespace Signing {

QByteArray salt()
{
    return QByteArray(kSalt);
}

QString timestampText(qint64 unixSeconds)
{
    // The seconds are shifted by kTimeOffset, written as decimal text, then base64-encoded: a
    // shifted value of 1000 becomes "MTAwMA==".
    return QString::fromLatin1(QByteArray::number(unixSeconds + kTimeOffset).toBase64());
}

QString signedPathText(const QUrl& url)
{
    QString text = url.toString();
    text.remove(url.scheme() + QStringLiteral("://") + url.host(QUrl::FullyDecoded), Qt::CaseSensitive);
    return text;
}

// The first cookie with that name wins; an absent cookie gives an empty string, which still goes
// into the header.
QString cookieValue(const QList<QNetworkCookie>& cookies, const QByteArray& name)
{
    for (const QNetworkCookie& cookie : cookies) {
        if (cookie.name() == name)
            return QString::fromUtf8(cookie.value());
    }
    return QString();
}

QString authorizationJson(const AuthorizationFields& fields)
{
    // Built by hand: the service expects exactly this member order and no escaping.
    return QStringLiteral("{\"t\":\"") + fields.t + QStringLiteral("\",\"token\":\"") + fields.token +
           QStringLiteral("\",\"urlsign\":\"") + fields.urlsign + QStringLiteral("\",\"userid\":\"") +
           fields.userid + QStringLiteral("\"}");
}

QByteArray authorizationHeader(const AuthorizationFields& fields)
{
    // kSchemeWord is followed directly by the base64 of the JSON.
    return QByteArray(kSchemeWord) + authorizationJson(fields).toUtf8().toBase64();
}

QByteArray agentText(const QString& hostAddress)
{
    QString address = hostAddress;
    address.remove(QLatin1Char(':'));
    return (QLatin1String(kAgentPrefix) + Configuration::version() + QLatin1Char('/') + address.left(12) +
            QLatin1Char('/'))
        .toUtf8();
}

void signRequest(QNetworkRequest& request, const QList<QNetworkCookie>& cookies, qint64 unixSeconds)
{
    AuthorizationFields fields;
    fields.token = cookieValue(cookies, QByteArrayLiteral("token"));
    fields.userid = cookieValue(cookies, QByteArrayLiteral("userid"));
    fields.t = timestampText(unixSeconds);
    fields.urlsign = urlSignature(salt(), signedPathText(request.url()).toUtf8());

    const QByteArray agent = userAgentString();
    request.setRawHeader(QByteArrayLiteral("Authorization"), authorizationHeader(fields));
    request.setRawHeader(QByteArrayLiteral("User-Agent"), agent);
    // The same agent text goes into both headers.
    request.setRawHeader(QByteArrayLiteral("DravoUserAgent"), agent);
}

} // namespace Signing

QString urlSignature(const QByteArray& key, const QByteArray& message)
{
    // QMessageAuthenticationCode is RFC 2104 with a 64-byte block: longer keys are hashed first,
    // shorter ones zero-padded before the 0x36/0x5C pads.
    const QByteArray mac = QMessageAuthenticationCode::hash(message, key, QCryptographicHash::Sha1);
    return QString::fromLatin1(mac.toBase64());
}

QByteArray userAgentString()
{
    const QList<QHostAddress> addresses = QNetworkInterface::allAddresses();
    // Uses the first address in the order QNetworkInterface reports; with none, the address part
    // of the agent is empty.
    return Signing::agentText(addresses.isEmpty() ? QString() : addresses.first().toString());
}

QString tokenJsonHead()
{
    return QStringLiteral("{\"t\":\"") + Signing::timestampText(Clock::current().secondsSinceEpoch()) +
           QStringLiteral("\",\"token\":\"\",");
}
