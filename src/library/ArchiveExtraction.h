#pragma once

#include <QString>

// Extracts the entries of the zip archive at zipPath whose stored name contains filter (all
// entries when filter is empty) into destination, opening each with password. True when
// the whole archive was processed without a zip error, every entry was written and no entry
// was refused. Entries written before a failure stay (the caller clears the folder); an entry
// that fails is not written at all, and an entry whose name would land outside destination
// is refused and skipped. An archive over the limits of ArticleFileCheck (entry count,
// declared or actually inflated size) is refused: false, with a logged line.
bool extractArchive(const QString& zipPath, const QString& destination, const QString& password,
                    const QString& filter);

// True for a relative entry name without drive, root or ".." segments.
bool isSafeEntryName(const QString& name);
