#pragma once

#include <QString>

// The per-user data folder with its trailing native separator; recomputed on every call
// and never created here.
QString dataDirectory();

// The per-user documents folder, without trailing separator.
QString documentsDirectory();

// The folder of the executable: pages, translation and player script lie below it.
QString applicationDirectory();

// "file:///" + application directory + relativePath, with the extra slash that an
// absolute path starting with "/" would add removed.
QString localPageUrl(const QString& relativePath);
