/*
 * Builds API URLs and decides whether a request goes to the configured API host. The scheme must
 * be http or https, the host is compared case-insensitively, and the port is compared only when
 * the configured host names one.
 */
#include "net/ServiceHost.h"

#include "app/Configuration.h"

#include <QUrl>

namespace ServiceHost {

namespace {
int defaultPort(const QString& scheme)
{
    return scheme == QLatin1String("https") ? 443 : 80;
}
} // namespace

QUrl apiUrl(const QString& path)
{
    return QUrl(QStringLiteral("https://") + Configuration::apiHost() + path);
}

bool isServiceUrl(const QUrl& url, const QString& apiHost)
{
    const QString scheme = url.scheme();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        return false;

    // Parsing "host[:port]" as an authority also handles bracketed IPv6 hosts.
    const QUrl service(QStringLiteral("http://") + apiHost, QUrl::StrictMode);
    if (!service.isValid() || service.host().isEmpty())
        return false;
    if (url.host().compare(service.host(), Qt::CaseInsensitive) != 0)
        return false;
    return service.port() < 0 || url.port(defaultPort(scheme)) == service.port();
}

bool isServiceUrl(const QUrl& url)
{
    return isServiceUrl(url, Configuration::apiHost());
}

} // namespace ServiceHost
