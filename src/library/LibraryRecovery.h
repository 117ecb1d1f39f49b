#pragma once

#include <QSet>
#include <QString>

// Brings article files without a library record back to the learner: offered once a run in
// the main page, restored into the data page, or deleted when the learner asks for it.
namespace LibraryRecovery {

// The ids the data page has records for; answered false when the data page cannot tell.
QSet<QString> recordedArticleIds(bool* answered);

// Scans the data directory and, when it finds something, shows the offer in the main page.
// Once a run; false when nothing was offered.
bool offerOnce();

// Writes a finished record for every complete, readable orphan and refreshes the download
// list. Returns how many came back.
int restoreReadable();

// Removes the files of orphans that cannot be offered back: those the offer showed and that
// are still without a record and unreadable now. Returns how many files went.
int deleteUnreadable();

// Lets the next offerOnce() offer again (tests, and a fresh data page).
void resetOffer();

} // namespace LibraryRecovery
