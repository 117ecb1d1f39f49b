/*
 * Signs the audio path with its agent query using the same salt and HMAC as request signing, then
 * appends a base64 token built from tokenJsonHead with the signature and a blank user id.
 */
#include "net/SignedMediaUrl.h"

#include "app/Configuration.h"
#include "net/Signing.h"

QString signedMediaUrl(const QString& articleId)
{
    const QString path = QStringLiteral("/api/v3/media/mp3/") + articleId + QStringLiteral("?agent=") +
                         QString::fromUtf8(userAgentString());
    const QString sign = urlSignature(Signing::salt(), path.toUtf8());
    const QString json =
        tokenJsonHead() + QStringLiteral("\"urlsign\":\"") + sign + QStringLiteral("\",\"userid\":\" \"}");
    return QStringLiteral("http://") + Configuration::apiHost() + path + QStringLiteral("&token=QYN ") +
           QString::fromLatin1(json.toUtf8().toBase64());
}
