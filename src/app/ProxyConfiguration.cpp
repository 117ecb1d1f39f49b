/*
 * Builds the application-wide proxy from the stored proxy texts.
 */
#include "app/ProxyConfiguration.h"

QNetworkProxy proxyFor(const ProxySettings& settings)
{
    if (settings.isEmpty())
        return QNetworkProxy(QNetworkProxy::NoProxy);
    bool ok = false;
    const qlonglong port = settings.port.toLongLong(&ok, 10);
    // Port "70000" parses to 70000 and is cut to 4464; "abc" fails to parse and gives 0.
    return QNetworkProxy(QNetworkProxy::HttpProxy, settings.host, static_cast<quint16>(ok ? port : 0),
                         settings.user, settings.password);
}
