#pragma once

#include <QString>

// The per-user data folder with its trailing native separator; recomputed on every call
// and never created here.
QString dataDirectory();

// The per-user documents folder, without trailing separator.
QString documentsDirectory();

// The folder the pages, translation and player script lie below: the executable's own folder
// (build tree), else <prefix>/share/miravela beside the executable's bin folder (installed).
QString applicationDirectory();

// "file:///" + application directory + relativePath, with the extra slash that an
// absolute path starting with "/" would add removed.
QString localPageUrl(const QString& relativePath);
