#pragma once

#include <QString>

class QUrl;

// The service's API host ("host[:port]", Configuration::apiHost()) and which requests go to it.
namespace ServiceHost {

// "https://" + the API host + path.
QUrl apiUrl(const QString& path);

// True when url is http or https and names the API host; when apiHost carries a port the URL's
// port (or its scheme's default) must match it too. Only such requests may carry the user's
// session token.
bool isServiceUrl(const QUrl& url, const QString& apiHost);

// isServiceUrl against the configured API host.
bool isServiceUrl(const QUrl& url);

} // namespace ServiceHost
