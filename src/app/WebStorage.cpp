#include "app/WebStorage.h"

#include "app/Directories.h"

#include <QDir>
#include <QWebSettings>

void configureWebSettings()
{
    const QString directory = dataDirectory();
    QDir().mkpath(directory);

    QWebSettings* settings = QWebSettings::globalSettings();
    settings->setAttribute(QWebSettings::JavascriptEnabled, true);
    settings->setAttribute(QWebSettings::JavascriptCanOpenWindows, true);
    settings->setAttribute(QWebSettings::PluginsEnabled, true);
    settings->setAttribute(QWebSettings::DeveloperExtrasEnabled, true);
    settings->setAttribute(QWebSettings::OfflineStorageDatabaseEnabled, true);
    settings->setAttribute(QWebSettings::OfflineWebApplicationCacheEnabled, true);
    settings->setAttribute(QWebSettings::LocalStorageEnabled, true);
    // The pages are local files that read the service's JSON.
    settings->setAttribute(QWebSettings::LocalContentCanAccessRemoteUrls, true);
    QWebSettings::setOfflineStorageDefaultQuota(104857600);
    settings->setLocalStoragePath(directory);
    QWebSettings::setOfflineStoragePath(directory);
    QWebSettings::setOfflineWebApplicationCachePath(directory);
}
