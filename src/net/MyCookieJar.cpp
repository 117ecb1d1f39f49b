/*
 * Exposes the base jar's protected cookie list publicly; storage is unchanged.
 */
#include "net/MyCookieJar.h"

MyCookieJar::MyCookieJar(QObject* parent) : QNetworkCookieJar(parent) {}

QList<QNetworkCookie> MyCookieJar::allCookies() const
{
    return QNetworkCookieJar::allCookies();
}
