#pragma once

#include <QNetworkAccessManager>

class MyCookieJar;

// The network access manager of a web page. It takes over the cache and proxy settings of the
// manager the page came with, keeps its own cookie jar, and signs every request to the service
// host (see Signing.h); requests of any kind verify server certificates (CertificateTrust.h).
class NetworkAccessManager : public QNetworkAccessManager
{
    Q_OBJECT
public:
    NetworkAccessManager(QNetworkAccessManager* oldManager, QObject* parent = nullptr);

    MyCookieJar* myCookieJar() const { return m_cookieJar; }

protected:
    QNetworkReply* createRequest(Operation op, const QNetworkRequest& originalRequest,
                                 QIODevice* outgoingData) override;

private:
    MyCookieJar* m_cookieJar = nullptr;
};
