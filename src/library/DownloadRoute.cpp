/*
 * Classifies replies by plain substring tests on Content-Type, URL and Location, without parsing
 * the MIME type, so "application/json; charset=utf-8" still counts as JSON.
 */
#include "library/DownloadRoute.h"

namespace DownloadRoute {

namespace {
bool isJson(const QString& contentType)
{
    return contentType.contains(QLatin1String("application/json"));
}
} // namespace

bool isMediaLink(const QString& contentType, const QString& url)
{
    // The URL is lower-cased, so "MP3" matches; the "sentence" test below is case-sensitive.
    return isJson(contentType) && url.toLower().contains(QLatin1String("mp3"));
}

bool isSentenceData(const QString& contentType, const QString& url)
{
    return isJson(contentType) && url.contains(QLatin1String("sentence"));
}

bool isMedia(const QString& contentType)
{
    return contentType.contains(QLatin1String("audio")) || contentType.contains(QLatin1String("video"));
}

bool isImage(const QString& contentType)
{
    return contentType.contains(QLatin1String("image"));
}

bool isArchive(const QString& contentType)
{
    return contentType.contains(QLatin1String("zip"));
}

Redirect redirectKind(const QString& location)
{
    // Checked first, so a location mentioning both ".zip" and ".mp3" counts as an archive.
    if (location.contains(QLatin1String(".zip")))
        return Redirect::Archive;
    if (location.contains(QLatin1String(".mp3")))
        return Redirect::Media;
    return Redirect::None;
}

} // namespace DownloadRoute
