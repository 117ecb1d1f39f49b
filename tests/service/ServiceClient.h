#pragma once

#include "HttpProbe.h"
#include "ServiceProcess.h"

#include <QJsonArray>
#include <QJsonObject>

#include <functional>
#include <memory>

// A running service with a client that trusts its CA, the catalog of the content it serves,
// and signed requests made the way the client signs them.
class ServiceClient
{
public:
    bool start(const QStringList& extraArguments, QString* error);
    void stop();

    ServiceProcess& service() { return *m_service; }
    HttpProbe& probe() { return *m_probe; }
    bool isRunning() const { return m_service && m_service->isRunning(); }

    QUrl url(const QString& pathAndQuery, const QString& scheme = QStringLiteral("http")) const;
    ProbeReply signedGet(const QUrl& url, const QByteArray& token = {}, const QByteArray& userid = {});
    ProbeReply signedSend(const QByteArray& verb, const QUrl& url, const QByteArray& body = {});
    // Status of the control request.
    int armFault(const QString& route, const QString& fault, int count = 1, int delay = 20);

    const QJsonArray& articles() const { return m_articles; }
    const QJsonArray& channels() const { return m_channels; }
    QJsonObject article(const std::function<bool(const QJsonObject&)>& wanted) const;
    QString firstArticleId() const;

    static QByteArray contentFile(const QString& relativePath);
    static QJsonObject jsonObject(const QByteArray& body);

private:
    std::unique_ptr<ServiceProcess> m_service;
    std::unique_ptr<HttpProbe> m_probe;
    QJsonArray m_articles;
    QJsonArray m_channels;
};
