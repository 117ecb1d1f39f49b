#include "net/NetworkAccessManager.h"

#include <QNetworkProxy>

NetworkAccessManager::NetworkAccessManager(QNetworkAccessManager* oldManager, QObject* parent)
    : QNetworkAccessManager(parent)
{
    setCache(oldManager->cache());
    setProxy(oldManager->proxy());
    // setProxyFactory takes ownership, so the factory moves over only when there is one.
    if (QNetworkProxyFactory* factory = oldManager->proxyFactory())
        setProxyFactory(factory);
}
