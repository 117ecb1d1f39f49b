/*
 * Offers article files that have no library record back to the learner. Each action first asks the
 * data page which ids it knows and rescans the data directory, and does nothing when the data page
 * gives no answer. offerOnce sends a Base64 JSON summary to the main page and records which
 * unreadable files it showed. deleteUnreadable removes only files that were shown and are still
 * unreadable on the new scan, so it deletes nothing before an offer. resetOffer clears both the
 * once-flag and the shown files.
 */
#include "library/LibraryRecovery.h"

#include "app/Directories.h"
#include "bridge/PageFrames.h"
#include "bridge/Snippet.h"
#include "library/OrphanedArticles.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace LibraryRecovery {

namespace {
// Set only after a scan succeeded, so a data page that did not answer leaves the offer for a later
// call.
bool offered = false;
// The files the learner was shown as unreadable; no other file is ever deleted here.
QSet<QString> shownUnreadable;

QString base64Json(const QJsonObject& object)
{
    return QString::fromLatin1(QJsonDocument(object).toJson(QJsonDocument::Compact).toBase64());
}

// Only with a data page that answered: without its records every article would look orphaned.
bool scan(OrphanedArticles* result)
{
    bool answered = false;
    const QSet<QString> known = recordedArticleIds(&answered);
    if (!answered)
        return false;
    *result = OrphanedArticles::scan(dataDirectory(), known);
    return true;
}
} // namespace

QSet<QString> recordedArticleIds(bool* answered)
{
    const QVariant ids = evaluateIn(PageFrames::dataFrame(), QStringLiteral("ListenDb.articleIds();"));
    *answered = ids.type() == QVariant::String;
    QSet<QString> result;
    // The answer is a comma-separated list: "a,,b" gives {"a", "b"}, and an empty or missing
    // answer gives an empty set.
    for (const QString& id : ids.toString().split(QLatin1Char(','), Qt::SkipEmptyParts))
        result.insert(id);
    return result;
}

bool offerOnce()
{
    if (offered)
        return false;
    OrphanedArticles found;
    if (!scan(&found))
        return false;
    // Set before the empty check, so a directory without orphans is not scanned again this run.
    offered = true;
    if (found.isEmpty())
        return false;

    QJsonArray recoverable;
    for (const OrphanedArticles::Recoverable& entry : found.recoverable()) {
        QJsonObject summary;
        for (const char* key : {"uuid", "title", "title_cn"})
            summary.insert(QLatin1String(key), entry.record.value(QLatin1String(key)));
        recoverable.append(summary);
    }
    QJsonArray unreadable;
    for (const OrphanedArticles::Unreadable& entry : found.unreadable()) {
        QJsonArray names;
        for (const QString& file : entry.files) {
            names.append(QFileInfo(file).fileName());
            // Full paths are remembered, while only file names go to the page.
            shownUnreadable.insert(file);
        }
        unreadable.append(QJsonObject{{QStringLiteral("id"), entry.id},
                                      {QStringLiteral("files"), names},
                                      {QStringLiteral("reason"), entry.reason}});
    }
    const QJsonObject offer{{QStringLiteral("recoverable"), recoverable},
                            {QStringLiteral("unreadable"), unreadable}};
    evaluateIn(PageFrames::mainFrame(),
               Snippet::build(QStringLiteral("if(window.MiravelaRecovery){MiravelaRecovery.offer('%1');}"),
                              base64Json(offer)));
    qDebug("Offered %d orphaned articles back, %d unreadable", int(found.recoverable().size()),
           int(found.unreadable().size()));
    return true;
}

int restoreReadable()
{
    OrphanedArticles found;
    // Rescans instead of reusing the offer, so only articles that are still without a record are
    // restored.
    if (!scan(&found))
        return 0;
    for (const OrphanedArticles::Recoverable& entry : found.recoverable()) {
        evaluateIn(
            PageFrames::dataFrame(),
            Snippet::build(QStringLiteral("ListenDb.insertArticleData('%1');"), base64Json(entry.record)));
        // The record is inserted first, then its download state is set by id.
        evaluateIn(PageFrames::dataFrame(),
                   Snippet::build(QStringLiteral("ListenDb.setDownloadState('%1');"), entry.id));
        qDebug("Restored article %s into the library", qUtf8Printable(entry.id));
    }
    // The download list is refreshed once after all inserts, and not at all when nothing was
    // restored.
    if (!found.recoverable().isEmpty())
        evaluateIn(PageFrames::dataFrame(), QStringLiteral("ListenDb.getDownloadData();"));
    return int(found.recoverable().size());
}

int deleteUnreadable()
{
    OrphanedArticles found;
    if (!scan(&found))
        return 0;
    int removed = 0;
    for (const OrphanedArticles::Unreadable& entry : found.unreadable()) {
        for (const QString& file : entry.files) {
            // A file the offer never showed is left alone, even when the new scan finds it
            // unreadable.
            if (!shownUnreadable.contains(file))
                continue;
            if (QFile::remove(file)) {
                ++removed;
                qDebug("Deleted unreadable file %s at the learner's request", qUtf8Printable(file));
            } else {
                qWarning("Cannot remove %s", qUtf8Printable(file));
            }
        }
    }
    return removed;
}

void resetOffer()
{
    offered = false;
    shownUnreadable.clear();
}

} // namespace LibraryRecovery
