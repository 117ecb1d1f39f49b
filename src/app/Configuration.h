#pragma once

#include <QList>
#include <QPair>
#include <QString>

// The one place that answers the environment overrides and the build-time defaults.
namespace Configuration {

// Service host as "host[:port]": MIRAVELA_API_HOST, else the build-time default.
QString apiHost();

// Log file path: MIRAVELA_LOG_FILE, else the platform default. Usable before the
// application object exists; applicationName names the per-user data folder.
QString logFilePath(const QString& applicationName);

// Extra player options from MIRAVELA_MPV_OPTIONS ("name=value,name=value"), in order.
QList<QPair<QString, QString>> mpvOptions();

// PEM file of extra certificate authorities (MIRAVELA_CA_CERTIFICATES), empty when unset.
QString caCertificatesPath();

// The product site and its support page: on MIRAVELA_API_HOST when set, else the build-time
// addresses.
QString homepageUrl();
QString supportUrl();
QString version();

// Parses "name=value,name=value"; blanks around names and values are dropped, entries
// without a name are skipped, an entry without "=" gets an empty value.
QList<QPair<QString, QString>> parseOptionList(const QString& text);

} // namespace Configuration
