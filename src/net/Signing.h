#pragma once

#include <QByteArray>
#include <QList>
#include <QNetworkCookie>
#include <QString>

class QNetworkRequest;
class QUrl;

// How the desktop client authenticates itself to the service. Every signed request carries
//
//   Authorization:  "QYN " + base64(UTF-8 of {"t":"…","token":"…","urlsign":"…","userid":"…"})
//   User-Agent:     the agent text
//   DravoUserAgent: the same agent text
//
// with t = base64(decimal(Unix seconds + kTimeOffset)), urlsign = urlSignature(kSalt, path text)
// and token/userid taken from the page's cookies. The whole algorithm lives in Signing.cpp.
namespace Signing {

// Added to the Unix time before it becomes "t".
constexpr qint64 kTimeOffset = 19820711;
// Key of the URL signature.
constexpr char kSalt[] = "%8Rkotv5Mbq41x";
// Authorization scheme word; the base64 JSON follows it directly.
constexpr char kSchemeWord[] = "QYN ";
// Start of the agent text; the client version and the host address follow.
constexpr char kAgentPrefix[] = "/kelmar_lumo_es_desktop/";

// kSalt as the key bytes of urlSignature.
QByteArray salt();

// base64 of the decimal text of unixSeconds + kTimeOffset.
QString timestampText(qint64 unixSeconds);

// The part of a URL that the signature covers: the URL's default (pretty-decoded) text with
// every "scheme://host" removed, i.e. ":port" when there is one, then path, query and fragment.
QString signedPathText(const QUrl& url);

// The UTF-8 value of the first cookie exactly named name, or empty.
QString cookieValue(const QList<QNetworkCookie>& cookies, const QByteArray& name);

struct AuthorizationFields
{
    QString t;
    QString token;
    QString urlsign;
    QString userid;
};

// {"t":"…","token":"…","urlsign":"…","userid":"…"}, members in this order, values unescaped.
QString authorizationJson(const AuthorizationFields& fields);

// kSchemeWord followed by the base64 of the UTF-8 JSON.
QByteArray authorizationHeader(const AuthorizationFields& fields);

// The agent text for a given first host address: kAgentPrefix + version + "/" + the address
// without ":" cut to 12 characters + "/".
QByteArray agentText(const QString& hostAddress);

// Puts the three headers on request, signing its URL at the given time with the token and
// user id from cookies.
void signRequest(QNetworkRequest& request, const QList<QNetworkCookie>& cookies, qint64 unixSeconds);

} // namespace Signing

// HMAC-SHA1 (RFC 2104) of message under key, as padded standard base64 (28 characters).
QString urlSignature(const QByteArray& key, const QByteArray& message);

// The agent text for this machine: agentText() of the first address the network interfaces
// list, with an empty address part when there is none.
QByteArray userAgentString();

// The start of a media-URL token: {"t":"…","token":"", with t taken from the current clock.
QString tokenJsonHead();
