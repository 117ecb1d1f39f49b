/*
 * Runs the service under test and talks to it the way the client does. start reads the generated
 * catalog, launches the service process, then builds an HTTP probe from that process's CA path.
 * The other methods build URLs, send requests signed through TestSigner, arm faults over a control
 * route and look up catalog entries. start must succeed before url, signedGet, signedSend or
 * armFault are called, because they dereference the process and probe it creates; stop destroys
 * the probe first, then the process.
 */
#include "ServiceClient.h"

#include "TestSigner.h"

#include <QFile>
#include <QJsonDocument>

bool ServiceClient::start(const QStringList& extraArguments, QString* error)
{
    // The catalog is read before anything is launched, so a missing content folder fails with a
    // message naming the file and no service process is started.
    QFile catalog(ServiceProcess::contentFolder() + QStringLiteral("/catalog.json"));
    if (!catalog.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("the generated content is missing: ") + catalog.fileName();
        return false;
    }
    // JSON that does not parse gives an empty object, which leaves both arrays empty rather than
    // reporting an error.
    const QJsonObject root = QJsonDocument::fromJson(catalog.readAll()).object();
    m_articles = root.value(QStringLiteral("articles")).toArray();
    m_channels = root.value(QStringLiteral("channels")).toArray();

    m_service = std::make_unique<ServiceProcess>(extraArguments);
    if (!m_service->start(error))
        return false;
    // The probe can only be built after the process has started, because it is given the CA path
    // the process reports.
    m_probe = std::make_unique<HttpProbe>(m_service->caPath());
    return true;
}

void ServiceClient::stop()
{
    // Released in the reverse order of creation.
    m_probe.reset();
    m_service.reset();
}

QUrl ServiceClient::url(const QString& pathAndQuery, const QString& scheme) const
{
    // The process takes the scheme first, so the two arguments swap places here.
    return m_service->url(scheme, pathAndQuery);
}

ProbeReply ServiceClient::signedGet(const QUrl& target, const QByteArray& token, const QByteArray& userid)
{
    // The authorization value is computed from the target and the current time, plus the optional
    // token and user id; the agent string is sent under two header names.
    return m_probe->get(
        target, {{"Authorization", TestSigner::authorization(target, TestSigner::now(), token, userid)},
                 {"User-Agent", TestSigner::agent()},
                 {"DravoUserAgent", TestSigner::agent()}});
}

ProbeReply ServiceClient::signedSend(const QByteArray& verb, const QUrl& target, const QByteArray& body)
{
    // Unlike signedGet, this signs with only the target and time, with no token or user id, and
    // sends the agent under one header.
    return m_probe->send(verb, target, body,
                         {{"Authorization", TestSigner::authorization(target, TestSigner::now())},
                          {"User-Agent", TestSigner::agent()}});
}

int ServiceClient::armFault(const QString& route, const QString& fault, int count, int delay)
{
    const QJsonObject order{{QStringLiteral("route"), route},
                            {QStringLiteral("fault"), fault},
                            {QStringLiteral("count"), count},
                            {QStringLiteral("delay_ms"), delay}};
    // Only the HTTP status comes back; with the defaults the body is
    // {"route":…,"fault":…,"count":1,"delay_ms":20}.
    return m_probe
        ->post(url(QStringLiteral("/control/faults")), QJsonDocument(order).toJson(QJsonDocument::Compact))
        .status;
}

QJsonObject ServiceClient::article(const std::function<bool(const QJsonObject&)>& wanted) const
{
    // Linear scan that returns the first article the predicate accepts, or an empty object when
    // none matches.
    for (const QJsonValue& value : m_articles) {
        if (wanted(value.toObject()))
            return value.toObject();
    }
    return {};
}

QString ServiceClient::firstArticleId() const
{
    // Expects the catalog to hold at least one article.
    return m_articles.first().toObject().value(QStringLiteral("uuid")).toString();
}

QByteArray ServiceClient::contentFile(const QString& relativePath)
{
    QFile file(ServiceProcess::contentFolder() + QLatin1Char('/') + relativePath);
    // A missing or unreadable file yields an empty array, which looks the same as an empty file.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QJsonObject ServiceClient::jsonObject(const QByteArray& body)
{
    // A body that is not a JSON object gives an empty object.
    return QJsonDocument::fromJson(body).object();
}
