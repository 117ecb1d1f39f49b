#include "net/NetworkAccessManager.h"

#include "net/CertificateTrust.h"
#include "net/Clock.h"
#include "net/MyCookieJar.h"
#include "net/ServiceHost.h"
#include "net/Signing.h"
#include "net/TemplateProxyFactory.h"

#include <QAbstractNetworkCache>
#include <QNetworkProxy>
#include <QNetworkRequest>

NetworkAccessManager::NetworkAccessManager(QNetworkAccessManager* oldManager, QObject* parent)
    : QNetworkAccessManager(parent)
{
    if (oldManager) {
        // setCache re-parents the cache, so this manager becomes its only owner; the old one is
        // replaced by the page straight away and never uses it again.
        if (QAbstractNetworkCache* cache = oldManager->cache())
            setCache(cache);
        setProxy(oldManager->proxy());
        if (oldManager->proxyFactory())
            setProxyFactory(new TemplateProxyFactory(oldManager));
    }
    // Cookies of the old manager are not carried over: each page starts with an empty jar.
    m_cookieJar = new MyCookieJar();
    setCookieJar(m_cookieJar);
}

QNetworkReply* NetworkAccessManager::createRequest(Operation op, const QNetworkRequest& originalRequest,
                                                   QIODevice* outgoingData)
{
    QNetworkRequest request(originalRequest);
    // Only secure requests need the trust settings; touching them starts the TLS library, which
    // the pages' many local file loads should not wait for.
    if (request.url().scheme() == QLatin1String("https"))
        CertificateTrust::apply(request);
    // The authorization header carries the user's session token, so it goes to the service only.
    if (ServiceHost::isServiceUrl(request.url()))
        Signing::signRequest(request, m_cookieJar->allCookies(), Clock::current().secondsSinceEpoch());
    return QNetworkAccessManager::createRequest(op, request, outgoingData);
}
