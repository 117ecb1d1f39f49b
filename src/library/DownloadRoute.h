#pragma once

#include <QString>

// How a finished download is told apart: by its Content-Type, its URL and its Location.
// The tests are independent; one reply can pass several.
namespace DownloadRoute {

// A media link: JSON from a URL that mentions "mp3" in any case.
bool isMediaLink(const QString& contentType, const QString& url);
// Sentence data: JSON from a URL containing "sentence".
bool isSentenceData(const QString& contentType, const QString& url);
// Audio or video, kept as the article's ".rar".
bool isMedia(const QString& contentType);
bool isImage(const QString& contentType);
bool isArchive(const QString& contentType);

// Which redirects are followed, and with which progress.
enum class Redirect
{
    None,
    Archive, // the location mentions ".zip"
    Media,   // the location mentions ".mp3"
};
Redirect redirectKind(const QString& location);

} // namespace DownloadRoute
