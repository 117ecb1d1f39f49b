#pragma once

#include <QString>

// The address that streams an article's audio straight from the service. The signature covers
// the path with its agent query, and the token travels in the query:
//   http://<api host>/api/v3/media/mp3/<id>?agent=<agent>&token=QYN <base64 json>
// with json = {"t":"…","token":"","urlsign":"…","userid":" "}. Nothing is percent-encoded: the
// blank after QYN and the base64 characters stay as they are.
QString signedMediaUrl(const QString& articleId);
