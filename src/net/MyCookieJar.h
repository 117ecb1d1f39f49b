#pragma once

#include <QNetworkCookie>
#include <QNetworkCookieJar>

// The in-memory jar of a page's network access manager. The service leaves the session token
// and user id in it; the request signing reads them back through allCookies.
class MyCookieJar : public QNetworkCookieJar
{
    Q_OBJECT
public:
    explicit MyCookieJar(QObject* parent = nullptr);

    // Every cookie of the jar, in the jar's order (the base class keeps this protected).
    QList<QNetworkCookie> allCookies() const;
};
