#pragma once

#include "library/FileCipher.h"

#include <QString>

// Where the offline library keeps an article's files and how they are read: everything
// lies directly below dataDirectory(), named after the article id.
namespace LibraryStorage {

// The password of the entries of every article archive.
QString archivePassword();

// The fixed key of the ".bin" sentence files. Changing it makes every downloaded article
// unreadable.
quint64 sentenceFileKey();

// A cipher set up for sentence files: the fixed key, always compressed, SHA-1 protected.
FileCipher sentenceFileCipher();

// True when id names a file directly inside the data directory: not empty, not "." or
// "..", and free of separators, drive colons and control characters.
bool isSafeArticleId(const QString& id);

QString archivePath(const QString& articleId);  // id + ".zip"
QString mediaPath(const QString& articleId);    // id + ".rar"
QString sentencePath(const QString& articleId); // id + ".bin"

// The folder the most recently opened archive is extracted into, and its page.
QString articleContentFolder();
QString articlePagePath();

// True when the three files of a safe id exist and pass their checks (ArticleFileCheck):
// a file left cut or wrong by an older version does not count.
bool isArticleComplete(const QString& articleId);

// Where a thumbnail from url is kept: the first path segment after "pool/" as folder and
// the rest of the path as file, both lower case, query dropped. Invalid when url has no
// "pool/", no file part, or a segment that would leave the data directory.
struct ThumbnailTarget
{
    QString folder; // full path of the folder
    QString path;   // full path of the file
    bool isValid() const { return !path.isEmpty(); }
};
ThumbnailTarget thumbnailTarget(const QString& url);

} // namespace LibraryStorage
