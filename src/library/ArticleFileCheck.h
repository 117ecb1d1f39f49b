#pragma once

#include <QByteArray>
#include <QString>

// What a downloaded article file must look like before it is kept, and whether a stored one
// still does. A file that fails is never committed, and a stored file that fails counts as
// missing: the next download replaces it.
namespace ArticleFileCheck {

// Limits of the article archives, generous for real articles (a page, a style sheet and a
// few pictures, a few megabytes in all). Extraction refuses an archive that breaks one,
// whether by the sizes its entries declare or by the bytes they actually inflate to.
constexpr int MaximumArchiveEntries = 1000;
constexpr qint64 MaximumExtractedBytes = 256ll * 1024 * 1024;
// Extracted bytes per archive byte; archives under the allowance below are not held to it.
constexpr qint64 MaximumCompressionRatio = 100;
constexpr qint64 RatioFreeBytes = 16ll * 1024 * 1024;
// The most that an archive of archiveSize bytes may extract to.
qint64 extractionLimit(qint64 archiveSize);

// The sentence data as served: at most this long, a JSON object with a "sentences" array.
constexpr int MaximumSentenceBytes = 4 * 1024 * 1024;
bool isSentenceJson(const QByteArray& body);

// An archive that opens, lists "index.html", and whose page reads to its end with the
// archive password and the right checksum, within the limits above.
bool isValidArchive(const QString& path);
// A ".bin" file that deciphers with the sentence key, carries its hash, and holds sentence JSON.
bool isValidSentenceFile(const QString& path);
// A media file that is not empty, starts as a known container (MPEG audio with or without
// an ID3 tag, ADTS AAC, MP4/QuickTime, Ogg, WAV, FLAC) and, where the container tells its
// own length (MPEG and ADTS frames, MP4 boxes, Ogg pages, RIFF), is not cut short.
bool isValidMediaFile(const QString& path);

} // namespace ArticleFileCheck
