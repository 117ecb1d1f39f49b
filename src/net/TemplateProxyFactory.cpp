/*
 * Forwards proxy queries to the source manager's current factory; without a source or a factory,
 * the application-wide proxy settings answer.
 */
#include "net/TemplateProxyFactory.h"

TemplateProxyFactory::TemplateProxyFactory(QNetworkAccessManager* source) : m_source(source) {}

QList<QNetworkProxy> TemplateProxyFactory::queryProxy(const QNetworkProxyQuery& query)
{
    if (m_source) {
        if (QNetworkProxyFactory* factory = m_source->proxyFactory())
            return factory->queryProxy(query);
    }
    return QNetworkProxyFactory::proxyForQuery(query);
}
