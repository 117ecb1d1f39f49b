#pragma once

#include <QNetworkAccessManager>
#include <QNetworkProxyFactory>
#include <QPointer>

// Lets a manager use another manager's proxy factory without taking it over: a manager deletes
// its factory in its destructor, so handing the same object to a second manager would delete it
// twice. Queries are answered by the source's factory while the source exists, and by the
// application-wide proxy settings afterwards.
class TemplateProxyFactory : public QNetworkProxyFactory
{
public:
    explicit TemplateProxyFactory(QNetworkAccessManager* source);

    QList<QNetworkProxy> queryProxy(const QNetworkProxyQuery& query) override;

private:
    QPointer<QNetworkAccessManager> m_source;
};
