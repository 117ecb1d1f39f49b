#include "app/WebStorage.h"

#include "app/Directories.h"

#include <QDir>
#include <QWebSettings>

#ifdef __GLIBC__
#include <malloc.h>
#endif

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
    boundWebMemory();
}

void boundWebMemory()
{
    // The pages are one document that stays loaded: what the memory cache keeps of resources no
    // page uses any more (earlier articles' pictures, replies) and whole pages kept for going
    // back only grow with use.
    QWebSettings::setObjectCacheCapacities(0, kDeadObjectCacheBytes, kObjectCacheBytes);
    QWebSettings::setMaximumPagesInCache(0);
    // Every player, decoder and network thread otherwise gets a heap arena of its own, kept with
    // its peak for the rest of the run.
#ifdef __GLIBC__
    mallopt(M_ARENA_MAX, 2);
#endif
}

void releaseUnusedMemory()
{
    // Also collects the script engine's garbage (the last article's sentence nodes).
    QWebSettings::clearMemoryCaches();
#ifdef __GLIBC__
    malloc_trim(0);
#endif
}
